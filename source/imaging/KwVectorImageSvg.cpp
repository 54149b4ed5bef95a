// The SVG reader of KwVectorImage: a text scanner for a small subset of SVG, not an XML parser.
//
// It reads five self-closing elements, each from its tag to the first "/>" after it: "<ellipse" and
// "<circle" (shape 'E'), "<rect" ('R', kept for the bounds but never painted), "<path" ('P') and
// "<polygon" ('Y'); everything else (groups, styles, definitions, gradients, text, lines) is ignored,
// and so is everything before the last "</pattern>", so that the shapes of pattern definitions are not
// read. Attributes are found by their exact name: the name preceded by white space and followed by
// `="`; the value runs to the next double quote. Read are fill and stroke ("none", "url(...)",
// "#RRGGBB", "rgb(r,g,b)"), the geometry attributes, the path data d (M L H V C S A Z, either case; arcs
// are read but not drawn, quadratic curves are refused) and polygon points, and the root's viewBox.
// Transforms are not applied: a transform other than translate or matrix anywhere after the current
// element ends the parse. Stroke widths, opacity, styles and fill rules are not read.
//
// Limits: 1024 shapes, element texts of 131,071 bytes, attribute and colour values of 254 bytes, view-box
// and colour-component tokens of 63 bytes. Every failure is logged with the file name and line and thrown
// as a KwStatus of code 79.

#include "KwVectorImage.h"

#include "core/KwAppColor.h"
#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwPrint.h"
#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwWriteBuffer.h"
#include "core/KwZip.h"

#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr size_t kMaxElementText = 131071;
constexpr size_t kMaxValue = 254;
constexpr size_t kMaxToken = 63;
constexpr int kOutputBlock = 256 * 1024;

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One element of a pass: its text between the tag and "/>" and the position just after the "/>".
struct Element
{
    bool found = false;
    std::string_view text;
    size_t end = std::string_view::npos;

    bool HasText() const { return found && !text.empty(); }
};

Element FindElement(std::string_view all, size_t from, std::string_view tag)
{
    const size_t at = all.find(tag, from);
    if (at == std::string_view::npos) return {};
    const size_t start = at + tag.size();
    const size_t close = all.find("/>", start);
    if (close == std::string_view::npos) return {};
    Element element;
    element.found = true;
    element.text = all.substr(start, std::min(close - start, kMaxElementText));
    element.end = close + 2;
    return element;
}

// The position of the attribute name in the text: the name itself, preceded by white space and followed
// by an equals sign and a double quote; npos when there is none.
size_t FindAttributeName(std::string_view text, std::string_view name, size_t from = 0)
{
    std::string pattern(name);
    pattern += "=\"";
    for (size_t at = text.find(pattern, from); at != std::string_view::npos;
         at = text.find(pattern, at + 1)) {
        if (at > 0 && IsWhite(text[at - 1])) return at;
    }
    return std::string_view::npos;
}

// The value of the attribute (cut to 254 bytes); none when the attribute or its closing quote is missing.
std::optional<std::string> FindAttribute(std::string_view text, std::string_view name)
{
    const size_t at = FindAttributeName(text, name);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + name.size() + 2;
    const size_t close = text.find('"', start);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, std::min(close - start, kMaxValue)));
}

// A numeric attribute value: white space skipped, the longest number at the start, 0 without one.
float NumberValue(const std::string& value)
{
    return KwNarrowToFloat(KwCStrToDouble(value.c_str(), nullptr));
}

QColor MakeColor(double red, double green, double blue)
{
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), 1.0f);
}

// The tokens of a view box: separated by blanks, tabs, line breaks and commas, each at most 63 bytes.
float NextListNumber(std::string_view text, size_t& at)
{
    auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; };
    while (at < text.size() && isSeparator(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !isSeparator(text[at]) && at - start < kMaxToken) ++at;
    if (at == start) return 0;
    return NumberValue(std::string(text.substr(start, at - start)));
}

// Counts line feeds before positions that only move forward.
class LineCounter
{
public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    int32_t Before(size_t pos)
    {
        pos = std::min(pos, text_.size());
        if (pos < at_) {
            at_ = 0;
            count_ = 0;
        }
        for (; at_ < pos; ++at_)
            if (text_[at_] == '\n') ++count_;
        return count_;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    int32_t count_ = 0;
};

void WriteByte(KwWriteBuffer* out, char byte)
{
    if (out) out->WriteData(&byte, 1);
}

void WritePoint(KwWriteBuffer* out, char op, std::initializer_list<KwGPoint> points)
{
    if (!out) return;
    WriteByte(out, op);
    for (const KwGPoint& point : points) KwVectorImage::WritePointToBuffer(out, &point);
}

// Reads the shapes of one SVG text into an image.
class SvgReader
{
public:
    SvgReader(KwVectorImage& image, KwWriteBuffer* out) : image_(image), out_(out) {}

    // Fills the shape from the element; false when the shape turned out empty and must be dropped.
    bool ReadOval(KwVectorImage::Shape& shape, std::string_view text, bool circle);
    bool ReadRect(KwVectorImage::Shape& shape, std::string_view text);
    bool ReadPathOrPolygon(KwVectorImage::Shape& shape, std::string_view text, bool polygon);

private:
    void ReadColors(KwVectorImage::Shape& shape, std::string_view text);
    float Required(std::string_view text, std::string_view name, const char* message);
    float ReadNumber(std::string_view data, size_t& at);
    void ReadPolygonPoints(std::string_view data, QPainterPath& path);
    bool ReadPathData(std::string_view data, QPainterPath& path, bool& closed);
    bool Complete(KwVectorImage::Shape& shape, QPainterPath& path, bool closed);
    // With output: the kind byte, one rectangle operation and the end of the operations.
    void WriteRectShape(char kind, char operation, const KwGRect& rect)
    {
        if (!out_) return;
        WriteByte(out_, kind);
        WriteByte(out_, operation);
        KwVectorImage::WriteRectToBuffer(out_, &rect);
        WriteByte(out_, '.');
    }
    [[noreturn]] void Fail(const char* message, std::string_view text)
    {
        image_.ThrowParsingError(QString::fromUtf8(message), std::string(text).c_str());
    }

    KwVectorImage& image_;
    KwWriteBuffer* out_;
};

void SvgReader::ReadColors(KwVectorImage::Shape& shape, std::string_view text)
{
    if (auto fill = FindAttribute(text, "fill"); fill && !fill->empty())
        shape.fillColor = image_.ParseColor(fill->c_str());
    if (auto stroke = FindAttribute(text, "stroke"); stroke && !stroke->empty())
        shape.strokeColor = image_.ParseColor(stroke->c_str());
}

float SvgReader::Required(std::string_view text, std::string_view name, const char* message)
{
    const auto value = FindAttribute(text, name);
    if (!value) Fail(message, text);
    return NumberValue(*value);
}

bool SvgReader::ReadOval(KwVectorImage::Shape& shape, std::string_view text, bool circle)
{
    ReadColors(shape, text);
    const float cx = Required(text, "cx", "Ellipse's 'cx' was expected!");
    const float cy = Required(text, "cy", "Ellipse's 'cy' was expected!");
    float rx = 0, ry = 0;
    if (circle) {
        rx = ry = Required(text, "r", "Circle's 'r' was expected!");
    } else {
        rx = Required(text, "rx", "Ellipse's 'rx' was expected!");
        ry = Required(text, "ry", "Ellipse's 'ry' was expected!");
    }
    const KwGRect rect{cx - rx, cy - ry, 2 * rx, 2 * ry};
    QPainterPath path;
    path.addEllipse(QRectF(rect));
    shape.kind = 'E';
    WriteRectShape('E', 'e', rect);
    return Complete(shape, path, false);
}

bool SvgReader::ReadRect(KwVectorImage::Shape& shape, std::string_view text)
{
    ReadColors(shape, text);
    const auto x = FindAttribute(text, "x");
    const auto y = FindAttribute(text, "y");
    const float width = Required(text, "width", "Rect's width was expected!");
    const float height = Required(text, "height", "Rect's height was expected!");
    const KwGRect rect{x ? NumberValue(*x) : 0.0f, y ? NumberValue(*y) : 0.0f, width, height};
    QPainterPath path;
    path.addRect(QRectF(rect));
    shape.kind = 'R';
    WriteRectShape('R', 'r', rect);
    return Complete(shape, path, false);
}

bool SvgReader::ReadPathOrPolygon(KwVectorImage::Shape& shape, std::string_view text, bool polygon)
{
    const std::string_view name = polygon ? "points" : "d";
    const size_t at = FindAttributeName(text, name);
    std::string_view data;
    if (at != std::string_view::npos) {
        // Fill and stroke are read only before the data.
        ReadColors(shape, text.substr(0, at));
        const size_t start = at + name.size() + 2;
        const size_t close = text.find('"', start);
        data = text.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
    } else {
        ReadColors(shape, text);
    }
    shape.kind = polygon ? 'Y' : 'P'; // NOLINT(bugprone-signed-char-misuse): letters, never negative
    WriteByte(out_, char(shape.kind));

    QPainterPath path;
    bool closed = false;
    if (polygon) {
        ReadPolygonPoints(data, path);
    } else if (!ReadPathData(data, path, closed)) {
        KwPrint("[%@:%d] ...Skipping empty primitive (A)", image_.fileName, image_.lineNumber);
        return false;
    }
    return Complete(shape, path, closed);
}

// The number reader of path data and polygon points: one optional blank, an optional '-', digits with at
// most one '.', an exponent after 'e' up to a blank, comma or quote; one comma after it is skipped.
float SvgReader::ReadNumber(std::string_view data, size_t& at)
{
    if (at < data.size() && data[at] == ' ') ++at;
    const size_t start = at;
    if (at < data.size() && data[at] == '-') ++at;
    if (!(at < data.size() && (data[at] == '.' || IsDigit(data[at]))))
        Fail("A floating point number was expected!", data.substr(start));
    bool dot = false;
    while (at < data.size()) {
        const char c = data[at];
        if (IsDigit(c)) {
            ++at;
        } else if (c == '.' && !dot) {
            dot = true;
            ++at;
        } else if (c == 'e') {
            ++at;
            while (at < data.size() && data[at] != ' ' && data[at] != ',' && data[at] != '"') ++at;
            break;
        } else {
            break;
        }
    }
    const std::string token(data.substr(start, at - start));
    const double value = KwCStrToDouble(token.c_str(), nullptr);
    const float single = KwNarrowToFloat(value);
    if (value != 0 && !(std::isnormal(value) && std::isnormal(single)))
        Fail("The floating point number is bad!", data.substr(at));
    if (at < data.size() && data[at] == ',') ++at;
    return value == 0 ? 0.0f : single;
}

void SvgReader::ReadPolygonPoints(std::string_view data, QPainterPath& path)
{
    size_t at = 0;
    bool first = true;
    for (;;) {
        while (at < data.size() && IsWhite(data[at])) ++at;
        if (at >= data.size() || data[at] == '"' || data[at] == '\0') break;
        const float x = ReadNumber(data, at);
        if (at < data.size() && data[at] == ' ') ++at;
        const float y = ReadNumber(data, at);
        const KwGPoint point{x, y};
        if (first) {
            path.moveTo(point);
            WritePoint(out_, 'm', {point});
        } else {
            path.lineTo(point);
            WritePoint(out_, 'l', {point});
        }
        first = false;
    }
    WriteByte(out_, '.');
}

bool SvgReader::ReadPathData(std::string_view data, QPainterPath& path, bool& closed)
{
    KwGPoint current{0, 0};
    KwGPoint remembered{0, 0}; // the second control point of the last curve
    bool drawn = false;
    size_t at = 0;
    auto skipWhite = [&] {
        while (at < data.size() && IsWhite(data[at])) ++at;
    };
    for (;;) {
        skipWhite();
        if (at >= data.size() || data[at] == '"' || data[at] == '\0') break;
        const char command = data[at];
        const char upper = (command >= 'a' && command <= 'z') ? char(command - 'a' + 'A') : command;
        if (std::string_view("MLHVCSAZ").find(upper) == std::string_view::npos ||
            !((command >= 'a' && command <= 'z') || (command >= 'A' && command <= 'Z')))
            Fail("Unknown 'path command'!", data.substr(at));
        ++at;
        const bool relative = command >= 'a' && command <= 'z';
        if (upper == 'Z') {
            // The current point stays at the last point: relative numbers that follow count from there.
            path.closeSubpath();
            closed = true;
            WriteByte(out_, 'z');
            continue;
        }
        do {
            const KwGPoint base = relative ? current : KwGPoint{0, 0};
            auto point = [&] {
                const float px = ReadNumber(data, at);
                const float py = ReadNumber(data, at);
                return KwGPoint{base.x + px, base.y + py};
            };
            switch (upper) {
            case 'M': {
                current = point();
                path.moveTo(current);
                WritePoint(out_, 'm', {current});
                break;
            }
            case 'L':
                current = point();
                path.lineTo(current);
                WritePoint(out_, 'l', {current});
                drawn = true;
                break;
            case 'H': {
                const float px = ReadNumber(data, at);
                current = KwGPoint{relative ? current.x + px : px, current.y};
                path.lineTo(current);
                WritePoint(out_, 'l', {current});
                drawn = true;
                break;
            }
            case 'V': {
                const float py = ReadNumber(data, at);
                current = KwGPoint{current.x, relative ? current.y + py : py};
                path.lineTo(current);
                WritePoint(out_, 'l', {current});
                drawn = true;
                break;
            }
            case 'C':
            case 'S': {
                // The smooth form's first control point mirrors the last curve's second one.
                const KwGPoint control1 =
                    upper == 'C' ? point()
                                 : KwGPoint{2 * current.x - remembered.x, 2 * current.y - remembered.y};
                const KwGPoint control2 = point();
                const KwGPoint end = point();
                path.cubicTo(control1, control2, end);
                WritePoint(out_, 'c', {end, control1, control2});
                remembered = control2;
                current = end;
                drawn = true;
                break;
            }
            case 'A':
                // Arcs are read and checked but not drawn.
                for (int i = 0; i < 7; ++i) ReadNumber(data, at);
                break;
            }
            skipWhite();
        } while (at < data.size() && (data[at] == '-' || IsDigit(data[at])));
    }
    WriteByte(out_, '.');
    return drawn;
}

bool SvgReader::Complete(KwVectorImage::Shape& shape, QPainterPath& path, bool closed)
{
    if (!closed) path.closeSubpath();
    KwGRect box{0, 0, 0, 0};
    if (path.elementCount() > 0) {
        const QRectF rect = path.controlPointRect();
        box = KwGRect{KwNarrowToFloat(rect.x()), KwNarrowToFloat(rect.y()), KwNarrowToFloat(rect.width()),
                      KwNarrowToFloat(rect.height())};
    }
    const bool clearFill = shape.fillColor.isValid() && KwApp_GetColorAlpha(shape.fillColor) == 0;
    const bool clearStroke = !shape.strokeColor.isValid() || KwApp_GetColorAlpha(shape.strokeColor) == 0;
    if (box.w == 0 || box.h == 0 || (clearFill && clearStroke)) {
        KwPrint("[%@:%d] ...Skipping empty primitive (B)", image_.fileName, image_.lineNumber);
        return false;
    }
    shape.bounds = box;
    shape.path = new QPainterPath(path);
    if (!KwVectorImage::IsValidCGPath(shape.path) || !(box.w > 0) || !(box.h > 0))
        image_.ThrowParsingError(QStringLiteral("Invalid (empty) primitive path!"), nullptr);
    if (!shape.fillColor.isValid() && !shape.strokeColor.isValid()) shape.fillColor = KwApp_GetBlackColor();
    if (out_) {
        KwVectorImage::WriteColorToBuffer(out_, shape.fillColor);
        KwVectorImage::WriteColorToBuffer(out_, shape.strokeColor);
        out_->WriteFloat(0);
        KwVectorImage::WriteRectToBuffer(out_, &shape.bounds);
    }
    return true;
}

} // namespace

void KwVectorImage::ThrowParsingError(const QString& message, const char* text)
{
    KwPrint("[%@:%d] Parse error: %@\n<%s>", fileName, lineNumber, message, text ? text : "...");
    throw KwStatus(KW_ERR_MALFORMED);
}

QColor KwVectorImage::ParseColor(const char* text)
{
    const std::string_view value(text ? text : "");
    if (value == "none") return QColor();
    if (value.starts_with("url")) return KwApp_GetClearColor();
    if (value.starts_with("#")) {
        if (value.size() != 7) ThrowParsingError(QStringLiteral("'#FFFFFF'-like color was expected!"), text);
        // Two hexadecimal digits per component; a digit that is not one ends the number early.
        auto component = [&](size_t at) {
            int number = 0;
            for (size_t i = at; i < at + 2; ++i) {
                const char c = value[i];
                int digit = -1;
                if (c >= '0' && c <= '9') digit = c - '0';
                if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                if (digit < 0) break;
                number = number * 16 + digit;
            }
            return number / 255.0;
        };
        return MakeColor(component(1), component(3), component(5));
    }
    if (value.starts_with("rgb(")) {
        static const char* const kMissing[3] = {"'r' of (r,g,b) expected!", "'g' of (r,g,b) expected!",
                                                "'b' of (r,g,b) expected!"};
        double components[3] = {0, 0, 0};
        size_t at = 4;
        for (int k = 0; k < 3; ++k) {
            const char terminator = k < 2 ? ',' : ')';
            std::string token;
            for (;;) {
                if (at >= value.size()) ThrowParsingError(QString::fromUtf8(kMissing[k]), text);
                const char c = value[at];
                if (c == terminator && !(terminator == ',' && token.empty())) {
                    ++at;
                    break;
                }
                ++at;
                if (c == ',' && token.empty()) continue;
                token += c;
                if (token.size() >= kMaxToken) break; // the rest begins the next component
            }
            components[k] = KwCStrToDouble(token.c_str(), nullptr) / 255.0;
        }
        return MakeColor(components[0], components[1], components[2]);
    }
    ThrowParsingError(QStringLiteral("'#' in front of 'FFFFFF'-like color was expected!"), text);
}

void KwVectorImage::Parse(const char* text, const KwFilePath& outputPath)
{
    // The object must be empty; shapes of an earlier load are released first.
    if (shapes) {
        const KwStr name = fileName;
        Destroy();
        fileName = name;
    }
    lineNumber = 0;
    AllocShapes(KW_SVG_MAX_SHAPES);

    const std::string_view all(text ? text : "");
    std::optional<KwWriteBuffer> output;
    if (!outputPath.IsPathEmpty() && outputPath.IsValidPath()) {
        // Any earlier file goes first, so that a parse that fails leaves none. A folder there is never
        // removed: the save then fails, and the parse still succeeds.
        if (KwFileExists(outputPath)) (void)KwFileDelete(outputPath); // the save reports one that stays
        output.emplace(kOutputBlock, kOutputBlock);
        output->WriteVersion(KW_BSVG_VERSION);
        output->WriteInt(0);
    }
    KwWriteBuffer* out = output ? &*output : nullptr;
    SvgReader reader(*this, out);

    // Shapes of pattern definitions are skipped: scanning starts just past the start of the last
    // "</pattern>".
    size_t pos = 0;
    if (const size_t last = all.rfind("</pattern>"); last != std::string_view::npos) pos = last + 1;
    LineCounter lines(all);
    lineNumber = lines.Before(pos);

    for (;;) {
        const Element ellipse = FindElement(all, pos, "<ellipse");
        const Element circle = FindElement(all, pos, "<circle");
        const Element rect = FindElement(all, pos, "<rect");
        const Element path = FindElement(all, pos, "<path");
        const Element polygon = FindElement(all, pos, "<polygon");
        if (!ellipse.found && !circle.found && !rect.found && !path.found && !polygon.found) break;

        std::string_view transform;
        bool hasTransform = false;
        if (const size_t at = FindAttributeName(all, "transform", pos); at != std::string_view::npos) {
            const size_t start = at + 11;
            if (const size_t close = all.find("\">", start); close != std::string_view::npos) {
                transform = all.substr(start, close - start);
                hasTransform = true;
            }
        }

        const int32_t mark = out ? out->length : 0;
        if (out) out->WriteBool(false);
        if (shapeCount >= KW_SVG_MAX_SHAPES) KwThrowMalformed();
        Shape& shape = AppendShape();
        lineNumber = lines.Before(pos);
        shape.lineNumber = lineNumber;

        if (hasTransform && transform.find("translate(") == std::string_view::npos &&
            transform.find("matrix(") == std::string_view::npos) {
            ThrowParsingError(QStringLiteral("Transform 'translate' or 'matrix' was expected\n%1")
                                  .arg(QString::fromUtf8(transform.data(), qsizetype(transform.size()))),
                              nullptr);
        }
        if (out) {
            out->WriteBool(true);
            out->WriteInt(lineNumber);
        }

        // The element of this pass: the one that ends first among those with text; when one "/>" closes
        // two, path wins over polygon, polygon over rectangle, rectangle over the ovals, and the ellipse
        // over the circle.
        const bool circleFirst = circle.HasText() && (!ellipse.HasText() || ellipse.end > circle.end);
        const Element& oval = circleFirst ? circle : ellipse;
        auto endsBefore = [](const Element& a, const Element& b) { return !b.HasText() || a.end < b.end; };
        enum
        {
            kOval,
            kRect,
            kPolygon,
            kPath
        } chosen;
        if (oval.HasText() && endsBefore(oval, polygon) && endsBefore(oval, path) && endsBefore(oval, rect)) {
            chosen = kOval;
        } else if (rect.HasText() && endsBefore(rect, polygon) && endsBefore(rect, path)) {
            chosen = kRect;
        } else if (polygon.found && (!path.found || polygon.end < path.end)) {
            chosen = kPolygon;
        } else {
            chosen = kPath;
        }
        const Element& element = chosen == kOval      ? oval
                                 : chosen == kRect    ? rect
                                 : chosen == kPolygon ? polygon
                                                      : path;
        if (!element.found) {
            // Only tags without text are left: no shape, and no further position to go on from.
            DropLastShape();
            if (out) out->length = mark;
            break;
        }
        pos = element.end;

        bool kept = false;
        switch (chosen) {
        case kOval: kept = reader.ReadOval(shape, element.text, circleFirst); break;
        case kRect: kept = reader.ReadRect(shape, element.text); break;
        case kPolygon: kept = reader.ReadPathOrPolygon(shape, element.text, true); break;
        case kPath: kept = reader.ReadPathOrPolygon(shape, element.text, false); break;
        }
        if (!kept) {
            DropLastShape();
            if (out) out->length = mark;
        }
    }
    // The end of the list is written however the passes ended.
    if (out) out->WriteBool(true);

    if (const size_t at = FindAttributeName(all, "viewBox"); at != std::string_view::npos) {
        const size_t start = at + 9;
        const size_t close = all.find('"', start);
        const std::string_view numbers =
            all.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
        size_t cursor = 0;
        viewBox.x = NextListNumber(numbers, cursor);
        viewBox.y = NextListNumber(numbers, cursor);
        viewBox.w = NextListNumber(numbers, cursor);
        viewBox.h = NextListNumber(numbers, cursor);
    }

    PostLoadAnalyze();
    if (!isValid) KwThrowMalformed();

    // Art without a view box of its own shows its bounds.
    InitBounds();
    if (std::isinf(viewBox.x) || std::isinf(viewBox.y) || viewBox.w == 0 || viewBox.h == 0) viewBox = bounds;

    if (out) {
        const uint32_t count = uint32_t(shapeCount);
        for (int i = 0; i < 4; ++i) out->data[8 + i] = static_cast<unsigned char>(count >> (8 * i));
        WriteRectToBuffer(out, &viewBox);
        WriteRectToBuffer(out, &bounds);
        out->WriteBool(IsSingleColor());
        if (shapeCount != 0) {
            try {
                KwFileZip2(out->data, out->length, outputPath);
            } catch (const KwStatus&) {
                // The art was read; only its copy could not be saved.
            }
        }
    }
}
