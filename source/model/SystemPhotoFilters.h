#pragma once

#include "PhotoFilter.h"

#include "core/KwArray.h"
#include "core/KwStr.h"

// The catalogue of usable photo filters in the 13 known categories, with their default parameters; the
// filter picker and new filter watermarks read it. Built from the filters this system implements
// (PhotoFilterRegistry.h): a filter is listed in every known category it belongs to, when it works on
// still images and takes only numbers, colours, positions or offsets besides its input image.
class SystemPhotoFilters
{
public:
    struct KnownCategory
    {
        const char* key;   // "kCICategoryBlur" ...
        const char* title; // the English title
    };
    // The 13 known categories in catalogue order, ended by a row of nulls.
    static const KnownCategory knownCategories[14];

    struct Category
    {
        KwStr title;
        KwArray<PhotoFilter> filters;
        int knownIndex = -1; // the row of knownCategories
    };
    KwArray<Category> categories;

    // Rebuilds the catalogue. Throws a KwStatus of code 12 when memory runs out.
    void Enumerate();
    // The first filter of that name (case-sensitive; categories and filters in order); null when none.
    // The pointer refers into the catalogue: callers copy it with Clone.
    const PhotoFilter* GetFilter(const char* name) const;
    // The filter's description; empty when there is none or it only repeats the filter's names.
    KwStr GetFilterDescription(const char* name) const;
    // The title of the category entry at the index; null for an index outside the catalogue.
    const KwStr* GetCategoryTitle(int index) const;

    // The label of an input key without its own: the key without a leading "input", with a blank before
    // every upper-case letter but the first ("inputCenterPoint" gives "Center Point"); at most 255 bytes.
    static KwStr MakeParamLabel(const char* key);
};

// The process-wide catalogue, made and enumerated on first use (thread-safe), then kept.
SystemPhotoFilters& GetSystemPhotoFilters();
