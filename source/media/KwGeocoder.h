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

// The geocoder of a desktop without a geocoding service: it sends nothing anywhere and answers every
// location at once with one place mark that names nothing, so places keep their raw coordinate text.
class KwOfflineGeocoder final : public KwGeocoder
{
public:
    void ReverseGeocode(const KwLocation& location, Completion completion) override;
    void CancelGeocode() override {}
};
