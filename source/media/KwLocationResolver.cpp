/*
 * Turns coordinates into place text through a geocoder, one request at a time, and keeps answered
 * places as a cache. GetLocationString queues an unknown place and returns its raw text;
 * TickResolving starts the first unresolved entry, GotAnswer stores the result, and a task on the
 * main queue calls the callback. While work remains, ScheduleTick keeps ticks coming, so that
 * deadlines are checked and the next place starts. One lock guards the entries, the running index
 * and the deliveries, and is released before the geocoder or a callback is called.
 */
#include "KwLocationResolver.h"

#include "KwCurrentLocationWatcher.h"

#include "core/KwAsyncQueue.h"
#include "core/KwPrint.h"

#include <algorithm>
#include <limits>

namespace {

// Two locations are the same place when they lie less than this apart (looking up), or at most this
// apart (cancelling).
constexpr double kSamePlaceMetres = 6.0;

std::shared_ptr<KwLocationResolver> gSharedResolver;

} // namespace

KwLocationResolver::KwLocationResolver(std::shared_ptr<KwGeocoder> geocoder) : geocoder(std::move(geocoder))
{}

// A shared_ptr must own the object, because ticks and answers reach it through weak_from_this,
// which could not be locked otherwise.
std::shared_ptr<KwLocationResolver> KwLocationResolver::Create(std::shared_ptr<KwGeocoder> geocoder)
{
    return std::shared_ptr<KwLocationResolver>(new KwLocationResolver(std::move(geocoder)));
}

void KwLocationResolver::Install()
{
    if (!gSharedResolver) gSharedResolver = Create(std::make_shared<KwOfflineGeocoder>());
    // KwCoreLocation gets a plain pointer; gSharedResolver keeps the object behind it alive.
    KwCoreLocation::InstallService(gSharedResolver.get());
    KwCurrentLocationWatcher::Shared();
}

// A new tick length counts from the next scheduled tick, a new deadline from the next started
// request. A deadline of float's maximum or more means no timeout.
void KwLocationResolver::SetTimings(double tick, double deadline)
{
    std::lock_guard guard(lock);
    tickSeconds = tick;
    deadlineSeconds = deadline;
}

int KwLocationResolver::CountEntries() const
{
    std::lock_guard guard(lock);
    return int(resolvedLocations.size());
}

int KwLocationResolver::GetResolvingIndex() const
{
    std::lock_guard guard(lock);
    return resolvingLocationIndex;
}

// Joins the parts that are not empty and ends with a full stop. Mitte, Berlin, no administrative
// area and Germany give "Mitte, ", a line break and "Berlin, Germany."; only the separator right
// after a sublocality breaks the line. Without parts the text stays empty, which GotAnswer takes
// as nothing to deliver.
KwStr KwLocationResolver::ComposePlaceText(const KwPlacemark& placemark)
{
    KwStr text = placemark.subLocality;
    bool afterSubLocality = !text.IsEmpty();
    for (const KwStr* part : {&placemark.locality, &placemark.administrativeArea, &placemark.country}) {
        if (part->IsEmpty()) continue;
        if (!text.IsEmpty()) text = KwStr("%@%@", text, afterSubLocality ? ", \n" : ", ");
        text = KwStr("%@%@", text, *part);
        afterSubLocality = false;
    }
    if (!text.IsEmpty()) text = KwStr("%@.", text);
    return text;
}

// The caller holds the lock. Starting nearestDistance at 6 m makes limit and search one
// comparison: entries at 7, 4 and 2 m give the last, and a lone one at exactly 6 m gives -1.
int KwLocationResolver::FindNearest(const KwLocation& location, bool resolvedOnly) const
{
    int nearest = -1;
    double nearestDistance = kSamePlaceMetres;
    for (size_t i = 0; i < resolvedLocations.size(); i++) {
        const ResolvedLocation& entry = resolvedLocations[i];
        if (resolvedOnly && !entry.resolved) continue;
        const double distance = entry.location.DistanceTo(location);
        if (distance < nearestDistance) {
            nearest = int(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

KwStr KwLocationResolver::GetLocationString(const KwOptLocation& location, KwCoreLocation::Callback callback,
                                            void* context)
{
    if (!location || !geocoder) return {};
    {
        std::lock_guard guard(lock);
        // Unresolved entries count as well: a place already queued within 6 m returns its raw text
        // and no second entry is added.
        const int nearest = FindNearest(*location, false);
        if (nearest >= 0) return resolvedLocations[size_t(nearest)].text;
    }
    const KwStr raw = KwCoreLocation::GetRawLocationString(location);
    if (!callback) return raw;
    {
        std::lock_guard guard(lock);
        resolvedLocations.push_back({*location, callback, context, false, raw, {}});
    }
    TickResolving();
    return raw;
}

// Location and context each narrow the match when given; with neither, nothing is cancelled.
void KwLocationResolver::CancelGetLocationString(const KwOptLocation& location, const void* context)
{
    if (!location && !context) return;
    auto matches = [&](const KwLocation& where, const void* owner) {
        if (context && owner != context) return false;
        return !location || where.DistanceTo(*location) <= kSamePlaceMetres;
    };
    bool cancelRequest = false;
    {
        std::lock_guard guard(lock);
        for (int i = int(resolvedLocations.size()) - 1; i >= 0; i--) {
            const ResolvedLocation& entry = resolvedLocations[size_t(i)];
            // Resolved entries stay as the cache. RemoveResolvedLocation stands first in the or,
            // since a cancelRequest already true would otherwise skip the removal.
            if (!entry.resolved && matches(entry.location, entry.context))
                cancelRequest = RemoveResolvedLocation(i) || cancelRequest;
        }
        // Place texts already on their way to the main queue do not reach the cancelled context.
        std::erase_if(deliveries,
                      [&](const Delivery& delivery) { return matches(delivery.location, delivery.context); });
    }
    if (cancelRequest) geocoder->CancelGeocode();
}

KwStr KwLocationResolver::GetLocationPart(const KwOptLocation& location, int part)
{
    if (!location) return {};
    std::lock_guard guard(lock);
    // Queued entries are passed over, so a resolved one further away, but still within 6 m, can
    // answer.
    const int nearest = FindNearest(*location, true);
    if (nearest < 0) return {};
    const KwPlacemark& parts = resolvedLocations[size_t(nearest)].parts;
    switch (part) {
    case 0: return parts.subLocality;
    case 1: return parts.locality;
    case 2: return parts.administrativeArea;
    case 3: return parts.country;
    default: return {};
    }
}

bool KwLocationResolver::RequestCurrentLocation()
{
    // Off the main thread the watcher is null until the main thread has made it, and the answer is
    // then false.
    KwCurrentLocationWatcher* watcher = KwCurrentLocationWatcher::Shared();
    return watcher && watcher->Request();
}

// Erases an entry and keeps resolvingLocationIndex on the same running place: with 2 running,
// removing 0 makes it 1. The caller holds the lock; true tells it that the running request lost
// its entry, so the geocoder can be cancelled once the lock is released.
bool KwLocationResolver::RemoveResolvedLocation(int index)
{
    bool running = false;
    if (index == resolvingLocationIndex) {
        running = true;
        resolvingLocationIndex = -1;
        resolvingTimeout = 0;
    } else if (index < resolvingLocationIndex) {
        resolvingLocationIndex--;
    }
    resolvedLocations.erase(resolvedLocations.begin() + index);
    return running;
}

void KwLocationResolver::ScheduleTick()
{
    // Set while a tick is scheduled, so at most one waits at a time. The caller holds the lock.
    if (resolving) return;
    // Ticks run while there is work: a running request or a queued place.
    const bool work = resolvingLocationIndex >= 0 ||
                      std::any_of(resolvedLocations.begin(), resolvedLocations.end(),
                                  [](const ResolvedLocation& entry) { return !entry.resolved; });
    if (!work) return;
    resolving = true;
    std::weak_ptr<KwLocationResolver> weak = weak_from_this();
    _KwAsyncCreateTask("KeepOnResolving", __FILE__, __LINE__, "AUTO-QUEUE", tickSeconds, false, true, [weak] {
        if (auto self = weak.lock()) self->KeepOnResolving();
    });
}

void KwLocationResolver::KeepOnResolving()
{
    {
        std::lock_guard guard(lock);
        // Cleared first, since ScheduleTick inside TickResolving would otherwise return early and
        // the ticks would end.
        resolving = false;
    }
    TickResolving();
}

void KwLocationResolver::TickResolving()
{
    bool cancelRequest = false;
    bool start = false;
    KwLocation location;
    std::uint64_t request = 0;
    {
        std::lock_guard guard(lock);
        if (resolvingLocationIndex >= 0) {
            const bool never = resolvingTimeout == double(std::numeric_limits<float>::max());
            // A deadline of 100.00 counts as passed from 99.99, so a tick that comes slightly
            // early still ends the request. The entry is removed, and its place can be queued
            // again.
            if (!never && (resolvingTimeout == 0 || KwLocationNow() >= resolvingTimeout - 0.01))
                cancelRequest = RemoveResolvedLocation(resolvingLocationIndex);
        }
        if (resolvingLocationIndex < 0) {
            for (size_t i = 0; i < resolvedLocations.size(); i++) {
                if (resolvedLocations[i].resolved) continue;
                resolvingLocationIndex = int(i);
                resolvingTimeout = deadlineSeconds >= double(std::numeric_limits<float>::max())
                                       ? double(std::numeric_limits<float>::max())
                                       : KwLocationNow() + deadlineSeconds;
                location = resolvedLocations[i].location;
                // The new number makes a late answer to an earlier request fail the comparison in
                // GotAnswer.
                request = ++requestSerial;
                start = true;
                break;
            }
        }
        ScheduleTick();
    }
    // Cancelling comes before the new request, which it could otherwise hit. Both calls are made
    // without the lock because the geocoder may answer before ReverseGeocode returns, and
    // GotAnswer takes the lock.
    if (cancelRequest) geocoder->CancelGeocode();
    if (!start) return;
    std::weak_ptr<KwLocationResolver> weak = weak_from_this();
    geocoder->ReverseGeocode(location,
                             [weak, request](bool failed, const std::vector<KwPlacemark>& placemarks) {
                                 if (auto self = weak.lock()) self->GotAnswer(request, failed, placemarks);
                             });
}

void KwLocationResolver::GotAnswer(std::uint64_t request, bool failed,
                                   const std::vector<KwPlacemark>& placemarks)
{
    KwCoreLocation::Callback callback = nullptr;
    KwLocation location;
    void* context = nullptr;
    KwStr text;
    std::uint64_t delivery = 0;
    {
        std::lock_guard guard(lock);
        // An answer to a cancelled or timed-out request changes nothing.
        if (resolvingLocationIndex < 0 || request != requestSerial) return;
        if (failed || placemarks.empty()) {
            // A failed place is forgotten and can be asked about again. An answer that names
            // nothing stays resolved with its raw text instead, and its callback is not called.
            RemoveResolvedLocation(resolvingLocationIndex);
        } else {
            ResolvedLocation& entry = resolvedLocations[size_t(resolvingLocationIndex)];
            entry.resolved = true;
            const KwStr composed = ComposePlaceText(placemarks.front());
            if (!composed.IsEmpty()) {
                entry.text = composed;
                entry.parts = placemarks.front();
                if (entry.callback) {
                    callback = entry.callback;
                    location = entry.location;
                    context = entry.context;
                    text = composed;
                    delivery = ++deliverySerial;
                    // This record lets CancelGetLocationString withdraw the text until the
                    // main-queue task runs.
                    deliveries.push_back({delivery, location, context});
                }
            }
            resolvingLocationIndex = -1;
            resolvingTimeout = 0;
        }
        ScheduleTick();
    }
    if (!callback) return;
    std::weak_ptr<KwLocationResolver> weak = weak_from_this();
    _KwAsyncCreateTask("GotLocationString", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                       [weak, delivery, callback, location, context, text] {
                           auto self = weak.lock();
                           if (!self) return;
                           {
                               std::lock_guard guard(self->lock);
                               const auto found = std::find_if(
                                   self->deliveries.begin(), self->deliveries.end(),
                                   [delivery](const Delivery& item) { return item.id == delivery; });
                               if (found == self->deliveries.end()) return; // cancelled meanwhile
                               self->deliveries.erase(found);
                           }
                           // The lock is already released here, so the callback may call the
                           // resolver again.
                           callback(location, context, text);
                       });
}
