/*
 * Keeps a named filter with its parameters, moves it to and from a binary record, and renders it
 * onto a picture. Load takes the values in stored form, as fractions and radians. FilterUIImage
 * looks the name up in the catalogue, turns defaults and stored values into the kernel's units for
 * the picture at hand, runs the kernel and blends the result over the source. Stored values are
 * not range-checked on loading but clamped at rendering, so that clamping must stay ahead of the
 * kernel.
 */
#include "PhotoFilter.h"

#include "PhotoFilterRegistry.h"

#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwWriteBuffer.h"

#include <QtGui/QPainter>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float ClampTo(float v, float lo, float hi, float fallback)
{
    // std::clamp would pass a NaN through, since both of its comparisons are false; infinities end
    // at the bounds.
    if (std::isnan(v)) return fallback;
    return std::clamp(v, lo, hi);
}

} // namespace

void PhotoFilter::Clone(const PhotoFilter& other)
{
    // Removing the parameters below would empty the source too if both were the same object.
    if (this == &other) return;
    params.RemoveAll();
    name = other.name;
    displayName = other.displayName;
    flag = other.flag;
    for (const Param& p : other.params)
        if (KwArray<Param>::IsScratchItem(params.NewItem(params.numberOfItems, &p))) throw KwStatus(12);
}

void PhotoFilter::Save(KwWriteBuffer* buffer) const
{
    buffer->WriteVersion(kVersion);
    name.Write(buffer);
    displayName.Write(buffer);
    buffer->WriteBool(flag);
    // These two reserved numbers are the 8 bytes that Load skips; both sides must change together.
    buffer->WriteInt(0);
    buffer->WriteInt(0);
    buffer->WriteInt(params.numberOfItems);
    for (const Param& p : params) {
        buffer->WriteInt(p.type);
        p.name.Write(buffer);
        p.displayName.Write(buffer);
        buffer->WriteInt(4);
        for (float v : p.values) buffer->WriteFloat(v);
        buffer->WriteBool(p.flag);
    }
}

QByteArray PhotoFilter::ToBytes() const
{
    try {
        KwWriteBuffer buffer;
        Save(&buffer);
        return QByteArray(reinterpret_cast<const char*>(buffer.data), buffer.length);
    } catch (const KwStatus&) {
        return QByteArray();
    }
}

bool PhotoFilter::FromBytes(const QByteArray& bytes, PhotoFilter* filter)
{
    if (!filter) return false;
    KwReadBuffer buffer(bytes.constData(), int32_t(bytes.size()));
    filter->Load(&buffer);
    return true;
}

void PhotoFilter::Load(KwReadBuffer* buffer)
{
    // Cleared before the first read, so that no old parameters or flag mix with a record that
    // breaks off early.
    params.RemoveAll();
    flag = false;
    try {
        const int version = int(buffer->ReadVersion(0, kVersion));
        name.Read(buffer);
        displayName.Read(buffer);
        // The stored display name must still be read to move the buffer on; for a name in the
        // catalogue the current title replaces it.
        if (const PhotoFilterDef* def = PhotoFilterFind(name)) displayName = PhotoFilterDisplayName(*def);
        if (version >= 101) flag = buffer->ReadBool() != 0;
        if (version >= 102) buffer->Read(8);
        const uint32_t count = uint32_t(buffer->ReadInt());
        if (count == 0) return;
        // The count is unsigned here, so a negative one such as -1 turns into 4294967295 and is
        // refused too.
        if (count > uint32_t(kMaxParams)) KwThrowMalformed();
        for (uint32_t i = 0; i < count; ++i) {
            // The item joins the list before its fields are read, so a record cut off inside it
            // leaves it there partly filled.
            Param* p = params.NewItem(params.numberOfItems);
            if (KwArray<Param>::IsScratchItem(p)) throw KwStatus(12);
            p->type = buffer->ReadInt();
            p->name.Read(buffer);
            p->displayName.Read(buffer);
            // A record may hold fewer than four values; the rest stay 0.
            std::fill(std::begin(p->values), std::end(p->values), 0.0f);
            const uint32_t values = uint32_t(buffer->ReadInt());
            if (values < 1 || values > 4) KwThrowMalformed();
            for (uint32_t v = 0; v < values; ++v) p->values[v] = buffer->ReadFloat();
            p->flag = version >= 101 ? buffer->ReadBool() != 0 : false;
        }
    } catch (const KwStatus&) {
        // What was read stays: a damaged file never stops the store's load.
    }
}

bool PhotoFilter::IsEqual(const PhotoFilter& other) const
{
    if (!name.IsEqual(other.name) || flag != other.flag) return false;
    if (params.numberOfItems != other.params.numberOfItems) return false;
    // Compared as bytes, two NaNs with the same bits are equal, while 0 and -0 differ.
    for (int i = 0; i < params.numberOfItems; ++i)
        // The stored values, byte for byte (as the filter file keeps them).
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (std::memcmp(params.items[i].values, other.params.items[i].values, sizeof(float) * 4) != 0)
            return false;
    return true;
}

void PhotoFilter::GetParamRange(int index, float* minimum, float* maximum) const
{
    float lo = 0, hi = 0;
    // Angles are stored in radians, yet this range is in degrees, so the two must be converted
    // before they are compared.
    if (IsParamAngle(index)) {
        lo = -180;
        hi = 180;
    } else if (const PhotoFilterDef* def = PhotoFilterFind(name)) {
        if (index >= 0 && index < params.numberOfItems) {
            if (const PhotoFilterKey* key = def->FindKey(params.items[index].name)) {
                lo = key->sliderMin;
                hi = key->sliderMax;
            }
        }
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
}

bool PhotoFilter::IsParamAngle(int index) const
{
    if (index < 0 || index >= params.numberOfItems || params.items[index].type != PARAM_NUMBER) return false;
    const PhotoFilterDef* def = PhotoFilterFind(name);
    if (!def) return false;
    const PhotoFilterKey* key = def->FindKey(params.items[index].name);
    return key && std::strcmp(key->valueClass, "NSNumber") == 0 && key->IsAngle();
}

KwImage PhotoFilter::FilterUIImage(const KwImage& image, float opacity) const
{
    float strength = opacity;
    if (opacity != -1.0f) {
        if (!(opacity > 0)) return image; // 0, negative or NaN
        strength = std::min(opacity, 1.0f);
    } else {
        strength = 1; // -1 asks for the whole filter
    }
    if (image.IsNull() || name.IsEmpty()) return image;
    const PhotoFilterDef* def = PhotoFilterFind(name);
    if (!def || !def->kernel) return image;

    const QImage source = image.GetUprightQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull()) return image;
    const float width = float(source.width()), height = float(source.height());
    // Size values are fractions of this length: for a 4000 by 3000 picture it is 1000, so a stored
    // 0.2 means 200 pixels.
    const float quarter = 0.25f * std::max(width, height);

    // The declared defaults first (positions and sizes as for a picture of this size), then the stored
    // values, each clamped to its declared range so that no file can ask for unbounded work.
    PhotoFilterArgs args;
    for (const PhotoFilterKey& key : def->keys) {
        std::array<float, 4> v = key.defaultValue;
        if (std::strcmp(key.valueClass, "CIVector") == 0) {
            // Catalogue positions are percentages: 50 on a picture 4000 pixels wide gives 2000.
            v[0] = std::clamp(v[0] * 0.01f, 0.0f, 1.0f) * width;
            v[1] = std::clamp(v[1] * 0.01f, 0.0f, 1.0f) * height;
        } else if (std::strcmp(key.valueClass, "NSNumber") == 0 && key.IsSize()) {
            v[0] = v[0] * 0.01f * quarter;
        }
        args.values[key.key] = v;
    }
    for (int i = 0; i < params.numberOfItems; ++i) {
        const Param& p = params.items[i];
        const PhotoFilterKey* key = def->FindKey(p.name);
        if (!key) continue;
        std::array<float, 4>& v = args.values[key->key];
        if (p.type == PARAM_COLOR && std::strcmp(key->valueClass, "CIColor") == 0) {
            for (int c = 0; c < 3; ++c) v[c] = ClampTo(p.values[c], 0, 1, v[c]);
            v[3] = 1; // alpha is not applied
        } else if (p.type == PARAM_VECTOR && std::strcmp(key->valueClass, "CIVector") == 0) {
            const bool offset = std::strcmp(key->type, "CIAttributeTypeOffset") == 0;
            const float lo = offset ? -1.0f : 0.0f;
            // The default is already in pixels, so it is divided back to a fraction before it can
            // stand in for a NaN; the product then turns either one into pixels.
            v[0] = ClampTo(p.values[0], lo, 1, v[0] / std::max(width, 1.0f)) * width;
            v[1] = ClampTo(p.values[1], lo, 1, v[1] / std::max(height, 1.0f)) * height;
        } else if (p.type == PARAM_NUMBER && std::strcmp(key->valueClass, "NSNumber") == 0) {
            if (key->IsAngle()) {
                v[0] = ClampTo(p.values[0], -std::numbers::pi_v<float>, std::numbers::pi_v<float>, v[0]);
            } else if (key->IsSize()) {
                // The slider counts in percent and the stored value is a fraction: a slider of
                // 0..200 allows 0..2, at most 2000 pixels when the quarter is 1000.
                v[0] = ClampTo(p.values[0], key->sliderMin * 0.01f, key->sliderMax * 0.01f,
                               v[0] / std::max(quarter, 1.0f)) *
                       quarter;
            } else {
                v[0] = ClampTo(p.values[0], key->sliderMin, key->sliderMax, v[0]);
            }
        }
    }

    QImage filtered = def->kernel(source, args);
    if (filtered.isNull() || filtered.size() != source.size()) return image;
    filtered = filtered.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The filtered picture at the strength over the unfiltered one.
    QImage result = source.copy();
    if (result.isNull()) return image;
    {
        QPainter painter(&result);
        // On opaque pixels a strength of 0.25 gives a quarter of the filtered colour and three
        // quarters of the source.
        painter.setOpacity(strength);
        painter.drawImage(0, 0, filtered);
    }
    // The pixels were turned upright above, so the result carries that orientation rather than the
    // input's.
    return KwImage(result, image.GetScale(), KwImage::Up);
}
