/*
 * Checks the model of a redaction cover: the values a new one starts with, the conversion of its
 * style, shape and face target from texts and integers, and its construction from a stored
 * Watermark record. CoverRecord builds the sample record. The last test translates it as it
 * stands, then overwrites five of its fields case by case to reach the fallbacks and limits. The
 * tests share no state, so they can run in any order.
 */
#include "redaction/RedactionWatermark.h"

#include "model/Watermark.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <cmath>

TEST(RedactionWatermarkTest, NewCoverHasTheDefaultsAndItsOwnId)
{
    const RedactionWatermark a, b;
    EXPECT_EQ(a.name, QStringLiteral("Redact/Pixelate Watermark"));
    EXPECT_TRUE(a.isSelected);
    EXPECT_EQ(a.style, RedactionStyle::SolidBar);
    EXPECT_EQ(a.shape, RedactionShape::RoundedBar);
    EXPECT_DOUBLE_EQ(a.widthPercent, 0.35);
    EXPECT_DOUBLE_EQ(a.heightPercent, 0.12);
    EXPECT_DOUBLE_EQ(a.cornerRadiusPercent, 0.08);
    EXPECT_DOUBLE_EQ(a.intensity, 24);
    EXPECT_EQ(a.red + a.green + a.blue, 0);
    EXPECT_DOUBLE_EQ(a.opacity, 1);
    EXPECT_EQ(a.shadowOpacity, 0);
    EXPECT_EQ(a.shadowRadiusPercent, 0);
    EXPECT_DOUBLE_EQ(a.xPercent, 0.5);
    EXPECT_DOUBLE_EQ(a.yPercent, 0.5);
    EXPECT_DOUBLE_EQ(a.scale, 1);
    EXPECT_EQ(a.rotationDegrees, 0);
    EXPECT_FALSE(a.autoCoverFaces);
    EXPECT_EQ(a.faceCoverTarget, FaceCoverTarget::Eyes);
    EXPECT_TRUE(a.detectedFaces.empty());
    // The pattern is anchored and lists capitals only, so an id in lower case or wrapped in
    // braces, as QUuid::toString gives by default, does not match.
    const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(a.id).hasMatch()) << a.id.toStdString();
    EXPECT_NE(a.id, b.id);

    const RedactionWatermark named(QStringLiteral("Eyes"), RedactionStyle::Blur, RedactionShape::Oval);
    EXPECT_EQ(named.name, QStringLiteral("Eyes"));
    EXPECT_EQ(named.style, RedactionStyle::Blur);
    EXPECT_EQ(named.shape, RedactionShape::Oval);
    // The arguments replace name, style and shape only; the width still comes from the defaults.
    EXPECT_DOUBLE_EQ(named.widthPercent, 0.35);
}

TEST(RedactionWatermarkTest, EnumerationsReadTextsAndIntegers)
{
    struct StyleCase
    {
        const char* text;
        RedactionStyle style;
    };
    // Texts match without regard to case but are not trimmed: " blur" and the empty text both fall
    // back to SolidBar. Sunglasses answers to two spellings.
    for (const StyleCase& c : {StyleCase{"Pixelate", RedactionStyle::Pixelate},
                               {"blur", RedactionStyle::Blur},
                               {"GLASSES", RedactionStyle::Sunglasses},
                               {"SunGlasses", RedactionStyle::Sunglasses},
                               {" blur", RedactionStyle::SolidBar},
                               {"", RedactionStyle::SolidBar}})
        EXPECT_EQ(RedactionStyleFromString(QString::fromUtf8(c.text)), c.style) << c.text;
    EXPECT_EQ(RedactionShapeFromString(QStringLiteral("RECTANGLE")), RedactionShape::Rectangle);
    EXPECT_EQ(RedactionShapeFromString(QStringLiteral("oval")), RedactionShape::Oval);
    // A trailing space is enough to miss Oval and end at the fallback, RoundedBar.
    EXPECT_EQ(RedactionShapeFromString(QStringLiteral("oval ")), RedactionShape::RoundedBar);
    EXPECT_EQ(FaceCoverTargetFromString(QStringLiteral("Full")), FaceCoverTarget::FullFace);
    EXPECT_EQ(FaceCoverTargetFromString(QStringLiteral("fullface")), FaceCoverTarget::FullFace);
    EXPECT_EQ(FaceCoverTargetFromString(QStringLiteral("Eyes")), FaceCoverTarget::Eyes);

    EXPECT_EQ(stringValue(RedactionStyle::SolidBar), QStringLiteral("Solid Bar"));
    EXPECT_EQ(stringValue(RedactionStyle::Sunglasses), QStringLiteral("Sunglasses"));
    EXPECT_EQ(stringValue(RedactionShape::RoundedBar), QStringLiteral("Rounded Bar"));
    EXPECT_EQ(stringValue(FaceCoverTarget::FullFace), QStringLiteral("Full Face"));
    // Every display text reads back as its value.
    for (int64_t v = 0; v <= 3; ++v)
        EXPECT_EQ(RedactionStyleFromString(stringValue(*RedactionStyleFromInt(v))), RedactionStyle(v));

    EXPECT_EQ(RedactionStyleFromInt(3), RedactionStyle::Sunglasses);
    // An integer outside the range gives an empty optional, whereas an unknown text gives a
    // fallback value. The loop above may dereference the result without a check because it stays
    // within 0 to 3.
    EXPECT_FALSE(RedactionStyleFromInt(4).has_value());
    EXPECT_FALSE(RedactionStyleFromInt(-1).has_value());
    EXPECT_EQ(RedactionShapeFromInt(2), RedactionShape::Oval);
    EXPECT_FALSE(RedactionShapeFromInt(3).has_value());
    EXPECT_EQ(FaceCoverTargetFromInt(1), FaceCoverTarget::FullFace);
    EXPECT_FALSE(FaceCoverTargetFromInt(2).has_value());
}

namespace {

// Fill mode, shape, placement and the green channel keep the record's own defaults here; a test
// that depends on the first three sets them itself.
Watermark CoverRecord()
{
    Watermark w;
    w.type = Watermark::TYPE_COVER;
    w.name = KwStr("My Redact");
    w.selected = true;
    w.x = 0.2f;
    w.y = 0.3f;
    w.coverWidth = 0.4f;
    w.coverHeight = 0.2f;
    w.coverCorners = 0.1f;
    w.coverStrength = 0.5f;
    w.opacity = 0.75f;
    w.colorR = 1;
    w.colorB = 0.5f;
    w.imageScale = 2;
    w.angle = 30;
    return w;
}

} // namespace

TEST(RedactionWatermarkTest, RecordTranslatesIntoTheCoverModel)
{
    const DetectedFaceList faces{DetectedFaceRegion(0.5, 0.4, 0.1, 0, 0.5, 0.5, 0.3, 0.4)};
    const RedactionWatermark cover = CensorLayer_MakeCoverModel(CoverRecord(), faces);
    EXPECT_EQ(cover.name, QStringLiteral("My Redact"));
    EXPECT_TRUE(cover.isSelected);
    // The record stores the top left corner and the model the centre, so half the size is added:
    // 0.2 + 0.4 / 2 = 0.4 across and 0.3 + 0.2 / 2 = 0.4 down.
    EXPECT_NEAR(cover.xPercent, 0.4, 1e-6);
    EXPECT_NEAR(cover.yPercent, 0.4, 1e-6);
    EXPECT_NEAR(cover.widthPercent, 0.4, 1e-6);
    EXPECT_NEAR(cover.cornerRadiusPercent, 0.1, 1e-6);
    // Strength 0 to 1 spreads over intensity 12 to 36: 12 + 24 * 0.5 = 24.
    EXPECT_DOUBLE_EQ(cover.intensity, 24);
    EXPECT_DOUBLE_EQ(cover.opacity, 0.75);
    EXPECT_DOUBLE_EQ(cover.red, 1);
    EXPECT_DOUBLE_EQ(cover.blue, 0.5);
    EXPECT_DOUBLE_EQ(cover.scale, 2);
    EXPECT_DOUBLE_EQ(cover.rotationDegrees, 30);
    EXPECT_FALSE(cover.autoCoverFaces);
    // The faces passed in are carried over even though automatic covering is off.
    EXPECT_EQ(cover.detectedFaces.size(), 1u);
    EXPECT_EQ(cover.shadowRadiusPercent, 0);

    struct Case
    {
        int32_t fillMode, shape, placement;
        float strength, imageScale;
        RedactionStyle style;
        RedactionShape outShape;
        bool autoCover;
        FaceCoverTarget target;
        double intensity, scale;
    };
    // Fill modes 7 and -1 fall back to SolidBar, shapes 5 and -1 to RoundedBar. Placement 0 leaves
    // automatic covering off, 2 covers the full face, and both 1 and the unknown 9 cover the eyes.
    // Strength is limited to 0 to 1 first, so 1.7 gives 36 and -0.2 gives 12, while 0.25 gives 12
    // + 6 = 18. An image scale of 0 or 0.00001 counts as 1.
    const Case cases[] = {
        {1, 0, 0, 1.7f, 0, RedactionStyle::Blur, RedactionShape::RoundedBar, false, FaceCoverTarget::Eyes, 36,
         1},
        {2, 1, 1, -0.2f, 1e-5f, RedactionStyle::Pixelate, RedactionShape::Rectangle, true,
         FaceCoverTarget::Eyes, 12, 1},
        {3, 2, 2, 0, 3, RedactionStyle::Sunglasses, RedactionShape::Oval, true, FaceCoverTarget::FullFace, 12,
         3},
        {7, 5, 9, 1, 1, RedactionStyle::SolidBar, RedactionShape::RoundedBar, true, FaceCoverTarget::Eyes, 36,
         1},
        {-1, -1, 2, 0.25f, 1, RedactionStyle::SolidBar, RedactionShape::RoundedBar, true,
         FaceCoverTarget::FullFace, 18, 1},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps the values of one case out of the next.
        Watermark w = CoverRecord();
        w.coverFillMode = c.fillMode;
        w.coverShape = c.shape;
        w.coverPlacement = c.placement;
        w.coverStrength = c.strength;
        w.imageScale = c.imageScale;
        const RedactionWatermark m = CensorLayer_MakeCoverModel(w, {});
        // The fill mode differs in each case, so it is enough to tell which one failed.
        SCOPED_TRACE(c.fillMode);
        EXPECT_EQ(m.style, c.style);
        EXPECT_EQ(m.shape, c.outShape);
        EXPECT_EQ(m.autoCoverFaces, c.autoCover);
        EXPECT_EQ(m.faceCoverTarget, c.target);
        EXPECT_DOUBLE_EQ(m.intensity, c.intensity);
        EXPECT_FLOAT_EQ(float(m.scale), float(c.scale));
    }
}
