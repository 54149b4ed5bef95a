/*
 * Counts the pending requests of each watermark id in three lists shared between threads. Each
 * public call holds the one lock from start to end, and total always equals the sum of a list's
 * counts, so both must change together.
 */
#include "CanvasPendingIds.h"

#include <unordered_map>

namespace {

// Each list as how often each id is in it, and its length: adding and taking out cost the same however
// many ids wait (thousands after a reset of the store).
struct Counts
{
    std::unordered_map<double, int> of;
    int total = 0;
};

std::mutex lock;
Counts lists[3];

// The caller must hold the lock already; a std::mutex must not be locked again by the thread that
// owns it.
void AddTo(Counts& list, double id)
{
    ++list.of[id];
    ++list.total;
}

} // namespace

void CanvasPendingIds::Add(List list, double id)
{
    std::lock_guard guard(lock);
    AddTo(lists[list], id);
}

bool CanvasPendingIds::RemoveOne(List list, double id)
{
    std::lock_guard guard(lock);
    Counts& counts = lists[list];
    const auto it = counts.of.find(id);
    if (it == counts.of.end()) return false;
    // An id leaves the map with its last occurrence, so the map grows only with ids that are still
    // pending.
    if (--it->second == 0) counts.of.erase(it);
    --counts.total;
    return true;
}

int CanvasPendingIds::Count(List list)
{
    std::lock_guard guard(lock);
    return lists[list].total;
}

int CanvasPendingIds::CountOf(List list, double id)
{
    std::lock_guard guard(lock);
    const auto it = lists[list].of.find(id);
    return it == lists[list].of.end() ? 0 : it->second;
}

std::vector<double> CanvasPendingIds::Get(List list)
{
    std::lock_guard guard(lock);
    std::vector<double> ids;
    ids.reserve(size_t(lists[list].total));
    for (const auto& [id, count] : lists[list].of) ids.insert(ids.end(), size_t(count), id);
    return ids;
}

bool CanvasPendingIds::AnyPending()
{
    std::lock_guard guard(lock);
    // All three totals are read under one lock, so the answer describes a single moment; three
    // calls of Count would not.
    return lists[Layout].total > 0 || lists[Image].total > 0 || lists[Tiles].total > 0;
}

void CanvasPendingIds::Clear()
{
    std::lock_guard guard(lock);
    for (Counts& list : lists) list = Counts();
}

bool CanvasPendingIds::AddTilesRequest(double id)
{
    std::lock_guard guard(lock);
    Counts& tiles = lists[Tiles];
    const auto it = tiles.of.find(id);
    // Test and addition share the lock, so two threads cannot both see 1 and bring the count to 3.
    if (it != tiles.of.end() && it->second >= 2) return false;
    AddTo(tiles, id);
    return true;
}
