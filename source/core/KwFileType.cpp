#include "KwFileType.h"

#include "KwAppIcon.h"
#include "KwDefs.h"
#include "KwFile.h"
#include "KwStatus.h"

#include <QtCore/QMimeDatabase>
#include <QtGui/QImageReader>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// The type table. Parents name the types a type conforms to directly; abstract types have no
// extension and no MIME type.
constexpr KwFileTypeInfo kTypes[] = {
    // identifier, parents, extensions, MIME type, description, image reader formats, icon
    {"public.item", "", "", "", "Item", "", nullptr},
    {"public.content", "", "", "", "Content", "", nullptr},
    {"public.data", "public.item", "", "", "Data", "", nullptr},
    {"public.directory", "public.item", "", "inode/directory", "Directory", "", nullptr},
    {"public.folder", "public.directory", "", "inode/directory", "Folder", "", nullptr},
    {"public.composite-content", "public.content", "", "", "Composite content", "", nullptr},
    {"public.text", "public.data public.content", "", "", "Text", "", nullptr},
    {"public.plain-text", "public.text", "txt text", "text/plain", "Plain text document", "", nullptr},
    {"public.delimited-values-text", "public.text", "", "", "Delimited values text", "", nullptr},
    {"public.comma-separated-values-text", "public.delimited-values-text", "csv", "text/csv",
     "Comma-separated values document", "", nullptr},
    {"public.image", "public.data public.content", "", "", "Image", "", nullptr},
    {"public.jpeg", "public.image", "jpeg jpg jpe", "image/jpeg", "JPEG image", "jpeg jpg", nullptr},
    {"public.png", "public.image", "png", "image/png", "PNG image", "png", nullptr},
    {"public.heif-standard", "public.image", "", "", "HEIF standard image", "", nullptr},
    {"public.heic", "public.heif-standard", "heic", "image/heic", "HEIC image", "heic heif", nullptr},
    {"public.heif", "public.heif-standard", "heif hif", "image/heif", "HEIF image", "", nullptr},
    {"public.tiff", "public.image", "tiff tif", "image/tiff", "TIFF image", "tiff tif", nullptr},
    {"com.compuserve.gif", "public.image", "gif", "image/gif", "GIF image", "gif", nullptr},
    {"public.webp", "public.image", "webp", "image/webp", "WebP image", "webp", nullptr},
    {"com.microsoft.bmp", "public.image", "bmp dib", "image/bmp", "Windows BMP image", "bmp", nullptr},
    {kUTTypeAVIF, "public.image", "avif", "image/avif", "AVIF image", "avif", nullptr},
    {"public.jpeg-xl", "public.image", "jxl", "image/jxl", "JPEG XL image", "jxl", nullptr},
    {"com.adobe.photoshop-image", "public.image", "psd", "image/vnd.adobe.photoshop", "Adobe Photoshop image",
     "psd", nullptr},
    {"public.svg-image", "public.image", "svg", "image/svg+xml", "SVG image", "svg", nullptr},
    {"public.camera-raw-image", "public.image", "", "", "Camera raw image", "", nullptr},
    {"com.adobe.raw-image", "public.camera-raw-image", "dng", "image/x-adobe-dng", "Digital Negative image",
     "", nullptr},
    {"com.canon.cr2-raw-image", "public.camera-raw-image", "cr2", "image/x-canon-cr2", "Canon raw image", "",
     nullptr},
    {"com.nikon.raw-image", "public.camera-raw-image", "nef", "image/x-nikon-nef", "Nikon raw image", "",
     nullptr},
    {"com.sony.arw-raw-image", "public.camera-raw-image", "arw", "image/x-sony-arw", "Sony raw image", "",
     nullptr},
    {"com.adobe.pdf", "public.data public.composite-content", "pdf", "application/pdf", "PDF document", "",
     nullptr},
    {"public.audiovisual-content", "public.data public.content", "", "", "Audiovisual content", "", nullptr},
    {"public.movie", "public.audiovisual-content", "", "", "Movie", "", nullptr},
    {"public.audio", "public.audiovisual-content", "", "", "Audio", "", nullptr},
    {"public.mpeg-4", "public.movie", "mp4 mpg4", "video/mp4", "MPEG-4 movie", "", nullptr},
    {"com.apple.quicktime-movie", "public.movie", "mov qt", "video/quicktime", "QuickTime movie", "",
     nullptr},
    {"com.apple.m4v-video", "public.movie", "m4v", "video/x-m4v", "MPEG-4 video", "", nullptr},
    {"public.3gpp", "public.movie", "3gp 3gpp", "video/3gpp", "3GPP movie", "", nullptr},
    {"public.avi", "public.movie", "avi vfw", "video/x-msvideo", "AVI movie", "", nullptr},
    {"org.matroska.mkv", "public.movie", "mkv", "video/x-matroska", "Matroska video", "", nullptr},
    {"org.webmproject.webm", "public.movie", "webm", "video/webm", "WebM video", "", nullptr},
    {"TessaroPlus.WatermarkPackageFile", "public.data public.content", "ts+", "application/x-tessaro-package",
     "Tessaro+ watermark package", "", nullptr},
};

// Signatures of the first bytes, tested in order: a run of bytes at an offset and, for container
// formats, a second run that names the content (RIFF's form type, the CR2 marker of a TIFF file).
struct SignatureRun
{
    int offset;
    std::string_view bytes;
};

struct Signature
{
    SignatureRun first;
    SignatureRun second;
    const char* type;
};

using namespace std::string_view_literals;

constexpr Signature kSignatures[] = {
    {{0, "\xFF\xD8\xFF"sv}, {}, kUTTypeJPEG},
    {{0, "\x89PNG\r\n\x1A\n"sv}, {}, kUTTypePNG},
    {{0, "GIF"sv}, {}, kUTTypeGIF},
    {{0, "8BPS\0"sv}, {}, kUTTypePhotoshop},
    {{0, "%PDF-"sv}, {}, kUTTypePDF},
    // Canon's raw files are TIFF files with a marker after the header.
    {{0, "II*\0"sv}, {8, "CR\x02\0"sv}, "com.canon.cr2-raw-image"},
    {{0, "MM\0*"sv}, {}, kUTTypeTIFF},
    {{0, "II*\0"sv}, {}, kUTTypeTIFF},
    {{4, "ftypheic"sv}, {}, AVFileTypeHEIC},
    // The other brands of HEIF files: HEVC-coded ones are HEIC, the generic ones HEIF.
    {{4, "ftypheix"sv}, {}, AVFileTypeHEIC},
    {{4, "ftyphevc"sv}, {}, AVFileTypeHEIC},
    {{4, "ftypmif1"sv}, {}, kUTTypeHEIF},
    {{4, "ftypmsf1"sv}, {}, kUTTypeHEIF},
    {{4, "ftypavif"sv}, {}, kUTTypeAVIF},
    {{4, "ftypavis"sv}, {}, kUTTypeAVIF},
    // ISO media files by their main brand.
    {{4, "ftypqt  "sv}, {}, kUTTypeQuickTimeMovie},
    {{4, "ftypM4V"sv}, {}, AVFileTypeAppleM4V},
    {{4, "ftyp3gp"sv}, {}, AVFileType3GPP},
    {{4, "ftypiso"sv}, {}, kUTTypeMPEG4},
    {{4, "ftypmp4"sv}, {}, kUTTypeMPEG4},
    {{4, "ftypavc1"sv}, {}, kUTTypeMPEG4},
    {{4, "ftypdash"sv}, {}, kUTTypeMPEG4},
    {{4, "ftypMSNV"sv}, {}, kUTTypeMPEG4},
    {{0, "RIFF"sv}, {8, "AVI "sv}, kUTTypeAVIMovie},
    {{0, "RIFF"sv}, {8, "WEBP"sv}, kUTTypeWebP},
    // EBML: Matroska, and WebM, a Matroska profile that only its document type (mostly beyond the
    // first bytes) or its extension tells apart.
    {{0, "\x1A\x45\xDF\xA3"sv}, {}, kUTTypeMatroska},
    {{0, "\xFF\x0A"sv}, {}, kUTTypeJPEGXL},
    {{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}, {}, kUTTypeJPEGXL},
};

// Types whose files are files of another type (their container) that only a later marker or the
// extension tells apart: content read as the container is taken as the more precise type when the
// signature or the extension names it.
struct Refinement
{
    const char* type;
    const char* container;
};

constexpr Refinement kRefinements[] = {
    {AVFileTypeDNG, kUTTypeTIFF},         {"com.canon.cr2-raw-image", kUTTypeTIFF},
    {"com.nikon.raw-image", kUTTypeTIFF}, {"com.sony.arw-raw-image", kUTTypeTIFF},
    {AVFileTypeAppleM4V, kUTTypeMPEG4},   {AVFileType3GPP, kUTTypeMPEG4},
    {kUTTypeWebM, kUTTypeMatroska},
};

constexpr int kHeadSize = 32; // at most 31 bytes are read

QStringList Words(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool ListHas(const char* list, const QString& word)
{
    return Words(list).contains(word, Qt::CaseInsensitive);
}

bool Conforms(const QString& type, const QString& to, int depth = 0)
{
    if (type.compare(to, Qt::CaseInsensitive) == 0) return true;
    const KwFileTypeInfo* info = KwFileTypeFind(KwStr(type));
    if (!info || depth > 16) return false;
    for (const QString& parent : Words(info->parents))
        if (Conforms(parent, to, depth + 1)) return true;
    return false;
}

KwStr TypeOfDecoderFormat(const QByteArray& format)
{
    if (format.isEmpty()) return KwStr();
    for (const KwFileTypeInfo& info : kTypes)
        if (ListHas(info.decoderFormats, QString::fromLatin1(format))) return KwStr(info.identifier);
    return KwStr();
}

// The type that the image decoders give the file: libheif for HEIF files, else Qt's image reader by
// the content.
KwStr DecoderType(const KwFilePath& path, const unsigned char* head, int length)
{
    KwStr type = gFileTypeHeadReader.Get()(head, length);
    if (!type.IsEmpty()) return type;
    QImageReader reader(path.GetQString());
    reader.setDecideFormatFromContent(true);
    return TypeOfDecoderFormat(reader.format().toLower());
}

bool RunMatches(const SignatureRun& run, const unsigned char* head, int length)
{
    if (run.bytes.empty()) return true;
    if (run.offset + static_cast<int>(run.bytes.size()) > length) return false;
    return std::memcmp(head + run.offset, run.bytes.data(), run.bytes.size()) == 0;
}

KwStr SniffedType(const unsigned char* head, int length)
{
    for (const Signature& signature : kSignatures)
        if (RunMatches(signature.first, head, length) && RunMatches(signature.second, head, length))
            return KwStr(signature.type);
    return KwStr();
}

// True when the signatures above decide the type from a file's first bytes: a file that does not start with
// one of its signatures is not of that type, whatever shared-mime-info's looser rules make of it ("8BPS"
// followed by anything but 00 is no Photoshop file, "%PDF-" after other bytes no PDF).
bool DecidedBySignature(const KwStr& type)
{
    if (type.IsEmpty()) return false;
    for (const Signature& signature : kSignatures)
        if (signature.first.offset == 0 &&
            type.GetQString().compare(QLatin1String(signature.type), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// True when files of the type are files of the container type told apart by a marker or a name.
bool Refines(const KwStr& type, const KwStr& container)
{
    if (type.IsEmpty() || container.IsEmpty()) return false;
    for (const Refinement& refinement : kRefinements)
        if (type.GetQString().compare(QLatin1String(refinement.type), Qt::CaseInsensitive) == 0 &&
            container.GetQString().compare(QLatin1String(refinement.container), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The table's type of a shared-mime-info type: its own name or an alias, then the nearest of its
// ancestors that the table holds, then the generic image or movie type of its media class.
KwStr TypeOfMimeType(const QMimeType& mime)
{
    if (!mime.isValid() || mime.isDefault()) return KwStr();
    QStringList names{mime.name()};
    names += mime.aliases();
    names += mime.allAncestors();
    for (const QString& name : names) {
        if (name == QLatin1String("application/octet-stream")) break;
        for (const KwFileTypeInfo& info : kTypes)
            if (name.compare(QLatin1String(info.mimeType), Qt::CaseInsensitive) == 0)
                return KwStr(info.identifier);
    }
    if (mime.name().startsWith(QLatin1String("image/"))) return KwStr(kUTTypeImage);
    if (mime.name().startsWith(QLatin1String("video/"))) return KwStr(kUTTypeMovie);
    if (mime.name().startsWith(QLatin1String("audio/"))) return KwStr(kUTTypeAudio);
    return KwStr();
}

// What shared-mime-info makes of a file: by content and name for a regular file, else by name only.
KwStr MimeDatabaseType(const KwFilePath& path, bool readContent)
{
    static const QMimeDatabase database;
    return TypeOfMimeType(database.mimeTypeForFile(
        path.GetQString(), readContent ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension));
}

KwStr DescriptionOf(const KwStr& type)
{
    const KwFileTypeInfo* info = KwFileTypeFind(type);
    return info ? KwStr(info->description) : KwStr();
}

} // namespace

KwService<KwFileTypeHeadReader> gFileTypeHeadReader("image types by content", "KwImaging_Install",
                                                    [](const unsigned char*, int) { return KwStr(); });

std::span<const KwFileTypeInfo> KwFileTypeTable()
{
    return kTypes;
}

const KwFileTypeInfo* KwFileTypeFind(const KwStr& identifier)
{
    const QString text = identifier.GetQString();
    if (text.isEmpty()) return nullptr;
    for (const KwFileTypeInfo& info : kTypes)
        if (text.compare(QLatin1String(info.identifier), Qt::CaseInsensitive) == 0) return &info;
    return nullptr;
}

KwStr KwFileTypeOfExt(const KwStr& ext)
{
    QString text = ext.GetQString();
    if (text.startsWith(QLatin1Char('.'))) text.remove(0, 1);
    if (text.isEmpty()) return KwStr();
    for (const KwFileTypeInfo& info : kTypes)
        if (ListHas(info.extensions, text)) return KwStr(info.identifier);
    return KwStr();
}

KwStr KwFileTypeOfMIMEType(const KwStr& mimeType)
{
    const QString text = mimeType.GetQString();
    if (text.isEmpty()) return KwStr();
    for (const KwFileTypeInfo& info : kTypes)
        if (text.compare(QLatin1String(info.mimeType), Qt::CaseInsensitive) == 0)
            return KwStr(info.identifier);
    // Aliases and subtypes that only shared-mime-info knows ("video/avi", "image/x-nikon-nef" ...).
    static const QMimeDatabase database;
    return TypeOfMimeType(database.mimeTypeForName(text));
}

KwStr KwFileTypeGetMIMEType(const KwStr& type)
{
    const KwFileTypeInfo* info = KwFileTypeFind(type);
    return info ? KwStr(info->mimeType) : KwStr();
}

KwStr KwFileGetType(const KwFilePath& path, KwStr* description, KwStatus* status)
{
    if (description) *description = KwStr();
    KwStatus local;
    if (!status) status = &local;
    status->BeginToWork(KwStr("Guess file format"));
    status->SetRelatedFile(path);
    if (!path.AintPathEmpty()) {
        status->EndWorkFailure(KW_ERR_FAILED);
        return KwStr();
    }

    KwStr type;
    if (path.IsDirPath()) {
        type = KwStr(kUTTypeFolder);
    } else {
        const KwStr ext(path.GetPathExtNSString());
        KwStr extType = KwFileTypeOfExt(ext);
        // An extension the table lacks may still be one that shared-mime-info knows.
        if (extType.IsEmpty() && !ext.IsEmpty()) extType = MimeDatabaseType(path, false);
        if (!path.HasPathDirs()) {
            // A bare name is a name only: nothing is read.
            if (ext.IsEmpty())
                type = KwStr(kUTTypeUnknown);
            else if (extType.IsEmpty()) {
                status->EndWorkFailure(KW_ERR_FAILED);
                return KwStr();
            } else
                type = extType;
        } else if (KwFileExists(path)) {
            // Only a regular file has content to look at: a pipe or a device would block its reader.
            unsigned char head[kHeadSize] = {};
            struct stat info;
            const bool regular =
                ::stat(path.GetQString().toUtf8().constData(), &info) == 0 && S_ISREG(info.st_mode);
            if (regular) {
                const int size = KwFileLoad(path, head, kHeadSize);
                const int length = std::min(size, kHeadSize - 1);
                type = DecoderType(path, head, length);
                const KwStr sniffed = SniffedType(head, length);
                if (type.IsEmpty() || Refines(sniffed, type)) type = sniffed;
            }
            // A raw photo reads as TIFF, an M4V video as MPEG-4: the extension names the precise type.
            if (Refines(extType, type)) type = extType;
            if (type.IsEmpty()) type = extType;
            if (type.IsEmpty() && regular) {
                const KwStr guessed = MimeDatabaseType(path, true);
                if (!DecidedBySignature(guessed)) type = guessed;
            }
        } else {
            type = extType;
        }
        if (type.IsEmpty()) type = KwStr(kUTTypeUnknown);
    }
    status->EndWorkSuccess();
    if (description) *description = DescriptionOf(type);
    return type;
}

KwStr KwFileTypeGetExt(const KwStr& type, int index)
{
    const KwFileTypeInfo* info = KwFileTypeFind(type);
    if (!info) return KwStr();
    const QStringList extensions = Words(info->extensions);
    if (index == -1 || index == KW_UNSET_INT)
        return extensions.isEmpty() ? KwStr() : KwStr(extensions.first());
    return index >= 0 && index < extensions.size() ? KwStr(extensions[index]) : KwStr();
}

bool KwFileTypeGetDesc(const KwStr& type, KwStr* description, KwStr* ext1, KwStr* ext2, QImage* icon)
{
    const QString text = type.GetQString();
    if (text.isEmpty() || text.size() > 63 || text.startsWith(QLatin1Char('"'))) return false;
    const KwFileTypeInfo* info = KwFileTypeFind(type);
    if (ext1) *ext1 = KwFileTypeGetExt(type, 0);
    if (ext2) *ext2 = KwFileTypeGetExt(type, 1);
    if (ext1 && text.compare(QLatin1String(kUTTypeJPEG), Qt::CaseInsensitive) == 0) *ext1 = KwStr("jpg");
    if (description) *description = DescriptionOf(type);
    if (icon && info && info->iconFile) *icon = KwApp_GetStaticIcon(KwStr(info->iconFile));
    return true;
}

bool KwFileTypeMatch(const KwStr& a, const KwStr& b, int letter)
{
    if (a.IsEmpty() || b.IsEmpty()) return false;
    if (&a == &b) return true;
    const int rule =
        letter == -1 || letter == KW_UNSET_INT || letter < 0 || letter > 0x7F ? 'C' : std::toupper(letter);
    if (rule == 'F') {
        const QString ext = KwFilePath(a).GetPathExtNSString();
        const KwFileTypeInfo* info = KwFileTypeFind(b);
        return !ext.isEmpty() && info && ListHas(info->extensions, ext);
    }
    if (rule == 'E') return a.GetQString().compare(b.GetQString(), Qt::CaseInsensitive) == 0;
    return Conforms(a.GetQString(), b.GetQString());
}

bool KwFileMatchMIMEType(const KwStr& a, const KwStr& b)
{
    if (a.IsEmpty() || b.IsEmpty()) return false;
    if (a == b) return true;
    return Conforms(a.GetQString(), b.GetQString());
}

bool KwFileMatchMIMEType(const KwFilePath& path, const KwStr& type, KwStatus* status)
{
    KwStatus local;
    if (!status) status = &local;
    const KwStr detected = KwFileGetType(path, nullptr, status);
    if (detected.IsEmpty() || status->IsFailure()) return false;
    return KwFileMatchMIMEType(detected, type);
}

bool KwFileMatchMIMETypeExt(const KwFilePath& path)
{
    const KwStr detected = KwFileGetType(path);
    if (detected.IsEmpty()) return true;
    const KwStr extType = KwFileTypeOfExt(KwStr(path.GetPathExtNSString().toLower()));
    return KwFileMatchMIMEType(detected, extType);
}

bool KwFilePath::EnsureValidPathExt()
{
    if (!KwFileExists(*this, true)) return false;
    const KwStr type = KwFileGetType(*this);
    if (type.IsEmpty() || type == KwStr(kUTTypePlainText) || type == KwStr(kUTTypeUnknown)) return true;
    KwStr ext;
    if (!KwFileTypeGetDesc(type, nullptr, &ext)) return false;
    // A type without extension (a folder) keeps the name as it is.
    if (ext.IsEmpty() || HasPathExts(ext.GetChars())) return true;
    SetPathExt(ext);
    return true;
}
