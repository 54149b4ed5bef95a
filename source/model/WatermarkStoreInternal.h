#pragma once

// Helpers shared by the files of the store (not for other code).

#include "WatermarkStore.h"

#include "core/KwCNumber.h"
#include "core/KwFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace WatermarkStoreInternal {

// The id as the store file keeps it ("%.14g": 14 significant digits). Ids are compared in this form.
inline double StoredId(double id)
{
    if (!std::isfinite(id)) return id;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, id, std::chars_format::general, 14);
    double stored = id;
    std::from_chars(text, written.ptr, stored);
    return stored;
}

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
        (void)KwFileEnsureDeleted(
            KwFilePath(folder, name)); // made again when missing; one that stays is stale
}

// Forgets what the store's last write left (unsaved records, a failure already told): called when the
// store goes, so that another store starts without it.
void ForgetSaveOutcome(const WatermarkStore* store);

// Removes the picture files of a picture-bearing record ("image.*", "thumb.*" and its own picture name)
// from the record's folder; nothing outside that folder is ever deleted.
void RemovePictureFiles(const Watermark& record);

} // namespace WatermarkStoreInternal
