#pragma once

#include "core/KwStr.h"

#include <QtGui/QImage>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The filters this system knows, each under the platform filter name that stored "filter" files and
// the default filter name use ("CIBloom" ...), with its categories, display name, input keys and an
// implementation over QImage pixels. SystemPhotoFilters builds its catalogue from this table and
// PhotoFilter::FilterUIImage runs the implementations. Internal to the model library.

// Category bits: bit n is row n of knownCategories (SystemPhotoFilters.h); the still-image category is
// a bit of its own.
inline constexpr uint32_t kPhotoFilterStillImage = 1u << 31;

// One input key with the attributes the catalogue reads.
struct PhotoFilterKey
{
    const char* key;         // "inputRadius"
    const char* valueClass;  // "NSNumber", "CIColor", "CIVector", "CIImage", "NSData" ...
    const char* type;        // attribute type: "CIAttributeTypeAngle", "CIAttributeTypePosition" ... or ""
    const char* displayName; // null: made from the key
    float sliderMin;         // numbers
    float sliderMax;
    std::array<float, 4> defaultValue; // number: [0]; vector: x, y (pixels); colour: r, g, b, a

    // A number in radians: of the angle type, or a slider from -pi to pi.
    bool IsAngle() const;
    // A number of the size kind (not an angle, a slider from 0 or more up to 110 .. 1100): stored as a
    // fraction of a quarter of the picture's longer pixel side.
    bool IsSize() const;
};

// The values handed to an implementation, in the filter's own units: numbers as they are (sizes in
// pixels, angles in radians), vectors in pixels, colours as 0..1 components. Keys the stored filter
// lacks hold their defaults.
struct PhotoFilterArgs
{
    std::map<std::string, std::array<float, 4>> values;
    float Number(const char* key) const;
    float X(const char* key) const;
    float Y(const char* key) const;
    std::array<float, 4> Color(const char* key) const;
};

// Filters an upright ARGB32-premultiplied image into a new image of the same size; a null image is a
// failure.
using PhotoFilterKernel = QImage (*)(const QImage& input, const PhotoFilterArgs& args);

struct PhotoFilterDef
{
    const char* name;
    const char* displayName;
    const char* description;
    uint32_t categories;
    std::vector<PhotoFilterKey> keys; // in input-key order, "inputImage" first
    PhotoFilterKernel kernel;

    const PhotoFilterKey* FindKey(const char* key) const;
};

// The whole table, in a fixed order.
const std::vector<PhotoFilterDef>& PhotoFilterRegistry();
// The filter of that name (case-sensitive); null when the table has none.
const PhotoFilterDef* PhotoFilterFind(const char* name);
// The texts shown to the user, through the string tables: "PHOTO-FILTER > <name> > NAME" and
// "PHOTO-FILTER > <name> > DESCRIPTION", "PHOTO-FILTER-CATEGORY > <category key>"; the English text of
// the table where the string tables lack the key.
KwStr PhotoFilterDisplayName(const PhotoFilterDef& def);
KwStr PhotoFilterDescription(const PhotoFilterDef& def);
KwStr PhotoFilterCategoryTitle(const char* key, const char* englishTitle);
