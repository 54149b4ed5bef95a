/*
 * Computes the great-circle distance between two locations by the haversine formula, and reads the
 * current time on the scale of the stored timestamps.
 */
#include "KwLocation.h"

#include "core/KwStatus.h"

#include <cmath>
#include <numbers>

double KwLocation::DistanceTo(const KwLocation& other) const
{
    constexpr double earthRadius = 6371008.8; // metres, the mean radius
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double lat1 = latitude * toRadians;
    const double lat2 = other.latitude * toRadians;
    const double dLat = lat2 - lat1;
    const double dLon = (other.longitude - longitude) * toRadians;
    const double s = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // For almost opposite points rounding can lift s just above 1, where asin gives NaN.
    return 2 * earthRadius * std::asin(std::sqrt(std::min(1.0, std::max(0.0, s))));
}

double KwLocationNow()
{
    return KwGetReferenceTime();
}
