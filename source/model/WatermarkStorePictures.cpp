// The pictures of image, clip-art, border, QR-code and signature watermarks: storing a new picture,
// fitted and tinted pictures for the canvas and export, their pixel sizes, the signature's source
// photo, the editors' one-step undo of a watermark folder and the small pictures of the list.
#include "WatermarkStore.h"

#include "ClipArtStore.h"
#include "ExportRun.h"
#include "WatermarkItemServices.h"
#include "WatermarkKind.h"
#include "WatermarkServices.h"
#include "WatermarkStoreFaults.h"
#include "WatermarkStoreInternal.h"

#include "core/KwAppColor.h"
#include "core/KwAppIcon.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwScopes.h"
#include "core/KwStatus.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

using namespace WatermarkStoreInternal;

namespace {

// The list icon of a kind (the icon its descriptor names), loaded on first use and kept for the process.
// Main thread.
KwImage KindListIcon(int32_t type)
{
    static std::map<std::string, QImage, std::less<>> icons;
    const WatermarkKind* kind = GetWatermarkKind(type);
    if (!kind || !kind->iconName || !*kind->iconName) return KwImage();
    auto [entry, added] = icons.try_emplace(kind->iconName);
    if (added || entry->second.isNull()) entry->second = KwApp_GetIcon(KwStr(kind->iconName), KwGSize{0, 0});
    const QImage& icon = entry->second;
    if (icon.isNull()) return KwImage();
    return KwImage(icon, icon.devicePixelRatio() > 0 ? float(icon.devicePixelRatio()) : 1.0f);
}

std::atomic<int> thumbnailEntries{0};

// The encoder's compression for the source photo of a signature: quality 0.945.
constexpr float kImage0Compression = 1.0f - 0.945f;

bool Fault(const char* step)
{
    return WatermarkStoreFaults::inject && WatermarkStoreFaults::inject(step);
}

void ClearPictureFacts(Watermark* w)
{
    w->imageWidth = w->imageHeight = 0;
    w->isDefault = false;
    w->imageIsOpaque = w->imageWasImportedFromJPEG = w->imageTransparencyWarning =
        w->imageNoResolutionWarning = false;
}

// The undo folder of a watermark folder: a sibling whose name is the folder's followed by "_undo".
KwFilePath SiblingOf(double id, const char* suffix)
{
    return KwFilePath(WatermarkStore::GetSharedDirPath(), KwStr("%0.014g.watermark%s", id, suffix));
}

// A folder renamed in one step; false (logged) when the system refuses.
bool RenameFolder(const KwFilePath& from, const KwFilePath& to, const char* step)
{
    if (Fault(step)) return false;
    const QByteArray source = KwFileWritePath(from).toUtf8(), target = KwFileWritePath(to).toUtf8();
    if (::rename(source.constData(), target.constData()) == 0) return true;
    KwPrint("WatermarkStore: could not rename \"%@\" (%d)", from, errno);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Storing a picture

bool WatermarkStore::SetWatermarkImage(double id, const KwImage& image, const KwStr& givenName)
{
    KW_ASSERT_MAIN_THREAD();
    const KwStr fileName = givenName.IsEmpty() ? KwStr("image.png") : givenName;
    Watermark* record = id != 0 ? FindWatermark(id) : nullptr;
    if (!record || !WatermarkKinds::HasPicture(record->type)) return false;

    _KwMemPool pool;
    const KwFilePath folder = GetWatermarkDirPath(record);
    const KwStr oldName = record->imageFileName;
    const bool oldDefault = record->isDefault;
    const KwFilePath oldPath = GetWatermarkImagePath(record);
    bool stored = false;

    // Whatever happens below, the record is stamped and the store saved; a picture that could not be
    // stored leaves the previous one in place, its facts to be read again.
    __KwRunOnExit finish([&] {
        Watermark* w = FindWatermark(id);
        if (!w) return;
        if (!image.IsNull() && !stored) {
            GetWatermarkItemServices().PlayErrorSound();
            DeleteThumbnails(folder);
            ClearPictureFacts(w);
            w->imageFileName = oldName;
            w->isDefault = oldDefault;
        }
        GotModified(id);
    });

    DeleteThumbnails(folder);
    if (image.IsNull()) {
        // No picture: the files go, the name stays.
        if (!oldName.IsEmpty() && !(oldName == INVALID_FILE_PATH.GetChars()) && !oldName.IsEqual(fileName) &&
            !oldDefault)
            (void)KwFileEnsureDeleted(oldPath); // an old picture left behind is never read again
        (void)KwFileEnsureDeleted(KwFilePath(folder, "image.png"));
        ClearPictureFacts(record);
        return true;
    }

    try {
        // The stored name: the given name's base (or the old picture's when it has none) with ".png".
        // A name that is only an extension (".png") has an empty base name.
        const QString plain = GetPlainFileName(fileName).GetQString();
        const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
        QString base = dot >= 0 ? plain.left(dot) : plain;
        const QString ext = dot >= 0 ? plain.mid(dot + 1).toLower() : QString();
        if (base.isEmpty()) {
            const QString old = GetPlainFileName(oldName).GetQString();
            const qsizetype oldDot = old.lastIndexOf(QLatin1Char('.'));
            base = oldDot >= 0 ? old.left(oldDot) : old;
        }
        if (base.isEmpty()) base = QStringLiteral("image");
        const bool fromJPEG = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
        const KwStr storedName = KwStr(base + QLatin1String(".png"));

        // Facts of the picture, read before anything changes.
        const KwImage upright = KwBitmap::OrientImage(image, -1, float(KW_UNSET));
        if (upright.IsNull()) return false;
        KwBitmap::TransparencyType transparency = KwBitmap::TRANSPARENCY_NONE;
        {
            KwBitmap bitmap;
            if (bitmap.Load(upright, KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1))
                bitmap.IsTransparent(&transparency, true, nullptr);
        }

        // The new file first; only then the old one goes.
        const KwFilePath newPath(folder, storedName);
        if (Fault("write-picture")) return false;
        if (!KwImageEncoder::SaveImage(upright, newPath, -1, KwStr(kUTTypePNG), nullptr, nullptr))
            return false;

        record = FindWatermark(id);
        if (!record) return false;
        if (!oldName.IsEmpty() && !(oldName == INVALID_FILE_PATH.GetChars()) &&
            !oldName.IsEqual(storedName) && !oldDefault && !(oldPath == newPath))
            (void)KwFileEnsureDeleted(oldPath); // an old picture left behind is never read again
        ClearPictureFacts(record);
        record->imageFileName = storedName;
        record->imageIsOpaque = transparency == KwBitmap::TRANSPARENCY_OPAQUE;
        record->imageTransparencyWarning = transparency == KwBitmap::TRANSPARENCY_BACKDROP;
        record->imageWasImportedFromJPEG = fromJPEG;
        record->imageWidth = float(upright.GetPixelWidth());
        record->imageHeight = float(upright.GetPixelHeight());
        stored = true;
        return true;
    } catch (const KwStatus&) {
        return false;
    } catch (const std::exception& error) {
        KwPrint("WatermarkStore: the picture could not be stored (%s)", error.what());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Sizes and fitted pictures

bool WatermarkStore::AssureWatermarkImageSize(double id)
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    Watermark* record = FindWatermark(id);
    if (!record) return true;
    // Texts and the kinds that are not placed on the photo have no picture size to keep.
    const WatermarkKind* kind = GetWatermarkKind(record->type);
    if (WatermarkKinds::Draws(record->type, WatermarkDrawing::Text) || (kind && !kind->hasPlacement))
        return true;
    if (record->imageWidth > 0) return true;

    WatermarkItemServices& services = GetWatermarkItemServices();
    KwGSize reference{0, 0};
    if (ExportRun::IsRunning()) {
        reference.width = GetWatermarkServices().GetImageWidth();
        reference.height = GetWatermarkServices().GetImageHeight();
    } else {
        reference = services.GetCanvasImageSize();
    }

    // Kinds laid over the photo take its size; the others their picture's, from the catalogue or the file.
    const WatermarkLayout layout = WatermarkKinds::Layout(record->type);
    const WatermarkPictureSource source = WatermarkKinds::PictureSource(record->type);
    if (layout == WatermarkLayout::FrameInsideCrop || layout == WatermarkLayout::OverPhoto) {
        record->imageWidth = reference.width;
        record->imageHeight = reference.height;
    } else if (source == WatermarkPictureSource::ClipArt) {
        if (record->clipArtId != 0) {
            KwGSize size{0, 0};
            if (!GetClipArtStore().GetItemSize(record->clipArtId, &size)) return false;
            record = FindWatermark(id);
            if (!record) return false;
            record->imageWidth = size.width;
            record->imageHeight = size.height;
        }
    } else if (source == WatermarkPictureSource::OwnFile) {
        if (record->imageFileName.IsEmpty()) return false;
        _KwMemPool pool;
        KwImage image;
        if (record->isDefault) {
            image = KwBitmap::LoadBundledImage(record->imageFileName);
        } else {
            const KwFilePath path = GetWatermarkImagePath(record);
            if (path.IsRealFilePath()) image = KwBitmap::LoadImage(path, BITMAP_SCALE_1);
        }
        if (image.IsNull()) return false;
        image = KwBitmap::OrientImage(image, -1, float(KW_UNSET));
        const KwGSize size = image.GetSize();
        const float scale = image.GetScale() > 1 ? image.GetScale() : 1.0f;
        record = FindWatermark(id);
        if (!record) return false;
        record->imageWidth = size.width * scale;
        record->imageHeight = size.height * scale;
    }
    return record->imageWidth > 0;
}

KwImage WatermarkStore::GetWatermarkImage(double id, float width, float height, bool noTint)
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    const Watermark* record = FindWatermark(id);
    if (!record) return KwImage();
    AssureWatermarkImageSize(id);
    record = FindWatermark(id);
    return record ? LoadWatermarkImage(*record, width, height, noTint) : KwImage();
}

KwImage WatermarkStore::LoadWatermarkImage(const Watermark& record, float width, float height, bool noTint)
{
    // The pictures of the pinned picture kinds (a border's pieces come from the catalogue).
    if (record.imageFileName.IsEmpty() || WatermarkKinds::Layout(record.type) != WatermarkLayout::Picture)
        return KwImage();
    const KwFilePath path = GetWatermarkImagePath(&record);
    if (!path.HasPathDirs() || !KwFileExists(path)) return KwImage();

    _KwMemPool pool;
    WatermarkItemServices& services = GetWatermarkItemServices();
    uint32_t flags = BITMAP_FIT_SHRINK | BITMAP_HIGH_QUALITY | BITMAP_ARGB32;
    flags |= ExportRun::IsRunning() || !services.IsRetinaMode() ? BITMAP_SCALE_1 : BITMAP_SCREEN_SCALE;
    KwBitmap bitmap;
    if (!bitmap.Load(path, KwGSize{width, height}, flags)) return KwImage();
    const KwImage image = bitmap.GetUIImage();
    if (noTint || !record.imageTinted) return image;
    return TintImage(image, record.colorR, record.colorG, record.colorB, record.imageTintK);
}

KwImage WatermarkStore::TintImage(const KwImage& image, float red, float green, float blue, float strength)
{
    return KwBitmap::NewTintedImage(image, KwApp_MakeColor(red, green, blue, 1), strength);
}

// ---------------------------------------------------------------------------------------------------
// The source photo of a signature

void WatermarkStore::SetWatermarkImage0(double id, const KwImage& image)
{
    KW_ASSERT_MAIN_THREAD();
    const Watermark* record = FindWatermark(id);
    if (!record || !WatermarkKinds::Draws(record->type, WatermarkDrawing::Signature)) return;
    const KwFilePath path(GetWatermarkDirPath(record), "image0.jpg");
    if (image.IsNull()) {
        (void)KwFileEnsureDeleted(path); // logged by the file calls
        return;
    }
    _KwMemPool pool;
    if (!KwImageEncoder::SaveImage(image, path, kImage0Compression, KwStr(kUTTypeJPEG), nullptr, nullptr))
        KwPrint("WatermarkStore: the source photo of \"%@\" could not be written", record->name);
}

bool WatermarkStore::GetWatermarkImage0(double id, KwBitmap* bitmap)
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    const Watermark* record = FindWatermark(id);
    if (!record || !WatermarkKinds::Draws(record->type, WatermarkDrawing::Signature)) return false;
    const KwFilePath folder = GetWatermarkDirPath(record);
    const KwFilePath path(folder, "image0.jpg");
    if (!KwFileExists(path)) {
        // The picture stands in for the source; its content stays PNG, loading goes by content.
        const KwFilePath picture(folder, "image.png");
        if (!KwFileExists(picture) || !KwFileCopy(picture, path)) return false;
    }
    _KwMemPool pool;
    KwBitmap own;
    KwBitmap* target = bitmap ? bitmap : &own;
    return target->Load(path, KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1);
}

// ---------------------------------------------------------------------------------------------------
// The editors' undo copy

void WatermarkStore::SaveUndoWatermarkImage(double id)
{
    KW_ASSERT_MAIN_THREAD();
    const Watermark* record = FindWatermark(id);
    if (!record) return;
    if (WatermarkKinds::PictureSource(record->type) != WatermarkPictureSource::OwnFile) return;
    const KwFilePath folder = GetWatermarkDirPath(record);
    const KwFilePath undo = SiblingOf(id, "_undo");
    const KwFilePath fresh = SiblingOf(id, "_undo.new");
    // A complete new copy replaces the old one; a failed copy keeps the old one.
    (void)KwFileDeleteDir(fresh); // the copy below fails on what stays, and keeps the old one
    KwStatus status;
    if (Fault("copy-undo") || !KwFileCopy(folder, fresh, &status)) {
        (void)KwFileDeleteDir(fresh); // a partial copy that stays is removed before the next one
        KwPrint("WatermarkStore: the undo copy of \"%@\" could not be made (%@)", record->name,
                status.GetMessage());
        return;
    }
    (void)KwFileDeleteDir(undo); // the rename below fails on what stays
    if (!RenameFolder(fresh, undo, "rename-undo"))
        (void)KwFileDeleteDir(fresh); // removed before the next copy
}

void WatermarkStore::UndoWatermarkImage(double id)
{
    KW_ASSERT_MAIN_THREAD();
    const Watermark* record = FindWatermark(id);
    if (!record || !WatermarkKinds::HasPicture(record->type)) return;
    const KwFilePath undo = SiblingOf(id, "_undo");
    if (!KwFileDirExists(undo)) return;
    const KwFilePath folder = FolderOf(id);
    const KwFilePath old = SiblingOf(id, "_undo.old");
    // The folders are swapped by rename: at every moment one of them is whole at the watermark's name.
    (void)KwFileDeleteDir(old); // the rename below fails on what stays, and keeps both
    const bool hadFolder = KwFileDirExists(folder);
    if (hadFolder && !RenameFolder(folder, old, "rename-folder")) return;
    if (!RenameFolder(undo, folder, "rename-copy")) {
        if (hadFolder) RenameFolder(old, folder, "rename-back");
        return;
    }
    (void)KwFileDeleteDir(old); // a folder left behind is removed before the next swap
    emit WatermarkChanged(id);
}

// ---------------------------------------------------------------------------------------------------
// The small pictures of the list

namespace {
KwImage PictureThumbnail(Watermark* record, float width, float height);
} // namespace

KwImage WatermarkStore::GetWatermarkThumbnail(double id, float width, float height, bool)
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    struct Entry
    {
        bool entered;
        Entry() : entered(thumbnailEntries.fetch_add(1) == 0) {}
        ~Entry() { thumbnailEntries.fetch_sub(1); }
    } entry;
    if (!entry.entered) return KwImage();

    Watermark* record = FindWatermark(id);
    if (!record) return KwImage();
    const int32_t type = record->type;
    // The kind's icon: the thumbnail of kinds without a picture of their own, and of a picture, clip-art
    // or signature watermark that has no picture yet.
    auto kindIcon = [type] { return KindListIcon(type); };
    const WatermarkKind* kind = GetWatermarkKind(type);
    if (!kind || !kind->listShowsPicture) return kindIcon();
    if (kind->picture == WatermarkPictureSource::ClipArt) {
        // A frame's pieces ('B') or a single piece ('S').
        const char style = kind->layout == WatermarkLayout::FrameInsideCrop ? 'B' : 'S';
        const KwImage clipArt = GetClipArtStore().GetThumbnail(record->clipArtId, width, height, style);
        return clipArt.IsNull() ? kindIcon() : clipArt;
    }
    const KwImage picture = PictureThumbnail(record, width, height);
    return picture.IsNull() ? kindIcon() : picture;
}

namespace {

// The thumbnail of the record's picture, kept as "thumb.png" beside it; null without a picture.
KwImage PictureThumbnail(Watermark* record, float width, float height)
{
    if (record->imageFileName.IsEmpty()) return KwImage();
    _KwMemPool pool;
    const KwFilePath folder = WatermarkStore::GetWatermarkDirPath(record);
    const KwFilePath thumb(folder, "thumb.png");
    if (KwFileExists(thumb)) {
        const KwImage stored = KwImageDecoder::DecodeFile(KwFileWritePath(thumb), gScreenScale.load());
        if (!stored.IsNull()) return stored;
    }
    KwFilePath path = WatermarkStore::GetWatermarkImagePath(record);
    if (!record->isDefault && !KwFileExists(path)) {
        const KwFilePath fallback(folder, "image.png");
        if (!KwFileExists(fallback)) return KwImage();
        // The record names its picture by its plain name; never by a full path.
        record->imageFileName = "image.png";
        path = fallback;
    }
    KwBitmap bitmap;
    if (!bitmap.Load(path, KwGSize{width, height}, BITMAP_ARGB32 | BITMAP_FIT_SHRINK | BITMAP_SCREEN_SCALE))
        return KwImage();
    const KwImage image = bitmap.GetUIImage();
    QByteArray bytes;
    QString error;
    if (image.IsNull() ||
        !KwImageEncoder::Encode(image.GetQImage(), KwStr(kUTTypePNG), KwPropDict(), &bytes, &error))
        return KwImage();
    if (!KwFileSave(thumb, bytes.constData(), bytes.size())) return KwImage();
    return image;
}

} // namespace

void WatermarkStoreInternal::RemovePictureFiles(const Watermark& record)
{
    const KwFilePath folder = FolderOf(record.id);
    if (!KwFileExists(folder, true)) return;
    const char* const ownFiles[] = {"image.png", "image.jpg", "image.heic",
                                    "thumb.png", "thumb.jpg", "thumb.heic"};
    for (const char* name : ownFiles) (void)KwFileEnsureDeleted(KwFilePath(folder, name)); // never read again
    const KwStr picture = WatermarkStore::GetPlainFileName(record.imageFileName);
    if (!picture.IsEmpty()) {
        const KwFilePath path(folder, picture);
        if (KwFileExists(path)) (void)KwFileEnsureDeleted(path); // never read again
    }
}
