#pragma once

#include "imaging/KwLocation.h"

// A location at the coordinate (degrees) and altitude (metres), the rest unknown.
inline KwLocation At(double latitude, double longitude, double altitude = 0)
{
    KwLocation location;
    location.latitude = latitude;
    location.longitude = longitude;
    location.altitude = altitude;
    return location;
}
