#include "KwGeocoder.h"

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <geonames.h>
#pragma pop_macro("signals")

#include <QtCore/QFile>
#include <QtCore/QString>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A place that can answer: a city of the library's table, or the principal place of a time zone of the
// system's time-zone table (which names every country and territory, also those the city table leaves
// out, such as Singapore, Macau and Gibraltar). Names are read only for the place that answers.
struct Place
{
    double latitude;
    double longitude;
    unsigned population; // 0 for a time zone's place
    char country[3];     // ISO 3166 code
    int index;           // the city's index in the table, or -1 for a time zone's place
    QString name;        // a time zone's place: its name
};

// The time zones' places: "CC<tab>+DDMM[SS]+DDDMM[SS]<tab>Area/Place" lines of zone.tab, with the
// countries' names of iso3166.tab.
void AddTimeZonePlaces(std::vector<Place>& places, std::map<std::string, QString>& names)
{
    const QString folder = QStringLiteral("/usr/share/zoneinfo/");
    QFile countries(folder + QStringLiteral("iso3166.tab"));
    if (countries.open(QIODevice::ReadOnly))
        while (!countries.atEnd()) {
            const QList<QByteArray> fields = countries.readLine().trimmed().split('\t');
            if (fields.size() >= 2 && fields[0].size() == 2 && !fields[0].startsWith('#'))
                names[fields[0].toStdString()] = QString::fromUtf8(fields[1]);
        }
    QFile zones(folder + QStringLiteral("zone.tab"));
    if (!zones.open(QIODevice::ReadOnly)) return;
    // "+DDMM", "+DDMMSS", "+DDDMM" or "+DDDMMSS" in degrees.
    const auto degrees = [](const QByteArray& text, int degreeDigits, bool* ok) {
        const int length = int(text.size()) - 1;
        *ok =
            (length == degreeDigits + 2 || length == degreeDigits + 4) && (text[0] == '+' || text[0] == '-');
        if (!*ok) return 0.0;
        bool d = false, m = false, sec = true;
        double value = text.mid(1, degreeDigits).toInt(&d) + text.mid(1 + degreeDigits, 2).toInt(&m) / 60.0;
        if (length == degreeDigits + 4) value += text.mid(3 + degreeDigits, 2).toInt(&sec) / 3600.0;
        *ok = d && m && sec;
        return text[0] == '-' ? -value : value;
    };
    while (!zones.atEnd()) {
        const QByteArray line = zones.readLine().trimmed();
        if (line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3 || fields[0].size() != 2) continue;
        const QByteArray& position = fields[1];
        qsizetype split = 1;
        while (split < position.size() && position[split] != '+' && position[split] != '-') ++split;
        bool okLatitude = false, okLongitude = false;
        const double latitude = degrees(position.left(split), 2, &okLatitude);
        const double longitude = degrees(position.mid(split), 3, &okLongitude);
        if (!okLatitude || !okLongitude) continue;
        QString name = QString::fromUtf8(fields[2].mid(fields[2].lastIndexOf('/') + 1));
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        Place place{latitude, longitude, 0, {fields[0][0], fields[0][1], 0}, -1, name};
        places.push_back(std::move(place));
    }
}

struct Places
{
    std::vector<Place> all;
    // The time-zone table's names of the countries, by code.
    std::map<std::string, QString> countryNames;
};

const Places& AllPlaces()
{
    static const Places places = [] {
        Places result;
        const int count = geonames_get_n_cities();
        result.all.reserve(size_t(std::max(count, 0)) + 512);
        for (int i = 0; i < count; i++) {
            GeonamesCity* city = geonames_get_city(i);
            if (!city) continue;
            const char* code = geonames_city_get_country_code(city);
            Place place{geonames_city_get_latitude(city),
                        geonames_city_get_longitude(city),
                        geonames_city_get_population(city),
                        {0, 0, 0},
                        i,
                        QString()};
            if (code && std::strlen(code) == 2) std::memcpy(place.country, code, 2);
            result.all.push_back(std::move(place));
            geonames_city_free(city);
        }
        AddTimeZonePlaces(result.all, result.countryNames);
        return result;
    }();
    return places;
}

KwPlacemark PlacemarkOf(const Place& place)
{
    // The table's records are read under one lock: the library makes no promise about threads.
    static std::mutex lock;
    std::lock_guard guard(lock);
    KwPlacemark placemark;
    if (place.index < 0) {
        // A time zone's place: its name, and its country as the city table (else the time-zone table)
        // names it.
        placemark.locality = KwStr(place.name);
        for (const Place& other : AllPlaces().all)
            if (other.index >= 0 && std::strcmp(other.country, place.country) == 0) {
                if (GeonamesCity* city = geonames_get_city(other.index)) {
                    placemark.country = KwStr(geonames_city_get_country(city));
                    geonames_city_free(city);
                }
                break;
            }
        if (placemark.country.IsEmpty()) {
            const auto found = AllPlaces().countryNames.find(place.country);
            if (found != AllPlaces().countryNames.end()) placemark.country = KwStr(found->second);
        }
        return placemark;
    }
    GeonamesCity* city = geonames_get_city(place.index);
    if (!city) return placemark;
    placemark.locality = KwStr(geonames_city_get_name(city));
    placemark.administrativeArea = KwStr(geonames_city_get_state(city));
    placemark.country = KwStr(geonames_city_get_country(city));
    geonames_city_free(city);
    return placemark;
}

// How far from its point a place of that many people plausibly reaches: a city of 10,000 people per
// square kilometre, and at least a kilometre.
double ReachOf(const Place& place)
{
    constexpr double kPeoplePerSquareMetre = 10000.0 / 1e6;
    return std::max(1000.0, std::sqrt(double(place.population) / (kPeoplePerSquareMetre * M_PI)));
}

} // namespace

KwPlacemark KwOfflineGeocoder::FindPlace(const KwLocation& location)
{
    if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude) ||
        std::fabs(location.latitude) > 90 || std::fabs(location.longitude) > 180)
        return {};
    // A degree of latitude is at least 110 km: places further north or south are out of reach.
    constexpr double kDegreesOfReach = kReachMetres / 110000.0;
    struct Candidate
    {
        const Place* place;
        double distance;
    };
    std::vector<Candidate> candidates;
    const Candidate* nearest = nullptr;
    for (const Place& place : AllPlaces().all) {
        if (std::fabs(place.latitude - location.latitude) > kDegreesOfReach) continue;
        KwLocation where;
        where.latitude = place.latitude;
        where.longitude = place.longitude;
        const double distance = location.DistanceTo(where);
        if (distance > kReachMetres) continue;
        candidates.push_back({&place, distance});
    }
    for (const Candidate& candidate : candidates)
        if (!nearest || candidate.distance < nearest->distance) nearest = &candidate;
    if (!nearest) return {};
    const char* country = nearest->place->country;

    // Near a border the nearest place's country is named only when the location lies well inside that
    // place and clearly nearer to it than to any place of another country; otherwise the table cannot
    // tell, and the location keeps its coordinates.
    double foreign = -1;
    for (const Candidate& candidate : candidates)
        if (std::strcmp(candidate.place->country, country) != 0 &&
            (foreign < 0 || candidate.distance < foreign))
            foreign = candidate.distance;
    if (foreign >= 0 &&
        (nearest->distance > ReachOf(*nearest->place) || foreign <= 2 * nearest->distance + 1000.0))
        return {};

    // Of the places of that country about as near, the most populous.
    const Place* best = nullptr;
    const double aboutAsNear = nearest->distance * 1.25 + 1000.0;
    for (const Candidate& candidate : candidates)
        if (candidate.distance <= aboutAsNear && std::strcmp(candidate.place->country, country) == 0 &&
            (!best || candidate.place->population > best->population))
            best = candidate.place;
    return best ? PlacemarkOf(*best) : KwPlacemark{};
}

void KwOfflineGeocoder::ReverseGeocode(const KwLocation& location, Completion completion)
{
    const KwPlacemark placemark = FindPlace(location);
    if (completion) completion(false, {placemark});
}
