#pragma once

#include "ColorMath.h"

#include <QtCore/QString>

#include <cstdint>

class Watermark;

// Every field of a record that a pick on the colour page can change, for each colour property type
// (editors/ColorPropertyType.h): the three colours with their opacities, the shadow and the tint. The
// page takes them when it is shown and Cancel puts all of them back, so that a tint or a shadow a pick
// switched on goes off again with the colour.
struct ColorPropertyFields
{
    float colorR = 0, colorG = 0, colorB = 0;
    float colorR2 = 0, colorG2 = 0, colorB2 = 0, opacity2 = 0;
    float colorR3 = 0, colorG3 = 0, colorB3 = 0, opacity3 = 0;
    bool shadow = false;
    float shadowR = 0, shadowG = 0, shadowB = 0, shadowK = 0;
    bool imageTinted = false;
    float imageTintK = 0;

    static ColorPropertyFields Of(const Watermark& record);
    // Writes the fields back; true when any differed.
    bool RestoreInto(Watermark& record) const;
    bool operator==(const ColorPropertyFields& other) const = default;

    // The colour the type selects; false (and nothing read) for a type outside 1..16.
    static bool ReadColor(const Watermark& record, int32_t type, ColorMath::Rgb* rgb);
    // Writes the colour the type selects with the type's further field changes (a tint or a shadow
    // switched on, a zero opacity made 0.5); false for a type outside 1..16.
    static bool WriteColor(Watermark& record, int32_t type, const ColorMath::Rgb& rgb);
    // The string-table key of the page's title for the type; empty outside 1..16.
    static QString TitleKey(int32_t type);
};
