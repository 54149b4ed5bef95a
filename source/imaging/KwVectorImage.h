#pragma once

#include "core/KwFilePath.h"
#include "core/KwGeometry.h"
#include "core/KwStr.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <cstdint>

class QPainter;
struct KwReadBuffer;
struct KwWriteBuffer;

// One piece of vector clip art in memory: an ordered list of shapes (a path in art coordinates with an
// optional fill and an optional stroke colour) and the art's view box, analysed once after loading and
// drawn scaled from the view box into a rectangle.
//
// A new object is empty; Load fills it from a ".bsvg" file (binary, plain or packed in the compressed
// container of core/KwZip.h) or from SVG text (a subset: ellipse, circle, rect, path and polygon
// elements). Load starts with Destroy, so one object can load several files in turn. The object is not
// copied and belongs to one thread at a time.
//
// Colours are QColor values, an invalid QColor meaning no colour. Callers set the one-shot overrides
// (fillOverride, strokeOverride, defaultStrokeWidth, hasShadow) before each Draw; Draw clears them.
//
// The ".bsvg" stream (all numbers little-endian, no padding; bool: one byte, 0 false, odd true, other
// values malformed):
//   int32 0xABBAFEED, float32 141.0, int32 shape count (1 to 4096; fewer records are fine, more are not);
//   per shape: bool false (a shape follows), bool identity transform, [6 x float32 a b c d tx ty when not
//   the identity], int32 line number, byte kind ('E', 'R', 'P', 'Y', '?', '-'), path operations up to
//   '.', colour fill, colour stroke, float32 stroke width, rectangle bounds;
//   bool true (no more shapes), rectangle view box, rectangle bounds, bool single-colour (ignored).
// Path operations: 'm' point (move), 'l' point (line), 'c' end point, control 1, control 2 (cubic),
// 'z' (close), 'r' rectangle and 'e' rectangle (the shape's path becomes that rectangle or the ellipse
// inscribed in it), '.' (close and end). Point: 2 x float32; rectangle: 4 x float32 x y width height;
// colour: bool present, then 4 bytes red, green, blue, alpha (component x 255, fraction dropped).
// A malformed stream is refused with a KwStatus of code 79; nothing is read past the end of the data.
class KwVectorImage
{
public:
    struct Shape
    {
        int32_t kind = 0;       // 'E' ellipse, 'R' rectangle (never painted), 'P' path, 'Y' polygon, '?', '-'
        int32_t lineNumber = 0; // line count of the SVG text at the shape
        KwGRect bounds{0, 0, 0, 0};
        QTransform transform;         // as loaded; the analysis resets it, Draw never applies it
        QPainterPath* path = nullptr; // owned; in art coordinates
        int32_t segmentCount = 0;
        QColor fillColor;
        QColor strokeColor;
        float strokeWidth = 0; // 0 or less: defaultStrokeWidth applies
    };

    // Analysis results (PostLoadAnalyze).
    bool isValid = false;
    int32_t pathCount = 0;
    int32_t segmentCount = 0;
    int32_t fillCount = 0;
    int32_t strokeCount = 0;
    int32_t distinctFillCount = 0;
    int32_t distinctStrokeCount = 0;
    int32_t transformedCount = 0;
    float complexity = 0; // segmentCount x 25/1024, 0 to 1000

    Shape* shapes = nullptr; // owned array of shapeCapacity records, shapeCount in use
    int32_t shapeCount = 0;
    int32_t shapeCapacity = 0;
    KwGRect bounds{0, 0, 0, 0};  // union of the shapes' bounds
    KwGRect viewBox{0, 0, 0, 0}; // the art's coordinate window, mapped onto the target by Draw
    bool isAnalysed = false;

    // One-shot settings of the next Draw.
    QColor fillOverride;          // single-colour art only
    QColor strokeOverride;        // every shape
    float defaultStrokeWidth = 0; // art units, for shapes whose own width is not positive
    bool hasShadow = false;
    float drawScale = 0; // art-to-target scale of the last Draw

    KwStr fileName;         // last component of the file being loaded (named in parse messages)
    int32_t lineNumber = 0; // the SVG reader's running line count

    KwVectorImage() = default;
    ~KwVectorImage() { Destroy(); }
    KwVectorImage(const KwVectorImage&) = delete;
    KwVectorImage& operator=(const KwVectorImage&) = delete;

    // Empties the object, reads the file and analyses it. A ".bsvg" extension (any case) reads the binary
    // form; anything else is parsed as SVG text, written as a ".bsvg" file at outputPath when that is a
    // valid path. True when the file was read completely (SVG: parsed and found valid); a ".bsvg" file
    // that reads completely answers true even when its art is not valid, so callers test isAnalysed and
    // isValid before drawing. A missing file answers false; so does a malformed one (the shapes read so
    // far stay, not analysed).
    [[nodiscard]] bool Load(const KwFilePath& path, const KwFilePath& outputPath = KwFilePath());
    // Reads a whole ".bsvg" stream (not the container) from the buffer into the empty object and analyses
    // it. Throws a KwStatus: 79 for malformed data, 12 when memory runs out.
    void ReadBinaryStream(KwReadBuffer* buffer);

    // Draws the art into the painter (null: the current context, KwGfxContext.h), scaled so that the view
    // box's shorter side fills that side of width x height; the view box's origin lands on the painter's
    // origin (x and y are not used). Nothing is drawn unless the art is analysed and valid; a view box
    // without area paints nothing but still clears the one-shot settings. Fills use the non-zero
    // winding rule; strokes have flat caps and mitred joins. With hasShadow the art gets a black shadow
    // (alpha 0.86, no offset, blur 3 points of the painter's scale).
    void Draw(QPainter* context, float x, float y, float width, float height);
    // Releases everything and returns to the empty state; may be called any number of times.
    void Destroy();
    // The analysis; does nothing when isAnalysed is already set.
    void PostLoadAnalyze();
    // Resets each shape's transform, takes its bounds from its path (control points included) and makes
    // the image's bounds their union.
    void InitBounds();
    // True when the art is single-colour: at most one distinct fill and one distinct stroke colour.
    bool IsSingleColor() const { return distinctFillCount <= 1 && distinctStrokeCount <= 1; }

    // A path can be drawn: its box (control points included) is not null, lies within +-128000 and has a
    // width and height above 0 and at most 128000, none of them the unset value.
    static bool IsValidCGPath(const QPainterPath* path);

    // Record elements of the ".bsvg" stream. The writers throw a KwStatus of code 79 on values the format
    // does not allow: a coordinate beyond +-128000 or the unset value, a rectangle that is not a valid
    // KwGRect, a colour whose alpha is neither 0 nor 1 (after its presence byte). The readers check only
    // the end of the data (code 79).
    static void WritePointToBuffer(KwWriteBuffer* buffer, const KwGPoint* point);
    static void WriteRectToBuffer(KwWriteBuffer* buffer, const KwGRect* rect);
    static void WriteColorToBuffer(KwWriteBuffer* buffer, const QColor& color);
    static void ReadPointFromBuffer(KwReadBuffer* buffer, KwGPoint* point);
    static void ReadRectFromBuffer(KwReadBuffer* buffer, KwGRect* rect);
    static QColor ReadColorFromBuffer(KwReadBuffer* buffer);

    // SVG text (NUL-ended UTF-8) into the empty object; see KwVectorImageSvg.cpp for the subset read.
    // With a valid outputPath the art is also saved there as a packed ".bsvg" file (any file there is
    // deleted first, so a failed parse leaves none). Throws a KwStatus: 79 on a parse error or art that
    // is not valid, 12 when memory runs out.
    void Parse(const char* text, const KwFilePath& outputPath);
    // An SVG colour: "none" is no colour, "url(...)" the clear colour, "#RRGGBB", "rgb(r,g,b)"; anything
    // else throws through ThrowParsingError.
    QColor ParseColor(const char* text);
    // Logs "[file:line] Parse error: message" with the text ("..." when none) and throws a KwStatus of
    // code 79 with no message.
    [[noreturn]] void ThrowParsingError(const QString& message, const char* text);

private:
    // Appends a zeroed shape with the identity transform; code 79 when the array is full.
    Shape& AppendShape();
    // Releases the last shape and forgets it.
    void DropLastShape();
    // Allocates the shape array for capacity records (code 12 when it cannot).
    void AllocShapes(int32_t capacity);
};

// The ".bsvg" version and limits.
inline constexpr float KW_BSVG_VERSION = 141.0f;
inline constexpr int32_t KW_BSVG_MAX_SHAPES = 4096;
inline constexpr int32_t KW_SVG_MAX_SHAPES = 1024;
