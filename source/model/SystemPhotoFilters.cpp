/*
 * Turns the filter table into the catalogue of categories, filters and default parameters. The
 * first call to GetSystemPhotoFilters runs Enumerate, which walks the known categories in order,
 * keeps the filters IsUsable accepts and has MakeFilter convert their defaults from pixels to
 * picture-relative values. Lookups by name or index then read the finished lists and hand out
 * pointers into them. Descriptions come straight from the registry, so they don't depend on a
 * filter being in the catalogue.
 */
#include "SystemPhotoFilters.h"

#include "PhotoFilterRegistry.h"

#include "core/KwStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

// The row number is the bit tested in a filter's categories, so reordering or inserting rows would
// file filters under the wrong titles. The null row ends the loop in Enumerate and must stay last.
const SystemPhotoFilters::KnownCategory SystemPhotoFilters::knownCategories[14] = {
    {"kCICategoryBlur", "Blur"},
    {"kCICategorySharpen", "Sharpen"},
    {"kCICategoryStylize", "Stylize"},
    {"kCICategoryGradient", "Gradient"},
    {"kCICategoryReduction", "Reduction"},
    {"kCICategoryGenerator", "Generator"},
    {"kCICategoryTileEffect", "Tile Effect"},
    {"kCICategoryTransition", "Transition"},
    {"kCICategoryColorEffect", "Color Effect"},
    {"kCICategoryColorAdjustment", "Color Adjustment"},
    {"kCICategoryCompositeOperation", "Composite Operation"},
    {"kCICategoryHalftoneEffect", "Halftone Effect"},
    {"kCICategoryDistortionEffect", "Distortion Effect"},
    {nullptr, nullptr},
};

namespace {

bool IsVectorKind(const PhotoFilterKey& key)
{
    return std::strcmp(key.type, "CIAttributeTypePosition") == 0 ||
           std::strcmp(key.type, "CIAttributeTypeOffset") == 0;
}

// Every input key is a number, a colour, a position or offset vector, or the input image itself.
bool IsUsable(const PhotoFilterDef& def)
{
    // Left out by name, whatever its keys and categories say.
    if (std::strcmp(def.name, "CIDepthOfField") == 0) return false;
    if (!(def.categories & kPhotoFilterStillImage)) return false;
    for (const PhotoFilterKey& key : def.keys) {
        if (std::strcmp(key.valueClass, "NSNumber") == 0 || std::strcmp(key.valueClass, "CIColor") == 0)
            continue;
        if (std::strcmp(key.valueClass, "CIVector") == 0 && IsVectorKind(key)) continue;
        // Only the main input is accepted as an image; a filter that needs a second picture, such
        // as a mask or a transition target, is rejected.
        if (std::strcmp(key.valueClass, "CIImage") == 0 && std::strcmp(key.key, "inputImage") == 0) continue;
        return false;
    }
    return true;
}

PhotoFilter MakeFilter(const PhotoFilterDef& def)
{
    PhotoFilter filter;
    filter.name = def.name;
    filter.displayName = PhotoFilterDisplayName(def);
    for (const PhotoFilterKey& key : def.keys) {
        PhotoFilter::Param param;
        if (std::strcmp(key.valueClass, "NSNumber") == 0) {
            param.type = PhotoFilter::PARAM_NUMBER;
            param.values[0] = key.defaultValue[0];
            // Sizes are kept relative to the picture: a default radius of 10 is stored as 0.1.
            // Angles and other numbers keep their own units.
            if (key.IsSize()) param.values[0] *= 0.01f;
        } else if (std::strcmp(key.valueClass, "CIColor") == 0) {
            param.type = PhotoFilter::PARAM_COLOR;
            for (int i = 0; i < 4; ++i) param.values[i] = key.defaultValue[i];
        } else if (std::strcmp(key.valueClass, "CIVector") == 0 && IsVectorKind(key)) {
            param.type = PhotoFilter::PARAM_VECTOR;
            // A default position is taken as if the picture were 100 pixels square.
            param.values[0] = std::clamp(key.defaultValue[0] * 0.01f, 0.0f, 1.0f);
            param.values[1] = std::clamp(key.defaultValue[1] * 0.01f, 0.0f, 1.0f);
        } else {
            continue; // the input image
        }
        param.name = key.key;
        param.displayName = key.displayName && *key.displayName ? KwStr(key.displayName)
                                                                : SystemPhotoFilters::MakeParamLabel(key.key);
        // A scratch item means the append failed. Throwing abandons the whole filter, so none is
        // listed with a parameter missing.
        if (KwArray<PhotoFilter::Param>::IsScratchItem(
                filter.params.NewItem(filter.params.numberOfItems, &param)))
            throw KwStatus(12);
    }
    return filter;
}

} // namespace

// Drops a leading "input" and puts a space before each later capital: "inputNoiseLevel" becomes
// "Noise Level", and a run of capitals is split too, "inputEV" giving "E V". A null key gives an
// empty label.
KwStr SystemPhotoFilters::MakeParamLabel(const char* key)
{
    if (!key) return KwStr();
    const char* s = std::strncmp(key, "input", 5) == 0 ? key + 5 : key;
    std::string label;
    for (const char* c = s; *c && label.size() < 255; ++c) {
        if (c != s && *c >= 'A' && *c <= 'Z') {
            // The space and its letter must both fit within 255 characters, so a cut label can't
            // end in a space.
            if (label.size() + 2 > 255) break;
            label += ' ';
        }
        label += *c;
    }
    return KwStr(label.c_str());
}

void SystemPhotoFilters::Enumerate()
{
    categories.RemoveAll();
    const auto& table = PhotoFilterRegistry();
    for (int row = 0; knownCategories[row].key; ++row) {
        // Created on the first usable filter, so a category without one is not listed. The pointer
        // stays good while the row is filled, because nothing else is added to categories until
        // the next row.
        Category* category = nullptr;
        for (const PhotoFilterDef& def : table) {
            if (!(def.categories & (1u << row)) || !IsUsable(def)) continue;
            if (!category) {
                Category fresh;
                fresh.title = PhotoFilterCategoryTitle(knownCategories[row].key, knownCategories[row].title);
                // Skipped categories shift the list positions, so the table row is kept
                // separately.
                fresh.knownIndex = row;
                category = categories.NewItem(categories.numberOfItems, &fresh);
                if (KwArray<Category>::IsScratchItem(category)) throw KwStatus(12);
            }
            // A filter with several category bits is built again for each of them and appears once
            // in each.
            const PhotoFilter filter = MakeFilter(def);
            if (KwArray<PhotoFilter>::IsScratchItem(
                    category->filters.NewItem(category->filters.numberOfItems, &filter)))
                throw KwStatus(12);
        }
    }
}

// For a filter listed in several categories, the match in the earliest one is returned. The
// pointer leads into the catalogue's own lists, which Enumerate empties when it runs.
const PhotoFilter* SystemPhotoFilters::GetFilter(const char* name) const
{
    const KwStr wanted(name);
    for (const Category& category : categories)
        for (const PhotoFilter& filter : category.filters)
            if (filter.name.IsEqual(wanted)) return &filter;
    return nullptr;
}

KwStr SystemPhotoFilters::GetFilterDescription(const char* name) const
{
    const PhotoFilterDef* def = PhotoFilterFind(name);
    if (!def || !def->description || !*def->description) return KwStr();
    const KwStr description = PhotoFilterDescription(*def);
    // Text that merely repeats the filter's name or display name counts as no description.
    if (description.IsEmpty() || description.IsEqual(KwStr(def->name)) ||
        description.IsEqual(PhotoFilterDisplayName(*def)))
        return KwStr();
    return description;
}

const KwStr* SystemPhotoFilters::GetCategoryTitle(int index) const
{
    // The index is a position in the built list, not a row of knownCategories.
    if (index < 0 || index >= categories.numberOfItems) return nullptr;
    return &categories.items[index].title;
}

SystemPhotoFilters& GetSystemPhotoFilters()
{
    static SystemPhotoFilters* catalogue = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        auto* fresh = new SystemPhotoFilters();
        fresh->Enumerate();
        // Set only after Enumerate succeeds. If it throws, the exception reaches the caller and
        // call_once leaves the flag unset, so the next call tries again.
        catalogue = fresh;
    });
    return *catalogue;
}
