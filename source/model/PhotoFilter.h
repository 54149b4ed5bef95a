#pragma once

#include "core/KwArray.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"

#include <QtCore/QByteArray>

#include <cstdint>

struct KwReadBuffer;
struct KwWriteBuffer;

// The image filter of a filter watermark: a filter name ("CIBloom" ...) of the filter catalogue
// (SystemPhotoFilters.h) with typed parameters. The record is a value: copies own their strings and
// parameters.
//
// Number values mean what the parameter's slider range says: a "size" parameter (slider minimum 0 or
// more, maximum 110..1100) is stored as a fraction of a quarter of the picture's longer pixel side; an
// angle is stored in radians (-pi..pi); every other number in the filter's own unit. Vectors are
// fractions of the picture's pixel width and height; colours are red, green, blue, alpha in 0..1 (alpha
// is kept but not applied).
//
// The binary record (the file "filter" of a filter watermark, little-endian): version marker 102; name
// and display name as string records (KwStr::Write); the flag (one byte, versions 101 and up); two int32
// 0 (reserved, version 102); the parameter count (int32, 0..16); per parameter its type (int32), name,
// display name, the value count (int32, always 4 written, 1..4 read), the values (float32 each) and its
// flag (one byte, versions 101 and up). Versions 0..102 are read.
class PhotoFilter
{
public:
    enum ParamType : int32_t
    {
        PARAM_NUMBER = 2,
        PARAM_VECTOR = 3,
        PARAM_COLOR = 4,
    };
    static constexpr int kMaxParams = 16;
    static constexpr float kVersion = 102;

    struct Param
    {
        int32_t type = 0; // 2 number, 3 vector, 4 colour
        KwStr name;       // the filter's input key
        KwStr displayName;
        float values[4] = {0, 0, 0, 0};
        bool flag = false;
    };

    KwStr name; // the filter's name, "CIBloom" ...; empty: no filter
    KwStr displayName;
    KwArray<Param> params;
    bool flag = false;

    // A deep copy.
    PhotoFilter Clone() const { return *this; }
    // Replaces this filter by a deep copy of the other.
    void Clone(const PhotoFilter& other);
    // Appends the record (version 102).
    void Save(KwWriteBuffer* buffer) const;
    // Replaces the filter by the record read from the buffer. A malformed or short record stops the
    // reading and keeps what was read; nothing is reported. A refused version leaves no parameters and
    // the names as they were.
    void Load(KwReadBuffer* buffer);
    // The filter's record as the bytes of its "filter" file (empty when it cannot be written), and the
    // filter read back from them (false for bytes that hold no filter; the filter is then cleared).
    QByteArray ToBytes() const;
    [[nodiscard]] static bool FromBytes(const QByteArray& bytes, PhotoFilter* filter);
    // The same name (with its case) and flag, the same number of parameters and bitwise equal values.
    // Display names, types, parameter names and flags are not compared.
    bool IsEqual(const PhotoFilter& other) const;
    bool IsEmpty() const { return name.IsEmpty(); }

    // The slider range of a parameter: -180..180 for an angle, else the range the catalogue declares for
    // the input key; 0..0 when the catalogue has no such filter or key.
    void GetParamRange(int index, float* minimum, float* maximum) const;
    // A number parameter declared as an angle (or with a slider range of -pi..pi).
    bool IsParamAngle(int index) const;

    // The image filtered and blended over itself with the opacity as strength (clamped to 0..1; -1
    // counts as 1). Strength 0, an empty or unknown filter name, or any failure gives the image itself.
    // The result is upright at the image's scale. Runs on any thread.
    KwImage FilterUIImage(const KwImage& image, float opacity) const;
};
