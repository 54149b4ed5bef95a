#pragma once

// Helpers shared by the files of the store (not for other code).

#include "WatermarkStore.h"

#include "core/KwCNumber.h"
#include "core/KwFile.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace WatermarkStoreInternal {

// A number read from text as a 32-bit integer: values outside the range are clamped, NaN gives 0.
inline int32_t ToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

inline float ToFloat(double value)
{
    return KwNarrowToFloat((long double)value);
}

// The folder of an id in the shared folder ("%0.014g.watermark"), not created.
inline KwFilePath FolderOf(double id)
{
    return KwFilePath(WatermarkStore::GetSharedDirPath(), KwStr("%0.014g.watermark", id));
}

// Deletes the derived thumbnails of a watermark folder.
inline void DeleteThumbnails(const KwFilePath& folder)
{
    for (const char* name : {"thumb.png", "thumb.jpg", "thumb.heic"})
        KwFileEnsureDeleted(KwFilePath(folder, name));
}

} // namespace WatermarkStoreInternal
