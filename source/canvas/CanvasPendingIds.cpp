#include "CanvasPendingIds.h"

#include <algorithm>

namespace {

std::mutex lock;
std::vector<double> lists[3];

} // namespace

void CanvasPendingIds::Add(List list, double id)
{
    std::lock_guard guard(lock);
    lists[list].push_back(id);
}

bool CanvasPendingIds::RemoveOne(List list, double id)
{
    std::lock_guard guard(lock);
    std::vector<double>& ids = lists[list];
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    ids.erase(it);
    return true;
}

int CanvasPendingIds::Count(List list)
{
    std::lock_guard guard(lock);
    return int(lists[list].size());
}

int CanvasPendingIds::CountOf(List list, double id)
{
    std::lock_guard guard(lock);
    return int(std::count(lists[list].begin(), lists[list].end(), id));
}

std::vector<double> CanvasPendingIds::Get(List list)
{
    std::lock_guard guard(lock);
    return lists[list];
}

bool CanvasPendingIds::AnyPending()
{
    std::lock_guard guard(lock);
    return !lists[Layout].empty() || !lists[Image].empty() || !lists[Tiles].empty();
}

void CanvasPendingIds::Clear()
{
    std::lock_guard guard(lock);
    for (auto& list : lists) list.clear();
}

bool CanvasPendingIds::AddTilesRequest(double id)
{
    std::lock_guard guard(lock);
    std::vector<double>& ids = lists[Tiles];
    if (std::count(ids.begin(), ids.end(), id) >= 2) return false;
    ids.push_back(id);
    return true;
}
