#pragma once

#include <cstdint>

// The type identifier of Live Photos: a kind of the code table that no file of this platform has.
inline constexpr char kUTTypeLivePhoto[] = "com.apple.live-photo";

// The type of a media item: a code that names its kind and format, and a word of property flags.
// Where a type travels as one 64-bit value, the code is the low 32 bits and the flags the high 32 bits.
//
// Codes: 100 to 114 are the image family (113 is never produced), 200 to 204 the video family; 400
// is audio (file classification only), -1 unknown, 0 no item.
enum KwMediaAssetCode : int32_t
{
    KW_MEDIA_UNKNOWN = -1,
    KW_MEDIA_INVALID = 0,
    KW_MEDIA_IMAGE = 100, // an image whose format is not known yet
    KW_MEDIA_PHOTO = 101, // an image of another format, AVIF among them
    KW_MEDIA_JPEG = 102,
    KW_MEDIA_HEIC = 103,
    KW_MEDIA_PNG = 104,
    KW_MEDIA_TIFF = 105,
    KW_MEDIA_GIF = 106,
    KW_MEDIA_WEBP = 107,
    KW_MEDIA_PHOTOSHOP = 108,
    KW_MEDIA_SVG = 109,
    KW_MEDIA_RAW = 110,
    KW_MEDIA_DNG = 111,
    KW_MEDIA_LIVE_PHOTO = 112,
    KW_MEDIA_PDF = 114,
    KW_MEDIA_VIDEO = 200, // a movie whose format is not known yet, or of another format
    KW_MEDIA_MOV = 201,
    KW_MEDIA_MP4 = 202,
    KW_MEDIA_AVI = 203,
    KW_MEDIA_M4V = 204,
    KW_MEDIA_AUDIO = 400,
};

// Flags. On Linux only KW_MEDIA_FLAG_MISMATCH is ever set (by the file classification); the others
// describe library properties that the folder library does not have.
enum KwMediaAssetFlag : int32_t
{
    KW_MEDIA_FLAG_SHARED = 0x2,   // from a shared album or synced from a computer
    KW_MEDIA_FLAG_FAVORITE = 0x4, // a favourite
    KW_MEDIA_FLAG_MISMATCH = 0x8, // the extension does not agree with the content
    KW_MEDIA_FLAG_PANORAMA = 0x10,
    KW_MEDIA_FLAG_SCREENSHOT = 0x20,
    KW_MEDIA_FLAG_HDR = 0x40,
    KW_MEDIA_FLAG_BURST = 0x80,
    KW_MEDIA_FLAG_HIGH_FRAME_RATE = 0x1000,
    KW_MEDIA_FLAG_TIMELAPSE = 0x2000,
    KW_MEDIA_FLAG_STREAMED = 0x4000,
};

struct KwMediaAssetType
{
    int32_t code = KW_MEDIA_UNKNOWN;
    int32_t flags = 0;

    constexpr KwMediaAssetType() = default;
    constexpr KwMediaAssetType(int32_t c, int32_t f = 0) : code(c), flags(f) {}

    constexpr int64_t ToInt64() const { return int64_t((uint64_t(uint32_t(flags)) << 32) | uint32_t(code)); }
    static constexpr KwMediaAssetType FromInt64(int64_t value)
    {
        return KwMediaAssetType(int32_t(uint32_t(uint64_t(value))), int32_t(uint32_t(uint64_t(value) >> 32)));
    }
    constexpr bool operator==(const KwMediaAssetType&) const = default;

    // The family test: family 100 or 101, the code lies in 100..114; family 200, in 200..204; family
    // 0, the flags are 0; any other family is a mask of flags that must share a bit with the flags.
    constexpr bool IsOfType(int32_t family) const
    {
        if (family == KW_MEDIA_IMAGE || family == KW_MEDIA_PHOTO)
            return code >= KW_MEDIA_IMAGE && code <= KW_MEDIA_PDF;
        if (family == KW_MEDIA_VIDEO) return code >= KW_MEDIA_VIDEO && code <= KW_MEDIA_M4V;
        if (family == 0) return flags == 0;
        return (flags & family) != 0;
    }
};
