// Loading the store file or a package: the records of every section, the conversions of older files and
// the repairs of every load.
#include "WatermarkStore.h"

#include "ClipArtStore.h"
#include "WatermarkFields.h"
#include "WatermarkKind.h"
#include "WatermarkServices.h"
#include "WatermarkSettingsTable.h"
#include "WatermarkStoreIni.h"
#include "WatermarkStoreInternal.h"

#include "core/KwFile.h"
#include "core/KwFileStack.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwRandom.h"
#include "core/KwScopes.h"
#include "core/KwStatus.h"

#include <QtCore/QElapsedTimer>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

using namespace WatermarkStoreInternal;

namespace {

// Built-in samples whose English names take the localised text of a key on load.
struct SampleName
{
    const char* name;
    int key;
};
const SampleName kSampleNames[] = {
    {"Photo Date", 1},
    {"Current Date", 2},
    {"Copyright", 3},
    {"Approved", 4},
    {"Photo Copyright", 5},
    {"Heart", 6},
    {"Confidential", 7},
    {"Evaluation", 8},
    {"All Rights Reserved", 9},
    {"Top Secret", 10},
    {"Xmas: Bell", 11},
    {"Xmas: Sock", 12},
    {"Xmas: Box", 13},
    {"Xmas: Hat", 14},
    {"Xmas: Tree", 15},
    {"Xmas: Bow", 16},
    {"Xmas: Happy Holidays", 17},
    {"Xmas: Merry", 18},
    {"Xmas: Snowflake 1", 19},
    {"Xmas: Snowflake 2", 20},
    {"Xmas: Snowman", 21},
    {"Om 1", 22},
    {"Confidential 2", 23},
    {"Top Secret 1", 25},
    {"Top Secret 2", 26},
    {"Lock", 27},
    {"US Flag", 28},
    {"Dove", 29},
    {"Om 2", 30},
    {"Access Denied", 31},
    {"Censored", 32},
    {"Soccer Ball", 33},
    {"Balloons", 34},
    {"Cube Logo", 35},
    {"Robot", 36},
    {"Alarm Clock", 37},
    {"Lightning", 38},
    // The built-in signature samples of this application (keys from 39).
    {"Ada Inkwell", 39},
    {"Milo Quill", 40},
};

// Built-in graphic samples that become signatures on load: the names of the signature samples.
const char* const kSignatureSampleNames[] = {"Ada Inkwell", "Milo Quill"};
// Sample pictures are taken at their own size up to this side (points).
constexpr float kSamplePictureSide = 4096;

// Picture samples of older stores that are clip art now.
const char* const kWatermarksToConvertToVectors[] = {"HD-confidential.png",
                                                     "HD-copyright.png",
                                                     "HD-evaluation.png",
                                                     "HD-approved.png",
                                                     "HD-all-rights-reserved.png",
                                                     "HD-photo-copyright.png",
                                                     "HD-top-secret.png",
                                                     "HD-heart.png",
                                                     "HD-high-quality.png",
                                                     "merryxmas.png",
                                                     "sock.png",
                                                     "tree.png",
                                                     "bell.png",
                                                     "bow.png",
                                                     "box.png",
                                                     "happyholidays.png",
                                                     "hat.png"};

// The CRC-32 (IEEE) of the text's UTF-8 bytes as they are; 0 for an empty text.
double NameCrc(const KwStr& text)
{
    if (text.IsEmpty()) return 0;
    const char* bytes = text;
    return double(crc32(0, reinterpret_cast<const Bytef*>(bytes), uInt(strlen(bytes))));
}

// Removes the items for which drop(index, item) answers true, in one pass that keeps the order of the
// others.
template <class T, class Drop>
void RemoveItemsWhere(KwArray<T>& list, Drop drop)
{
    const int count = list.numberOfItems;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (drop(i, list.items[i])) continue;
        if (kept != i) list.items[kept] = std::move(list.items[i]);
        ++kept;
    }
    while (list.numberOfItems > kept) list.RemoveItem(list.numberOfItems - 1);
}

bool IsValidActiveId(double id)
{
    return std::isnormal(id) && std::fabs(id) > 0.00000011920928955078125;
}

// A store file that a save wrote whole: read to its end, [MAIN] with its version first and [ACTIVE]
// with its count last.
bool LoadWholeStoreFile(WatermarkStoreIni& ini, const KwFilePath& path)
{
    if (!ini.Load(path)) return false;
    const int count = ini.CountSections();
    if (count < 2) return false;
    ini.SelectAt(0);
    if (!ini.Has("version")) return false;
    ini.SelectAt(count - 1);
    return ini.Has("numActiveWatermarkIds");
}

} // namespace

// The steps of one load; see WatermarkStore::Load.
class WatermarkStoreLoader
{
public:
    WatermarkStoreLoader(WatermarkStore& store, KwArray<double>* packageIds, bool packageMode)
        : store(store), packageIds(packageIds), packageMode(packageMode)
    {}

    void Run(const KwFilePath& source);
    // The load added a record of its own (the one-time crop record): the store must be saved.
    bool AddedRecords() const { return addedRecords; }

private:
    bool ReadRecord(int section);
    void ReadField(const WatermarkField& field, Watermark& w);
    // Reads a cover's placement and shape; true for a cover of the older keys, which kept its centre.
    bool ReadCoverPlacement(Watermark& w);
    void RemoveRecordAt(int index);
    void RemoveDroppedRecords();
    void RepairRecord(Watermark& w);
    void GiveDuplicateIdsNewOnes();
    void ReadActiveList();
    void RemovePlaceholderRecords();

    WatermarkStore& store;
    KwArray<double>* const packageIds; // a package load: receives the ids read
    const bool packageMode;
    WatermarkStoreIni ini;
    bool rebuildThumbnails = false;
    bool deleteThumbnails = false;
    bool addedRecords = false;
    double now = KwGetReferenceTime();
    // While the sections are read: the index of each record by its id in the stored form, the records
    // dropped so far (removed together at the end, so that loading stays linear), and the index of the
    // first record that a package added (added at the end, then put in front in the package's order).
    std::unordered_map<double, int> indexOfId;
    std::vector<bool> dropped;
    int firstAdded = 0;
};

void WatermarkStore::Load()
{
    LoadStore(nullptr);
}

void WatermarkStore::LoadStore(const Package* package)
{
    KW_ASSERT_MAIN_THREAD();
    // A package load asked for while a save is pending writes that save first.
    if (package) (void)FlushPendingSave(); // a save that fails is logged; the load goes on
    if (sSaving.load()) return;
    if (sLoading.load() && !package) return;
    KwFilePath source;
    if (package) {
        source = package->path;
    } else {
        source = GetSharedFilePath();
        if (!KwFileExists(source)) source = KwFilePath::GetAppPath(kStoreFileName);
    }
    WatermarkStoreLoader loader(*this, package ? package->ids : nullptr, package != nullptr);
    // A load is one bulk change, told once when it ends, however it ends.
    try {
        loader.Run(source);
    } catch (...) {
        emit WatermarksReset();
        throw;
    }
    emit WatermarksReset();
    // The one-time record is written at once: its setting already says it was made, and a later start
    // would not make it again.
    if (loader.AddedRecords()) {
        Save();
        (void)FlushPendingSave(); // a save that fails is logged; the record stays in memory
    }
}

void WatermarkStoreLoader::Run(const KwFilePath& source)
{
    QElapsedTimer timer;
    timer.start();
    const bool wasLoading = WatermarkStore::sLoading.exchange(true);
    store.isLoading = true;
    __KwRunOnExit clearMarks([&] {
        WatermarkStore::sLoading = wasLoading && packageMode;
        store.isLoading = false;
    });
    if (packageMode && packageIds) packageIds->RemoveAll();

    if (!packageMode && source.IsEqual(WatermarkStore::GetSharedFilePath())) {
        if (!LoadWholeStoreFile(ini, source)) {
            // A damaged store file (cut short, or not a store file at all): load the newest backup that
            // a save wrote whole; the damaged file goes onto the backups at the next save.
            // Every copy that exists counts, newest first: a save killed while it renumbered the
            // copies leaves a gap.
            const int copies = KwFileStackCount(source);
            for (int n = 1; n <= copies; ++n) {
                const KwFilePath backup = KwFileStackPath(source, n - 1);
                if (!KwFileExists(backup)) continue;
                WatermarkStoreIni candidate;
                if (!LoadWholeStoreFile(candidate, backup)) continue;
                KwPrint("WatermarkStore: the store file is damaged; its backup %d is loaded", n);
                (void)ini.Load(backup); // read whole just above
                break;
            }
        }
    } else {
        (void)ini.Load(source); // a store file that cannot be read gives no records
    }

    ini.SelectAt(0);
    if (ini.GetFloat("version", 0) < WatermarkStore::kStoreVersion) rebuildThumbnails = true;

    const int sections = ini.CountSections();
    const int first = 1, last = packageMode ? sections - 1 : sections - 2;
    if (!packageMode) store.watermarks.Free();
    firstAdded = store.watermarks.numberOfItems;
    dropped.assign(size_t(firstAdded), false);
    for (int i = 0; i < firstAdded; ++i) indexOfId.try_emplace(StoredId(store.watermarks.items[i].id), i);

    for (int section = first; section <= last; ++section) ReadRecord(section);
    RemoveDroppedRecords();

    // Repairs of every record.
    for (Watermark& w : store.watermarks) RepairRecord(w);

    WatermarkServices& services = GetWatermarkServices();
    if (!packageMode) {
        // The one-time crop record.
        if (!WatermarkSettingsTable::kHadInstagramWatermark.Get()) {
            (void)WatermarkSettingsTable::kHadInstagramWatermark.Set(true); // else made once more, next time
            const double id = store.NewUniqueId();
            Watermark* crop = store.watermarks.NewItem(0);
            if (!KwArray<Watermark>::IsScratchItem(crop)) {
                crop->type = WatermarkKinds::KindDrawing(WatermarkDrawing::Crop);
                crop->isDefault = true;
                crop->imageWidth = crop->imageHeight = 1024;
                crop->name = KwLocalize(QStringLiteral("WATERMARK > RESIZE-TO-SQUARE"));
                crop->id = id;
                addedRecords = true;
            }
        }
        // Graphic samples that are signatures.
        for (Watermark& w : store.watermarks) {
            if (!w.isDefault || !WatermarkKinds::Draws(w.type, WatermarkDrawing::Picture)) continue;
            bool isSignature = false;
            for (const char* name : kSignatureSampleNames) isSignature = isSignature || w.name == name;
            if (!isSignature) continue;
            // The sample's picture becomes both the unedited source ("image0.jpg") and the picture.
            const double id = w.id;
            const KwImage picture = store.GetWatermarkImage(id, kSamplePictureSide, kSamplePictureSide, true);
            w.type = WatermarkKinds::KindDrawing(WatermarkDrawing::Signature);
            if (!picture.IsNull()) {
                store.SetWatermarkImage0(id, picture);
                if (!store.SetWatermarkImage(id, picture, KwStr()))
                    KwPrint("WatermarkStore: the signature sample \"%@\" keeps its previous picture", w.name);
            }
            w.colorR = w.colorG = w.colorB = 0;
            w.imageTintK = 0.75f;
            w.imageTinted = true;
            w.signatureMode = 2;
            w.signatureBrushSize = 10;
            w.scanContrast = services.GetSignatureScanContrast();
            w.signatureHideHint = w.scanEmpty = false;
            w.isDefault = true;
        }
        ReadActiveList();
        ini.SelectAt(0);
        store.defaultFilterName = ini.GetStr("defaultFilterName", "CIBloom");
    }

    // Filter files.
    {
        for (Watermark& w : store.watermarks) {
            if (!WatermarkKinds::Draws(w.type, WatermarkDrawing::Filter)) continue;
            const KwFilePath file(FolderOf(w.id), "filter");
            if (!KwFileExists(file)) continue;
            QByteArray bytes;
            char* block = nullptr;
            const int size = KwFileLoad(file, &block);
            if (block && size > 0) bytes = QByteArray(block, size);
            free(block);
            PhotoFilter filter;
            if (!PhotoFilter::FromBytes(bytes, &filter)) filter = PhotoFilter();
            w.filter = filter;
        }
    }

    for (Watermark& w : store.watermarks) {
        // Sample names.
        if (w.isDefault)
            for (const SampleName& sample : kSampleNames)
                if (w.name == sample.name) {
                    w.name = KwLocalize(QString::asprintf("DEFAULT-WATERMARK-%02d", sample.key));
                    break;
                }
        // Colours.
        for (float* k : {&w.opacity, &w.opacity2, &w.opacity3, &w.shadowK})
            if (!(*k >= 0 && *k <= 255)) *k = 1;
        for (float* c : {&w.colorR, &w.colorG, &w.colorB, &w.colorR2, &w.colorG2, &w.colorB2, &w.colorR3,
                         &w.colorG3, &w.colorB3, &w.shadowR, &w.shadowG, &w.shadowB})
            if (!(*c >= 0 && *c <= 255)) *c = 0;
        if (!(w.textFontSize >= 0 && w.textFontSize <= 10)) w.textFontSize = 0.1f;
    }
    GiveDuplicateIdsNewOnes();

    if (packageMode) {
        WatermarkStore::sLoading = wasLoading;
        store.isLoading = false;
        services.RefreshEditedWatermark();
        return;
    }
    KwPrint("[Ts+ Perf] WatermarkStore::Load end: %.0f ms, %d watermarks", double(timer.elapsed()),
            store.watermarks.numberOfItems);
    WatermarkStore::sLoading = false;
    store.isLoading = false;
    RemovePlaceholderRecords();
    ini.Select("ACTIVE");
    const double edited = ini.GetFloat("editedWatermarkId", 0);
    services.SetEditedWatermarkId(std::isfinite(edited) && edited != 0 ? StoredId(edited) : edited);
    services.RefreshEditedWatermark();
}

void WatermarkStoreLoader::RemoveRecordAt(int index)
{
    if (packageMode && packageIds && packageIds->numberOfItems > 0)
        packageIds->RemoveItem(packageIds->numberOfItems - 1);
    const auto entry = indexOfId.find(StoredId(store.watermarks.items[index].id));
    if (entry != indexOfId.end() && entry->second == index) indexOfId.erase(entry);
    dropped[size_t(index)] = true;
}

void WatermarkStoreLoader::RemoveDroppedRecords()
{
    const int keptOlder = firstAdded - int(std::count(dropped.begin(), dropped.begin() + firstAdded, true));
    RemoveItemsWhere(store.watermarks, [&](int i, const Watermark&) { return dropped[size_t(i)]; });
    dropped.clear();
    indexOfId.clear();
    if (!packageMode) return;
    // A package's new records stand in front of the older ones, in the package's own order.
    KwArray<Watermark>& list = store.watermarks;
    std::rotate(list.items, list.items + keptOlder, list.items + list.numberOfItems);
}

void WatermarkStoreLoader::GiveDuplicateIdsNewOnes()
{
    // Walking from the front, a record whose id (in the stored form) an earlier record has gets a new
    // one.
    std::unordered_map<double, int> holders;
    for (const Watermark& w : store.watermarks) ++holders[StoredId(w.id)];
    std::unordered_set<double> seen;
    for (Watermark& w : store.watermarks) {
        const double id = StoredId(w.id);
        if (seen.insert(id).second) continue;
        w.id = WatermarkStore::NewUniqueId([&](double candidate) { return holders.count(candidate) > 0; });
        ++holders[w.id];
        seen.insert(w.id);
    }
}

void WatermarkStoreLoader::ReadActiveList()
{
    // All ids or none: each must be a usable number and the id of a record (in the stored form).
    store.activeWatermarkIds.RemoveAll();
    std::unordered_set<double> ids;
    for (const Watermark& w : store.watermarks) ids.insert(StoredId(w.id));
    ini.Select("ACTIVE");
    const int n = ToInt(ini.GetFloat("numActiveWatermarkIds", 0));
    for (int i = 1; i <= n; ++i) {
        const KwStr key("activeWatermarkId %d", i);
        const double read = ini.Has(key) ? ini.GetFloat(key, 0) : 0;
        const double id = IsValidActiveId(read) ? StoredId(read) : 0;
        if (!IsValidActiveId(id) || ids.count(id) == 0) {
            store.activeWatermarkIds.RemoveAll();
            return;
        }
        store.activeWatermarkIds.NewItem(store.activeWatermarkIds.numberOfItems, &id);
    }
}

void WatermarkStoreLoader::RemovePlaceholderRecords()
{
    // Records whose name begins with "YOUR WATERMARK NAME" go, each with the first entry of its id in
    // the active list; the store is saved when one went.
    std::unordered_map<double, int> removedIds;
    RemoveItemsWhere(store.watermarks, [&](int, const Watermark& w) {
        if (!w.name.GetQString().toUpper().startsWith(QLatin1String("YOUR WATERMARK NAME"))) return false;
        ++removedIds[w.id];
        return true;
    });
    if (removedIds.empty()) return;
    RemoveItemsWhere(store.activeWatermarkIds, [&](int, double id) {
        const auto removed = removedIds.find(id);
        if (removed == removedIds.end() || removed->second == 0) return false;
        --removed->second;
        return true;
    });
    store.Save();
}

bool WatermarkStoreLoader::ReadRecord(int section)
{
    ini.SelectAt(section);
    const int version = ToInt(ini.GetFloat("version", 0));
    const KwStr name = Watermark::CutText(ini.GetStr("name"));
    if (name.IsEmpty()) return false;

    // Ids are compared and kept as the store file keeps them (14 significant digits), the form that
    // names the record's folder: two ids that differ only beyond it are one record.
    double id = ini.GetFloat("id", 0);
    const bool hasId = std::isfinite(id) && id != 0;
    if (hasId) id = StoredId(id);
    const auto existing = hasId ? indexOfId.find(id) : indexOfId.end();
    int index = existing != indexOfId.end() ? existing->second : -1;
    if (index < 0) {
        if (!hasId)
            id = WatermarkStore::NewUniqueId(
                [this](double candidate) { return indexOfId.count(candidate) > 0; });
        // New records are appended; a package's go in front once all are read.
        index = store.watermarks.numberOfItems;
        Watermark* fresh = store.watermarks.NewItem(index);
        if (KwArray<Watermark>::IsScratchItem(fresh)) throw KwStatus(KW_ERR_NO_MEMORY);
        fresh->id = id;
        dropped.push_back(false);
        indexOfId[id] = index;
    }
    Watermark* w = &store.watermarks.items[index];
    w->name = name;
    if (packageMode && packageIds) packageIds->NewItem(packageIds->numberOfItems, &id);

    const int32_t type = Watermark::GetTypeByName(ini.GetStr("type"));
    if (type == Watermark::TYPE_NONE) {
        if (version != 0 && !packageMode) {
            RemoveRecordAt(index);
            return false;
        }
    } else {
        w->type = type;
    }

    w->isFlashPending = false;
    const int32_t t = w->type;
    const bool legacyCover = WatermarkKinds::Draws(t, WatermarkDrawing::Cover) && ReadCoverPlacement(*w);
    for (const WatermarkField& field : GetWatermarkFields())
        if (!field.Has(WatermarkField::kReadByHand) && !field.Has(WatermarkField::kNotStored) &&
            field.Reads(t))
            ReadField(field, *w);

    // What the rows cannot say alone: records without times, older keys and older units.
    if (w->timeCreated == 0 || !std::isfinite(w->timeCreated)) w->timeCreated = now;
    if (w->timeModified == 0 || !std::isfinite(w->timeModified)) w->timeModified = now;
    if (WatermarkKinds::Draws(t, WatermarkDrawing::Cover) && !(w->imageScale > 0)) w->imageScale = 1;
    if (FindWatermarkField(&Watermark::horPosPin, t)) { // the kinds that read the position block
        if (w->horPosPin == 0) w->horPosPin = ini.GetBool("pinToRight", false) ? 1 : 3;
        if (w->verPosPin == 0) w->verPosPin = ini.GetBool("pinToBottom", false) ? 1 : 3;
        if (WatermarkKinds::Draws(t, WatermarkDrawing::ArcText)) {
            w->fx3d = 0;
            w->fxTransparent = false;
        }
        if (legacyCover) {
            // Older covers kept their centre.
            float cx = w->x, cy = w->y;
            if (cx == 0 && cy == 0) cx = cy = 0.5f;
            w->x = cx - w->coverWidth / 2;
            w->y = cy - w->coverHeight / 2;
        }
    }
    // The oldest format kept a text for every kind; the kinds without a text row read it here.
    if (version == 0 && !FindWatermarkField(&Watermark::text, t))
        w->text = Watermark::CutText(ini.GetStr("text"));
    if (WatermarkKinds::Layout(t) == WatermarkLayout::Text) {
        if (version < 102 && ini.Has("textFontSize")) w->textFontSize /= 1024;
        if (w->textArcSpacing == 0) w->textArcSpacing = 1;
        if (w->textVSpacing == 0) w->textVSpacing = 1;
    }
    if (WatermarkKinds::Draws(t, WatermarkDrawing::Crop) && w->imageWidth == w->imageHeight) w->sizeMode = 0;
    if (WatermarkKinds::HasPicture(t)) {
        if (version != 0) w->imageFileName = Watermark::CutText(ini.GetStr("imageFileName"));
        if (WatermarkKinds::Draws(t, WatermarkDrawing::Picture) && version < 103)
            w->imageWidth = w->imageHeight = 0;
    }

    // Forced values.
    w->horPinAuto = w->verPinAuto = true;
    w->sizeInPixels = 0;
    w->imageTinted = w->imageTintK > 0;
    w->shadow = w->shadowK > 0;

    // Kind repairs.
    if (WatermarkKinds::Draws(w->type, WatermarkDrawing::Text) && w->text.IsEmpty() &&
        !w->imageFileName.IsEmpty()) {
        const KwFilePath file(w->imageFileName);
        w->type = file.HasPathExts("JPEG", "JPG", "PNG", "HEIC", "TIFF", "TGA", "TIF", "DNG")
                      ? WatermarkKinds::KindDrawing(WatermarkDrawing::Picture)
                      : WatermarkKinds::KindDrawing(WatermarkDrawing::ClipArt);
    }
    if ((WatermarkKinds::Draws(w->type, WatermarkDrawing::Picture) ||
         WatermarkKinds::Draws(w->type, WatermarkDrawing::ClipArt)) &&
        w->imageFileName.IsEmpty() && !w->text.IsEmpty())
        w->type = WatermarkKinds::KindDrawing(WatermarkDrawing::Text);

    // Sections of the oldest format.
    if (version == 0) {
        w->timeCreated = w->timeModified = now;
        if (!w->text.IsEmpty()) {
            w->type = WatermarkKinds::KindDrawing(WatermarkDrawing::Text);
            w->textFontName = Watermark::CutText(ini.GetStr("textFontName", "Helvetica Neue"));
            w->textFontSize = ToFloat(ini.GetFloat("textFontSize", 0.1));
        } else {
            w->imageFileName = Watermark::CutText(ini.GetStr("vimage"));
            if (!w->imageFileName.IsEmpty()) {
                w->type = WatermarkKinds::KindDrawing(WatermarkDrawing::ClipArt);
            } else {
                w->type = WatermarkKinds::KindDrawing(WatermarkDrawing::Picture);
                w->imageFileName = Watermark::CutText(ini.GetStr("image"));
            }
            w->imageScale = ToFloat(ini.GetFloat("imageScale", 0.4));
            w->shadow = true;
            w->shadowK = 0.5f;
        }
        w->x = float(KwRandomUnit() * 0.85);
        w->y = float(KwRandomUnit() * (w->x > 0.5f ? 0.85 : 0.25));
    }

    // Picture names: a name with folders (a full path written on another machine or before the data
    // moved) keeps only its plain name, which names the picture in the record's own folder. In a
    // normal load only a name that leaves no usable plain name drops a graphic, QR or signature record.
    const KwStr plainName = WatermarkStore::GetPlainFileName(w->imageFileName);
    if (!w->imageFileName.IsEmpty() && !KwFilePath(w->imageFileName).IsPathEmpty() &&
        KwFilePath(w->imageFileName).HasPathDirs() && KwFilePath(plainName).IsPathEmpty() && !packageMode &&
        WatermarkKinds::PictureSource(w->type) == WatermarkPictureSource::OwnFile) {
        RemoveRecordAt(index);
        return false;
    }
    w->imageFileName = plainName;

    if (!packageMode) {
        // Picture samples of older stores that are clip art now.
        if (w->isDefault && WatermarkKinds::Draws(w->type, WatermarkDrawing::Picture) &&
            KwFilePath(w->imageFileName).HasPathExts("PNG")) {
            bool listed = false;
            for (const char* sample : kWatermarksToConvertToVectors)
                listed = listed || strcmp(w->imageFileName, sample) == 0;
            const ClipArt* item = listed ? GetClipArtStore().FindItemByName(
                                               KwFilePath(w->imageFileName).GetPathNameSansExtNSString())
                                         : nullptr;
            if (item) {
                w->type = WatermarkKinds::KindDrawing(WatermarkDrawing::ClipArt);
                w->clipArtId = item->id;
                w->imageFileName = item->fileName;
                w->imageWidth = w->imageHeight = 0;
                w->colorR = 1;
                w->colorG = w->colorB = 0;
                deleteThumbnails = true;
            }
        }
        if (ini.GetBool("disabled", false) || ini.GetBool("debug", false)) {
            RemoveRecordAt(index);
            return false;
        }
        if (rebuildThumbnails) deleteThumbnails = true;
        if (deleteThumbnails) DeleteThumbnails(FolderOf(w->id));
    }

    // A record of no known kind cannot be shown or saved.
    if (!WatermarkKinds::IsKind(w->type)) {
        RemoveRecordAt(index);
        return false;
    }
    return true;
}

void WatermarkStoreLoader::ReadField(const WatermarkField& field, Watermark& w)
{
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (!std::is_same_v<Member, std::monostate>) {
                auto& value = w.*member;
                using Value = std::decay_t<decltype(value)>;
                const double missing = field.missingFrom ? double(w.*field.missingFrom) : field.missingNumber;
                if constexpr (std::is_same_v<Value, bool>) {
                    value = ini.GetBool(field.key, missing != 0);
                } else if constexpr (std::is_same_v<Value, int32_t>) {
                    if (field.Has(WatermarkField::kOneIsTrue))
                        value = ini.GetBool(field.key, missing != 0) ? 1 : 0;
                    else
                        value = ToInt(ini.GetFloat(field.key, missing));
                } else if constexpr (std::is_same_v<Value, float>) {
                    value = ToFloat(ini.GetFloat(field.key, missing));
                } else if constexpr (std::is_same_v<Value, double>) {
                    value = ini.GetFloat(field.key, missing);
                } else if constexpr (std::is_same_v<Value, KwStr>) {
                    value = Watermark::CutText(ini.GetStr(field.key, field.missingText));
                }
            }
        },
        field.member);
}

bool WatermarkStoreLoader::ReadCoverPlacement(Watermark& w)
{
    // Covers were once called censors.
    const QString text = w.name.GetQString();
    if (text.startsWith(QLatin1String("My Censor")) && (text.size() == 9 || text.at(9).isSpace()))
        w.name = KwStr(QStringLiteral("My Redact") + text.mid(9));
    const bool hasPlacement = ini.Has("coverPlacement");
    const int placement = hasPlacement ? ToInt(ini.GetFloat("coverPlacement", 0)) : -1;
    const int fillMode = ToInt(ini.GetFloat("coverFillMode", 0));
    w.coverShape = ToInt(ini.GetFloat("coverShape", hasPlacement ? 1 : 0));
    if (placement != -1) {
        w.coverPlacement = placement == 1 || placement == 2 ? placement : 0;
        return false;
    }
    // Older covers: a flag for faces and a target of eyes or whole faces.
    if (!ini.GetBool("autoCoverFaces", false))
        w.coverPlacement = 0;
    else
        w.coverPlacement = ini.Has("coverTarget") && ToInt(ini.GetFloat("coverTarget", 0)) == 1 ? 2 : 1;
    if (fillMode == 3) w.coverPlacement = 1;
    return true;
}

void WatermarkStoreLoader::RepairRecord(Watermark& w)
{
    if (WatermarkKinds::Draws(w.type, WatermarkDrawing::Cover)) w.NormalizeCover();
    if (w.imageScale < 0) w.imageScale = 0.2f;
    if (w.imageWidth < 0) w.imageWidth = 0;
    if (w.imageHeight < 0) w.imageHeight = 0;
    if (WatermarkKinds::Draws(w.type, WatermarkDrawing::Crop)) {
        if (!(w.imageWidth >= 64)) w.imageWidth = 64;
        if (!(w.imageHeight >= 64)) w.imageHeight = 64;
        if (w.sizeMode == 0)
            w.imageWidth = w.imageHeight = std::min(std::max(w.imageWidth, w.imageHeight), 6400.0f);
        if (w.sizeMode != 0 && w.sizeMode != 2) w.sizeMode = 2;
        if (w.sizeMode == 2) {
            w.imageWidth = std::min(w.imageWidth, 24000.0f);
            w.imageHeight = std::min(w.imageHeight, 24000.0f);
        }
    }
    // Numbers outside their field's range come back inside it.
    RepairWatermarkFieldRanges(w);
    if (WatermarkKinds::PictureSource(w.type) == WatermarkPictureSource::ClipArt &&
        !w.imageFileName.IsEmpty()) {
        if (!GetClipArtStore().FindItem(w.clipArtId)) w.clipArtId = NameCrc(w.imageFileName);
    }
}
