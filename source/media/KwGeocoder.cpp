#include "KwGeocoder.h"

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <geonames.h>
#pragma pop_macro("signals")

#include <cmath>
#include <mutex>
#include <vector>

namespace {

// The cities' positions and populations, read once from the library's table; names are read only for
// the city that answers.
struct City
{
    double latitude;
    double longitude;
    unsigned population;
    int index;
};

const std::vector<City>& Cities()
{
    static const std::vector<City> cities = [] {
        std::vector<City> all;
        const int count = geonames_get_n_cities();
        all.reserve(size_t(std::max(count, 0)));
        for (int i = 0; i < count; i++) {
            GeonamesCity* city = geonames_get_city(i);
            if (!city) continue;
            all.push_back({geonames_city_get_latitude(city), geonames_city_get_longitude(city),
                           geonames_city_get_population(city), i});
            geonames_city_free(city);
        }
        return all;
    }();
    return cities;
}

KwPlacemark PlacemarkOf(int index)
{
    // The table's records are read under one lock: the library makes no promise about threads.
    static std::mutex lock;
    std::lock_guard guard(lock);
    KwPlacemark placemark;
    GeonamesCity* city = geonames_get_city(index);
    if (!city) return placemark;
    placemark.locality = KwStr(geonames_city_get_name(city));
    placemark.administrativeArea = KwStr(geonames_city_get_state(city));
    placemark.country = KwStr(geonames_city_get_country(city));
    geonames_city_free(city);
    return placemark;
}

} // namespace

KwPlacemark KwOfflineGeocoder::FindPlace(const KwLocation& location)
{
    if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude) ||
        std::fabs(location.latitude) > 90 || std::fabs(location.longitude) > 180)
        return {};
    // A degree of latitude is at least 110 km: cities further north or south are out of reach.
    constexpr double kDegreesOfReach = kReachMetres / 110000.0;
    struct Candidate
    {
        const City* city;
        double distance;
    };
    std::vector<Candidate> candidates;
    double nearest = kReachMetres;
    for (const City& city : Cities()) {
        if (std::fabs(city.latitude - location.latitude) > kDegreesOfReach) continue;
        KwLocation where;
        where.latitude = city.latitude;
        where.longitude = city.longitude;
        const double distance = location.DistanceTo(where);
        if (distance > kReachMetres) continue;
        candidates.push_back({&city, distance});
        nearest = std::min(nearest, distance);
    }
    const City* best = nullptr;
    const double aboutAsNear = nearest * 1.25 + 1000.0;
    for (const Candidate& candidate : candidates)
        if (candidate.distance <= aboutAsNear && (!best || candidate.city->population > best->population))
            best = candidate.city;
    return best ? PlacemarkOf(best->index) : KwPlacemark{};
}

void KwOfflineGeocoder::ReverseGeocode(const KwLocation& location, Completion completion)
{
    const KwPlacemark placemark = FindPlace(location);
    if (completion) completion(false, {placemark});
}
