#pragma once

#include "core/KwArray.h"
#include "core/KwStr.h"

#include <cstdint>

// The image filter of a filter watermark: a filter name with typed parameters. The record is a value:
// copies own their strings and parameters. Only the data and its comparison live here so far; the
// filter catalogue, its binary "filter" record and the drawing are the photo-filter work's.
class PhotoFilter
{
public:
    struct Param
    {
        int32_t type = 0; // 2 number, 3 vector, 4 colour
        KwStr name;
        KwStr displayName;
        float values[4] = {0, 0, 0, 0};
        bool flag = false;

        bool IsEqual(const Param& other) const;
    };

    KwStr name; // the filter's name, "CIBloom" ...; empty: no filter
    KwStr displayName;
    KwArray<Param> params;
    bool flag = false;

    // A deep copy.
    PhotoFilter Clone() const { return *this; }
    // Same name, display name, flag and parameters (types, names, values and flags, in order).
    bool IsEqual(const PhotoFilter& other) const;
    bool IsEmpty() const { return name.IsEmpty(); }
};
