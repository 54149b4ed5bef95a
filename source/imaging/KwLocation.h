#pragma once

#include <optional>

// A geographic location as the metadata of photos and videos carry it: degrees of latitude and
// longitude, metres of altitude, the accuracies (a negative accuracy means "not known") and the moment
// it was taken, in seconds since 1 January 2001 UTC.
struct KwLocation
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = -1;
    double verticalAccuracy = -1;
    double timestamp = 0;

    // The distance in metres to the other location over the surface of the earth (a sphere of the
    // mean earth radius; altitudes are not counted).
    double DistanceTo(const KwLocation& other) const;
};

// A location that may be absent (a "null" location).
using KwOptLocation = std::optional<KwLocation>;

// Seconds since 1 January 2001 UTC, the reference date of stored times.
double KwLocationNow();
