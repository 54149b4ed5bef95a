#include "KwFileType.h"

#include "KwAppIcon.h"
#include "KwDefs.h"
#include "KwFile.h"
#include "KwStatus.h"

#include <QtGui/QImageReader>

#include <libheif/heif.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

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
    {"com.adobe.photoshop-image", "public.image", "psd", "image/vnd.adobe.photoshop", "Adobe Photoshop image",
     "psd", nullptr},
    {"com.adobe.pdf", "public.data public.composite-content", "pdf", "application/pdf", "PDF document", "",
     nullptr},
    {"public.audiovisual-content", "public.data public.content", "", "", "Audiovisual content", "", nullptr},
    {"public.movie", "public.audiovisual-content", "", "", "Movie", "", nullptr},
    {"public.mpeg-4", "public.movie", "mp4 mpg4", "video/mp4", "MPEG-4 movie", "", nullptr},
    {"com.apple.quicktime-movie", "public.movie", "mov qt", "video/quicktime", "QuickTime movie", "",
     nullptr},
    {"TessaroPlus.WatermarkPackageFile", "public.data public.content", "ts+", "application/x-tessaro-package",
     "Tessaro+ watermark package", "", nullptr},
};

// Signatures of the first bytes, tested in order.
struct Signature
{
    std::array<unsigned char, 8> bytes;
    int length;
    int offset;
    const char* type;
};

constexpr Signature kSignatures[] = {
    {{0xFF, 0xD8, 0xFF}, 3, 0, kUTTypeJPEG},
    {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 8, 0, kUTTypePNG},
    {{'G', 'I', 'F'}, 3, 0, kUTTypeGIF},
    {{'8', 'B', 'P', 'S', 0x00}, 5, 0, kUTTypePhotoshop},
    {{'%', 'P', 'D', 'F', '-'}, 5, 0, kUTTypePDF},
    {{0x4D, 0x4D, 0x00, 0x2A}, 4, 0, kUTTypeTIFF},
    {{0x49, 0x49, 0x2A, 0x00}, 4, 0, kUTTypeTIFF},
    {{'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, 8, 4, AVFileTypeHEIC},
    // The other brands of HEIF files: HEVC-coded ones are HEIC, the generic ones HEIF.
    {{'f', 't', 'y', 'p', 'h', 'e', 'i', 'x'}, 8, 4, AVFileTypeHEIC},
    {{'f', 't', 'y', 'p', 'h', 'e', 'v', 'c'}, 8, 4, AVFileTypeHEIC},
    {{'f', 't', 'y', 'p', 'm', 'i', 'f', '1'}, 8, 4, kUTTypeHEIF},
    {{'f', 't', 'y', 'p', 'm', 's', 'f', '1'}, 8, 4, kUTTypeHEIF},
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

// The type of a HEIF file by its main brand, as libheif reads it from the first bytes.
KwStr HeifType(const unsigned char* head, int length)
{
    // Sequences and generic brands are "unsupported" or "maybe" to libheif; the brand still tells.
    if (length < 12 || heif_check_filetype(head, length) == heif_filetype_no) return KwStr();
    char brand[5] = {};
    heif_brand_to_fourcc(heif_read_main_brand(head, length), brand);
    for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"})
        if (std::strcmp(brand, hevc) == 0) return KwStr(AVFileTypeHEIC);
    for (const char* generic : {"mif1", "msf1"})
        if (std::strcmp(brand, generic) == 0) return KwStr(kUTTypeHEIF);
    return KwStr();
}

// The type that the image decoders give the file: libheif for HEIF files, else Qt's image reader by
// the content.
KwStr DecoderType(const KwFilePath& path, const unsigned char* head, int length)
{
    KwStr type = HeifType(head, length);
    if (!type.IsEmpty()) return type;
    QImageReader reader(path.GetQString());
    reader.setDecideFormatFromContent(true);
    return TypeOfDecoderFormat(reader.format().toLower());
}

KwStr SniffedType(const unsigned char* head, int length)
{
    for (const Signature& signature : kSignatures) {
        if (signature.offset + signature.length > length) continue;
        if (std::memcmp(head + signature.offset, signature.bytes.data(), signature.length) == 0)
            return KwStr(signature.type);
    }
    return KwStr();
}

KwStr DescriptionOf(const KwStr& type)
{
    const KwFileTypeInfo* info = KwFileTypeFind(type);
    return info ? KwStr(info->description) : KwStr();
}

} // namespace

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
    return KwStr();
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
        const KwStr extType = KwFileTypeOfExt(ext);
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
            if (::stat(path.GetQString().toUtf8().constData(), &info) == 0 && S_ISREG(info.st_mode)) {
                const int size = KwFileLoad(path, head, kHeadSize);
                const int length = std::min(size, kHeadSize - 1);
                type = DecoderType(path, head, length);
                if (type.IsEmpty()) type = SniffedType(head, length);
            }
            if (type.IsEmpty()) type = extType;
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
