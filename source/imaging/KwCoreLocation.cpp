/*
 * Answers questions about places by passing them to the installed service and keeps the last
 * reported current location itself. Null locations are mostly answered here, so the place lookups
 * of the service get real ones. The service may change through InstallService, while the current
 * location is shared state behind its own lock.
 */
#include "KwCoreLocation.h"

#include "core/KwService.h"

#include <atomic>
#include <mutex>

namespace {

// Answers every location with its raw coordinate text and queues nothing.
class RawLocationService final : public KwCoreLocation::Service
{
public:
    // The callback is dropped: the text returned here is the final one.
    KwStr GetLocationString(const KwOptLocation& location, KwCoreLocation::Callback, void*) override
    {
        return KwCoreLocation::GetRawLocationString(location);
    }
    void CancelGetLocationString(const KwOptLocation&, const void*) override {}
    KwStr GetLocationPart(const KwOptLocation&, int) override { return {}; }
    bool RequestCurrentLocation() override { return false; }
};

RawLocationService gRawLocationService;
KwService<KwCoreLocation::Service*> gLocationService("place names and current location",
                                                     "KwMedia_Install (KwLocationResolver::Install)",
                                                     &gRawLocationService);

// Guards gCurrentLocation, so that a reader cannot see one that is half written.
std::mutex gCurrentLocationLock;
KwOptLocation gCurrentLocation;

KwCoreLocation::Service& CurrentService()
{
    // Looked up at each call, so a newly installed service answers from the next request on.
    return *gLocationService.Get();
}

} // namespace

void KwCoreLocation::InstallService(Service* service)
{
    gLocationService.Install(service);
}

KwStr KwCoreLocation::GetLocationString(const KwOptLocation& location, Callback callback, void* context)
{
    if (!location) return {};
    return CurrentService().GetLocationString(location, callback, context);
}

void KwCoreLocation::CancelGetLocationString(const KwOptLocation& location, const void* context)
{
    // A context alone or a location alone is enough; with neither, the service is not asked.
    if (!location && !context) return;
    CurrentService().CancelGetLocationString(location, context);
}

KwStr KwCoreLocation::GetRawLocationString(const KwOptLocation& location)
{
    if (!location) return {};
    // Three decimals: 52.5163 and 13.3777 give "<52.516, 13.378>".
    return KwStr("<%2.3f, %2.3f>", location->latitude, location->longitude);
}

KwStr KwCoreLocation::GetLocationArea(const KwOptLocation& location)
{
    // The part numbers here and below follow Service::GetLocationPart.
    return location ? CurrentService().GetLocationPart(location, 0) : KwStr();
}

KwStr KwCoreLocation::GetLocationCity(const KwOptLocation& location)
{
    return location ? CurrentService().GetLocationPart(location, 1) : KwStr();
}

KwStr KwCoreLocation::GetLocationProvince(const KwOptLocation& location)
{
    return location ? CurrentService().GetLocationPart(location, 2) : KwStr();
}

KwStr KwCoreLocation::GetLocationCountry(const KwOptLocation& location)
{
    return location ? CurrentService().GetLocationPart(location, 3) : KwStr();
}

bool KwCoreLocation::RequestCurrentLocation()
{
    return CurrentService().RequestCurrentLocation();
}

KwOptLocation KwCoreLocation::GetCurrentLocation()
{
    // The result is copied while the lock is held.
    std::lock_guard guard(gCurrentLocationLock);
    return gCurrentLocation;
}

void KwCoreLocation::SetCurrentLocation(const KwOptLocation& location)
{
    std::lock_guard guard(gCurrentLocationLock);
    gCurrentLocation = location;
}
