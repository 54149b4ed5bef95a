/*
 * Feeds small SVG texts to KwVectorImage and checks the shapes kept in memory, the error lines
 * logged and the ".bsvg" stream written. Tests of the shapes go through ParseSvg, which returns a
 * status code: 0 for a good parse, 79 for a refused one. ParseError wraps that call and hands back
 * what reached stderr, while Converted parses into a temporary file and returns its unpacked
 * bytes. Those bytes are compared with a stream put together by BsvgBuilder, or read back through
 * ReadStream. The round trip test uses Load for both directions, text to binary and binary to
 * image.
 */
#include "support/ImagingTestUtil.h"
#include "support/VectorTestUtil.h"

#include "core/KwAppColor.h"
#include "core/KwFile.h"
#include "core/KwZip.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

// A circle that keeps a parse valid when the shape under test is dropped.
constexpr char kCircle[] = "<circle cx=\"50\" cy=\"50\" r=\"5\"/>";

// The circle follows the shape under test on a line of its own. Its bounds are (45,45,10,10), from
// 50 - 5 and 2 * 5, so a test that finds one shape with these bounds knows the other was dropped.
std::string WithCircle(const std::string& svg)
{
    return svg + "\n" + kCircle;
}

// The data is pasted into the attribute as it is, so it must not hold a double quote. The explicit
// black fill is the Color(0, 0, 0, 255) record expected in the stream test.
std::string PathSvg(const char* data)
{
    return std::string("<svg><path fill=\"#000000\" d=\"") + data + "\"/></svg>";
}

// The ".bsvg" stream written for the SVG text (the container unpacked); empty when nothing was written.
QByteArray Converted(const std::string& svg, int* code = nullptr)
{
    // The folder and the file in it go when the function returns, so the result has to be a copy
    // of the bytes.
    QTemporaryDir dir;
    const KwFilePath output(dir.filePath("out.bsvg"));
    KwVectorImage image;
    // A caller's start value is overwritten here, so after the call 0 means that Parse did not
    // throw.
    if (code) *code = 0;
    try {
        image.Parse(svg.c_str(), output);
    } catch (const KwStatus& status) {
        if (code) *code = status.GetCode();
    }
    // A failed parse leaves no file, and the empty array tells the caller so before any unpacking
    // is tried.
    if (!QFile::exists(dir.filePath("out.bsvg"))) return QByteArray();
    void* block = nullptr;
    const long long size = KwFileUnZip2(output, &block);
    // This constructor copies the block, which is why the block can be freed on the next line and
    // the array still returned.
    QByteArray bytes(static_cast<const char*>(block), int(size));
    std::free(block);
    return bytes;
}

// The parse error line written to the debug log for the SVG text (empty when it parsed).
std::string ParseError(const std::string& svg)
{
    KwVectorImage image;
    testing::internal::CaptureStderr();
    const int code = ParseSvg(image, svg.c_str());
    // The capture is ended before the early return below, since gtest allows one stderr capture at
    // a time and the next call starts its own.
    const std::string log = testing::internal::GetCapturedStderr();
    if (code == 0) return std::string();
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and do
    // not compile in a function that returns a string.
    EXPECT_EQ(code, 79);
    return log;
}

TEST(KwVectorImageSvgTest, CircleBecomesABlackEllipse)
{
    KwVectorImage image;
    ASSERT_EQ(ParseSvg(image, "<svg>\n<circle cx=\"10\" cy=\"10\" r=\"5\"/>\n</svg>"), 0);
    ASSERT_EQ(image.shapeCount, 1);
    EXPECT_EQ(image.shapes[0].kind, 'E');
    EXPECT_EQ(image.shapes[0].lineNumber, 0);
    // Centre minus radius gives the corner, 10 - 5 = 5, and twice the radius gives the sides, 10.
    EXPECT_EQ(QRectF(image.shapes[0].bounds), QRectF(5, 5, 10, 10));
    EXPECT_EQ(image.shapes[0].fillColor, KwApp_GetBlackColor());
    EXPECT_TRUE(image.isValid);
    EXPECT_EQ(QRectF(image.viewBox), QRectF(5, 5, 10, 10)); // no viewBox: the bounds
}

// Attribute names are matched exactly: "x" is not found inside "rx", nor "width" inside "stroke-width".
TEST(KwVectorImageSvgTest, AttributeNamesMatchExactly)
{
    KwVectorImage image;
    // Each longer name stands before the short one it ends with. A search that accepted the tail
    // of a name would read x as 2 from "rx" and width as 2 from "stroke-width", and the bounds
    // below would differ.
    ASSERT_EQ(ParseSvg(image, "<rect rx=\"2\" x=\"10\" y=\"0\" stroke=\"#000000\" stroke-width=\"2\" "
                              "width=\"100\" height=\"20\"/>"),
              0);
    ASSERT_EQ(image.shapeCount, 1);
    EXPECT_EQ(image.shapes[0].kind, 'R');
    EXPECT_EQ(QRectF(image.shapes[0].bounds), QRectF(10, 0, 100, 20));
    // The rectangle gives stroke-width 2, and the parsed shape is still expected to hold 0.
    EXPECT_EQ(image.shapes[0].strokeWidth, 0);

    // A rectangle without x or y starts at 0; numbers with units read their number.
    ASSERT_EQ(ParseSvg(image, "<rect\nwidth=\"10px\" height=\" 4\"/>"), 0);
    EXPECT_EQ(QRectF(image.shapes[0].bounds), QRectF(0, 0, 10, 4));

    // "strokewidth" ends in "width" but is another name, so the rectangle counts as having no
    // width and the parse fails.
    EXPECT_NE(ParseError("<rect x=\"1\" strokewidth=\"3\" height=\"4\"/>").find("Rect's width was expected!"),
              std::string::npos);
    EXPECT_NE(ParseError("<ellipse cx=\"1\" cy=\"1\" rx=\"1\"/>").find("Ellipse's 'ry' was expected!"),
              std::string::npos);
    EXPECT_NE(ParseError("<circle cx=\"1\" cy=\"1\" rx=\"1\"/>").find("Circle's 'r' was expected!"),
              std::string::npos);
}

TEST(KwVectorImageSvgTest, PathDataWritesItsOperations)
{
    // Closed by Z: 'm', 'l', 'l', 'z', '.'; without Z closed all the same, without the 'z'.
    for (bool withZ : {true, false}) {
        const QByteArray stream = Converted(PathSvg(withZ ? "M0 0L10 0L10 10Z" : "M0 0L10 0L10 10"));
        // The line number of the first pass is 0.
        QByteArray expected = BsvgBuilder(1).Bytes();
        // The length 7 is given because the literal holds zero bytes, at the first of which a
        // plain string constructor would stop. The last escape ends before 'P' since P is no hex
        // digit; a kind such as 'E' would be swallowed by it.
        expected += QByteArray("\x00\x01\x00\x00\x00\x00P", 7);
        BsvgBuilder ops(0);
        ops.Op('m', {0, 0}).Op('l', {10, 0}).Op('l', {10, 10});
        if (withZ) ops.Op('z');
        ops.Op('.').Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10);
        ops.Trailer(0, 0, 10, 10);
        // The first 12 bytes that ops wrote are dropped, because expected already starts with the
        // opening bytes of its own builder.
        expected += ops.Bytes().mid(12);
        expected[expected.size() - 1] = 1; // single-colour
        // Hex text makes a mismatch readable in the failure message, which also says whether the Z
        // variant was running.
        EXPECT_EQ(stream.toHex(), expected.toHex()) << withZ;
    }
}

TEST(KwVectorImageSvgTest, PathDataGeometry)
{
    KwVectorImage image;
    // Relative numbers after Z count from the last point, not from the subpath's start.
    ASSERT_EQ(ParseSvg(image, PathSvg("m10,10 l5,0 z l0,5").c_str()), 0);
    // The path runs from (10,10) to (15,10) and is closed. Adding (0,5) to the last point gives
    // (15,15); counted from the start of the subpath it would be (10,15).
    const QPainterPath& closed = *image.shapes[0].path;
    EXPECT_EQ(QPointF(closed.elementAt(closed.elementCount() - 1)), QPointF(15, 15));

    // S reflects the remembered control point (none yet: the origin) about the current point.
    ASSERT_EQ(ParseSvg(image, PathSvg("M0,0 L10,10 S20,0 30,10").c_str()), 0);
    const QPainterPath& smooth = *image.shapes[0].path;
    // Qt stores a move and a line as one element each and a cubic as three, so elements 2 to 4 are
    // the two control points and the end of the curve. The reflected point is 2 * 10 - 0 = 20 on
    // both axes.
    ASSERT_GE(smooth.elementCount(), 5);
    EXPECT_EQ(QPointF(smooth.elementAt(2)), QPointF(20, 20));
    EXPECT_EQ(QPointF(smooth.elementAt(3)), QPointF(20, 0));
    EXPECT_EQ(QPointF(smooth.elementAt(4)), QPointF(30, 10));

    // Arcs are read but not drawn.
    ASSERT_EQ(ParseSvg(image, PathSvg("M0 0 A5 5 0 0 1 10 0 L10 10").c_str()), 0);
    // A drawn half circle of radius 5 from (0,0) to (10,0) would rise to y = -5. The top stays at
    // 0, as the arc adds nothing to the outline.
    EXPECT_EQ(QRectF(image.shapes[0].bounds), QRectF(0, 0, 10, 10));

    // Numbers: a '-' or a second '.' begins the next one, 'e' an exponent.
    struct Case
    {
        const char* data;
        QPointF first;
    };
    // The two lines after each move keep the path from being dropped as one with moves only, so
    // element 0 is there to compare.
    for (const Case& c : {Case{"M10-20 L0 0 L5 5", {10, -20}}, Case{"M.5.5 L0 0 L5 -5", {0.5, 0.5}},
                          Case{"M1e2,3 L0 0 L5 5", {100, 3}}, Case{"M1, 2 L0 0 L5 5", {1, 2}}}) {
        ASSERT_EQ(ParseSvg(image, PathSvg(c.data).c_str()), 0) << c.data;
        EXPECT_EQ(QPointF(image.shapes[0].path->elementAt(0)), c.first) << c.data;
    }
}

TEST(KwVectorImageSvgTest, ParseErrorsNameTheirCause)
{
    struct Case
    {
        std::string svg;
        const char* message;
    };
    // Each message is a fragment looked for in the log. A '+' fails as a number where a coordinate
    // is due and as a command where a command may stand. 1e999 is past the range of a double,
    // about 1.8e308, and has its own message.
    const Case cases[] = {
        {PathSvg("M0,0 Q5,5 10,0"), "Unknown 'path command'!"},
        {PathSvg("M0,0 L5,5 Z1,1"), "Unknown 'path command'!"},
        {PathSvg("M10  20"), "A floating point number was expected!"},
        {PathSvg("M+1 2"), "A floating point number was expected!"},
        {PathSvg("M1 2 L3 4 +5 6"), "Unknown 'path command'!"},
        {PathSvg("M1e999 2"), "The floating point number is bad!"},
        {"<circle fill=\"#fff\" cx=\"1\" cy=\"1\" r=\"1\"/>", "'#FFFFFF'-like color was expected!"},
        {"<circle fill=\"None\" cx=\"1\" cy=\"1\" r=\"1\"/>",
         "'#' in front of 'FFFFFF'-like color was expected!"},
        {"<circle fill=\"rgb(1,2,3\" cx=\"1\" cy=\"1\" r=\"1\"/>", "'b' of (r,g,b) expected!"},
        {"<g transform=\"rotate(45)\"><circle cx=\"1\" cy=\"1\" r=\"1\"/></g>",
         "Transform 'translate' or 'matrix' was expected\nrotate(45)"},
    };
    for (const Case& c : cases) {
        const std::string log = ParseError(c.svg);
        EXPECT_NE(log.find(c.message), std::string::npos) << c.svg << "\n" << log;
        EXPECT_NE(log.find("Parse error"), std::string::npos) << c.svg;
    }
    EXPECT_EQ(ParseError("<g transform=\"translate(5,5)\"><circle cx=\"1\" cy=\"1\" r=\"1\"/></g>"), "");
    // The message names the file and the line where the previous element ended.
    KwVectorImage image;
    testing::internal::CaptureStderr();
    const std::string lines = std::string(kCircle) + "\n\n" + kCircle + "<path d=\"M0 0 Q1 1\"/>";
    EXPECT_EQ(ParseSvg(image, lines.c_str()), 79);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(":2] Parse error"), std::string::npos);
}

TEST(KwVectorImageSvgTest, ColoursAndDroppedShapes)
{
    KwVectorImage image;
    ASSERT_EQ(
        ParseSvg(image, "<circle fill=\"rgb(255, 0, 0)\" stroke=\"#0000ff\" cx=\"1\" cy=\"1\" r=\"1\"/>"), 0);
    // The rgb() form accepts blanks after its commas, and the '#' form accepts small hex letters.
    EXPECT_EQ(image.shapes[0].fillColor, QColor(Qt::red));
    EXPECT_EQ(image.shapes[0].strokeColor, QColor(Qt::blue));

    struct Case
    {
        std::string svg;
        const char* reason;
    };
    // The reason is the mark expected at the end of the log line. A null reason checks that the
    // shape is gone and leaves the log alone.
    const Case dropped[] = {
        {PathSvg("M0,0 10,0 10,10"), "(A)"}, // moves only
        {"<path fill=\"url(#g)\" d=\"M0 0L10 0L10 10\"/>", "(B)"},
        {"<polygon fill=\"#000000\" points=\"0,0 10,0\"/>", "(B)"},
        {"<pattern><circle cx=\"1\" cy=\"1\" r=\"1\"/></pattern>", nullptr},
    };
    for (const Case& c : dropped) {
        testing::internal::CaptureStderr();
        ASSERT_EQ(ParseSvg(image, WithCircle(c.svg).c_str()), 0) << c.svg;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image.shapeCount, 1) << c.svg;
        EXPECT_EQ(QRectF(image.shapes[0].bounds), QRectF(45, 45, 10, 10)) << c.svg;
        if (c.reason) {
            EXPECT_NE(log.find(std::string("Skipping empty primitive ") + c.reason), std::string::npos);
        }
    }

    ASSERT_EQ(ParseSvg(image, "<polygon stroke=\"#000000\" points=\"0,0 10,0 10 10\"/>"), 0);
    EXPECT_EQ(image.shapes[0].kind, 'Y');
    // With a stroke given, the missing fill stays an invalid colour. The circle of the first test
    // had neither and became black.
    EXPECT_FALSE(image.shapes[0].fillColor.isValid());
}

TEST(KwVectorImageSvgTest, ShapeLimit)
{
    std::string svg;
    // The 1024 circles just fit. One more makes the whole parse fail with 79 instead of being left
    // out quietly.
    for (int i = 0; i < 1024; ++i) svg += kCircle;
    KwVectorImage image;
    EXPECT_EQ(ParseSvg(image, svg.c_str()), 0);
    EXPECT_EQ(image.shapeCount, 1024);
    svg += kCircle;
    EXPECT_EQ(ParseSvg(image, svg.c_str()), 79);
}

TEST(KwVectorImageSvgTest, OutputRoundTripsAndFailuresLeaveNoFile)
{
    QTemporaryDir dir;
    const std::string svg = "<svg viewBox=\"0 0 40 40\">\n"
                            "<rect x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"#0000ff\"/>\n"
                            "<ellipse cx=\"20\" cy=\"20\" rx=\"10\" ry=\"5\" fill=\"#ff0000\"/>\n"
                            "<path fill=\"#00ff00\" stroke=\"#000000\" d=\"M2 2 C10 2 10 10 2 10 z\"/>\n"
                            "<polygon fill=\"#00ff00\" points=\"30,30 38,30 38 38\"/>\n"
                            "</svg>\n";
    const QString source = dir.filePath("art.svg");
    ASSERT_TRUE(WriteBytes(source, QByteArray::fromStdString(svg)));
    const KwFilePath output(dir.filePath("art.bsvg"));

    KwVectorImage fromText;
    ASSERT_TRUE(fromText.Load(KwFilePath(source), output));
    ASSERT_TRUE(QFile::exists(dir.filePath("art.bsvg")));
    KwVectorImage fromBinary;
    ASSERT_TRUE(fromBinary.Load(output));
    ASSERT_TRUE(fromBinary.isValid);
    // ASSERT guards the loop below, which indexes four shapes of the image read back.
    ASSERT_EQ(fromBinary.shapeCount, 4);
    EXPECT_EQ(QRectF(fromBinary.viewBox), QRectF(0, 0, 40, 40));
    for (int i = 0; i < 4; ++i) {
        const KwVectorImage::Shape& a = fromText.shapes[i];
        const KwVectorImage::Shape& b = fromBinary.shapes[i];
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.lineNumber, b.lineNumber) << i;
        EXPECT_EQ(QRectF(a.bounds), QRectF(b.bounds)) << i;
        EXPECT_EQ(a.fillColor, b.fillColor) << i;
        EXPECT_EQ(a.strokeColor, b.strokeColor) << i;
        // The paths are held by pointer, so both are dereferenced to compare the outlines and not
        // the addresses.
        EXPECT_TRUE(*a.path == *b.path) << i;
    }
    EXPECT_EQ(fromBinary.shapes[2].lineNumber, 2);

    // Drawn, the art puts its fills where they belong (the rectangle is not painted).
    DrawnBitmap drawn(40, [&](QPainter* painter) { fromBinary.Draw(painter, 0, 0, 40, 40); });
    // The view box is drawn at its own size, so pixels are art units: (20,20) is the centre of the
    // ellipse and (36,33) lies in the triangle. (20,35) is covered by the rectangle alone, and so
    // stays transparent.
    EXPECT_EQ(drawn.At(20, 20), QColor(Qt::red));
    EXPECT_EQ(drawn.At(36, 33), QColor(Qt::green));
    EXPECT_EQ(drawn.At(20, 35).alpha(), 0);

    // A parse that fails removes the earlier file and writes none.
    const QString broken = dir.filePath("broken.svg");
    ASSERT_TRUE(WriteBytes(broken, "<path d=\"M0 0 Q1 1 2 2\"/>"));
    KwVectorImage image;
    testing::internal::CaptureStderr();
    // The output is the "art.bsvg" written above, so its absence afterwards shows that the old
    // file was removed. Load reports the failure by returning false.
    EXPECT_FALSE(image.Load(KwFilePath(broken), output));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(QFile::exists(dir.filePath("art.bsvg")));
}

TEST(KwVectorImageSvgTest, StreamEndsWellWhenOnlyEmptyTagsRemain)
{
    // The second circle has no text: the passes end there, and the stream is still complete.
    int code = -1;
    const QByteArray stream = Converted(std::string(kCircle) + "<circle/>", &code);
    ASSERT_EQ(code, 0);
    KwVectorImage image;
    ASSERT_EQ(ReadStream(image, stream), 0);
    EXPECT_EQ(image.shapeCount, 1);
    EXPECT_EQ(QRectF(image.viewBox), QRectF(45, 45, 10, 10));
}

} // namespace
