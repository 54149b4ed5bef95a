#pragma once

#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwWriteBuffer.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwVectorImage.h"

#include <QtCore/QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

// Builds ".bsvg" streams byte by byte for the vector tests.
class BsvgBuilder
{
public:
    explicit BsvgBuilder(int32_t count, float version = 141.0f)
    {
        buffer_.WriteVersion(version);
        buffer_.WriteInt(count);
    }
    // A shape record up to its kind byte; transform: six numbers, or none for the identity.
    BsvgBuilder& Begin(char kind, std::initializer_list<float> transform = {})
    {
        buffer_.WriteBool(false);
        buffer_.WriteBool(transform.size() == 0);
        for (float value : transform) buffer_.WriteFloat(value);
        buffer_.WriteInt(7);
        return Byte(kind);
    }
    // An operation and its numbers.
    BsvgBuilder& Op(char op, std::initializer_list<float> numbers = {})
    {
        Byte(op);
        for (float value : numbers) buffer_.WriteFloat(value);
        return *this;
    }
    // A colour record 01 r g b a.
    BsvgBuilder& Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        const unsigned char bytes[5] = {1, r, g, b, a};
        buffer_.WriteData(bytes, 5);
        return *this;
    }
    BsvgBuilder& NoColor() { return Byte(0); }
    BsvgBuilder& Float(float value)
    {
        buffer_.WriteFloat(value);
        return *this;
    }
    BsvgBuilder& Rect(float x, float y, float w, float h)
    {
        for (float value : {x, y, w, h}) buffer_.WriteFloat(value);
        return *this;
    }
    BsvgBuilder& Byte(char value)
    {
        buffer_.WriteData(&value, 1);
        return *this;
    }
    // The stroke width and bounds that end a shape record.
    BsvgBuilder& End(float width, float x, float y, float w, float h)
    {
        return Float(width).Rect(x, y, w, h);
    }
    // The trailer: end of list, view box, bounds, single-colour flag.
    BsvgBuilder& Trailer(float x, float y, float w, float h)
    {
        buffer_.WriteBool(true);
        Rect(x, y, w, h).Rect(x, y, w, h);
        return Byte(0);
    }
    // A filled triangle shape (0,0), (10,0), (10,10) of the kind.
    BsvgBuilder& Triangle(char kind = 'P')
    {
        return Begin(kind).Op('m', {0, 0}).Op('l', {10, 0}).Op('l', {10, 10}).Op('.');
    }
    QByteArray Bytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(buffer_.data), buffer_.length);
    }

private:
    KwWriteBuffer buffer_{1024, 1024};
};

// Reads a stream into the image; the status code thrown, 0 when it read.
inline int ReadStream(KwVectorImage& image, const QByteArray& bytes)
{
    image.Destroy();
    KwReadBuffer buffer(bytes.constData(), int32_t(bytes.size()));
    try {
        image.ReadBinaryStream(&buffer);
        return 0;
    } catch (const KwStatus& status) {
        return status.GetCode();
    }
}

// Parses SVG text without output; the status code thrown, 0 when it parsed.
inline int ParseSvg(KwVectorImage& image, const char* text)
{
    image.Destroy();
    try {
        image.Parse(text, KwFilePath());
        return 0;
    } catch (const KwStatus& status) {
        return status.GetCode();
    }
}

// A bitmap of size x size pixels at scale 1 drawn into by the closure, for pixel checks.
struct DrawnBitmap
{
    KwBitmap bitmap;
    template <typename Paint>
    DrawnBitmap(int size, Paint paint)
    {
        EXPECT_TRUE(bitmap.Init(KwGSize{float(size), float(size)}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        QPainter* painter = bitmap.BecomeRenderTarget(true);
        paint(painter);
        bitmap.ResignRenderTarget();
    }
    // The pixel as an unpremultiplied colour.
    QColor At(int x, int y) const
    {
        const uint8_t* p = bitmap.GetPixelPtr(x, y);
        const QRgb premultiplied = qRgba(p[2], p[1], p[0], p[3]);
        return QColor::fromRgba(qUnpremultiply(premultiplied));
    }
};
