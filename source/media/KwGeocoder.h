#pragma once

#include "imaging/KwLocation.h"

#include "core/KwStr.h"

#include <functional>
#include <vector>

// The parts of a place that a reverse geocoder names; empty parts are unknown.
struct KwPlacemark
{
    KwStr subLocality;
    KwStr locality;
    KwStr administrativeArea;
    KwStr country;
};

// Turns a location into place marks. One request runs at a time; the completion is called once per
// request that was not cancelled, on any thread (also before ReverseGeocode returns), with failed set
// on an error.
class KwGeocoder
{
public:
    using Completion = std::function<void(bool failed, const std::vector<KwPlacemark>& placemarks)>;

    virtual ~KwGeocoder() = default;
    virtual void ReverseGeocode(const KwLocation& location, Completion completion) = 0;
    // Cancels the running request; its completion may still arrive and is then ignored.
    virtual void CancelGeocode() = 0;
};

// The offline geocoder: it sends nothing anywhere. It answers a location with the place that lies
// nearest, within kReachMetres: a city of the world's city table (libgeonames: cities of 15,000 people
// and more, with their state, country and population), or the principal place of a time zone of the
// system's time-zone table (zone.tab, which also names the countries and territories that the city table
// leaves out); of places of its country about as near (within a quarter more distance and a kilometre)
// the most populous. Near a border, where places of several countries are within reach, the nearest
// place's country is named only when the location lies within that place's plausible extent (by its
// population, at least a kilometre) and a place of another country is clearly further away (more than
// twice as far, plus a kilometre); otherwise the tables cannot tell the country, and nothing is named.
// The place mark names the city as its locality, the state as its administrative area and the country.
// A location near no place (mid-ocean, a desert, near an uncertain border) is answered with one place
// mark that names nothing, so it keeps its raw coordinate text. Answers come at once, on the asking
// thread.
class KwOfflineGeocoder final : public KwGeocoder
{
public:
    static constexpr double kReachMetres = 30000.0;

    void ReverseGeocode(const KwLocation& location, Completion completion) override;
    void CancelGeocode() override {}

    // The place mark of the location, by the rule above; every part empty when no city is near.
    static KwPlacemark FindPlace(const KwLocation& location);
};
