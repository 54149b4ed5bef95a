/*
 * Holds the cover's data side: text and integer conversions for its enumerations, the check that
 * its numbers are finite, and the step that turns a stored watermark record into a cover model.
 * CensorLayer_MakeCoverModel fills a fresh RedactionWatermark from the record and the faces,
 * translating the record's own numbering on the way. Values are not limited here, and IsFinite is
 * a separate call that building a model does not make.
 */
#include "RedactionWatermark.h"

#include "model/Watermark.h"

#include <QtCore/QUuid>

#include <algorithm>
#include <cmath>

bool DetectedFaceRegion::IsFinite() const
{
    // A number added to the face region has to join this list, or the cover's own IsFinite will
    // not notice when it is bad.
    for (double v : {eyeMidX_, eyeMidY_, eyeDistancePercent_, eyeAngleRadians_, faceCenterX_, faceCenterY_,
                     faceWidthPercent_, faceHeightPercent_})
        if (!std::isfinite(v)) return false;
    return true;
}

QString stringValue(RedactionStyle style)
{
    switch (style) {
    case RedactionStyle::SolidBar: return QStringLiteral("Solid Bar");
    case RedactionStyle::Pixelate: return QStringLiteral("Pixelate");
    case RedactionStyle::Blur: return QStringLiteral("Blur");
    case RedactionStyle::Sunglasses: return QStringLiteral("Sunglasses");
    }
    // Reached only by a value cast from outside the enumeration, which gives a null string. The
    // switch has no default, so compilers can warn when a new style lacks its text.
    return QString();
}

QString stringValue(RedactionShape shape)
{
    switch (shape) {
    case RedactionShape::RoundedBar: return QStringLiteral("Rounded Bar");
    case RedactionShape::Rectangle: return QStringLiteral("Rectangle");
    case RedactionShape::Oval: return QStringLiteral("Oval");
    }
    return QString();
}

QString stringValue(FaceCoverTarget target)
{
    switch (target) {
    case FaceCoverTarget::Eyes: return QStringLiteral("Eyes");
    case FaceCoverTarget::FullFace: return QStringLiteral("Full Face");
    }
    return QString();
}

RedactionStyle RedactionStyleFromString(const QString& text)
{
    const QString word = text.toLower();
    if (word == QLatin1String("pixelate")) return RedactionStyle::Pixelate;
    if (word == QLatin1String("blur")) return RedactionStyle::Blur;
    if (word == QLatin1String("sunglasses") || word == QLatin1String("glasses"))
        return RedactionStyle::Sunglasses;
    // "Solid Bar" has no test of its own and lands here together with unknown and empty text, so
    // the texts from stringValue still convert back to their styles.
    return RedactionStyle::SolidBar;
}

RedactionShape RedactionShapeFromString(const QString& text)
{
    const QString word = text.toLower();
    if (word == QLatin1String("rectangle")) return RedactionShape::Rectangle;
    if (word == QLatin1String("oval")) return RedactionShape::Oval;
    return RedactionShape::RoundedBar;
}

FaceCoverTarget FaceCoverTargetFromString(const QString& text)
{
    // "Full Face" and "FULL" both match; "Eyes", like empty text, gives Eyes.
    return text.toLower().contains(QLatin1String("full")) ? FaceCoverTarget::FullFace : FaceCoverTarget::Eyes;
}

std::optional<RedactionStyle> RedactionStyleFromInt(int64_t value)
{
    // The bounds are written by hand and must grow with the enumeration, otherwise a new style's
    // number is turned away.
    if (value < 0 || value > 3) return std::nullopt;
    return static_cast<RedactionStyle>(value);
}

std::optional<RedactionShape> RedactionShapeFromInt(int64_t value)
{
    if (value < 0 || value > 2) return std::nullopt;
    return static_cast<RedactionShape>(value);
}

std::optional<FaceCoverTarget> FaceCoverTargetFromInt(int64_t value)
{
    if (value < 0 || value > 1) return std::nullopt;
    return static_cast<FaceCoverTarget>(value);
}

RedactionWatermark::RedactionWatermark() : id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

// Delegates to the default constructor so that the object gets its id; the parameters hide the
// members of the same names, hence this->.
RedactionWatermark::RedactionWatermark(const QString& name, RedactionStyle style, RedactionShape shape)
    : RedactionWatermark()
{
    this->name = name;
    this->style = style;
    this->shape = shape;
}

bool RedactionWatermark::IsFinite() const
{
    // shadowOpacity is left out because the renderer does not read it. A number the renderer
    // starts to read belongs here, since Render relies on this check before it draws.
    for (double v : {widthPercent, heightPercent, cornerRadiusPercent, intensity, red, green, blue, opacity,
                     shadowRadiusPercent, xPercent, yPercent, scale, rotationDegrees})
        if (!std::isfinite(v)) return false;
    // An empty face list passes.
    return std::all_of(detectedFaces.begin(), detectedFaces.end(),
                       [](const DetectedFaceRegion& face) { return face.IsFinite(); });
}

RedactionWatermark CensorLayer_MakeCoverModel(const Watermark& record, const DetectedFaceList& faces)
{
    // Fields not set below keep their defaults; shadowRadiusPercent stays 0, so these covers have
    // no shadow.
    RedactionWatermark cover;
    cover.name = record.name.GetQString();
    cover.isSelected = record.selected;
    cover.widthPercent = record.coverWidth;
    cover.heightPercent = record.coverHeight;
    cover.cornerRadiusPercent = record.coverCorners;
    cover.intensity = record.GetCoverIntensity();
    cover.opacity = record.opacity;
    cover.red = record.colorR;
    cover.green = record.colorG;
    cover.blue = record.colorB;
    cover.autoCoverFaces = record.coverPlacement != 0;
    // The record stores the top-left corner, the model the centre: x 0.2 with width 0.3 gives
    // 0.35.
    cover.xPercent = double(record.x) + 0.5 * double(record.coverWidth);
    cover.yPercent = double(record.y) + 0.5 * double(record.coverHeight);
    cover.scale = record.GetCoverScale();
    cover.rotationDegrees = record.angle;
    cover.detectedFaces = faces;
    // The record numbers blur and pixelate the other way round from RedactionStyle, so a plain
    // cast or RedactionStyleFromInt would swap the two.
    switch (record.coverFillMode) {
    case 1: cover.style = RedactionStyle::Blur; break;
    case 2: cover.style = RedactionStyle::Pixelate; break;
    case 3: cover.style = RedactionStyle::Sunglasses; break;
    default: cover.style = RedactionStyle::SolidBar; break;
    }
    cover.shape = RedactionShapeFromInt(record.coverShape).value_or(RedactionShape::RoundedBar);
    // With placement 0 the target is set to Eyes but has no effect, as autoCoverFaces is false and
    // the manual region is drawn.
    cover.faceCoverTarget = record.coverPlacement == 2 ? FaceCoverTarget::FullFace : FaceCoverTarget::Eyes;
    return cover;
}
