// Media type codes: the classification of files and items, the kinds' descriptions and the known
// badge icons.
#include "KwMediaAssets.h"
#include "KwMediaAssetsInternal.h"

#include "core/KwAppIcon.h"
#include "core/KwFile.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageEncoder.h"

#include <cmath>
#include <iterator>

namespace {

// Turns type identifiers of files and list items into media type codes, and those codes into
// display text. An identifier first picks a family, image, PDF or movie, and then runs through
// that family's ordered rule table, where the first match wins and a general family code is the
// fallback. For list items, GetType is the entry point: it stores the result of ComputeType in the
// item's info under the shared lock, and the family test and both per-item descriptions build on
// it. The import check works from a path alone and leaves the list's stored types untouched.
struct TypeRule
{
    const char* type;
    int32_t code;
};

bool Conforms(const KwStr& uti, const char* type)
{
    return KwFileTypeMatch(uti, KwStr(type));
}

// The first rule that the identifier conforms to; fallback when none does.
template <size_t N>
int32_t FirstMatch(const KwStr& uti, const TypeRule (&rules)[N], int32_t fallback)
{
    // Table order decides when an identifier conforms to several rules, so a narrower type must
    // stand before a broader one that covers it.
    for (const TypeRule& rule : rules)
        if (Conforms(uti, rule.type)) return rule.code;
    return fallback;
}

// The formats of the image family, in the order files are classified: camera raw and DNG before TIFF,
// whose structure they share, so a DNG is a DNG wherever it is classified.
constexpr TypeRule kImageRules[] = {
    {AVFileTypeHEIC, KW_MEDIA_HEIC},
    {kUTTypeJPEG, KW_MEDIA_JPEG},
    {kUTTypePNG, KW_MEDIA_PNG},
    {kUTTypeGIF, KW_MEDIA_GIF},
    {kUTTypePhotoshop, KW_MEDIA_PHOTOSHOP},
    {AVFileTypeDNG, KW_MEDIA_DNG},
    {kUTTypeRawImage, KW_MEDIA_RAW},
    {kUTTypeTIFF, KW_MEDIA_TIFF},
    {kUTTypeWebP, KW_MEDIA_WEBP},
    {kKwTypeWebP, KW_MEDIA_WEBP},
    {kUTTypeLivePhoto, KW_MEDIA_LIVE_PHOTO},
    {kUTTypeScalableVectorGraphics, KW_MEDIA_SVG},
};

// The formats of the video family.
constexpr TypeRule kMovieRules[] = {
    {kUTTypeMPEG4, KW_MEDIA_MP4},
    {kUTTypeAVIMovie, KW_MEDIA_AVI},
    {kUTTypeQuickTimeMovie, KW_MEDIA_MOV},
    {AVFileTypeAppleM4V, KW_MEDIA_M4V},
};

// The code of a type identifier of a file; KW_MEDIA_UNKNOWN for none of the media kinds. The image
// rules come before the image family as a whole, the vector format among them (so an SVG is a vector
// image wherever it is classified).
int32_t CodeOfType(const KwStr& uti)
{
    if (uti.IsEmpty()) return KW_MEDIA_UNKNOWN;
    // AVIF is settled by name before any conformance test, so its result does not depend on how
    // the matcher places it: it gets the general photo code.
    if (uti.IsEqualNoCase(KwStr(kUTTypeAVIF))) return KW_MEDIA_PHOTO;
    // Vector images and live photos are tested by themselves as well, so they reach the image
    // rules even if the matcher does not count them as images. An image that no rule names, such
    // as a BMP, ends as KW_MEDIA_PHOTO.
    if (Conforms(uti, kUTTypeImage) || Conforms(uti, kUTTypeScalableVectorGraphics) ||
        Conforms(uti, kUTTypeLivePhoto))
        return FirstMatch(uti, kImageRules, KW_MEDIA_PHOTO);
    if (Conforms(uti, kUTTypePDF)) return KW_MEDIA_PDF;
    if (Conforms(uti, kUTTypeMovie)) return FirstMatch(uti, kMovieRules, KW_MEDIA_VIDEO);
    return KW_MEDIA_UNKNOWN;
}

struct CodeText
{
    int32_t code;
    // A localization key, to be passed through KwLocalize before display.
    const char* key;
};

// Photoshop has no entry here because GetShortDescriptionOfCode answers it before searching. Any
// other code without an entry is described as unknown.
constexpr CodeText kCodeTexts[] = {
    {KW_MEDIA_UNKNOWN, "MEDIA-ASSETS > TYPE > UNKNOWN"}, {KW_MEDIA_INVALID, "MEDIA-ASSETS > TYPE > INVALID"},
    {KW_MEDIA_IMAGE, "MEDIA-ASSETS > TYPE > IMAGE"},     {KW_MEDIA_PHOTO, "MEDIA-ASSETS > TYPE > PHOTO"},
    {KW_MEDIA_JPEG, "MEDIA-ASSETS > TYPE > JPEG"},       {KW_MEDIA_HEIC, "MEDIA-ASSETS > TYPE > HEIC"},
    {KW_MEDIA_PNG, "MEDIA-ASSETS > TYPE > PNG"},         {KW_MEDIA_TIFF, "MEDIA-ASSETS > TYPE > TIFF"},
    {KW_MEDIA_GIF, "MEDIA-ASSETS > TYPE > GIF"},         {KW_MEDIA_WEBP, "MEDIA-ASSETS > TYPE > WEBP"},
    {KW_MEDIA_SVG, "MEDIA-ASSETS > TYPE > VECTOR"},      {KW_MEDIA_RAW, "MEDIA-ASSETS > TYPE > RAW"},
    {KW_MEDIA_DNG, "MEDIA-ASSETS > TYPE > DNG"},         {KW_MEDIA_LIVE_PHOTO, "MEDIA-ASSETS > TYPE > LIVE"},
    {KW_MEDIA_PDF, "MEDIA-ASSETS > TYPE > PDF"},         {KW_MEDIA_VIDEO, "MEDIA-ASSETS > TYPE > VIDEO"},
    {KW_MEDIA_MOV, "MEDIA-ASSETS > TYPE > MOV"},         {KW_MEDIA_MP4, "MEDIA-ASSETS > TYPE > MP4"},
    {KW_MEDIA_AVI, "MEDIA-ASSETS > TYPE > AVI"},         {KW_MEDIA_M4V, "MEDIA-ASSETS > TYPE > M4V"},
    {KW_MEDIA_AUDIO, "MEDIA-ASSETS > TYPE > AUDIO"},
};

struct KnownIcon
{
    const char* name;
    const char* image;
};

constexpr KnownIcon kKnownIcons[] = {
    {"IMPORT-SELECTED", "KwMediaPicker-CheckIcon"},
    {"TRASH-SELECTED", "KwMediaPicker-TrashIcon"},
    {"SELFY", "KwMediaPicker-TrashIcon"},
    {"LIVE", "KwMediaPicker-TrashIcon"},
    {"PORTRAIT", "KwMediaPicker-TrashIcon"},
    {"BURST", "KwMediaPicker-Burst"},
    {"SCREENSHOT", "KwMediaPicker-TrashIcon"},
    {"ANIMATED", "KwMediaPicker-TrashIcon"},
    {"RAW", "KwMediaPicker-TrashIcon"},
    {"IMPORTED", "KwMediaPicker-TrashIcon"},
    {"HIDDEN", "KwMediaPicker-TrashIcon"},
};

} // namespace

// A path that is not empty takes precedence and fileUTI is then ignored; fileUTI counts only
// without a path. The mismatch result, if asked for, reports that content and extension disagree,
// even for a file whose type is recognized. The flag inside the returned type is set only when the
// type stays unknown.
KwMediaAssetType KwMediaAssets::GetMediaFileType(const KwFilePath& path, const KwStr& fileUTI, bool* mismatch)
{
    if (mismatch) *mismatch = false;
    const bool hasFile = !path.IsPathEmpty();
    const KwStr uti = hasFile ? KwFileGetType(path) : fileUTI;
    // Returns ahead of the extension check, so an AVIF file reports no mismatch whatever its
    // extension.
    if (uti.IsEqualNoCase(KwStr(kUTTypeAVIF))) return KwMediaAssetType(KW_MEDIA_PHOTO);
    const bool differs = hasFile && !KwFileMatchMIMETypeExt(path);
    if (mismatch) *mismatch = differs;
    // Audio has to be caught here, since CodeOfType has no audio result.
    if (Conforms(uti, kUTTypeAudio)) return KwMediaAssetType(KW_MEDIA_AUDIO);
    const int32_t code = CodeOfType(uti);
    if (code != KW_MEDIA_UNKNOWN) return KwMediaAssetType(code);
    return KwMediaAssetType(KW_MEDIA_UNKNOWN, differs ? KW_MEDIA_FLAG_MISMATCH : 0);
}

// Collects the reason for refusal as a message key; an empty key means the file is accepted. On
// success status is left as it was.
bool KwMediaAssets::IsImportableFile(const KwFilePath& path, KwStatus* status)
{
    const KwMediaAssetType type = GetMediaFileType(path);
    QString key;
    // Tested before the type, so a folder or a missing path is refused as not media even if its
    // name suggests a type.
    if (!IsRegularFile(path))
        key = QStringLiteral("MEDIA-ASSETS > NOT-MEDIA");
    else if (type.code == KW_MEDIA_AUDIO)
        key = QStringLiteral("MEDIA-ASSETS > AUDIO-ONLY");
    else if (type.IsOfType(KW_MEDIA_VIDEO)) {
        // A movie container that holds sound alone is no video either.
        KwAVMetadata metadata(path);
        if (metadata.GetWidth() <= 0 || metadata.GetHeight() <= 0)
            key = QStringLiteral("MEDIA-ASSETS > AUDIO-ONLY");
    } else if (!type.IsOfType(KW_MEDIA_IMAGE))
        key = QStringLiteral("MEDIA-ASSETS > NOT-MEDIA");
    if (key.isEmpty()) return true;
    if (status) {
        *status = KwStatus(KW_ERR_FAILED);
        status->SetRelatedNSObj(
            QString::fromLatin1(KW_KEY_FAILURE_MESSAGE),
            KwMedia_MessageWithName(key.toLatin1().constData(), path.GetPathNameNSString()));
        status->SetRelatedFile(path);
    }
    return false;
}

// Starts from the broad family the list knows and refines it from the best source: library item,
// existing file, or image in memory. If that source gives nothing, the family code stands. The
// only caller here, GetType, holds the lock.
KwMediaAssetType KwMediaAssets::ComputeType(KwMediaAssetInfo* info)
{
    const int index = info->index;
    int32_t code = IsPhoto(index) ? KW_MEDIA_IMAGE : IsVideo(index) ? KW_MEDIA_VIDEO : KW_MEDIA_UNKNOWN;
    const KwStr item = GetPHAsset(index);
    KwQuickPHAssetInfo quick;
    KwFilePath path;
    if (!item.IsEmpty()) {
        if (GetQuickPHAssetInfo(item, &quick)) {
            info->typeUTI = quick.typeUTI;
            return quick.type;
        }
    } else if (path = FilePathOf(info); !path.IsPathEmpty() && KwFileExists(path)) {
        // Only an existing file tells: a missing one would be typed by the extension of its name.
        info->typeUTI = KwFileGetType(path);
        const int32_t fileCode = CodeOfType(info->typeUTI);
        if (fileCode != KW_MEDIA_UNKNOWN) code = fileCode;
    } else if (code == KW_MEDIA_IMAGE) {
        // An image without a file has no format yet, so transparency chooses one: opaque gives
        // JPEG, anything else PNG, as JPEG cannot store alpha.
        const KwImage image = assets[size_t(index)].GetImage();
        if (!image.IsNull()) code = KwBitmap::IsOpaque(image, true) ? KW_MEDIA_JPEG : KW_MEDIA_PNG;
    }
    return KwMediaAssetType(code);
}

KwMediaAssetType KwMediaAssets::GetType(int i)
{
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info) return KwMediaAssetType(KW_MEDIA_INVALID);
    // A stored type is reused only when the item is not busy and the type is known. Otherwise each
    // call computes it again, so an item that becomes readable later still gets its type.
    if (!info->busy && info->type.code != KW_MEDIA_UNKNOWN) return info->type;
    info->type = ComputeType(info);
    return info->type;
}

bool KwMediaAssets::IsOfType(int i, int32_t family)
{
    return GetType(i).IsOfType(family);
}

QString KwMediaAssets::GetShortDescriptionOfCode(int32_t code)
{
    if (code == KW_MEDIA_PHOTOSHOP) return QStringLiteral("Adobe Photoshop Image");
    for (const CodeText& entry : kCodeTexts)
        if (entry.code == code) return KwLocalize(QString::fromLatin1(entry.key));
    return KwLocalize(QStringLiteral("MEDIA-ASSETS > TYPE > UNKNOWN"));
}

QString KwMediaAssets::GetShortDescription(int i)
{
    return GetShortDescriptionOfCode(GetType(i).code);
}

QString KwMediaAssets::GetDescription(int i)
{
    // The lock must be recursive: GetType, called below, takes it again on the same thread.
    std::lock_guard guard(lock);
    KwMediaAssetInfo* info = GetCurrentAssetInfo(i);
    if (!info || info->busy || info->dataSize == 0) return QString();
    const int count = GetNumberOfAssets();
    // The index counts from 0 but is shown from 1: i = 1 of 5 items gives "[2/5] ". A single item
    // gets no counter.
    KwStr prefix = count > 1 ? KwStr("[%d/%d] ", i + 1, count) : KwStr();
    const KwStr name = GetFileName(i);
    if (name.GetQString().size() > 3) prefix = KwStr("%@%@: ", prefix, name);
    const KwGSize size = GetDimensions(i);
    // Pixel sizes as plain numbers ("1280x720"): a grouping separator has no place inside a size.
    const KwStr width("%lld", (long long)std::llround(size.w));
    const KwStr height("%lld", (long long)std::llround(size.h));
    const KwStr bytes = KwStrFormatDataSize(GetDataSize(i));
    const KwMediaAssetType type = GetType(i);
    const QString kind = GetShortDescriptionOfCode(type.code);
    if (type.IsOfType(KW_MEDIA_IMAGE))
        return KwStr("%@%@, %@x%@, %@", prefix, kind, width, height, bytes).GetQString();
    if (type.IsOfType(KW_MEDIA_VIDEO)) {
        const KwStr duration = KwStrFormatDuration(GetVideoDuration(i));
        return KwStr("%@%@, %@, %@x%@, %@", prefix, kind, duration, width, height, bytes).GetQString();
    }
    // Types outside the image and video families, such as PDF, get an empty description.
    return QString();
}

QImage KwMediaAssets::GetKnownIcon(const KwStr& name, float size, bool /*dark*/)
{
    if (name.IsEmpty()) return QImage();
    for (const KnownIcon& icon : kKnownIcons) {
        if (!name.IsEqualNoCase(KwStr(icon.name))) continue;
        // Zero, -1 and KW_UNSET all mean the default side of 32. KW_UNSET is cast to float so that
        // it rounds as the argument did and the exact comparison can succeed.
        if (std::fabs(size) <= 1.19e-7f || size == -1.0f || size == float(KW_UNSET)) size = 32;
        return KwApp_GetIcon(KwStr(icon.image), KwGSize{size, size});
    }
    return QImage();
}
