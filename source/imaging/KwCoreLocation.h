#pragma once

#include "KwLocation.h"

#include "core/KwStr.h"

// The place texts of locations (reverse geocoding) and the device's current location. The imaging
// library asks through these functions; the media library installs the service that answers them at
// start-up (KwCoreLocation::InstallService). Until then the default service answers each location with
// its raw coordinate text, queues nothing and knows no current location.
//
// Place texts are KwStr: empty means none.
class KwCoreLocation
{
public:
    // Receives the place text of a queued location; called on the main queue.
    using Callback = void (*)(const KwLocation& location, void* context, const KwStr& text);

    // What answers the functions below. Every function may be called from any thread.
    class Service
    {
    public:
        virtual ~Service() = default;
        virtual KwStr GetLocationString(const KwOptLocation& location, Callback callback, void* context) = 0;
        virtual void CancelGetLocationString(const KwOptLocation& location, const void* context) = 0;
        // The parts of a resolved place: 0 area (sub-locality), 1 city, 2 province, 3 country.
        virtual KwStr GetLocationPart(const KwOptLocation& location, int part) = 0;
        // Starts learning the device's location; false when there is no location service.
        virtual bool RequestCurrentLocation() = 0;
    };

    // Installs the service (null: the default one again). The service must outlive its use; install it
    // on the main thread before other threads ask.
    static void InstallService(Service* service);

    // Null for a null location. Otherwise the text of the place at once: the place text of an earlier
    // request less than 6 m away (or its raw text while that one is still being resolved), else the raw
    // coordinate text; in the last case, when a callback is given, the location is queued and the
    // callback later gets its place text (with the location and the context) on the main queue.
    static KwStr GetLocationString(const KwOptLocation& location, Callback callback, void* context);
    // Removes the queued, unresolved requests that carry the context (when given) and lie within 6 m of
    // the location (when given); with neither it does nothing. No callback reaches a cancelled request.
    static void CancelGetLocationString(const KwOptLocation& location, const void* context);
    // "<%2.3f, %2.3f>" of latitude and longitude; empty for a null location.
    static KwStr GetRawLocationString(const KwOptLocation& location);
    // Parts of the nearest resolved place less than 6 m away; empty when there is none.
    static KwStr GetLocationArea(const KwOptLocation& location);
    static KwStr GetLocationCity(const KwOptLocation& location);
    static KwStr GetLocationProvince(const KwOptLocation& location);
    static KwStr GetLocationCountry(const KwOptLocation& location);
    // Asks the location service for the device's location for a few seconds; false when no service
    // is available (a desktop has none: the current location then stays null).
    static bool RequestCurrentLocation();

    // The last location the location service reported; null until one arrived.
    static KwOptLocation GetCurrentLocation();
    // Records a reported location (null forgets it). Called by the location service.
    static void SetCurrentLocation(const KwOptLocation& location);
};
