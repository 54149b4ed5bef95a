/*
 * Exercises the binary form of vector images in both directions. Streams are built record by
 * record with BsvgBuilder and then go through a file and Load, which answers true or false, or
 * through ReadStream, which gives 0 for success and 79 for a refused stream. Good streams are
 * checked by the shapes they yield, bad ones by their refusal. The last test calls the record
 * readers and writers directly, where a value that cannot be stored throws a KwStatus.
 */
#include "support/ImagingTestUtil.h"
#include "support/VectorTestUtil.h"

#include "core/KwAppColor.h"
#include "core/KwZip.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <functional>

namespace {

// The triangle (0,0), (10,0), (10,10) filled black, as the SVG reader writes it.
QByteArray TriangleStream()
{
    BsvgBuilder b(1);
    // The calls follow the order of the records in the stream: outline, fill, stroke, bounds, then
    // the trailer with the view box. The first colour record is the fill, so NoColor in second
    // place means no stroke.
    return b.Triangle().Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10).Trailer(0, 0, 10, 10).Bytes();
}

QByteArray Packed(const QByteArray& stream)
{
    void* block = nullptr;
    const long long length = KwFileZip1(stream.constData(), stream.size(), &block);
    // The byte array takes its own copy, so the block, which belongs to the caller, can be freed
    // right after.
    QByteArray bytes(static_cast<const char*>(block), int(length));
    std::free(block);
    return bytes;
}

TEST(KwVectorImageBinaryTest, HandMadeStreamLoadsPlainPackedAndInCapitals)
{
    QTemporaryDir dir;
    const QByteArray stream = TriangleStream();
    // The header is a four-byte marker, version 141 as a little-endian float and the shape count 1
    // as an int32. The explicit length 12 is needed because the literal contains zero bytes.
    ASSERT_EQ(stream.left(12), QByteArray("\xED\xFE\xBA\xAB\x00\x00\x0D\x43\x01\x00\x00\x00", 12));
    const QString plain = dir.filePath("plain.bsvg");
    // The capitals check that the extension is recognised in any case; the content is packed as
    // well, so one file covers both.
    const QString packed = dir.filePath("packed.BSVG");
    ASSERT_TRUE(WriteBytes(plain, stream));
    ASSERT_TRUE(WriteBytes(packed, Packed(stream)));
    for (const QString& path : {plain, packed}) {
        KwVectorImage image;
        ASSERT_TRUE(image.Load(KwFilePath(path))) << path.toStdString();
        EXPECT_TRUE(image.isAnalysed && image.isValid);
        ASSERT_EQ(image.shapeCount, 1);
        const KwVectorImage::Shape& shape = image.shapes[0];
        EXPECT_EQ(shape.kind, 'P');
        EXPECT_EQ(shape.lineNumber, 7);
        EXPECT_EQ(shape.fillColor, KwApp_GetBlackColor());
        EXPECT_FALSE(shape.strokeColor.isValid());
        EXPECT_EQ(QRectF(shape.bounds), QRectF(0, 0, 10, 10));
        // The diagonal runs from (0,0) to (10,10). (9,1) lies on the side of the corner (10,0) and
        // (1,9) on the other, so swapped coordinates would be noticed.
        EXPECT_TRUE(shape.path->contains(QPointF(9, 1)));
        EXPECT_FALSE(shape.path->contains(QPointF(1, 9)));
        EXPECT_EQ(QRectF(image.viewBox), QRectF(0, 0, 10, 10));
        EXPECT_EQ(image.fileName, KwStr(QFileInfo(path).fileName()));
    }

    // A missing file and a non-".bsvg" name (read as SVG text, which this is not) answer false.
    KwVectorImage image;
    EXPECT_FALSE(image.Load(KwFilePath(dir.filePath("missing.bsvg"))));
    const QString other = dir.filePath("triangle.svg");
    ASSERT_TRUE(WriteBytes(other, stream));
    EXPECT_FALSE(image.Load(KwFilePath(other)));
}

TEST(KwVectorImageBinaryTest, MalformedStreamsAreRefused)
{
    struct Case
    {
        const char* name;
        QByteArray stream;
    };
    // Puts a shape between a header and a trailer that are good by default, so each case is wrong
    // only in what it passes in.
    auto triangleWith = [](const std::function<void(BsvgBuilder&)>& shape, int32_t count = 1,
                           float version = 141) {
        BsvgBuilder b(count, version);
        shape(b);
        return b.Trailer(0, 0, 10, 10).Bytes();
    };
    auto fine = [](BsvgBuilder& b) { b.Triangle().Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10); };
    QByteArray evenBool = TriangleStream();
    // Byte 12 is the first one after the 12-byte header.
    evenBool[12] = 2; // the first end-of-list flag
    QByteArray badMagicTail = TriangleStream();
    badMagicTail[7] = 0; // version 141 becomes a tiny float
    const Case cases[] = {
        {"version 140", triangleWith(fine, 1, 140)},
        {"version 141.5", triangleWith(fine, 1, 141.5f)},
        {"version out of range", badMagicTail},
        {"count 0", triangleWith(fine, 0)},
        {"count 4097", triangleWith(fine, 4097)},
        {"more shapes than declared", triangleWith([&](BsvgBuilder& b) {
             // Two complete shapes under a declared count of 1; each of them would be accepted
             // alone.
             fine(b);
             fine(b);
         })},
        {"even bool", evenBool},
        {"kind Q", triangleWith([](BsvgBuilder& b) {
             b.Begin('Q')
                 .Op('m', {0, 0})
                 .Op('l', {10, 0})
                 .Op('l', {10, 10})
                 .Op('.')
                 .Color(0, 0, 0, 255)
                 .NoColor()
                 .End(0, 0, 0, 10, 10);
         })},
        {"unknown operation", triangleWith([](BsvgBuilder& b) {
             b.Begin('P')
                 .Op('m', {0, 0})
                 .Op('q', {10, 0})
                 .Op('.')
                 .Color(0, 0, 0, 255)
                 .NoColor()
                 .End(0, 0, 0, 10, 10);
         })},
        {"subnormal transform", triangleWith([](BsvgBuilder& b) {
             // 1e-40 is below the smallest normal float, about 1.18e-38, so it is stored as a
             // subnormal number. The outline itself is a good triangle.
             b.Begin('P', {1, 0, 0, 1, 1e-40f, 0}).Op('m', {0, 0}).Op('l', {10, 0}).Op('l', {10, 10}).Op('.');
             b.Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10);
         })},
    };
    for (const Case& c : cases) {
        // A new image for each case, so nothing left by an earlier read can influence the result.
        KwVectorImage image;
        EXPECT_EQ(ReadStream(image, c.stream), 79) << c.name;
    }

    // Every truncation of a good stream is refused without reading past its end.
    const QByteArray good = TriangleStream();
    // Runs from the empty stream to one byte short of the whole, so cuts inside a record and
    // between records are both covered.
    for (int length = 0; length < good.size(); ++length) {
        KwVectorImage image;
        EXPECT_EQ(ReadStream(image, good.left(length)), 79) << length;
    }

    // A damaged file on disk answers false.
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.bsvg");
    // The stream is cut first and packed afterwards. The packing itself is intact, so the refusal
    // has to come from reading the content.
    ASSERT_TRUE(WriteBytes(path, Packed(good.left(40))));
    KwVectorImage image;
    EXPECT_FALSE(image.Load(KwFilePath(path)));
    EXPECT_FALSE(image.isAnalysed);
}

TEST(KwVectorImageBinaryTest, ToleratedForms)
{
    // The same image is read into again and again, so each successful read must replace the shapes
    // of the one before.
    KwVectorImage image;
    // A legacy bare int32 version 141.
    QByteArray legacy = TriangleStream();
    // The first 8 bytes, marker and float version, give way to 4 bytes holding 0x8D = 141. The
    // shape count then follows at byte 4.
    legacy.replace(0, 8, QByteArray("\x8D\x00\x00\x00", 4));
    EXPECT_EQ(ReadStream(image, legacy), 0);
    EXPECT_TRUE(image.isValid);

    // Fewer shapes than declared.
    BsvgBuilder fewer(3);
    fewer.Triangle().Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10);
    fewer.Triangle().Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10).Trailer(0, 0, 10, 10);
    EXPECT_EQ(ReadStream(image, fewer.Bytes()), 0);
    EXPECT_EQ(image.shapeCount, 2);

    // A rectangle operation replaces what came before it.
    BsvgBuilder rect(1);
    rect.Begin('P').Op('m', {0, 0}).Op('l', {50, 50}).Op('r', {2, 3, 4, 5}).Op('.');
    rect.Color(0, 0, 0, 255).NoColor().End(0, 2, 3, 4, 5).Trailer(0, 0, 10, 10);
    ASSERT_EQ(ReadStream(image, rect.Bytes()), 0);
    // Had the line to (50,50) been kept, the bounds would reach far beyond the rectangle.
    EXPECT_EQ(QRectF(image.shapes[0].bounds), QRectF(2, 3, 4, 5));

    // A curve: the end point comes first, then the two control points.
    BsvgBuilder curve(1);
    curve.Begin('P').Op('m', {0, 0}).Op('c', {30, 0, 10, 10, 20, 10}).Op('.');
    curve.Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 30, 10).Trailer(0, 0, 30, 10);
    ASSERT_EQ(ReadStream(image, curve.Bytes()), 0);
    const QPainterPath& path = *image.shapes[0].path;
    ASSERT_GE(path.elementCount(), 4);
    // QPainterPath stores the control points before the end point, with element 0 being the start.
    // The stream's (30,0) therefore turns up last, at element 3.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10, 10));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(20, 10));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(30, 0));
}

TEST(KwVectorImageBinaryTest, RecordElements)
{
    // A colour record with alpha 128 reads as it is; the analysis then refuses it as a fill.
    const unsigned char bytes[] = {1, 0xFF, 0, 0, 0x80};
    KwReadBuffer in(bytes, 5);
    const QColor red = KwVectorImage::ReadColorFromBuffer(&in);
    EXPECT_EQ(red.red(), 255);
    EXPECT_NEAR(red.alphaF(), 128 / 255.0, 1e-4);

    KwWriteBuffer out(64, 64);
    KwGPoint far{128000.5f, 0};
    EXPECT_THROW(KwVectorImage::WritePointToBuffer(&out, &far), KwStatus);
    KwGPoint unset{0, 234487808.0f};
    EXPECT_THROW(KwVectorImage::WritePointToBuffer(&out, &unset), KwStatus);
    KwGRect negative{0, 0, -1, 5};
    EXPECT_THROW(KwVectorImage::WriteRectToBuffer(&out, &negative), KwStatus);
    // Values are checked before anything is written: even the point whose x was acceptable left no
    // bytes in the buffer.
    EXPECT_EQ(out.length, 0);
    try {
        KwVectorImage::WriteColorToBuffer(&out, QColor::fromRgbF(1, 0, 0, 0.5f));
        ADD_FAILURE() << "a half-transparent colour was written";
    } catch (const KwStatus& status) {
        EXPECT_EQ(status.GetCode(), 79);
    }
    EXPECT_EQ(out.length, 1); // the presence byte went first

    // Discards the lone presence byte of the refused colour, so that the comparison below starts
    // from an empty buffer.
    out.length = 0;
    KwVectorImage::WriteColorToBuffer(&out, QColor::fromRgbF(1, 0.5f, 0, 1));
    KwVectorImage::WriteColorToBuffer(&out, QColor());
    // The half-strength green is 0.5 * 255 = 127.5 and is written as 0x7F = 127, so it is cut and
    // not rounded up. An invalid colour takes a single 0 byte with no components after it.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data), out.length),
              QByteArray("\x01\xFF\x7F\x00\xFF\x00", 6));
}

} // namespace
