/*
 * Checks the watermark record by itself: what its comparison counts, that a copy owns its data,
 * and what SetNewDefaults writes for several kinds. Each test sets the type before calling
 * SetNewDefaults, because the defaults are chosen by it. The crop and border defaults also depend
 * on surroundings: the fake services give the photo's size and the clip art fixture gives the
 * frames, so both must be filled before the call.
 */
#include "support/ClipArtFixture.h"
#include "support/FakeWatermarkServices.h"

#include "model/Watermark.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The type comes first because the defaults depend on it. The name, text and id follow, so they
// stand whatever the defaults write.
Watermark MakeText()
{
    Watermark w;
    w.type = Watermark::TYPE_TEXT;
    w.SetNewDefaults("CIBloom");
    w.name = "Logo";
    w.text = "(c) %PDATE1";
    w.id = 42;
    return w;
}

} // namespace

TEST(WatermarkTest, EqualityIgnoresIdentitySelectionAndTimes)
{
    const Watermark base = MakeText();
    // One field per entry, so no second change can hide the result. The selection is toggled
    // rather than set, so it differs from the base whatever its default is.
    const std::function<void(Watermark&)> ignored[] = {
        [](Watermark& w) { w.id = 7; },
        [](Watermark& w) { w.selected = !w.selected; },
        [](Watermark& w) { w.timeCreated = 1000; },
        [](Watermark& w) { w.timeModified = 2000; },
        [](Watermark& w) { w.isDefault = true; },
        [](Watermark& w) { w.isFlashPending = true; },
    };
    for (const auto& change : ignored) {
        Watermark other = base;
        change(other);
        EXPECT_TRUE(base.IsEqual(other));
    }
    // "logo" against "Logo" shows that case counts, and the empty KwStr that a missing name
    // differs from a given one. The step of 0.001 in x shows that positions get no tolerance that
    // wide.
    const std::function<void(Watermark&)> compared[] = {
        [](Watermark& w) { w.name = "logo"; },
        [](Watermark& w) { w.name = KwStr(); },
        [](Watermark& w) { w.text = "(c)"; },
        [](Watermark& w) { w.x += 0.001f; },
        [](Watermark& w) { w.isSelectionLocked = true; },
        [](Watermark& w) { w.opacity3 = 0.5f; },
        [](Watermark& w) { w.hiddenTextPassword = "secret"; },
        [](Watermark& w) { w.coverStrength = 0.2f; },
        [](Watermark& w) { w.filter.name = "CISepiaTone"; },
        [](Watermark& w) { w.exportCustomAlbumName = "Album"; },
        [](Watermark& w) { w.blendMode = 1; },
    };
    for (const auto& change : compared) {
        // A fresh copy for each change: if changes piled up, the first one, the name, would make
        // every later comparison unequal too.
        Watermark other = base;
        change(other);
        EXPECT_FALSE(base.IsEqual(other));
    }
}

TEST(WatermarkTest, CopiesOwnTheirFilter)
{
    FakeWatermarkServices services;
    auto source = std::make_unique<Watermark>();
    source->type = Watermark::TYPE_FILTER;
    source->SetNewDefaults("CIBloom");
    ASSERT_EQ(source->filter.params.numberOfItems, 2);
    ASSERT_STREQ(source->filter.params.items[0].name, "inputRadius");

    // Both records are on the heap so that each can be destroyed at a chosen point below.
    auto copy = std::make_unique<Watermark>(*source);
    copy->filter.params.items[0].values[0] = 0.9f;
    copy->filter.params.items[0].name = "inputAngle";
    EXPECT_EQ(source->filter.params.items[0].values[0], 10.0f);
    EXPECT_STREQ(source->filter.params.items[0].name, "inputRadius");
    EXPECT_FALSE(source->IsEqual(*copy));

    Watermark assigned;
    assigned = *copy;
    // The source of the assignment goes before the assigned record is read, so a parameter array
    // shared between the two would show up here.
    copy.reset();
    EXPECT_EQ(assigned.filter.params.items[0].values[0], 0.9f);
    source.reset();
    EXPECT_STREQ(assigned.filter.name, "CIBloom");
}

TEST(WatermarkTest, NewCropRecordIsASquareOfThePhotosShorterSide)
{
    FakeWatermarkServices services;
    struct Case
    {
        // The side is the shorter edge held between 64 and 6400: 9000 x 8000 gives 8000, cut to
        // 6400, while 30 x 20 gives 20, raised to 64. A photo of no size gets 64 too.
        float width, height, side;
    } cases[] = {{0, 0, 64}, {4000, 3000, 3000}, {9000, 8000, 6400}, {30, 20, 64}};
    for (const Case& c : cases) {
        services.imageWidth = c.width;
        services.imageHeight = c.height;
        Watermark w;
        w.type = Watermark::TYPE_CROP;
        w.SetNewDefaults("CIBloom");
        EXPECT_EQ(w.imageWidth, c.side) << c.width << "x" << c.height;
        EXPECT_EQ(w.imageHeight, c.side);
        EXPECT_EQ(w.sizeMode, 0);
        EXPECT_TRUE(w.selected);
    }
}

TEST(WatermarkTest, NewBorderTakesItsFrameFromTheCatalogue)
{
    FakeWatermarkServices services;
    // A frame without a base scale is no frame to draw: the record keeps its plain defaults.
    {
        // The inner scope ends this fixture before the next one is set up.
        ClipArtFixture catalogue;
        catalogue.Add(1234, "Flat frame");
        Watermark plain;
        plain.type = Watermark::TYPE_BORDER;
        plain.SetNewDefaults("CIBloom");
        EXPECT_EQ(plain.clipArtId, 0);
        EXPECT_FLOAT_EQ(plain.opacity, 0.6f);
        EXPECT_EQ(plain.colorR + plain.colorG + plain.colorB, 0);
        EXPECT_EQ(plain.borderShadowRadius, -1);
    }

    ClipArtFixture catalogue;
    catalogue.Add(2065965660.0, "Frame 1", 0.5f, 120, 80);
    Watermark border;
    border.type = Watermark::TYPE_BORDER;
    border.SetNewDefaults("CIBloom");
    EXPECT_EQ(border.clipArtId, 2065965660.0);
    EXPECT_FLOAT_EQ(border.imageScale, 0.16f);
    EXPECT_EQ(border.imageWidth, 120);
    EXPECT_EQ(border.borderShadowRadius, 0);
    EXPECT_FLOAT_EQ(border.colorG, 0.5f);
    EXPECT_FLOAT_EQ(border.borderInset, 0.1f);
}

TEST(WatermarkTest, KindNamesAndDefaults)
{
    for (int32_t type = 1; type <= 14; ++type)
        EXPECT_EQ(Watermark::GetTypeByName(Watermark::GetTypeName(type)), type);
    EXPECT_STREQ(Watermark::GetTypeName(0), "INVALID");
    EXPECT_STREQ(Watermark::GetTypeName(15), "INVALID");
    EXPECT_EQ(Watermark::GetTypeByName("export_ops"), Watermark::TYPE_EXPORT_OPS);
    // The text given for an unknown type maps back to no type, so it can't be taken for a kind.
    EXPECT_EQ(Watermark::GetTypeByName("INVALID"), Watermark::TYPE_NONE);

    Watermark cover;
    cover.type = Watermark::TYPE_COVER;
    cover.SetNewDefaults("CIBloom");
    // The position is the cover's corner as a fraction of the photo, so adding half the size gives
    // the centre.
    EXPECT_FLOAT_EQ(cover.x + cover.coverWidth / 2, 0.5f);
    EXPECT_FLOAT_EQ(cover.y + cover.coverHeight / 2, 0.5f);
    EXPECT_EQ(cover.coverShape, 1);
    EXPECT_FLOAT_EQ(cover.GetCoverIntensity(), 24);
    // The intensity follows the field at the time of the call: no new defaults are set between the
    // 24 and the 36.
    cover.coverStrength = 3;
    EXPECT_FLOAT_EQ(cover.GetCoverIntensity(), 36);

    Watermark text = MakeText();
    EXPECT_STREQ(text.textFontName, "Helvetica Neue");
    EXPECT_TRUE(text.shadow);
    EXPECT_FLOAT_EQ(text.shadowK, 0.8f);
    EXPECT_EQ(text.horPosPin, 3);
    EXPECT_TRUE(text.fxTransparent);

    // Every kind with a default name has its text in the English table.
    const std::vector<WatermarkDefaultName> rows = GetDefaultWatermarkNames();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_EQ(rows.size(), 14u);
    for (const WatermarkDefaultName& row : rows) EXPECT_NE(row.text, QString::fromLatin1(row.key)) << row.key;
}
