#pragma once

#include "KwGeocoder.h"

#include "imaging/KwCoreLocation.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Reverse geocoding with a place cache: the service behind KwCoreLocation. A location less than 6 m
// from one asked for before is the same place and answers from the cache (its place text, or its raw
// coordinate text while it is being resolved); any other location answers with its raw text and, when
// the asker gave a callback, is queued. Queued places are resolved one at a time, in the order they
// were asked for, by the geocoder; each request has a deadline (8 s), and the resolver ticks 1 s after
// each start, after each answer and whenever a place is queued. Callbacks run on "MAIN-QUEUE" with the
// values of the answer. Resolved places stay cached for the life of the resolver; failed, empty and
// cancelled ones are dropped.
//
// Every function may be called from any thread.
class KwLocationResolver final : public KwCoreLocation::Service,
                                 public std::enable_shared_from_this<KwLocationResolver>
{
public:
    // A resolver over the geocoder; without one it answers no location (empty texts).
    static std::shared_ptr<KwLocationResolver> Create(std::shared_ptr<KwGeocoder> geocoder);
    // Makes the process's resolver once, over the offline geocoder (libgeonames), and installs it as the
    // service of KwCoreLocation. Call on the main thread at start-up.
    static void Install();

    KwStr GetLocationString(const KwOptLocation& location, KwCoreLocation::Callback callback,
                            void* context) override;
    void CancelGetLocationString(const KwOptLocation& location, const void* context) override;
    KwStr GetLocationPart(const KwOptLocation& location, int part) override;
    // Learns the device's location for 8 s through the process's KwCurrentLocationWatcher; false when
    // there is no position source (the current location then stays as it is).
    bool RequestCurrentLocation() override;

    // Seconds between ticks and of a request's deadline (1 and 8 by default; a deadline of
    // std::numeric_limits<float>::max() never expires).
    void SetTimings(double tickSeconds, double deadlineSeconds);
    // The number of cached places, and the index of the one being resolved (-1 for none).
    int CountEntries() const;
    int GetResolvingIndex() const;

    // The place text of place marks: the sub-locality, then each of locality, administrative area and
    // country that is named, joined by ", " (with a line break after the sub-locality), ending in ".".
    static KwStr ComposePlaceText(const KwPlacemark& placemark);

private:
    explicit KwLocationResolver(std::shared_ptr<KwGeocoder> geocoder);

    // One cached place.
    struct ResolvedLocation
    {
        KwLocation location;
        KwCoreLocation::Callback callback;
        void* context;
        bool resolved;
        KwStr text; // the raw text until resolved, then the place text
        KwPlacemark parts;
    };
    // A place text on its way to the main queue; cancelling its context stops it.
    struct Delivery
    {
        std::uint64_t id;
        KwLocation location;
        const void* context;
    };

    void TickResolving();
    void KeepOnResolving();
    void GotAnswer(std::uint64_t request, bool failed, const std::vector<KwPlacemark>& placemarks);
    // Removes the entry; answers whether it was the running one (whose request must be cancelled).
    bool RemoveResolvedLocation(int index);
    // Schedules the next tick unless one is scheduled; with the lock held.
    void ScheduleTick();
    int FindNearest(const KwLocation& location, bool resolvedOnly) const;

    const std::shared_ptr<KwGeocoder> geocoder;
    mutable std::mutex lock; // guards everything below
    std::vector<ResolvedLocation> resolvedLocations;
    int resolvingLocationIndex = -1;
    double resolvingTimeout = 0;
    bool resolving = false;
    std::uint64_t requestSerial = 0;
    std::uint64_t deliverySerial = 0;
    std::vector<Delivery> deliveries;
    double tickSeconds = 1.0;
    double deadlineSeconds = 8.0;
};
