// Reads arbitrary bytes as a photo's metadata (JPEG, PNG, TIFF and the other still images through exiv2,
// HEIF and AVIF through libheif with their EXIF and XMP blocks decoded by exiv2's parsers), reads every
// typed value back and makes the blocks an export would write from them: nothing may crash, leak or
// hold the reader.
#include "imaging/KwExivAdapter.h"
#include "imaging/KwImageMetadata.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A reader that never ends must show as the fuzzer's time-out, not be given up quietly.
    gKwMetadataReadLimitMs = INT_MAX;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 22)) return 0;
    KwImageMetadata metadata;
    if (!metadata.LoadEncoded(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
    (void)metadata.GetDimensions();
    (void)metadata.GetOrientation(0);
    (void)metadata.GetLocation();
    (void)metadata.GetCameraInfo();
    (void)metadata.GetColorModel();
    (void)metadata.GetColorProfile();
    (void)metadata.GetKeywords();
    (void)metadata.GetDateOf('C');
    (void)metadata.GetDateOf('M');
    const KwPropDict* properties = metadata.GetProperties();
    if (!properties) __builtin_trap();
    (void)KwExivMakeExifBlock(*properties);
    (void)KwExivMakeXmpPacket(*properties);
    (void)KwExivMakeIptcBlock(*properties);
    return 0;
}
