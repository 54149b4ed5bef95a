// The store file "watermarks11.ini" and the watermark folders: paths, the deferred save with its write
// task, and the load with its conversions of older files and its repairs. Packages use the same writer
// and reader.
#include "WatermarkStore.h"

#include "WatermarkServices.h"
#include "WatermarkStoreIni.h"
#include "WatermarkStoreInternal.h"

#include "core/KwAsyncQueue.h"
#include "core/KwCrc.h"
#include "core/KwFile.h"
#include "core/KwFileStack.h"
#include "core/KwPrint.h"
#include "core/KwRandom.h"
#include "core/KwStatus.h"
#include "core/KwStringTable.h"

#include <QtCore/QCoreApplication>

#include <zlib.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <limits>

using namespace WatermarkStoreInternal;

namespace {

std::atomic<bool>& saving = WatermarkStore::sSaving;
std::atomic<bool>& loading = WatermarkStore::sLoading;
std::atomic<int> writeCount{0};
std::mutex writeMutex;                    // one write of the store at a time
std::atomic<uint64_t> saveGeneration{0};  // the save that a scheduled task belongs to
std::atomic<bool> snapshotTaken{false};   // the pending save has taken its copy of the records
std::atomic<bool> resaveRequested{false}; // a change came after that copy

// Names of the files that a watermark folder holds itself (never bundle resources).
const char* const kFolderFileNames[] = {"thumb.jpg",  "thumb.png",  "thumb.heic", "image.jpg",  "image.png",
                                        "image.heic", "image0.jpg", "image0.png", "image0.heic"};

KwStr Num(double value)
{
    return KwStr("%.14g", value);
}

KwStr Int(int value)
{
    return KwStr("%d", value);
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

bool IsFolderFileName(const KwStr& name)
{
    for (const char* own : kFolderFileNames)
        if (strcmp(name, own) == 0) return true;
    return false;
}

} // namespace

// The state a write needs, copied on the main thread.
struct WatermarkStore::Snapshot
{
    bool packageMode = false;
    KwFilePath target;
    KwArray<Watermark> records; // the records to write, in list order
    int numWatermarks = 0;
    KwArray<double> activeIds;
    double editedId = 0;
    KwStr defaultFilterName;
};

bool WatermarkStore::IsSaving()
{
    return saving.load();
}

int WatermarkStore::GetWriteCount()
{
    return writeCount.load();
}

// ---------------------------------------------------------------------------------------------------
// Paths

KwFilePath WatermarkStore::GetSharedDirPath()
{
    const KwFilePath folder = KwFilePath::GetAppGroupPath(kAppGroupIdentifier);
    const QString text = KwFileWritePath(folder);
    struct stat info;
    if (::stat(text.toUtf8().constData(), &info) != 0) {
        // The user's watermarks (and hidden-text passwords) are for the user alone.
        KwFileMakeFolders(text, 0700);
        ::chmod(text.toUtf8().constData(), 0700);
    }
    return folder;
}

KwFilePath WatermarkStore::GetSharedFilePath()
{
    return KwFilePath(GetSharedDirPath(), kStoreFileName);
}

KwFilePath WatermarkStore::GetWatermarkDirPath(const Watermark* record)
{
    if (!record) return INVALID_FILE_PATH;
    KwFilePath folder = FolderOf(record->id);
    KwFileMakeFolders(KwFileWritePath(folder), 0700);
    return folder;
}

KwStr WatermarkStore::GetPlainFileName(const KwStr& name)
{
    QString text = name.GetQString();
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) text = text.mid(cut + 1);
    QString plain;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control) plain += c;
    if (plain == QLatin1String(".") || plain == QLatin1String("..")) return KwStr();
    return KwStr(plain);
}

KwFilePath WatermarkStore::GetWatermarkFilePath(const Watermark* record, const KwStr& fileName)
{
    if (!record) return INVALID_FILE_PATH;
    const KwStr name = GetPlainFileName(fileName);
    if (record->isDefault && !name.IsEmpty() && !IsFolderFileName(name)) {
        const KwFilePath resource = KwFilePath::GetAppPath(name);
        if (resource.IsRealFilePath()) return resource;
    }
    const KwFilePath folder = GetWatermarkDirPath(record);
    if (name.IsEmpty()) return folder;
    KwFilePath path(folder, name);
    path.EnsurePath();
    return path;
}

KwFilePath WatermarkStore::GetWatermarkImagePath(const Watermark* record)
{
    if (!record || !record->HasPicture()) return KwFilePath();
    return GetWatermarkFilePath(record, record->imageFileName);
}

// ---------------------------------------------------------------------------------------------------
// Saving

void WatermarkStore::Save()
{
    const bool packageMode = !packagePath.IsEmpty();
    if (saving.load()) {
        // A change made while the last copy is being written is saved once that write ends.
        if (!packageMode && snapshotTaken.load()) resaveRequested = true;
        return;
    }
    if (!packageMode && (loading.load() || isLoading || GetWatermarkServices().IsCanvasTracking())) return;
    saving = true;
    if (packageMode) {
        WriteNow();
        saving = false;
        return;
    }
    // Without an application object no task can run: the save is written at once.
    if (!QCoreApplication::instance()) {
        WriteNow();
        saving = false;
        return;
    }
    ScheduleSave();
}

void WatermarkStore::WriteNow()
{
    const std::shared_ptr<Snapshot> snapshot = TakeSnapshot();
    std::lock_guard<std::mutex> guard(writeMutex);
    WriteSnapshot(*snapshot);
}

void WatermarkStore::ScheduleSave()
{
    const uint64_t generation = ++saveGeneration;
    resaveRequested = false;
    snapshotTaken = false;
    // The delay runs on the main queue, where the copy of the records is taken; the write itself runs
    // on the store's own queue.
    _KwAsyncCreateTask("WatermarkStore::Save", __FILE__, __LINE__, "MAIN-QUEUE", kSaveDelay, false, true,
                       [this, generation] {
                           if (generation != saveGeneration.load() || !saving.load()) return;
                           const std::shared_ptr<Snapshot> snapshot = TakeSnapshot();
                           snapshotTaken = true;
                           _KwAsyncCreateTask("WatermarkStore::Write", __FILE__, __LINE__, saveQueue, 0,
                                              false, true, [this, snapshot, generation] {
                                                  {
                                                      std::lock_guard<std::mutex> guard(writeMutex);
                                                      if (generation == saveGeneration.load())
                                                          WriteSnapshot(*snapshot);
                                                  }
                                                  _KwAsyncCreateTask(
                                                      "WatermarkStore::Saved", __FILE__, __LINE__,
                                                      "MAIN-QUEUE", 0, false, true, [this, generation] {
                                                          if (generation != saveGeneration.load()) return;
                                                          saving = false;
                                                          if (resaveRequested.exchange(false)) Save();
                                                      });
                                              });
                       });
}

bool WatermarkStore::FlushPendingSave()
{
    if (!saving.load()) return true;
    // Supersede the scheduled task (a write already started finishes first: the lock waits for it).
    ++saveGeneration;
    WriteNow();
    resaveRequested = false;
    saving = false;
    return true;
}

std::shared_ptr<WatermarkStore::Snapshot> WatermarkStore::TakeSnapshot()
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->packageMode = !packagePath.IsEmpty();
    snapshot->target = snapshot->packageMode ? packagePath : GetSharedFilePath();
    for (const Watermark& record : watermarks) {
        bool write = true;
        if (snapshot->packageMode) write = packageWatermark ? &record == packageWatermark : record.selected;
        if (write) snapshot->records.NewItem(snapshot->records.numberOfItems, &record);
    }
    if (snapshot->packageMode)
        snapshot->numWatermarks = packageWatermark ? 1 : activeWatermarkIds.numberOfItems;
    else
        snapshot->numWatermarks = watermarks.numberOfItems;
    snapshot->activeIds = activeWatermarkIds;
    snapshot->editedId = snapshot->packageMode ? 0 : GetWatermarkServices().GetEditedWatermarkId();
    snapshot->defaultFilterName = defaultFilterName;
    return snapshot;
}

namespace {

void WriteRecord(WatermarkStoreIni& ini, const char* s, const Watermark& w)
{
    const int t = w.type;
    auto set = [&](const char* key, const char* value) { ini.Set(s, key, value); };
    set("version", Int(WatermarkStore::kStoreVersion));
    set("type", Watermark::GetTypeName(t));
    set("name", w.name);
    set("id", Num(w.id));
    set("default", Bool(w.isDefault));
    set("selected", Bool(w.selected));
    set("isSelectionLocked", Bool(w.isSelectionLocked));
    set("isPositionLocked", Bool(w.isPositionLocked));
    set("timeCreated", Num(w.timeCreated));
    set("timeModified", Num(w.timeModified));
    if (t == Watermark::TYPE_STEGO) {
        set("hiddenTextPassword", w.hiddenTextPassword);
        set("stegoForceJpegExport", Bool(w.stegoForceJpegExport));
    }
    if (t == Watermark::TYPE_LINES) {
        set("linesType", Int(w.linesType));
        set("linesSize", Num(w.linesSize));
        set("linesWidth", Num(w.linesWidth));
        set("linesCorners", Bool(w.linesCorners));
    }
    if (t == Watermark::TYPE_COVER) {
        set("coverPlacement", Int(w.coverPlacement));
        set("coverFillMode", Int(w.coverFillMode));
        set("coverShape", Int(w.coverShape));
        set("autoCoverFaces", Bool(w.coverPlacement != 0));
        set("coverTarget", w.coverPlacement == 2 ? "1" : "0");
        set("imageScale", Num(w.imageScale));
        set("coverWidth", Num(w.coverWidth));
        set("coverHeight", Num(w.coverHeight));
        set("coverCorners", Num(w.coverCorners));
        set("coverStrength", Num(w.coverStrength));
    }
    if ((t >= 1 && t <= 7) || t == Watermark::TYPE_LINES || t == Watermark::TYPE_COVER) {
        set("x", Num(w.x));
        set("y", Num(w.y));
        set("horPosPin", Int(w.horPosPin));
        set("verPosPin", Int(w.verPosPin));
        set("horPinAuto", Bool(w.horPinAuto));
        set("verPinAuto", Bool(w.verPinAuto));
        set("angle", Num(w.angle));
        set("opacity", Num(w.opacity));
        set("colorR", Num(w.colorR));
        set("colorG", Num(w.colorG));
        set("colorB", Num(w.colorB));
        set("colorR2", Num(w.colorR2));
        set("colorG2", Num(w.colorG2));
        set("colorB2", Num(w.colorB2));
        set("opacity2", Num(w.opacity2));
        set("shadow", Bool(w.shadow));
        set("shadowR", Num(w.shadowR));
        set("shadowG", Num(w.shadowG));
        set("shadowB", Num(w.shadowB));
        set("shadowK", Num(w.shadowK));
        set("fx3d", Int(w.fx3d));
        set("fxTransparent", Bool(w.fxTransparent));
    }
    if (t == Watermark::TYPE_TEXT || t == Watermark::TYPE_ARC_TEXT || t == Watermark::TYPE_QRCODE ||
        t == Watermark::TYPE_STEGO)
        set("text", w.text);
    if (t == Watermark::TYPE_FILTER) set("filterBlendLevel", Num(w.filterBlendLevel));
    set("blendMode", Int(w.blendMode));
    if (t == Watermark::TYPE_CROP) {
        set("sizeMode", Int(w.sizeMode));
        set("imageWidth", Num(w.imageWidth));
        set("imageHeight", Num(w.imageHeight));
        set("sizeDx", Num(w.sizeDx));
        set("sizeDy", Num(w.sizeDy));
        set("sizeZoom", Num(w.sizeZoom));
        set("opacity", Num(w.opacity));
    }
    if (t == Watermark::TYPE_METADATA) {
        set("authorTag", w.authorTag);
        set("copyrightTag", w.copyrightTag);
        set("keywordsTag", w.keywordsTag);
        set("commentsTag", w.commentsTag);
        set("useCaptionAsTitle", Bool(w.useCaptionAsTitle));
    }
    if (t == Watermark::TYPE_EXPORT_OPS) {
        set("exportPhotoFileType", w.exportPhotoFileType);
        set("exportVideoFileType", w.exportVideoFileType);
        set("exportPhotoQuality", Num(w.exportPhotoQuality));
        set("exportVideoQuality", Int(w.exportVideoQuality));
        set("exportStripAllMetadata", Bool(w.exportStripAllMetadata));
        set("exportStripGPSMetadata", Bool(w.exportStripGPSMetadata));
        set("exportKeepCreatedDate", Bool(w.exportKeepCreatedDate));
        set("exportKeepModifiedDate", Bool(w.exportKeepModifiedDate));
        set("exportCustomAlbumName", w.exportCustomAlbumName);
    }
    if (t == Watermark::TYPE_TEXT || t == Watermark::TYPE_ARC_TEXT) {
        set("textFontName", w.textFontName);
        set("textFontSize", Num(w.textFontSize));
        set("textFontBold", Bool(w.textFontBold));
        set("textFontItalic", Bool(w.textFontItalic));
        set("textOutlined", Bool(w.textOutlined));
        set("textAlignment", Int(w.textAlignment));
        set("textArcSpacing", Num(w.textArcSpacing));
        set("textVSpacing", Num(w.textVSpacing));
    }
    if (t == Watermark::TYPE_ARC_TEXT) {
        set("textArcRadius", Num(w.textArcRadius));
        set("textArcAngle0", Num(w.textArcAngle0));
        set("textArcOutward", Bool(w.textArcOutward));
        set("textArcSizeToFit", Bool(w.textArcSizeToFit));
        set("colorR3", Num(w.colorR3));
        set("colorG3", Num(w.colorG3));
        set("colorB3", Num(w.colorB3));
        set("opacity3", Num(w.opacity3));
    }
    if (Watermark::IsPictureType(t)) {
        set("imageFileName", w.imageFileName);
        set("imageWidth", Num(w.imageWidth));
        set("imageHeight", Num(w.imageHeight));
        set("imageScale", Num(w.imageScale));
        set("imageStretch", Bool(w.imageStretch));
        set("imageTinted", Bool(w.imageTinted));
        set("imageTintK", Num(w.imageTintK));
        set("imageIsOpaque", Bool(w.imageIsOpaque));
        set("imageWasImportedFromJPEG", Bool(w.imageWasImportedFromJPEG));
        set("imageTransparencyWarning", Bool(w.imageTransparencyWarning));
        set("imageNoResolutionWarning", Bool(w.imageNoResolutionWarning));
    }
    if (t == Watermark::TYPE_QRCODE) set("qrBorderSize", Num(w.qrBorderSize));
    if (t == Watermark::TYPE_SIGNATURE) {
        set("signatureMode", Int(w.signatureMode));
        set("signatureBrushSize", Num(w.signatureBrushSize));
        set("signatureHideHint", Bool(w.signatureHideHint));
        set("scanContrast", Num(w.scanContrast));
        set("scanEmpty", Bool(w.scanEmpty));
    }
    if (t == Watermark::TYPE_VECTOR) {
        if (w.clipArtId != 0) set("clipArtId", Num(w.clipArtId));
        set("colorR3", Num(w.colorR3));
        set("colorG3", Num(w.colorG3));
        set("colorB3", Num(w.colorB3));
        set("opacity3", Num(w.opacity3));
    }
    if (t == Watermark::TYPE_BORDER) {
        if (w.clipArtId != 0) set("clipArtId", Num(w.clipArtId));
        set("borderInset", Num(w.borderInset));
        if (!(w.borderShadowRadius < 0)) set("borderShadowRadius", Num(w.borderShadowRadius));
    }
    set("sizeInPixels", Bool(w.sizeInPixels == 1));
    set("hFlip", Bool(w.hFlip));
    set("vFlip", Bool(w.vFlip));
    set("tile", Bool(w.tile));
    set("tileX0", Num(w.tileX0));
    set("tileY0", Num(w.tileY0));
    set("tileGap", Num(w.tileGap));
    set("tileGapX", Num(w.tileGapX));
    set("tileGapY", Num(w.tileGapY));
}

} // namespace

bool WatermarkStore::WriteSnapshot(const Snapshot& snapshot)
{
    if (!snapshot.packageMode && KwFileExists(snapshot.target))
        KwFileStackPush(snapshot.target, kBackupDepth);

    WatermarkStoreIni ini;
    ini.Set("MAIN", "version", Int(kStoreVersion));
    ini.Set("MAIN", "numWatermarks", Int(snapshot.numWatermarks));
    int section = 0;
    for (const Watermark& record : snapshot.records) {
        const KwStr name("WATERMARK %d", ++section);
        WriteRecord(ini, name, record);
    }
    if (snapshot.packageMode) {
        const bool saved = ini.Save(snapshot.target);
        if (!saved) KwPrint("WatermarkStore: the package \"%@\" could not be written", snapshot.target);
        ++writeCount;
        return saved;
    }
    ini.Set("ACTIVE", "numActiveWatermarkIds", Int(snapshot.activeIds.numberOfItems));
    for (int i = 0; i < snapshot.activeIds.numberOfItems; ++i)
        ini.Set("ACTIVE", KwStr("activeWatermarkId %d", i + 1), Num(snapshot.activeIds.items[i]));
    ini.Set("ACTIVE", "editedWatermarkId", Num(snapshot.editedId));
    ini.Set("MAIN", "defaultFilterName", snapshot.defaultFilterName);

    // Filter files are replaced by the safe save, so a failed write keeps the previous filter.
    WatermarkServices& services = GetWatermarkServices();
    if (services.HasFilterCodec()) {
        for (const Watermark& record : snapshot.records) {
            if (record.type != Watermark::TYPE_FILTER) continue;
            const QByteArray bytes = services.EncodeFilter(record.filter);
            const KwFilePath folder = FolderOf(record.id);
            KwFileMakeFolders(KwFileWritePath(folder), 0700);
            if (!KwFileSave(KwFilePath(folder, "filter"), bytes.constData(), bytes.size()))
                KwPrint("WatermarkStore: the filter of \"%@\" could not be written", record.name);
        }
    }
    const bool saved = ini.Save(snapshot.target);
    if (!saved) KwPrint("WatermarkStore: the store file could not be written; the previous one stays");
    ++writeCount;
    return saved;
}
