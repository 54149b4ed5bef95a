#include "PhotoFilter.h"

#include <cstring>

bool PhotoFilter::Param::IsEqual(const Param& other) const
{
    if (type != other.type || flag != other.flag) return false;
    if (!name.IsEqual(other.name) || !displayName.IsEqual(other.displayName)) return false;
    for (int i = 0; i < 4; ++i)
        if (values[i] != other.values[i]) return false;
    return true;
}

bool PhotoFilter::IsEqual(const PhotoFilter& other) const
{
    if (flag != other.flag || !name.IsEqual(other.name) || !displayName.IsEqual(other.displayName))
        return false;
    if (params.numberOfItems != other.params.numberOfItems) return false;
    for (int i = 0; i < params.numberOfItems; ++i)
        if (!params.items[i].IsEqual(other.params.items[i])) return false;
    return true;
}
