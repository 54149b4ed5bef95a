#pragma once

#include "DetectedFaceRegion.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

class Watermark;

// The effect of a cover.
enum class RedactionStyle : int64_t
{
    SolidBar = 0,
    Pixelate = 1,
    Blur = 2,
    Sunglasses = 3,
};

// The outline of a cover's rectangle.
enum class RedactionShape : int64_t
{
    RoundedBar = 0, // radius cornerRadiusPercent x the shorter side
    Rectangle = 1,
    Oval = 2, // radius half the height
};

// What an automatic cover hides on each face.
enum class FaceCoverTarget : int64_t
{
    Eyes = 0,
    FullFace = 1, // never for Sunglasses, which always sit on the eyes
};

// Display texts ("Solid Bar", "Pixelate", ...), values of display texts (the text lower-cased first:
// styles and shapes must equal a word exactly, the target looks for "full" anywhere; anything else is
// value 0) and values of integers (out of range: no value).
QString stringValue(RedactionStyle style);
QString stringValue(RedactionShape shape);
QString stringValue(FaceCoverTarget target);
RedactionStyle RedactionStyleFromString(const QString& text);
RedactionShape RedactionShapeFromString(const QString& text);
FaceCoverTarget FaceCoverTargetFromString(const QString& text);
std::optional<RedactionStyle> RedactionStyleFromInt(int64_t value);
std::optional<RedactionShape> RedactionShapeFromInt(int64_t value);
std::optional<FaceCoverTarget> FaceCoverTargetFromInt(int64_t value);

// The parameters of one cover, as the cover renderer draws it. Transient: built for one drawing from a
// cover watermark's record (CensorLayer_MakeCoverModel), drawn, dropped. Fractions are of the canvas the
// cover is drawn on, origin top-left. Nothing is limited when set: the renderer applies its own limits.
struct RedactionWatermark
{
    QString id; // a new upper-case UUID per object; nothing reads it
    QString name = QStringLiteral("Redact/Pixelate Watermark");
    bool isSelected = true; // drawn only when true
    RedactionStyle style = RedactionStyle::SolidBar;
    RedactionShape shape = RedactionShape::RoundedBar;
    double widthPercent = 0.35; // manual cover, before scale
    double heightPercent = 0.12;
    double cornerRadiusPercent = 0.08;     // of the shorter side (Rounded Bar)
    double intensity = 24;                 // Pixelate and Blur: larger is coarser
    double red = 0, green = 0, blue = 0;   // 0 to 1; black gives Sunglasses their own tint
    double opacity = 1;                    // of everything the cover draws
    double shadowOpacity = 0;              // kept; the shadow's darkness follows opacity
    double shadowRadiusPercent = 0;        // of the cover height; 0: no shadow
    double xPercent = 0.5, yPercent = 0.5; // centre of the manual cover
    double scale = 1;                      // limited to 0.15..4 when drawn
    double rotationDegrees = 0;            // clockwise on screen; added to each face's eye angle
    bool autoCoverFaces = false;           // cover every detected face, never the manual region
    FaceCoverTarget faceCoverTarget = FaceCoverTarget::Eyes;
    DetectedFaceList detectedFaces;

    RedactionWatermark();
    RedactionWatermark(const QString& name, RedactionStyle style, RedactionShape shape);

    // True when every number the renderer reads (faces included) is finite.
    bool IsFinite() const;
};

// The cover model of a cover watermark's record with the faces of the photo: the record's effect,
// shape and placement numbering translated (fill mode 1 blur is style 2, 2 pixelate is style 1, 3 is
// Sunglasses, anything else Solid Bar; shapes 1 and 2 as they are, anything else Rounded Bar; any
// placement but 0 covers faces, placement 2 the full face), intensity 12 + 24 x strength (clamped to
// 0..1), the region's centre from its top-left corner, scale imageScale (1 when not above 0.0001).
RedactionWatermark CensorLayer_MakeCoverModel(const Watermark& record, const DetectedFaceList& faces);
