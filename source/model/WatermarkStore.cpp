// The store object and its operations on records: creating, naming, cloning, deleting and activating
// watermarks, reporting changes, placeholder names and the store's side of packages.
#include "WatermarkStore.h"

#include "WatermarkKind.h"
#include "WatermarkServices.h"
#include "WatermarkStoreInternal.h"

#include "core/KwAsyncQueue.h"
#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwRandom.h"
#include "core/KwStatus.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <cstring>
#include <vector>

WatermarkStore* gWatermarkStore = nullptr;

namespace {

const char kSaveQueueName[] = "WatermarksStore: Async Save Queue";

// The text cut to at most maxBytes bytes of UTF-8, at a character boundary.
QString CutUtf8(const QString& text, int maxBytes)
{
    QString cut = text;
    while (cut.toUtf8().size() > maxBytes)
        cut.chop(cut.size() > 1 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    return cut;
}

} // namespace

WatermarkStore::WatermarkStore()
{
    gWatermarkStore = this;
    saveQueue = KwAsyncQueue::GetQueue(kSaveQueueName, false);
    if (!saveQueue) saveQueue = new KwAsyncQueue(kSaveQueueName, KwAsyncQueue::PriorityDefault);
    defaultFilterName = "CIBloom";
    // What a scope's look-ups kept is out of date once the store tells of any change (before any other
    // subscriber hears of it).
    const auto forget = [this] { activeLookups_.clear(); };
    connect(this, &WatermarkStore::WatermarkAdded, this, forget);
    connect(this, &WatermarkStore::WatermarkRemoved, this, forget);
    connect(this, &WatermarkStore::WatermarkChanged, this, forget);
    connect(this, &WatermarkStore::ActiveSetChanged, this, forget);
    connect(this, &WatermarkStore::WatermarksReordered, this, forget);
    connect(this, &WatermarkStore::WatermarksReset, this, forget);
}

WatermarkStore::~WatermarkStore()
{
    if (!FlushPendingSave()) KwPrint("WatermarkStore: the last changes could not be saved");
    WatermarkStoreInternal::ForgetSaveOutcome(this);
    if (gWatermarkStore == this) gWatermarkStore = nullptr;
}

Watermark* WatermarkStore::FindWatermark(double id)
{
    const int index = FindWatermarkIndex(id);
    return index < 0 ? nullptr : &watermarks.items[index];
}

int WatermarkStore::FindWatermarkIndex(double id) const
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    const auto known = indexOfId_.find(id);
    if (known != indexOfId_.end() && known->second < watermarks.numberOfItems &&
        watermarks.items[known->second].id == id)
        return known->second;
    // Not where the index says, or not in it: the list is searched, and the index made again when the
    // record is there (the list changed since it was made).
    for (int i = 0; i < watermarks.numberOfItems; ++i) {
        if (watermarks.items[i].id != id) continue;
        indexOfId_.clear();
        indexOfId_.reserve(size_t(watermarks.numberOfItems));
        for (int k = 0; k < watermarks.numberOfItems; ++k) indexOfId_.emplace(watermarks.items[k].id, k);
        return i;
    }
    return -1;
}

int WatermarkStore::FindLastActiveIndex(int64_t question,
                                        const std::function<bool(const Watermark&)>& matches) const
{
    if (activeLookupScopes_ > 0) {
        const auto known = activeLookups_.find(question);
        if (known != activeLookups_.end() && known->second < watermarks.numberOfItems) return known->second;
    }
    int found = -1;
    for (int i = watermarks.numberOfItems - 1; i >= 0 && found < 0; --i)
        if (watermarks.items[i].selected && matches(watermarks.items[i])) found = i;
    if (activeLookupScopes_ > 0) activeLookups_[question] = found;
    return found;
}

const Watermark* WatermarkStore::FindLastActiveWatermark(int32_t type) const
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    const int index =
        FindLastActiveIndex(int64_t(type), [type](const Watermark& record) { return record.type == type; });
    return index < 0 ? nullptr : &watermarks.items[index];
}

const Watermark* WatermarkStore::FindLastActiveWatermark(WatermarkDrawing drawing) const
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    const int index =
        FindLastActiveIndex((int64_t(1) << 40) + int64_t(drawing), [drawing](const Watermark& record) {
            return WatermarkKinds::Draws(record.type, drawing);
        });
    return index < 0 ? nullptr : &watermarks.items[index];
}

WatermarkStore::ActiveLookupScope::ActiveLookupScope()
{
    KW_ASSERT_MAIN_THREAD();
    if (activeLookupScopes_++ == 0 && gWatermarkStore) gWatermarkStore->activeLookups_.clear();
}

WatermarkStore::ActiveLookupScope::~ActiveLookupScope()
{
    if (--activeLookupScopes_ == 0 && gWatermarkStore) gWatermarkStore->activeLookups_.clear();
}

double WatermarkStore::NewUniqueId() const
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    return NewUniqueId([this](double id) {
        for (const Watermark& record : watermarks)
            if (record.id == id || WatermarkStoreInternal::StoredId(record.id) == id) return true;
        return false;
    });
}

double WatermarkStore::NewUniqueId(const std::function<bool(double)>& isTaken)
{
    while (true) {
        const uint32_t r = KwRandom();
        // Kept as the store file keeps it (14 significant digits), so that the id in memory, in the file and
        // in the folder's name is one number.
        const double id = WatermarkStoreInternal::StoredId(2.2250738585072014e-308 +
                                                           double(r % 2147483646u) * 8.3711609975408372e298);
        if (id > 0 && !isTaken(id)) return id;
    }
}

Watermark* WatermarkStore::InsertNewRecord(int32_t type)
{
    Watermark* record = watermarks.NewItem(0);
    if (KwArray<Watermark>::IsScratchItem(record)) return nullptr;
    record->type = type;
    const WatermarkKind* kind = GetWatermarkKind(type);
    if (kind && kind->singleActiveOnCreate)
        for (Watermark& other : watermarks)
            if (&other != record && other.type == type) other.selected = false;
    record->SetNewDefaults(defaultFilterName);
    GenerateUniqueName(record, false);
    record->id = NewUniqueId();
    const double now = KwGetReferenceTime();
    record->timeModified = now;
    if (record->timeCreated == 0) record->timeCreated = now;
    return record;
}

Watermark* WatermarkStore::NewWatermark(int32_t type)
{
    KW_ASSERT_MAIN_THREAD();
    Watermark* record = InsertNewRecord(type);
    if (!record) return nullptr;
    const double id = record->id;
    Save();
    // A new record starts active (and a single-active kind turns the others of its kind off).
    emit WatermarkAdded(id);
    emit ActiveSetChanged();
    return FindWatermark(id);
}

void WatermarkStore::GenerateUniqueName(Watermark* record, bool fromExisting)
{
    KW_ASSERT_MAIN_THREAD();
    if (!record) return;
    QString base;
    long long counter = 2;
    QString candidate;
    if (!fromExisting) {
        const WatermarkKind* kind = GetWatermarkKind(record->type);
        const char* fixed = kind ? kind->genericName : nullptr;
        if (fixed) {
            base = QString::fromLatin1(fixed);
        } else {
            base = CutUtf8(GetDefaultWatermarkName(record->type), 255);
            if (base.isEmpty()) base = QStringLiteral("Watermark");
        }
        candidate = base;
    } else {
        base = CutUtf8(record->name.GetQString(), 1023);
        candidate = record->name.GetQString();
        qsizetype digits = base.size();
        while (digits > 0 && base.at(digits - 1) >= QLatin1Char('0') &&
               base.at(digits - 1) <= QLatin1Char('9'))
            --digits;
        if (digits > 0 && digits < base.size()) {
            bool ok = false;
            const long long number = base.mid(digits).toLongLong(&ok);
            counter = ok && number >= 3 ? number : 2;
            // A number too large to count on starts the count again.
            if (!ok || number > 2000000000) counter = 2;
            base = base.left(digits);
            while (!base.isEmpty() && base.at(base.size() - 1).isSpace()) base.chop(1);
        }
    }
    // Names compare ignoring case and an empty name equals only an empty name. The other names are
    // folded once, so that trying the candidates costs no more than the store's size.
    QSet<QString> takenNames;
    bool emptyTaken = false;
    takenNames.reserve(watermarks.numberOfItems);
    for (const Watermark& other : watermarks) {
        if (&other == record) continue;
        if (other.name.IsEmpty())
            emptyTaken = true;
        else
            takenNames.insert(other.name.NoCaseKey());
    }
    while (true) {
        const KwStr name(candidate);
        if (!(name.IsEmpty() ? emptyTaken : takenNames.contains(name.NoCaseKey()))) break;
        // The base gives way to the counter, so that every candidate differs from the last.
        const QString number = QString::number(counter);
        candidate = CutUtf8(base, 1023 - 1 - int(number.toUtf8().size())) + QLatin1Char(' ') + number;
        ++counter;
    }
    record->name = KwStr(candidate);
}

Watermark* WatermarkStore::CloneWatermark(const Watermark* source, const KwStr& name)
{
    KW_ASSERT_MAIN_THREAD();
    if (!source) return nullptr;
    const KwFilePath sourceFolder = GetWatermarkDirPath(source);
    const Watermark copy = *source;
    Watermark* clone = InsertNewRecord(copy.type);
    if (!clone) return nullptr;
    *clone = copy;
    clone->isDefault = false;
    clone->filter = copy.filter.Clone();
    clone->isFlashPending = false;
    if (!name.IsEmpty())
        clone->name = name;
    else
        GenerateUniqueName(clone, true);
    clone->id = NewUniqueId();
    if (KwFileExists(sourceFolder, true) && !KwFileCopy(sourceFolder, GetWatermarkDirPath(clone)))
        KwPrint("WatermarkStore: the pictures of \"%@\" could not be copied to its clone", copy.name);
    const double cloneId = clone->id;
    RemoveInactiveActiveIds();
    ActivateRecord(cloneId);
    Save();
    emit WatermarkAdded(cloneId);
    emit ActiveSetChanged();
    return FindWatermark(cloneId);
}

void WatermarkStore::DeleteWatermark(double id)
{
    KW_ASSERT_MAIN_THREAD();
    int index = FindWatermarkIndex(id);
    if (index < 0) return;
    if (watermarks.items[index].HasPicture()) {
        WatermarkStoreInternal::RemovePictureFiles(watermarks.items[index]);
        index = FindWatermarkIndex(id);
        if (index < 0) return;
    }
    watermarks.RemoveItem(index);
    Save();
    emit WatermarkRemoved(id);
}

bool WatermarkStore::ReorderWatermarks(const QList<double>& ids)
{
    KW_ASSERT_MAIN_THREAD();
    QList<int> order;
    order.reserve(watermarks.numberOfItems);
    std::vector<bool> placed(size_t(watermarks.numberOfItems), false);
    QHash<double, int> indexOfId;
    for (int index = 0; index < watermarks.numberOfItems; ++index)
        indexOfId.insert(watermarks.items[index].id, index);
    for (double id : ids) {
        const int index = indexOfId.value(id, -1);
        if (index < 0 || placed[size_t(index)]) continue;
        placed[size_t(index)] = true;
        order.append(index);
    }
    for (int index = 0; index < watermarks.numberOfItems; ++index)
        if (!placed[size_t(index)]) order.append(index);
    bool same = true;
    for (int i = 0; i < order.size() && same; ++i) same = order[i] == i;
    if (same) return false;
    KwArray<Watermark> reordered;
    for (int index : order)
        if (reordered.IsScratchItem(reordered.NewItem(reordered.numberOfItems, &watermarks.items[index])))
            return false;
    watermarks = std::move(reordered);
    Save();
    emit WatermarksReset();
    return true;
}

bool WatermarkStore::RemoveInactiveActiveIds()
{
    bool removed = false;
    for (int i = activeWatermarkIds.numberOfItems - 1; i >= 0; --i) {
        const Watermark* record = FindWatermark(activeWatermarkIds.items[i]);
        if (record && record->selected) continue;
        activeWatermarkIds.RemoveItem(i);
        removed = true;
    }
    return removed;
}

bool WatermarkStore::ActivateRecord(double id)
{
    if (activeWatermarkIds.numberOfItems > 0 &&
        activeWatermarkIds.items[activeWatermarkIds.numberOfItems - 1] == id)
        return false;
    if (id != 0)
        if (Watermark* record = FindWatermark(id)) record->selected = false;
    RemoveInactiveActiveIds();
    if (Watermark* record = FindWatermark(id)) record->selected = true;
    return true;
}

bool WatermarkStore::ActivateWatermark(double id)
{
    KW_ASSERT_MAIN_THREAD();
    if (!ActivateRecord(id)) return false;
    emit ActiveSetChanged();
    return true;
}

bool WatermarkStore::SetWatermarkActive(double id, bool active)
{
    KW_ASSERT_MAIN_THREAD();
    Watermark* record = FindWatermark(id);
    if (!record) return false;
    bool changed = record->selected != active;
    record->selected = active;
    if (!active)
        for (int i = activeWatermarkIds.numberOfItems - 1; i >= 0; --i)
            if (activeWatermarkIds.items[i] == id) {
                activeWatermarkIds.RemoveItem(i);
                changed = true;
            }
    if (changed) emit ActiveSetChanged();
    return changed;
}

void WatermarkStore::SetActiveWatermarkIds(const KwArray<double>& ids)
{
    KW_ASSERT_MAIN_THREAD();
    const KwArray<double>& old = activeWatermarkIds;
    bool same = old.numberOfItems == ids.numberOfItems;
    for (int i = 0; same && i < ids.numberOfItems; ++i) same = old.items[i] == ids.items[i];
    if (same) return;
    std::vector<double> before(old.items, old.items + old.numberOfItems);
    std::vector<double> after(ids.items, ids.items + ids.numberOfItems);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    const bool reordered = before == after;
    activeWatermarkIds = ids;
    if (reordered)
        emit WatermarksReordered();
    else
        emit ActiveSetChanged();
}

bool WatermarkStore::DropInactiveActiveIds()
{
    KW_ASSERT_MAIN_THREAD();
    if (!RemoveInactiveActiveIds()) return false;
    emit ActiveSetChanged();
    return true;
}

void WatermarkStore::GotModified(double id)
{
    KW_ASSERT_MAIN_THREAD();
    Watermark* record = id != 0 ? FindWatermark(id) : nullptr;
    if (record) {
        const double now = KwGetReferenceTime();
        record->timeModified = now;
        if (record->timeCreated == 0) record->timeCreated = now;
        if (WatermarkKinds::Draws(record->type, WatermarkDrawing::Filter) && !record->filter.name.IsEmpty())
            defaultFilterName = record->filter.name;
    }
    Save();
    if (record) emit WatermarkChanged(id);
}

bool WatermarkStore::IsBadGenericName(const Watermark* record)
{
    return record && IsBadGenericNameStr(record->name.GetQString());
}

namespace {

// True when the name is the placeholder alone or followed by a number ("Border", "Border 2"): ordinary
// names that only begin with it ("Borderline") are the user's own.
bool IsPlaceholder(const QString& upperName, const QString& placeholder)
{
    if (placeholder.isEmpty() || !upperName.startsWith(placeholder)) return false;
    const QString rest = upperName.mid(placeholder.size()).trimmed();
    for (const QChar c : rest)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

bool WatermarkStore::IsBadGenericNameStr(const QString& name)
{
    const QString upper = name.trimmed().toUpper();
    // No name of the user's own begins with the prompt.
    if (upper.startsWith(QLatin1String("YOUR WATERMARK NAME"))) return true;
    for (const WatermarkDefaultName& row : GetDefaultWatermarkNames())
        if (IsPlaceholder(upper, row.text.trimmed().toUpper())) return true;
    return false;
}

void WatermarkStore::SavePackage(const KwFilePath& path, Watermark* record)
{
    KW_ASSERT_MAIN_THREAD();
    // A store save still pending is written first, so that the package is never skipped.
    (void)FlushPendingSave(); // a save that fails is logged
    (void)KwFileDelete(path); // the package's save replaces one that stays
    const Package package{path, record, nullptr};
    SaveStore(&package);
}

void WatermarkStore::LoadPackage(const KwFilePath& path, KwArray<double>* ids)
{
    KW_ASSERT_MAIN_THREAD();
    if (!KwFileExists(path)) return;
    (void)FlushPendingSave(); // a save that fails is logged
    const Package package{path, nullptr, ids};
    LoadStore(&package);
}
