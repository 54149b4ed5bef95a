/*
 * Loads vector images from a binary shape record or from text handed to Parse, checks them and
 * draws them through QPainter. Both ways of loading fill the shape array and end in
 * PostLoadAnalyze, which counts, validates and recomputes the bounds; Draw does nothing until that
 * has succeeded. The shapes hold their paths by raw pointers, which Destroy and DropLastShape
 * delete. Malformed binary input is reported by throwing, which Load turns into false.
 */
#include "KwVectorImage.h"

#include "KwGfxContext.h"
#include "KwShadow.h"
#include "core/KwAppColor.h"
#include "core/KwCNumber.h"
#include "core/KwDefs.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwWriteBuffer.h"
#include "core/KwZip.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

constexpr float kCoordinateLimit = 128000.0f;
constexpr float kUnset = float(KW_UNSET);
constexpr float kMaxStrokeWidth = 800.0f;

// The null rectangle: the union of nothing.
constexpr KwGRect kNullRect{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0,
                            0};

// An infinite origin marks the null rectangle, whatever its size says. It has to be told apart
// before any arithmetic, since the infinity would spread into the result.
bool IsNullRect(const KwGRect& rect)
{
    return std::isinf(rect.x) || std::isinf(rect.y);
}

// 0 or a normal finite number (not infinite, not-a-number or subnormal).
template <typename T>
bool IsZeroOrNormal(T value)
{
    const int kind = std::fpclassify(value);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

// The box of a path with its control points, in floats; the null rectangle for a path without elements.
KwGRect PathBox(const QPainterPath& path)
{
    if (path.elementCount() == 0) return kNullRect;
    const QRectF box = path.controlPointRect();
    return KwGRect{KwNarrowToFloat(box.x()), KwNarrowToFloat(box.y()), KwNarrowToFloat(box.width()),
                   KwNarrowToFloat(box.height())};
}

// The standardised form: a negative width or height made positive, the origin moved to the other edge.
KwGRect Standardized(const KwGRect& rect)
{
    if (IsNullRect(rect)) return rect;
    KwGRect out = rect;
    if (out.w < 0) {
        out.x += out.w;
        out.w = -out.w;
    }
    if (out.h < 0) {
        out.y += out.h;
        out.h = -out.h;
    }
    return out;
}

// Both rectangles need sizes of 0 or more, so InitBounds standardises them first. {0, 0, 10, 10}
// and {20, 5, 10, 10} give {0, 0, 30, 15}.
KwGRect UnionRect(const KwGRect& a, const KwGRect& b)
{
    if (IsNullRect(a)) return b;
    if (IsNullRect(b)) return a;
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return KwGRect{left, top, right - left, bottom - top};
}

// Valid as a placement (core/KwGeometry.h) and not null.
bool IsUsableRect(const KwGRect& rect)
{
    return !IsNullRect(rect) && rect.IsValid();
}

bool IsKnownKind(int32_t kind)
{
    return kind == '-' || kind == '?' || kind == 'E' || kind == 'P' || kind == 'R' || kind == 'Y';
}

// The weight of each path element in drawn segments: move 0, line 1, curve 1 (its two data elements 0).
// Closing a subpath adds a line back to its start when it ends elsewhere, which counts as a segment.
const int32_t elemPts[] = {0, 1, 1, 0};

// The element visitor of the analysis: adds the element's weight to the 32-bit counter.
void ForEachCGPathElement(void* counter, const QPainterPath::Element* element)
{
    // The element type is the index into elemPts: Qt numbers move, line, curve and curve data from
    // 0 to 3. A rectangle from addRect has one move and four lines and so weighs 4.
    const int type = int(element->type);
    if (type >= 0 && type < int(std::size(elemPts))) *static_cast<int32_t*>(counter) += elemPts[type];
}

void WalkPath(const QPainterPath& path, void* counter)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        ForEachCGPathElement(counter, &element);
    }
}

} // namespace

// ---- Life cycle

void KwVectorImage::AllocShapes(int32_t capacity)
{
    // Does not free an array already held, so the image must be empty before the call. The nothrow
    // form lets a failed allocation be reported as a KwStatus, which Load catches.
    Shape* array = new (std::nothrow) Shape[size_t(capacity)];
    if (!array) throw KwStatus(KW_ERR_NO_MEMORY);
    shapes = array;
    shapeCapacity = capacity;
    shapeCount = 0;
}

KwVectorImage::Shape& KwVectorImage::AppendShape()
{
    // The array is not grown here, so the returned reference stays valid while later shapes are
    // appended.
    if (!shapes || shapeCount >= shapeCapacity) KwThrowMalformed();
    Shape& shape = shapes[shapeCount++];
    shape = Shape();
    return shape;
}

void KwVectorImage::DropLastShape()
{
    if (shapeCount <= 0) return;
    Shape& shape = shapes[--shapeCount];
    // The path is deleted here because AppendShape overwrites the slot without looking at the old
    // pointer, which would then leak.
    delete shape.path;
    shape = Shape();
}

void KwVectorImage::Destroy()
{
    fillOverride = QColor();
    strokeOverride = QColor();
    defaultStrokeWidth = 0;
    hasShadow = false;
    drawScale = 1;

    for (int32_t i = 0; i < shapeCount && shapes; ++i) delete shapes[i].path;
    delete[] shapes;
    shapes = nullptr;
    shapeCount = 0;
    shapeCapacity = 0;

    fileName = KwStr();
    lineNumber = 0;
    isValid = false;
    pathCount = segmentCount = fillCount = strokeCount = 0;
    distinctFillCount = distinctStrokeCount = transformedCount = 0;
    complexity = 0;
    bounds = KwGRect{0, 0, 0, 0};
    viewBox = KwGRect{0, 0, 0, 0};
    isAnalysed = false;
}

// ---- Analysis

void KwVectorImage::InitBounds()
{
    // Replaces the bounds that were read or parsed with ones worked out from the paths, and sets
    // the transforms back to identity; PostLoadAnalyze must therefore count the transformed shapes
    // before calling it. The null box of a shape without a path leaves the union unchanged.
    KwGRect running = kNullRect;
    for (int32_t i = 0; i < shapeCount; ++i) {
        Shape& shape = shapes[i];
        shape.transform = QTransform();
        shape.bounds = shape.path ? PathBox(*shape.path) : kNullRect;
        running = UnionRect(running, Standardized(shape.bounds));
    }
    bounds = IsNullRect(running) ? KwGRect{0, 0, 0, 0} : running;
}

bool KwVectorImage::IsValidCGPath(const QPainterPath* path)
{
    if (!path) return false;
    const KwGRect box = PathBox(*path);
    if (IsNullRect(box)) return false;
    for (float value : {box.x, box.y, box.w, box.h}) {
        if (!std::isfinite(value) || value == kUnset) return false;
    }
    if (box.x < -kCoordinateLimit || box.x > kCoordinateLimit) return false;
    if (box.y < -kCoordinateLimit || box.y > kCoordinateLimit) return false;
    // Both sides must be above 0, so a path that is a single horizontal or vertical line is
    // refused, and with it the whole image in PostLoadAnalyze.
    return box.w > 0 && box.w <= kCoordinateLimit && box.h > 0 && box.h <= kCoordinateLimit;
}

void KwVectorImage::PostLoadAnalyze()
{
    // Runs once per load: a failed analysis also leaves isAnalysed set, until Destroy clears it.
    if (isAnalysed) return;
    pathCount = segmentCount = fillCount = strokeCount = 0;
    distinctFillCount = distinctStrokeCount = transformedCount = 0;
    complexity = 0;
    isAnalysed = true;
    isValid = shapeCount > 0;
    if (!isValid) return;

    for (int32_t i = 0; i < shapeCount; ++i) {
        Shape& shape = shapes[i];
        // The flag is false while a shape is being tested, so each early return leaves the image
        // invalid, with the counts of the shapes seen so far.
        isValid = false;
        if (!IsKnownKind(shape.kind)) return;
        if (!shape.path) return;
        ++pathCount;
        shape.segmentCount = 0;
        WalkPath(*shape.path, &shape.segmentCount);
        segmentCount += shape.segmentCount;
        if (shape.fillColor.isValid()) {
            const float alpha = KwApp_GetColorAlpha(shape.fillColor);
            // Fills must be fully transparent or fully opaque, the same limit that
            // WriteColorToBuffer keeps; strokes have to be opaque.
            if (alpha != 0.0f && alpha != 1.0f) return;
            ++fillCount;
            bool repeated = false;
            // A colour is counted at its last use: for red, blue, red the first red finds the
            // later one and is skipped, which leaves 2 distinct colours.
            for (int32_t j = i + 1; j < shapeCount && !repeated; ++j)
                repeated = shapes[j].fillColor.isValid() &&
                           KwApp_AreColorsEqual(shapes[j].fillColor, shape.fillColor);
            if (!repeated) ++distinctFillCount;
        }
        if (shape.strokeColor.isValid()) {
            if (KwApp_GetColorAlpha(shape.strokeColor) != 1.0f) return;
            ++strokeCount;
            bool repeated = false;
            for (int32_t j = i + 1; j < shapeCount && !repeated; ++j)
                repeated = shapes[j].strokeColor.isValid() &&
                           KwApp_AreColorsEqual(shapes[j].strokeColor, shape.strokeColor);
            if (!repeated) ++distinctStrokeCount;
        }
        if (!(shape.strokeWidth >= 0 && shape.strokeWidth <= kMaxStrokeWidth)) return;
        const QTransform& t = shape.transform;
        for (double value : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) {
            if (!IsZeroOrNormal(value)) return;
        }
        if (!t.isIdentity()) ++transformedCount;
        if (!IsValidCGPath(shape.path)) return;
        if (IsNullRect(shape.bounds) || shape.bounds.w == 0 || shape.bounds.h == 0) return;
        isValid = true;
    }

    // The factor is 25 / 1024 per segment: 4 segments give about 0.098, and the cap of 1000 is
    // reached at 40960 segments.
    complexity = std::clamp(float(segmentCount) * 0.0244140625f, 0.0f, 1000.0f);

    // In a single-colour image a shape without any colour becomes black; in other images it makes
    // the whole image invalid below. The counts above are not raised for the added fill.
    if (IsSingleColor()) {
        for (int32_t i = 0; i < shapeCount; ++i) {
            if (!shapes[i].fillColor.isValid() && !shapes[i].strokeColor.isValid())
                shapes[i].fillColor = KwApp_GetBlackColor();
        }
    }
    for (int32_t i = 0; i < shapeCount; ++i) {
        if (!shapes[i].fillColor.isValid() && !shapes[i].strokeColor.isValid()) {
            isValid = false;
            return;
        }
    }
    InitBounds();
    isValid = IsUsableRect(bounds);
}

// ---- Drawing

void KwVectorImage::Draw(QPainter* context, float x, float y, float width, float height)
{
    (void)x;
    (void)y;
    if (!isAnalysed || !isValid) return;

    QPainter* painter = context ? context : KwGfx_GetCurrentContext();
    if (painter && painter->isActive() && viewBox.w > 0 && viewBox.h > 0) {
        const QColor& clear = KwApp_GetClearColor();
        painter->save();

        const float scale = viewBox.w < viewBox.h ? width / viewBox.w : height / viewBox.h;
        drawScale = scale;
        const bool singleColor = IsSingleColor();
        // Scales and moves the view box's origin to (0, 0): with an origin of (10, 20) and a scale
        // of 0.5 the offsets are -5 and -10, so (10, 20) maps to (5 - 5, 10 - 10).
        const QTransform toTarget(scale, 0, 0, scale, -double(viewBox.x) * scale, -double(viewBox.y) * scale);

        std::optional<KwShadowLayer> shadow;
        QPainter* target = painter;
        if (hasShadow) {
            // The shadow follows the painter's scale, so that it looks alike at every pixel density.
            const QTransform device = painter->deviceTransform();
            // The square root of the determinant is a scale for both axes together that rotation
            // does not change. At a scale of 2 the determinant is 4, and the value passed on
            // becomes 6 instead of 3. A singular transform gives 0 and falls back to 1.
            const qreal deviceScale = std::sqrt(std::fabs(device.determinant()));
            // Starts from the default width, because shapes without a width of their own are
            // stroked with it.
            float widest = defaultStrokeWidth;
            for (int32_t i = 0; i < shapeCount; ++i) widest = std::max(widest, shapes[i].strokeWidth);
            QRectF area = toTarget.mapRect(QRectF(bounds));
            const qreal grow = std::min<qreal>(double(widest) * scale, 1e6);
            area = area.adjusted(-grow, -grow, grow, grow).united(QRectF(0, 0, width, height));
            shadow.emplace(painter, QPointF(0, 0), 3.0 * (deviceScale > 0 ? deviceScale : 1.0),
                           KwApp_MakeBlackColor(0.86f), area);
            target = shadow->GetPainter();
        }

        for (int32_t i = 0; i < shapeCount; ++i) {
            const Shape& shape = shapes[i];
            // Shapes of kind R are not drawn, though they take part in the analysis and the
            // bounds.
            if (shape.kind == 'R' || !shape.path) continue;
            QColor fill;
            // The fill override recolours only shapes that have a fill, and only in single-colour
            // images. The stroke override has no such condition and gives a stroke even to shapes
            // without one.
            if (shape.fillColor.isValid())
                fill = (fillOverride.isValid() && singleColor) ? fillOverride : shape.fillColor;
            const QColor stroke = strokeOverride.isValid() ? strokeOverride : shape.strokeColor;
            const float lineWidth = shape.strokeWidth > 0 ? shape.strokeWidth : defaultStrokeWidth;

            target->save();
            // The path is mapped into a copy instead of through the painter, so toTarget does not
            // scale the pen and its width has to be multiplied by drawScale: a width of 2 at a
            // scale of 0.5 draws as 1.
            QPainterPath path = toTarget.map(*shape.path);
            path.closeSubpath();
            // With the winding rule an inner contour makes a hole only when it runs against the
            // direction of the outer one.
            path.setFillRule(Qt::WindingFill);
            if (stroke.isValid()) {
                QPen pen(QBrush(stroke.isValid() ? stroke : clear), double(lineWidth) * drawScale,
                         Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                // Qt measures the miter from the join point, half the length of the usual miter limit 10.
                pen.setMiterLimit(5);
                target->setPen(pen);
            } else {
                target->setPen(Qt::NoPen);
            }
            target->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
            if (fill.isValid() || stroke.isValid()) target->drawPath(path);
            target->restore();
        }
        // Ended by hand before restore: the optional is destroyed only at the end of the block,
        // when the painter has already lost the state in which the layer was opened.
        if (shadow) shadow->End();
        painter->restore();
    }

    // These settings last for one draw and must be set again before the next. They are also reset
    // when there was no active painter, but not by the early return for an image that is not
    // analysed or not valid.
    fillOverride = QColor();
    strokeOverride = QColor();
    defaultStrokeWidth = 0.25f;
    hasShadow = false;
}

// ---- Record elements

void KwVectorImage::WritePointToBuffer(KwWriteBuffer* buffer, const KwGPoint* point)
{
    for (float value : {point->x, point->y}) {
        // The negated range also refuses not-a-number, for which both comparisons are false.
        if (value == kUnset || !(value >= -kCoordinateLimit && value <= kCoordinateLimit)) KwThrowMalformed();
    }
    buffer->WriteFloat(point->x);
    buffer->WriteFloat(point->y);
}

void KwVectorImage::WriteRectToBuffer(KwWriteBuffer* buffer, const KwGRect* rect)
{
    if (!IsUsableRect(*rect)) KwThrowMalformed();
    buffer->WriteFloat(rect->x);
    buffer->WriteFloat(rect->y);
    buffer->WriteFloat(rect->w);
    buffer->WriteFloat(rect->h);
}

void KwVectorImage::WriteColorToBuffer(KwWriteBuffer* buffer, const QColor& color)
{
    if (!color.isValid()) {
        buffer->WriteBool(false);
        return;
    }
    buffer->WriteBool(true);
    float red = 0, green = 0, blue = 0, alpha = 0;
    KwApp_GetColorRGB(color, &red, &green, &blue, &alpha);
    if (alpha != 0.0f && alpha != 1.0f) KwThrowMalformed();
    unsigned char bytes[4];
    const float components[4] = {red, green, blue, alpha};
    // The cast cuts off the fraction: 0.5 * 255 = 127.5 is stored as 127, which
    // ReadColorFromBuffer gives back as about 0.498.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(std::clamp(components[i], 0.0f, 1.0f) * 255.0f);
    buffer->WriteData(bytes, 4);
}

void KwVectorImage::ReadPointFromBuffer(KwReadBuffer* buffer, KwGPoint* point)
{
    const float px = buffer->ReadFloat();
    const float py = buffer->ReadFloat();
    point->x = px;
    point->y = py;
}

void KwVectorImage::ReadRectFromBuffer(KwReadBuffer* buffer, KwGRect* rect)
{
    const unsigned char* bytes = buffer->Read(16);
    float values[4];
    for (int i = 0; i < 4; ++i) {
        // The bytes are joined from the lowest up, so the result does not depend on the machine's
        // byte order: 00 00 80 3F gives 0x3F800000, which is 1.0f. The memcpy moves the bits
        // without a cast between pointer types.
        const uint32_t word = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                              uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        std::memcpy(&values[i], &word, 4);
    }
    *rect = KwGRect{values[0], values[1], values[2], values[3]};
}

QColor KwVectorImage::ReadColorFromBuffer(KwReadBuffer* buffer)
{
    if (!buffer->ReadBool()) return QColor();
    const unsigned char* bytes = buffer->Read(4);
    return KwApp_MakeColor(float(bytes[0] / 255.0), float(bytes[1] / 255.0), float(bytes[2] / 255.0),
                           float(bytes[3] / 255.0));
}

// ---- Loading

void KwVectorImage::ReadBinaryStream(KwReadBuffer* buffer)
{
    // A second read into the same image has to start empty. Destroy would also clear the file
    // name, so it is kept across the call.
    if (shapes || isAnalysed) {
        const KwStr name = fileName;
        Destroy();
        fileName = name;
    }
    const float version = buffer->ReadVersion(0, KW_BSVG_VERSION);
    if (int(version) <= 140) KwThrowMalformed();

    // An upper bound, not an exact count: the list ends at a flag of true, and fewer shapes than
    // declared are accepted. Testing the range first keeps the allocation bounded.
    const int32_t declared = buffer->ReadInt();
    if (declared < 1 || declared > KW_BSVG_MAX_SHAPES) KwThrowMalformed();
    AllocShapes(declared);

    while (!buffer->ReadBool()) {
        if (shapeCount == shapeCapacity) KwThrowMalformed(); // more shapes than declared
        Shape& shape = AppendShape();
        if (!buffer->ReadBool()) {
            float numbers[6];
            for (float& value : numbers) {
                value = buffer->ReadFloat();
                if (!IsZeroOrNormal(value)) KwThrowMalformed();
            }
            shape.transform =
                QTransform(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
        }
        shape.lineNumber = buffer->ReadInt();
        shape.kind = *buffer->Read(1);
        if (!IsKnownKind(shape.kind)) KwThrowMalformed();

        // The path belongs to the shape before it is filled, so when a later read throws, Destroy
        // still finds and deletes it.
        shape.path = new (std::nothrow) QPainterPath();
        if (!shape.path) throw KwStatus(KW_ERR_NO_MEMORY);
        QPainterPath& path = *shape.path;
        for (bool open = true; open;) {
            const unsigned char op = *buffer->Read(1);
            KwGPoint point{0, 0}, control1{0, 0}, control2{0, 0};
            KwGRect rect{0, 0, 0, 0};
            switch (op) {
            case 'm':
                ReadPointFromBuffer(buffer, &point);
                path.moveTo(point);
                break;
            case 'l':
                ReadPointFromBuffer(buffer, &point);
                path.lineTo(point);
                break;
            case 'c':
                // The record holds the end point before the two control points, while cubicTo
                // takes it last.
                ReadPointFromBuffer(buffer, &point);
                ReadPointFromBuffer(buffer, &control1);
                ReadPointFromBuffer(buffer, &control2);
                path.cubicTo(control1, control2, point);
                break;
            case 'z': path.closeSubpath(); break;
            case 'r':
                ReadRectFromBuffer(buffer, &rect);
                // A rectangle or ellipse replaces whatever the shape's path held before it.
                path = QPainterPath();
                path.addRect(QRectF(rect));
                break;
            case 'e':
                ReadRectFromBuffer(buffer, &rect);
                path = QPainterPath();
                path.addEllipse(QRectF(rect));
                break;
            case '.':
                path.closeSubpath();
                open = false;
                break;
            default: KwThrowMalformed();
            }
        }
        shape.fillColor = ReadColorFromBuffer(buffer);
        shape.strokeColor = ReadColorFromBuffer(buffer);
        shape.strokeWidth = buffer->ReadFloat();
        ReadRectFromBuffer(buffer, &shape.bounds);
    }
    // The view box is kept as read, while InitBounds works out the image's bounds anew once the
    // shapes have passed the analysis.
    ReadRectFromBuffer(buffer, &viewBox);
    ReadRectFromBuffer(buffer, &bounds);
    buffer->ReadBool(); // the single-colour flag, informational
    PostLoadAnalyze();
}

bool KwVectorImage::Load(const KwFilePath& path, const KwFilePath& outputPath)
{
    // Emptied first, so that a failed load does not leave the previous image. When the binary
    // reader throws, the shapes read so far remain, but isAnalysed is still false and Draw does
    // nothing.
    Destroy();
    if (!KwFileExists(path, true)) return false;
    fileName = KwStr(path.GetPathNameNSString());
    try {
        if (path.HasPathExts("bsvg")) {
            void* block = nullptr;
            long long size = 0;
            if (KwFileZipCheckFile(path)) {
                size = KwFileUnZip2(path, &block);
            } else {
                // The size is tested before the file is read, so a huge file is never loaded.
                const long long fileSize = KwFileGetSize(path, 'F');
                if (fileSize < 1 || fileSize > KW_ZIP_LARGEST_SIZE) KwThrowMalformed();
                size = KwFileLoad(path, &block);
            }
            // Covers the unpacked size too, which the size of a zipped file does not tell. The
            // block is freed by hand because no buffer owns it yet.
            if (size < 1 || size > KW_ZIP_LARGEST_SIZE) {
                std::free(block);
                KwThrowMalformed();
            }
            KwReadBuffer buffer;
            buffer.data = static_cast<const unsigned char*>(block);
            buffer.owns = block != nullptr;
            buffer.size = int32_t(size);
            ReadBinaryStream(&buffer);
            // True means that the record was read; whether the image can be drawn is told by
            // isValid.
            return true;
        }

        char* text = nullptr;
        const int size = KwFileLoad(path, &text);
        // Frees the text on each way out, including the early return and an exception from Parse.
        struct FreeText
        {
            char* text;
            ~FreeText() { std::free(text); }
        } freeText{text};
        if (size < 1 || !text) return false;
        Parse(text, outputPath);
        PostLoadAnalyze();
        return true;
    } catch (const KwStatus&) {
        return false;
    }
}
