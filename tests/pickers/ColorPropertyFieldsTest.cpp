// What a pick writes for each colour property type, and what Cancel's snapshot puts back.
#include "pickers/ColorPropertyFields.h"

#include "editors/ColorPropertyType.h"
#include "model/Watermark.h"

#include <gtest/gtest.h>

namespace {

namespace T = ColorPropertyType;

TEST(ColorPropertyFields, EachTypeWritesItsColourAndItsFurtherFields)
{
    Watermark w;
    // A pick on a new record also makes the background visible at 0.5. The second pick, further
    // down, finds 0.3 already there and leaves it.
    ASSERT_TRUE(ColorPropertyFields::WriteColor(w, T::TextBackground, {0.1f, 0.2f, 0.3f}));
    EXPECT_FLOAT_EQ(w.colorG2, 0.2f);
    EXPECT_FLOAT_EQ(w.opacity2, 0.5f);
    w.opacity2 = 0.3f;
    ColorPropertyFields::WriteColor(w, T::TextBackground, {0.1f, 0.2f, 0.3f});
    EXPECT_FLOAT_EQ(w.opacity2, 0.3f);

    Watermark tint;
    ColorPropertyFields::WriteColor(tint, T::ImageTint, {1, 0, 0});
    EXPECT_TRUE(tint.imageTinted);
    EXPECT_FLOAT_EQ(tint.imageTintK, 0.5f);

    Watermark shadow;
    // Unlike the background's opacity, a strength already set is replaced: 0.2 becomes 0.8.
    shadow.shadowK = 0.2f;
    ColorPropertyFields::WriteColor(shadow, T::ShadowColor, {0, 0, 1});
    EXPECT_TRUE(shadow.shadow);
    EXPECT_FLOAT_EQ(shadow.shadowK, 0.8f);
    EXPECT_FLOAT_EQ(shadow.shadowB, 1);

    Watermark lines;
    ColorPropertyFields::WriteColor(lines, T::LinesColor, {0, 1, 0});
    EXPECT_FLOAT_EQ(lines.colorG, 1) << "type 16 writes colour 1";
    EXPECT_FLOAT_EQ(lines.colorG2, 0);
    EXPECT_EQ(ColorPropertyFields::TitleKey(T::LinesColor), "WATERMARK > IMAGE-COLOR2");

    Watermark none;
    // One record goes through all the types without a colour, so the comparison after the loop
    // catches a write by any of them.
    for (const int type : {0, 17, 18, -1}) {
        EXPECT_FALSE(ColorPropertyFields::WriteColor(none, type, {1, 1, 1}));
        EXPECT_TRUE(ColorPropertyFields::TitleKey(type).isEmpty());
    }
    EXPECT_TRUE(ColorPropertyFields::Of(none) == ColorPropertyFields::Of(Watermark()));
}

TEST(ColorPropertyFields, TheSnapshotPutsBackWhatAPickSwitchedOn)
{
    Watermark w;
    // A value off its default: a restore that merely wrote defaults would pass the other checks
    // but lose this one.
    w.colorR3 = 0.25f;
    const ColorPropertyFields before = ColorPropertyFields::Of(w);
    ColorPropertyFields::WriteColor(w, T::ShadowColor, {1, 0, 0});
    ColorPropertyFields::WriteColor(w, T::ImageTint, {1, 0, 0});
    ColorPropertyFields::WriteColor(w, T::VectorBack, {1, 0, 0});
    // The result tells whether anything was changed: true here, and false at the end, when the
    // record already matches the snapshot.
    EXPECT_TRUE(before.RestoreInto(w));
    EXPECT_TRUE(ColorPropertyFields::Of(w) == before);
    EXPECT_FALSE(w.shadow);
    EXPECT_FALSE(w.imageTinted);
    EXPECT_FLOAT_EQ(w.opacity3, 0);
    EXPECT_FALSE(before.RestoreInto(w));
}

} // namespace
