#include "CanvasView.h"

#include "CanvasGestures.h"
#include "CanvasLayerKinds.h"
#include "CanvasLayout.h"
#include "CanvasMainPage.h"
#include "CanvasPendingIds.h"
#include "CanvasWatermarkLayout.h"
#include "FXTextLayer.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppLayers.h"
#include "core/KwAsyncQueue.h"
#include "core/KwMainThread.h"
#include "core/KwQtEdge.h"
#include "core/KwScopes.h"
#include "core/KwStatus.h"
#include "core/TsBuildManifest.h"
#include "imaging/KwBitmap.h"
#include "model/ClipArtStore.h"
#include "model/ExportRun.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"
#include "platform/KwLayerRenderer.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

TS_TU_BUILD_STAMP();

CanvasView* gCanvasView = nullptr;

namespace {

// Entries made at once whose texts are laid out ahead together: a handful are laid out one by one.
constexpr size_t kTextsLaidOutAhead = 16;

constexpr const char* kMarchingAntsKey = "selection-marching-ants";
constexpr const char* kFlashKey = "selection-flash";
constexpr const char* kInnerOutlineTag = "selectionLayer2";

// The store's records by id for the length of one sync or sort (main thread only), so a sync costs time
// in proportion to the records, not to their square. A hit is checked against the record it names: a
// record that moved or came meanwhile is looked up in the store.
const std::unordered_map<double, int>* gSyncRecordIndex = nullptr;
// The active-id list's last position of each id while the entries are sorted.
const std::unordered_map<double, int>* gSortActivePositions = nullptr;

// Sets up the index of the store's records for its scope (the outer scope's index is kept).
class SyncRecordIndexScope
{
public:
    SyncRecordIndexScope()
    {
        if (gSyncRecordIndex || !gWatermarkStore) return;
        const KwArray<Watermark>& records = gWatermarkStore->watermarks;
        index_.reserve(size_t(std::max(records.numberOfItems, 0)));
        for (int i = 0; i < records.numberOfItems; ++i) index_.emplace(records.items[i].id, i);
        gSyncRecordIndex = &index_;
        owner_ = true;
    }
    ~SyncRecordIndexScope()
    {
        if (owner_) gSyncRecordIndex = nullptr;
    }
    SyncRecordIndexScope(const SyncRecordIndexScope&) = delete;
    SyncRecordIndexScope& operator=(const SyncRecordIndexScope&) = delete;

private:
    std::unordered_map<double, int> index_;
    bool owner_ = false;
};

// The position of the id's last occurrence in the active-id list; -1 when absent.
int ActivePosition(double id)
{
    if (gSortActivePositions) {
        const auto found = gSortActivePositions->find(id);
        return found == gSortActivePositions->end() ? -1 : found->second;
    }
    const KwArray<double>& ids = gWatermarkStore->activeWatermarkIds;
    for (int i = ids.numberOfItems - 1; i >= 0; --i)
        if (ids.items[i] == id) return i;
    return -1;
}

bool IsSolidFrame(const Watermark& border, bool* found)
{
    const ClipArt* item = GetClipArtStore().FindItem(border.clipArtId);
    *found = item != nullptr;
    return item && item->outputScheme == ClipArt::SOLID_COLOR_FRAME;
}

} // namespace

CanvasView::CanvasView(QWidget* parent) : KwLayerView(parent), imageLayer(KwLayer::Create())
{
    KW_ASSERT_MAIN_THREAD();
    gCanvasView = this;
    static quint64 serials = 0;
    serial = ++serials;
    try {
        canvasWatermarks.reserve(128);
    } catch (const std::bad_alloc&) {
        throw KwStatus(KW_ERR_NO_MEMORY);
    }
    asyncLoadQueue = KwAsyncQueue::GetQueue("Load watermark images", true);
    asyncUpdateCanvasQueue = KwAsyncQueue::GetQueue("Canvas filter", true);
    imageLayer->SetName(QStringLiteral("IMAGE"));
    CanvasLayerKinds_RegisterDefaults();
}

CanvasView::~CanvasView()
{
    for (CanvasWatermark& entry : canvasWatermarks) DetachEntry(entry);
    canvasWatermarks.clear();
    EntriesChanged();
    // The outline and the busy indicator may live in the parent; the indicator's fade ends with it.
    delete outlineView;
    if (progressWheelView) KwApp_CancelViewAnimation(progressWheelView, nullptr);
    delete progressWheelView;
    if (gCanvasView == this) gCanvasView = nullptr;
}

void CanvasView::Init()
{
    hide();
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    GetRootLayer()->SetBackgroundColor(QColor());
    imageLayer->SetBackgroundColor(QColor());
    imageLayer->SetContentsScale(GetContentsScale());
    isInHiding = false;
    GetRootLayer()->InsertSublayer(imageLayer, 0);
    setAttribute(Qt::WA_AcceptTouchEvents);
    InitPhotoDisplay();
    SubscribeToStore();
}

void CanvasView::SubscribeToStore()
{
    KW_ASSERT_MAIN_THREAD();
    if (!gWatermarkStore || subscribedStore == gWatermarkStore) return;
    if (subscribedStore) disconnect(subscribedStore, nullptr, this, nullptr);
    WatermarkStore* store = gWatermarkStore;
    subscribedStore = store;
    connect(store, &WatermarkStore::WatermarkAdded, this, &CanvasView::OnStoreListChanged);
    connect(store, &WatermarkStore::WatermarkRemoved, this, [this](double id) {
        RemoveWatermark(id);
        OnStoreListChanged();
    });
    connect(store, &WatermarkStore::ActiveSetChanged, this, &CanvasView::OnStoreListChanged);
    connect(store, &WatermarkStore::WatermarksReordered, this, &CanvasView::OnStoreListChanged);
    connect(store, &WatermarkStore::WatermarksReset, this,
            [this] { KwRunAtQtEdge("CanvasView: store loaded", [this] { ReloadWatermarks(); }); });
    connect(store, &WatermarkStore::WatermarkChanged, this, &CanvasView::OnStoreWatermarkChanged);
}

// Records added, removed, activated or restacked by others: the list follows at once. The canvas's own
// changes (its sync rewriting the active list) come back here while it syncs and are dropped; others'
// changes made meanwhile (from a slot called by the sync) sync once more when it ends.
void CanvasView::OnStoreListChanged()
{
    if (ownStoreChanges > 0) return;
    if (syncDepth > 0) {
        resyncWanted = true;
        return;
    }
    KwRunAtQtEdge("CanvasView: store list changed", [this] { SyncWatermarks(false); });
}

// The canvas's own change of the active list; the store tells the others, the canvas needs no telling.
void CanvasView::WriteActiveIds(const KwArray<double>& ids)
{
    ++ownStoreChanges;
    __KwRunOnExit done([this] { --ownStoreChanges; });
    gWatermarkStore->SetActiveWatermarkIds(ids);
}

void CanvasView::OnStoreWatermarkChanged(double id)
{
    KwRunAtQtEdge("CanvasView: watermark changed", [this, id] {
        // A change may make a record tiled, or untiled: its layer is put back in its place first.
        if (syncDepth == 0) SyncWatermarks(false);
        if (!GetCanvasWatermark(id)) return;
        UpdateWatermark(GetCanvasWatermark(id));
        UpdateWatermarkImage(GetCanvasWatermark(id));
    });
}

float CanvasView::GetContentsScale() const
{
    WatermarkItemServices& services = GetWatermarkItemServices();
    if (ExportRun::IsRunning() || !services.IsRetinaMode()) return 1;
    return gScreenScale.load();
}

// ---------------------------------------------------------------------------------------------------
// Records and entries

Watermark* CanvasView::FindRecord(double id) const
{
    if (!gWatermarkStore) return nullptr;
    if (gSyncRecordIndex) {
        const auto found = gSyncRecordIndex->find(id);
        KwArray<Watermark>& records = gWatermarkStore->watermarks;
        if (found != gSyncRecordIndex->end() && found->second < records.numberOfItems &&
            records.items[found->second].id == id)
            return &records.items[found->second];
    }
    return gWatermarkStore->FindWatermark(id);
}

bool CanvasView::IsDisplayedRecord(const Watermark& record) const
{
    return record.selected && !CanvasLayout::HasNoLayer(record.type) &&
           !CanvasLayout::IsBurnedInCover(record, GetCanvasMainPage().DidPickVideo());
}

// The watermark the inspector shows live is always displayed while it is the edited one.
void CanvasView::ApplyInspectorLiveRule(Watermark* record) const
{
    if (!record) return;
    const double live = GetCanvasMainPage().GetInspectorLiveWatermarkId();
    if (live != 0 && record->id == live && GetWatermarkServices().GetEditedWatermarkId() == live &&
        !record->selected) {
        ++ownStoreChanges;
        __KwRunOnExit done([this] { --ownStoreChanges; });
        gWatermarkStore->SetWatermarkActive(record->id, true);
    }
}

int CanvasView::IndexOf(double id) const
{
    if (!entryIndexStale_) {
        const auto found = entryIndex_.find(id);
        if (found == entryIndex_.end()) return -1;
        if (found->second < canvasWatermarks.size() && canvasWatermarks[found->second].watermarkId == id)
            return int(found->second);
    }
    // Stale (or out of step, which a change not marked would leave): made again from the list.
    entryIndex_.clear();
    entryIndex_.reserve(canvasWatermarks.size());
    for (size_t i = 0; i < canvasWatermarks.size(); ++i)
        entryIndex_.emplace(canvasWatermarks[i].watermarkId, i);
    entryIndexStale_ = false;
    const auto found = entryIndex_.find(id);
    return found == entryIndex_.end() ? -1 : int(found->second);
}

CanvasWatermark* CanvasView::GetCanvasWatermark(double id)
{
    const int index = IndexOf(id);
    return index < 0 ? nullptr : &canvasWatermarks[size_t(index)];
}

// Empties and detaches the entry's layers, except those it shares with the kept entry.
void CanvasView::DetachEntry(CanvasWatermark& entry, const CanvasWatermark* keep)
{
    if (entry.selectionLayer && !(keep && keep->selectionLayer == entry.selectionLayer)) {
        entry.selectionLayer->RemoveAllAnimations();
        entry.selectionLayer->SetContents(QImage());
        entry.selectionLayer->RemoveFromSuperlayer();
    }
    if (entry.layer && !(keep && keep->layer == entry.layer)) {
        entry.layer->SetContents(QImage());
        entry.layer->RemoveFromSuperlayer();
    }
    if (entry.tilesLayer && !(keep && keep->tilesLayer == entry.tilesLayer)) {
        entry.tilesLayer->RemoveFromSuperlayer();
        entry.tilesLayer->SetContents(QImage());
        entry.tilesLayer->SetBackgroundPattern(QImage());
    }
    entry.selectionLayer.reset();
    entry.layer.reset();
    entry.tilesLayer.reset();
}

// ---------------------------------------------------------------------------------------------------
// The list

void CanvasView::AddWatermark(double id)
{
    KW_ASSERT_MAIN_THREAD();
    Watermark* record = FindRecord(id);
    if (!record || CanvasLayout::HasNoLayer(record->type) ||
        CanvasLayout::IsBurnedInCover(*record, GetCanvasMainPage().DidPickVideo()))
        return;
    if (GetCanvasWatermark(id)) return;

    const int32_t type = record->type;
    CanvasWatermark entry;
    entry.watermarkId = id;
    if (!showCanvasWatermarkOnScreen) selectedWatermarkId = id;
    const CanvasLayerKind* kind = WatermarkKinds::HasPicture(type) ? nullptr : CanvasLayerKinds_Find(type);
    entry.layer = kind && kind->create ? kind->create(id) : KwLayer::Create();
    if (!entry.layer) entry.layer = KwLayer::Create();
    entry.layer->SetContentsScale(GetContentsScale());

    QRectF bounds;
    if (gWatermarkStore->AssureWatermarkImageSize(id) && (record = FindRecord(id)) != nullptr)
        bounds = QRectF(0, 0, record->imageWidth, record->imageHeight);
    else
        bounds = QRectF(QPointF(0, 0), imageLayer->GetBounds().size());
    KwGRect aligned = KwGRect::FromQt(bounds);
    aligned.PixelAlign();
    entry.layer->SetBounds(aligned);
    canvasWatermarks.push_back(std::move(entry));
    if (!entryIndexStale_) entryIndex_.emplace(id, canvasWatermarks.size() - 1);

    if (!showCanvasWatermarkOnScreen) AddWatermarkLayer(canvasWatermarks.back());
    UpdateWatermark(GetCanvasWatermark(id));
    CanvasWatermark* added = GetCanvasWatermark(id);
    if (!showCanvasWatermarkOnScreen && added && added->layer &&
        (WatermarkKinds::Layout(type) == WatermarkLayout::Text || !added->layer->GetContents().isNull()))
        FlashWatermark(*added);
}

void CanvasView::RemoveWatermark(double id)
{
    KW_ASSERT_MAIN_THREAD();
    const int index = IndexOf(id);
    if (index < 0) return;
    DetachEntry(canvasWatermarks[size_t(index)]);
    canvasWatermarks.erase(canvasWatermarks.begin() + index);
    EntriesChanged();
    update();
}

void CanvasView::AddWatermarkLayer(CanvasWatermark& entry)
{
    const Watermark* record = FindRecord(entry.watermarkId);
    if (!record || !entry.layer) return;
    const KwLayerRef& root = GetRootLayer();
    if (CanvasLayout::IsEffectivelyTiled(*record)) {
        entry.layer->RemoveFromSuperlayer();
        if (entry.tilesLayer) root->AddSublayer(entry.tilesLayer);
        return;
    }
    if (entry.tilesLayer) {
        entry.tilesLayer->SetContents(QImage());
        entry.tilesLayer->SetBackgroundPattern(QImage());
        entry.tilesLayer->RemoveFromSuperlayer();
        entry.tilesLayer.reset();
    }
    root->AddSublayer(entry.layer);
}

void CanvasView::SyncWatermarks(bool force)
{
    KW_ASSERT_MAIN_THREAD();
    if (!gWatermarkStore) return;
    SubscribeToStore();
    // The store's signals of this sync's own changes are not followed; changes of others made meanwhile
    // are, by one more sync at the end.
    ++syncDepth;
    bool again = false;
    {
        // Every record's layout asks the same questions of the store (the active crop ...): answered once.
        const WatermarkStore::ActiveLookupScope lookups;
        __KwRunOnExit done([&] {
            --syncDepth;
            again = syncDepth == 0 && std::exchange(resyncWanted, false);
        });
        SyncWatermarksOnce(force);
    }
    if (again) SyncWatermarks(false);
}

void CanvasView::SyncWatermarksOnce(bool force)
{
    GetRootLayer()->SetBackgroundColor(QColor());
    imageLayer->SetContentsScale(GetContentsScale());

    // Tiles being built: the sync is made a second later, once.
    if (CanvasPendingIds::Count(CanvasPendingIds::Tiles) > 0) {
        syncForced = syncForced || force;
        if (syncPending) return;
        syncPending = true;
        QPointer<CanvasView> self(this);
        _KwAsyncCreateTask("SyncWatermarks", __FILE__, __LINE__, "MAIN-QUEUE", 1.0, false, true, [self] {
            if (!self) return;
            self->syncPending = false;
            const bool forced = std::exchange(self->syncForced, false);
            self->SyncWatermarks(forced);
        });
        return;
    }

    const SyncRecordIndexScope recordIndex;
    const bool isVideo = GetCanvasMainPage().DidPickVideo();
    ApplyInspectorLiveRule(FindRecord(GetCanvasMainPage().GetInspectorLiveWatermarkId()));
    bool changed = false;

    // Entries of watermarks no longer displayed go, in one pass.
    {
        size_t kept = 0;
        for (size_t i = 0; i < canvasWatermarks.size(); ++i) {
            CanvasWatermark& entry = canvasWatermarks[i];
            const Watermark* record = FindRecord(entry.watermarkId);
            if (!record || !record->selected || CanvasLayout::IsBurnedInCover(*record, isVideo)) {
                DetachEntry(entry);
                continue;
            }
            if (kept != i) canvasWatermarks[kept] = std::move(entry);
            ++kept;
        }
        EntriesChanged();
        if (kept != canvasWatermarks.size()) {
            canvasWatermarks.erase(canvasWatermarks.begin() + long(kept), canvasWatermarks.end());
            changed = true;
            update();
        }
    }

    // Every active record is in the active-id list (appended: the newest stacks on top).
    KwArray<double> active = gWatermarkStore->activeWatermarkIds;
    std::unordered_set<double> listed(active.begin(), active.end());
    bool appended = false;
    for (const Watermark& record : gWatermarkStore->watermarks) {
        if (!record.selected || CanvasLayout::HasNoLayer(record.type) || listed.count(record.id)) continue;
        active.NewItem(active.numberOfItems, &record.id);
        listed.insert(record.id);
        changed = appended = true;
    }
    if (appended) WriteActiveIds(active);

    // Records no longer active leave the list (written once).
    {
        KwArray<double> still;
        bool dropped = false;
        const double edited = GetWatermarkServices().GetEditedWatermarkId();
        for (const double id : active) {
            const Watermark* record = FindRecord(id);
            if (record && !CanvasLayout::HasNoLayer(record->type) && !record->selected) {
                dropped = true;
                if (edited == id) GetWatermarkServices().SetEditedWatermarkId(0);
                continue;
            }
            still.NewItem(still.numberOfItems, &id);
        }
        if (dropped) {
            active = std::move(still);
            WriteActiveIds(active);
            GetSelectedWatermark();
            changed = true;
        }
    }

    // The list follows the active-id list: the entries it names go on top in its order (an id listed
    // twice at its last place), above those it does not name; missing entries are made.
    std::vector<double> order;
    std::unordered_map<double, size_t> lastPlace;
    for (const double id : active) {
        const Watermark* record = FindRecord(id);
        if (!record || CanvasLayout::HasNoLayer(record->type) ||
            CanvasLayout::IsBurnedInCover(*record, isVideo))
            continue;
        lastPlace[id] = order.size();
        order.push_back(id);
    }
    std::unordered_set<double> present;
    for (const CanvasWatermark& entry : canvasWatermarks) present.insert(entry.watermarkId);
    // The texts of the entries about to be made are laid out ahead, together on worker threads; each
    // entry's layout then takes its own.
    std::optional<FXTextLayer::BatchScope> textsAhead;
    if (tracking == 0) {
        std::vector<std::function<KwRichStr()>> makers;
        const QRectF imageRect = GetImageRect();
        for (size_t k = 0; k < order.size(); ++k) {
            const Watermark* record = FindRecord(order[k]);
            if (lastPlace[order[k]] != k || present.count(order[k]) || !record ||
                WatermarkKinds::Layout(record->type) != WatermarkLayout::Text ||
                CanvasLayerKinds_Find(record->type) != CanvasLayerKinds_EffectsText())
                continue;
            const CanvasWatermarkLayout::TextSource source = CanvasWatermarkLayout::TextSourceOf(
                *record, gWatermarkStore->FinalizeWatermarkText(record->text), imageRect.width(),
                imageRect.height());
            makers.emplace_back([source] { return CanvasWatermarkLayout::RichTextOf(source); });
        }
        if (makers.size() >= kTextsLaidOutAhead) textsAhead.emplace(makers);
    }
    std::vector<double> sequence;
    for (size_t k = 0; k < order.size(); ++k) {
        const double id = order[k];
        if (lastPlace[id] != k) continue;
        if (!present.count(id)) {
            AddWatermark(id);
            changed = true;
            present.insert(id);
        }
        sequence.push_back(id);
    }
    // The entries are found again by id: making one may have changed the list.
    std::unordered_map<double, size_t> entryAt;
    for (size_t i = 0; i < canvasWatermarks.size(); ++i) entryAt.emplace(canvasWatermarks[i].watermarkId, i);
    std::vector<bool> moves(canvasWatermarks.size(), false);
    std::vector<size_t> moved;
    for (const double id : sequence) {
        const auto found = entryAt.find(id);
        if (found == entryAt.end() || moves[found->second]) continue;
        if (!canvasWatermarks[found->second].layer) {
            changed = true; // an entry without layer keeps its place
            continue;
        }
        moves[found->second] = true;
        moved.push_back(found->second);
    }
    // The new order: the entries not moved, then the moved ones in the list's order. The list keeps its
    // storage (a nested sync may run while an entry is being made), and an order that stays is left alone.
    std::vector<size_t> permutation;
    permutation.reserve(canvasWatermarks.size());
    for (size_t i = 0; i < canvasWatermarks.size(); ++i)
        if (!moves[i]) permutation.push_back(i);
    permutation.insert(permutation.end(), moved.begin(), moved.end());
    bool reordered = false;
    for (size_t i = 0; i < permutation.size() && !reordered; ++i) reordered = permutation[i] != i;
    if (reordered) {
        std::vector<CanvasWatermark> ordered;
        ordered.reserve(canvasWatermarks.size());
        for (const size_t index : permutation) ordered.push_back(std::move(canvasWatermarks[index]));
        for (size_t i = 0; i < ordered.size(); ++i) canvasWatermarks[i] = std::move(ordered[i]);
        EntriesChanged();
    }

    SortCanvasWatermarks();
    GetSelectedWatermark();

    if (force || changed || GetCanvasMainPage().IsLoadingPhoto()) {
        update();
        UpdateImage();
        GetCanvasMainPage().UpdateUI();
    }
}

void CanvasView::ReloadWatermarks()
{
    const WatermarkStore::ActiveLookupScope lookups;
    // An entry the sync makes is laid out as it is made: only the entries that were there already are
    // laid out again (after a reset of thousands of records, each text is outlined once, not twice).
    // A new entry whose picture its layout asked for already is not asked again.
    std::unordered_set<double> existing;
    for (const CanvasWatermark& entry : canvasWatermarks) existing.insert(entry.watermarkId);
    std::unordered_set<double> asked;
    picturesAsked = &asked;
    {
        __KwRunOnExit forget([this] { picturesAsked = nullptr; });
        SyncWatermarks(true);
    }
    for (size_t i = 0; i < canvasWatermarks.size(); ++i) {
        const double id = canvasWatermarks[i].watermarkId;
        const bool isNew = !existing.count(id);
        if (!isNew) UpdateWatermark(GetCanvasWatermark(id));
        if (isNew && asked.count(id)) continue;
        UpdateWatermarkImage(GetCanvasWatermark(id));
    }
}

void CanvasView::RestoreAfterMemoryWarning()
{
    while (!canvasWatermarks.empty()) RemoveWatermark(canvasWatermarks.front().watermarkId);
    SyncWatermarks(true);
}

// Negative: p below q; positive: p above q.
int CanvasView::CompareEntries(const CanvasWatermark& p, const CanvasWatermark& q) const
{
    if (p.watermarkId == q.watermarkId) return 0;
    const Watermark* rp = FindRecord(p.watermarkId);
    const Watermark* rq = FindRecord(q.watermarkId);
    if (!rp || !rq) return 0;

    const bool pTiled = CanvasLayout::IsEffectivelyTiled(*rp), qTiled = CanvasLayout::IsEffectivelyTiled(*rq);
    if (pTiled != qTiled) return pTiled ? -1 : 1;

    const double edited = GetWatermarkServices().GetEditedWatermarkId();
    if (rp->id == edited) return 1;
    if (rq->id == edited) return -1;

    const bool pText = WatermarkKinds::Draws(rp->type, WatermarkDrawing::Text),
               qText = WatermarkKinds::Draws(rq->type, WatermarkDrawing::Text);
    if (pText != qText) return pText ? 1 : -1;

    const bool pBorder = WatermarkKinds::Draws(rp->type, WatermarkDrawing::Border),
               qBorder = WatermarkKinds::Draws(rq->type, WatermarkDrawing::Border);
    if (pBorder != qBorder) return pBorder ? -1 : 1;
    if (pBorder) {
        bool pFound = false, qFound = false;
        const bool pSolid = IsSolidFrame(*rp, &pFound), qSolid = IsSolidFrame(*rq, &qFound);
        if (pFound && qFound && pSolid != qSolid) return pSolid ? -1 : 1;
        return 0;
    }

    const bool pLines = WatermarkKinds::Draws(rp->type, WatermarkDrawing::Lines),
               qLines = WatermarkKinds::Draws(rq->type, WatermarkDrawing::Lines);
    if (pLines != qLines) return pLines ? -1 : 1;

    const int pPos = ActivePosition(rp->id), qPos = ActivePosition(rq->id);
    return pPos < qPos ? -1 : pPos > qPos ? 1 : 0;
}

void CanvasView::SortCanvasWatermarks()
{
    KW_ASSERT_MAIN_THREAD();
    if (!gWatermarkStore) return;
    const SyncRecordIndexScope recordIndex;
    // Duplicates (the first entry of an id stays) and entries whose record has gone are taken out first,
    // in one pass.
    {
        std::unordered_map<double, size_t> firstOf;
        size_t kept = 0;
        for (size_t i = 0; i < canvasWatermarks.size(); ++i) {
            CanvasWatermark& entry = canvasWatermarks[i];
            const auto first = firstOf.find(entry.watermarkId);
            if (first != firstOf.end()) {
                DetachEntry(entry, &canvasWatermarks[first->second]);
                continue;
            }
            if (!FindRecord(entry.watermarkId)) {
                DetachEntry(entry);
                continue;
            }
            if (kept != i) canvasWatermarks[kept] = std::move(entry);
            firstOf.emplace(canvasWatermarks[kept].watermarkId, kept);
            ++kept;
        }
        canvasWatermarks.erase(canvasWatermarks.begin() + long(kept), canvasWatermarks.end());
        EntriesChanged();
    }
    std::unordered_map<double, int> positions;
    {
        const KwArray<double>& ids = gWatermarkStore->activeWatermarkIds;
        for (int i = 0; i < ids.numberOfItems; ++i) positions[ids.items[i]] = i;
    }
    gSortActivePositions = &positions;
    __KwRunOnExit forget([] { gSortActivePositions = nullptr; });

    // A stable insertion sort: equal entries keep their order, and a comparison that is not a strict
    // order (borders compare equal across groups) cannot lead it astray.
    for (size_t i = 1; i < canvasWatermarks.size(); ++i) {
        size_t j = i;
        while (j > 0 && CompareEntries(canvasWatermarks[j - 1], canvasWatermarks[j]) > 0) {
            std::swap(canvasWatermarks[j - 1], canvasWatermarks[j]);
            EntriesChanged();
            --j;
        }
    }

    // The active list is rewritten in the stacking order (the store tells the others once).
    KwArray<double> active;
    std::unordered_set<double> listed;
    for (CanvasWatermark& entry : canvasWatermarks) {
        if (listed.insert(entry.watermarkId).second) active.NewItem(active.numberOfItems, &entry.watermarkId);
        AddWatermarkLayer(entry);
    }
    gSortActivePositions = nullptr;
    WriteActiveIds(active);
    // Outlines stay above every watermark.
    for (CanvasWatermark& entry : canvasWatermarks)
        if (entry.selectionLayer && entry.selectionLayer->GetSuperlayer())
            GetRootLayer()->AddSublayer(entry.selectionLayer);
}

// ---------------------------------------------------------------------------------------------------
// Selection

CanvasWatermark* CanvasView::GetSelectedCanvasWatermark()
{
    if (canvasWatermarks.empty()) return nullptr;
    double id = selectedWatermarkId;
    if (id == 0) id = GetWatermarkServices().GetEditedWatermarkId();
    if (id == 0) return &canvasWatermarks.front();
    return GetCanvasWatermark(id);
}

Watermark* CanvasView::GetSelectedWatermark()
{
    KW_ASSERT_MAIN_THREAD();
    const double live = GetCanvasMainPage().GetInspectorLiveWatermarkId();
    const Watermark* liveRecord = live != 0 ? FindRecord(live) : nullptr;
    const bool hasLive = liveRecord && !CanvasLayout::HasNoLayer(liveRecord->type);
    if (canvasWatermarks.empty()) {
        if (hasLive) SyncWatermarks(false);
        if (canvasWatermarks.empty()) {
            if (selectedWatermarkId == 0) return nullptr;
            const Watermark* record = FindRecord(selectedWatermarkId);
            if (record && !record->selected) return nullptr;
            selectedWatermarkId = 0;
            update();
            return nullptr;
        }
    }
    if (selectedWatermarkId != 0) {
        if (Watermark* record = FindRecord(selectedWatermarkId)) return record;
    }
    if (hasLive) {
        GetWatermarkServices().SetEditedWatermarkId(live);
        selectedWatermarkId = live;
        return FindRecord(live);
    }
    // An editor open on a watermark the canvas cannot select (a cover burned into the photo, the export
    // options), or an active watermark already edited, stays the edited one: the canvas's choice below is
    // then only its own selection.
    const double edited = GetWatermarkServices().GetEditedWatermarkId();
    const Watermark* editedRecord = edited != 0 ? FindRecord(edited) : nullptr;
    const bool keepEdited = liveRecord != nullptr || (editedRecord && editedRecord->selected);
    if (!gWatermarkStore || gWatermarkStore->activeWatermarkIds.numberOfItems == 0) {
        selectedWatermarkId = 0;
        if (!keepEdited) GetWatermarkServices().SetEditedWatermarkId(0);
        return nullptr;
    }
    selectedWatermarkId = canvasWatermarks.front().watermarkId;
    if (!keepEdited) GetWatermarkServices().SetEditedWatermarkId(selectedWatermarkId);
    return FindRecord(selectedWatermarkId);
}

Watermark* CanvasView::GetSelectedWatermarkFrame(QRectF* frame)
{
    if (canvasWatermarks.empty() || selectedWatermarkId == 0) return nullptr;
    const CanvasWatermark* entry = GetSelectedCanvasWatermark();
    if (!entry || !entry->layer) return nullptr;
    if (frame) *frame = entry->layer->GetFrame();
    return FindRecord(entry->watermarkId);
}

void CanvasView::SelectWatermark(Watermark* record)
{
    const double old = selectedWatermarkId;
    selectedWatermarkId = 0;
    if (!record || CanvasLayout::HasNoLayer(record->type) ||
        WatermarkKinds::Draws(record->type, WatermarkDrawing::Cover))
        return;
    if (!GetCanvasWatermark(record->id)) return;
    const double id = record->id;
    GetWatermarkServices().SetEditedWatermarkId(id);
    selectedWatermarkId = id;
    if (id != old) FlashSelectedWatermark();
}

void CanvasView::FlashWatermark(CanvasWatermark& entry)
{
    UpdateWatermarkSelectionLayer(entry);
}

void CanvasView::FlashSelectedWatermark()
{
    if (CanvasWatermark* entry = GetSelectedCanvasWatermark()) FlashWatermark(*entry);
}

void CanvasView::UpdateWatermarkSelectionLayer(CanvasWatermark& entry)
{
    const double id = entry.watermarkId;
    bool shown = false;
    if (entry.layer && tracking != 0 && !ExportRun::IsRunning()) {
        const Watermark* record = FindRecord(id);
        if (record && record->selected && !record->tile &&
            !WatermarkKinds::Draws(record->type, WatermarkDrawing::Border) &&
            !CanvasLayout::HasNoLayer(record->type)) {
            const Watermark* selected = GetSelectedWatermark();
            shown = selected && selected->id == id;
        }
    }
    // The selection may have re-synced the list: work on the entry as it is now.
    CanvasWatermark* current = GetCanvasWatermark(id);
    if (!current) return;
    if (!shown) {
        if (current->selectionLayer) {
            current->flashed = false;
            current->selectionLayer->RemoveAllAnimations();
            current->selectionLayer->RemoveFromSuperlayer();
            current->selectionLayer.reset();
        }
        return;
    }

    std::shared_ptr<KwShapeLayer> outer = current->selectionLayer;
    KwShapeLayer* inner = nullptr;
    if (!outer) {
        outer = KwLayer::Make<KwShapeLayer>();
        outer->SetOpacity(0.9);
        outer->SetFillColor(QColor());
        outer->SetStrokeColor(QColor(0, 0, 0, 51));
        outer->SetLineWidth(1.5);
        outer->SetZPosition(100);
        GetRootLayer()->AddSublayer(outer);
        auto innerLayer = KwApp_NewTaggedCALayer<KwShapeLayer>(outer.get(), kInnerOutlineTag);
        innerLayer->SetOpacity(0.9);
        innerLayer->SetFillColor(QColor());
        innerLayer->SetStrokeColor(QColor(255, 255, 255));
        innerLayer->SetLineWidth(1.5);
        innerLayer->SetLineDashPattern({6.5, 9.5});
        innerLayer->SetLineCap(Qt::RoundCap);
        current->selectionLayer = outer;
    }
    inner = static_cast<KwShapeLayer*>(KwApp_GetTaggedCALayer(outer.get(), kInnerOutlineTag, false));

    const KwLayer& watermarkLayer = *current->layer;
    outer->SetTransform(QTransform());
    KwGRect box = KwGRect::FromQt(watermarkLayer.GetBounds());
    box.w += 5;
    box.h += 5;
    box.PixelAlign();
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 4.5, 4.5);
    outer->SetBounds(QRectF(box));
    outer->SetPath(path);
    outer->SetPosition(watermarkLayer.GetFrame().center());
    outer->SetTransform(watermarkLayer.GetTransform());
    if (inner) {
        inner->SetFrame(QRectF(box));
        inner->SetPath(path);
    }

    if (inner && !KwApp_DoesLayerAnimate(inner, kMarchingAntsKey)) {
        outer->RemoveAllAnimations();
        auto* ants = new QPropertyAnimation(inner, "lineDashPhase");
        ants->setStartValue(0.0);
        ants->setEndValue(-16.0);
        ants->setDuration(714); // a quarter second at speed 0.35
        ants->setLoopCount(-1);
        inner->AddAnimation(kMarchingAntsKey, ants);
    }
    if (!current->flashed) {
        auto* flash = new QPropertyAnimation(outer.get(), "backgroundColor");
        flash->setStartValue(QColor(255, 255, 255, 204));
        flash->setEndValue(QColor(255, 255, 255, 0));
        flash->setDuration(350);
        flash->setEasingCurve(QEasingCurve::OutCubic);
        outer->AddAnimation(kFlashKey, flash);
        current->flashed = true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Showing and hiding

void CanvasView::ShowHide(bool show)
{
    if (isInHiding == !show) {
        GetCanvasMainPage().UpdatePinIcon(false);
        return;
    }
    isInHiding = !show;
    if (!show) GetCanvasMainPage().UpdatePinIcon(false);
    for (CanvasWatermark& entry : canvasWatermarks) {
        if (entry.tilesLayer) entry.tilesLayer->SetHidden(!show);
        if (entry.layer) entry.layer->SetHidden(!show);
    }
    setVisible(show);
    if (outlineView) outlineView->setVisible(show);
    GetCanvasMainPage().UpdatePinIcon(false);
    UpdateProgressWheel();
}

bool CanvasView::IsVisible() const
{
    return !isHidden() && !isInHiding;
}

void CanvasView::ShowHideWatermarks(bool show)
{
    for (size_t i = 0; i < canvasWatermarks.size(); ++i) {
        CanvasWatermark& entry = canvasWatermarks[i];
        if (entry.tilesLayer) entry.tilesLayer->SetHidden(!show);
        if (entry.layer) entry.layer->SetHidden(!show);
        if (!show) continue;
        const double id = entry.watermarkId;
        UpdateWatermark(GetCanvasWatermark(id));
        UpdateWatermarkImage(GetCanvasWatermark(id));
    }
}

// ---------------------------------------------------------------------------------------------------
// Off-screen picture

QImage CanvasView::CreateWatermarkPreviewImage(double id, float width, float height)
{
    const Watermark* record = FindRecord(id);
    if (!record) return QImage();
    if (WatermarkKinds::Draws(record->type, WatermarkDrawing::Filter)) {
        const QSize size(std::max(1, int(width)), std::max(1, int(height)));
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(0, 0, 0, 26));
        const KwImage logo = KwBitmap::LoadBundledImage(KwStr("AppLogo"));
        if (!logo.IsNull()) {
            QPainter painter(&picture);
            const QImage pixels = logo.GetUprightQImage();
            const QSize fitted = pixels.size().scaled(size, Qt::KeepAspectRatio);
            painter.drawImage(
                QRect(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2),
                      fitted),
                pixels);
        }
        const KwImage filtered = record->filter.FilterUIImage(KwImage(picture), record->filterBlendLevel);
        return filtered.IsNull() ? picture : filtered.GetQImage();
    }
    if (CanvasLayout::HasNoLayer(record->type)) return QImage();

    showCanvasWatermarkOnScreen = true;
    const bool added = !GetCanvasWatermark(id);
    if (added) AddWatermark(id);
    UpdateWatermark(GetCanvasWatermark(id));
    UpdateWatermarkImage(GetCanvasWatermark(id));
    _KwAsyncYieldWhile([] { return DoWatermarksLoadStill(); });
    showCanvasWatermarkOnScreen = false;

    QImage picture;
    record = FindRecord(id);
    if (const CanvasWatermark* entry = GetCanvasWatermark(id); entry && record) {
        const KwLayerRef& layer =
            CanvasLayout::IsEffectivelyTiled(*record) ? entry->tilesLayer : entry->layer;
        if (layer && layer->GetBounds().width() > 0 && layer->GetBounds().height() > 0) {
            picture = KwLayerRenderer::RenderToImage(*layer, gScreenScale.load());
            picture.setDevicePixelRatio(gScreenScale.load());
        }
    }
    if (added) RemoveWatermark(id);
    return picture;
}

// ---------------------------------------------------------------------------------------------------
// Tracking and locked watermarks, for the editors

CanvasGestures& CanvasView::GetGestures()
{
    if (auto* gestures = findChild<CanvasGestures*>(QString(), Qt::FindDirectChildrenOnly)) return *gestures;
    return *new CanvasGestures(this);
}

void CanvasView::SetTracking(bool on, bool positionOnly)
{
    GetGestures().SetTracking(on, positionOnly);
}

bool CanvasView::OnProtectLockedWatermark()
{
    return GetGestures().OnProtectLockedWatermark();
}
