/*
 * Checks how photo filters are stored, compared, described and applied to a picture. Filters are
 * cloned from the system catalogue, changed by the test, and then go either through Save and Load
 * as raw bytes or through FilterUIImage as pixels. Records that differ from the current layout,
 * such as older versions or bad counts, are put together field by field with RecordWriter. Pixel
 * checks read fixed coordinates of TestPicture, so its geometry and the expected positions have to
 * change together.
 */
#include "model/PhotoFilter.h"
#include "model/PhotoFilterRegistry.h"
#include "model/SystemPhotoFilters.h"

#include "core/KwLocalize.h"

#include "core/KwReadBuffer.h"
#include "core/KwWriteBuffer.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A picture with colour ramps, a bright square (edges) and a dark corner.
KwImage TestPicture(int w = 64, int h = 48)
{
    // At the default 64 x 48 the white square covers x 16 to 31 and y 12 to 23, and the dark
    // corner covers 0 to 5 both ways. The tests take their sample pixels from these areas.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 + x * 180 / w, 30 + y * 160 / h, 150 - x * 100 / w));
    QPainter painter(&image);
    painter.fillRect(w / 4, h / 4, w / 4, h / 4, Qt::white);
    painter.fillRect(0, 0, 6, 6, QColor(10, 10, 10));
    // A scale other than 1 lets a test notice a filter that drops the scale of its input.
    return KwImage(image, 2.0f);
}

PhotoFilter Catalogued(const char* name)
{
    const PhotoFilter* f = GetSystemPhotoFilters().GetFilter(name);
    // A function that returns a value cannot use ASSERT, so an unknown name is reported here and
    // the test goes on with an empty filter.
    EXPECT_NE(f, nullptr) << name;
    PhotoFilter copy;
    if (f) copy.Clone(*f);
    return copy;
}

void SetValue(PhotoFilter& filter, const char* key, float v0, float v1 = 0, float v2 = 0, float v3 = 0)
{
    // All four values are overwritten, so components the caller leaves out become 0. Only the
    // first parameter with this key changes.
    for (PhotoFilter::Param& p : filter.params) {
        if (std::strcmp(p.name, key) == 0) {
            p.values[0] = v0;
            p.values[1] = v1;
            p.values[2] = v2;
            p.values[3] = v3;
            return;
        }
    }
    // Without this failure a misspelt key would leave the defaults in place, and the test would
    // check something else than it says.
    ADD_FAILURE() << "no parameter " << key;
}

QByteArray Bytes(const PhotoFilter& filter)
{
    KwWriteBuffer buffer;
    filter.Save(&buffer);
    // The byte array makes its own copy, so it outlives the local write buffer.
    return QByteArray(reinterpret_cast<const char*>(buffer.data), buffer.length);
}

// The filter to load into is taken by value: a test can see what a load keeps of earlier contents
// while its own filter stays as it was.
PhotoFilter LoadBytes(const QByteArray& bytes, PhotoFilter start = PhotoFilter())
{
    KwReadBuffer buffer(bytes.constData(), int32_t(bytes.size()));
    start.Load(&buffer);
    return start;
}

// A record written by hand: version (marker unless bare), names, flag, reserved, params.
struct RecordWriter
{
    KwWriteBuffer b;
    void Header(float version, const char* name, const char* display, bool flag, bool bare = false)
    {
        // The bare form starts with the version as a plain integer; the other form goes through
        // WriteVersion, which puts a marker before a float.
        if (bare)
            b.WriteInt(int32_t(version));
        else
            b.WriteVersion(version);
        KwStr(name).Write(&b);
        KwStr(display).Write(&b);
        // The flag exists from version 101 and the 8 reserved bytes from 102, so a version 100
        // record goes straight from the names to the parameter count.
        if (version >= 101) b.WriteBool(flag);
        if (version >= 102) {
            b.WriteInt(0);
            b.WriteInt(0);
        }
    }
    void Param(float version, int type, const char* name, int valueCount, float first)
    {
        b.WriteInt(type);
        // The same text serves as name and as display name.
        KwStr(name).Write(&b);
        KwStr(name).Write(&b);
        b.WriteInt(valueCount);
        // The values count up so that each position can be told apart: first 7 with a count of 4
        // writes 7, 8, 9, 10.
        for (int i = 0; i < valueCount; ++i) b.WriteFloat(first + i);
        if (version >= 101) b.WriteBool(true);
    }
    QByteArray Bytes() const { return QByteArray(reinterpret_cast<const char*>(b.data), b.length); }
};

bool SamePixels(const KwImage& a, const KwImage& b, bool = false)
{
    // QImage equality also depends on the pixel format, so both sides are brought to one format
    // first.
    return a.GetQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           b.GetQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRgb Pixel(const KwImage& image, int x, int y)
{
    // The coordinates are those of the stored pixels and are not divided by the image's scale.
    return image.GetQImage().pixel(x, y);
}

} // namespace

TEST(PhotoFilterTest, RecordRoundTripsAndHasItsLayout)
{
    PhotoFilter filter = Catalogued("CIVignetteEffect");
    filter.flag = true;
    filter.params.items[1].flag = true;
    SetValue(filter, "inputCenter", 0.25f, 0.75f);
    const QByteArray bytes = Bytes(filter);

    int32_t tag;
    float version;
    // The bytes are copied out because nothing promises that the array is aligned for an int or a
    // float.
    std::memcpy(&tag, bytes.constData(), 4);
    std::memcpy(&version, bytes.constData() + 4, 4);
    EXPECT_EQ(uint32_t(tag), 0xABBAFEEDu);
    EXPECT_EQ(version, 102.0f);
    // Marker, two strings, flag, reserved, count; per parameter type, two strings, count, 4 values, flag.
    auto str = [](const KwStr& s) { return s.IsEmpty() ? 12 : 12 + int(std::strlen(s)) + 1; };
    // A string takes 12 bytes, and when it is not empty also its characters and a terminator:
    // CIVignetteEffect has 16 characters and takes 29. The fixed part is 8 for marker and version,
    // 1 for the flag, 8 reserved and 4 for the count.
    int expected = 8 + str(filter.name) + str(filter.displayName) + 1 + 8 + 4;
    for (const PhotoFilter::Param& p : filter.params)
        expected += 4 + str(p.name) + str(p.displayName) + 4 + 16 + 1;
    EXPECT_EQ(bytes.size(), expected);

    const PhotoFilter back = LoadBytes(bytes);
    EXPECT_TRUE(back.IsEqual(filter));
    EXPECT_TRUE(back.flag);
    ASSERT_EQ(back.params.numberOfItems, filter.params.numberOfItems);
    EXPECT_TRUE(back.params.items[1].flag);
    EXPECT_EQ(back.params.items[0].type, PhotoFilter::PARAM_VECTOR);
    EXPECT_STREQ(back.params.items[0].name, "inputCenter");
    // A filter we lack keeps its stored display name.
    PhotoFilter foreign;
    foreign.name = "CIKaleidoscope";
    foreign.displayName = "Kaleidoscope";
    EXPECT_STREQ(LoadBytes(Bytes(foreign)).displayName, "Kaleidoscope");
}

TEST(PhotoFilterTest, DamagedRecordsLoadWhatTheyCan)
{
    // A count of 17: names and flag, no parameters.
    RecordWriter many;
    many.Header(102, "CIBloom", "Bloom", true);
    many.b.WriteInt(17);
    PhotoFilter f = LoadBytes(many.Bytes());
    EXPECT_STREQ(f.name, "CIBloom");
    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.params.numberOfItems, 0);

    // The second parameter declares 5 values: the first stays whole, the second has zero values.
    RecordWriter five;
    five.Header(102, "CIBloom", "Bloom", false);
    five.b.WriteInt(2);
    five.Param(102, 2, "inputRadius", 4, 7);
    // A parameter holds four values, so a declared count of 5 cannot be taken over.
    five.Param(102, 2, "inputIntensity", 5, 9);
    f = LoadBytes(five.Bytes());
    ASSERT_EQ(f.params.numberOfItems, 2);
    // The first parameter was written as 7, 8, 9, 10, so its fourth value shows that it was read
    // to the end.
    EXPECT_EQ(f.params.items[0].values[3], 10.0f);
    EXPECT_EQ(f.params.items[1].type, 2);
    // Type and names stand before the count in the record, so they are already read when the count
    // turns out to be bad.
    EXPECT_STREQ(f.params.items[1].name, "inputIntensity");
    EXPECT_EQ(f.params.items[1].values[0], 0.0f);

    // Version 103: parameters gone, names as before.
    RecordWriter newer;
    newer.Header(103, "CIGloom", "Gloom", true);
    PhotoFilter before = Catalogued("CIBloom");
    // Loading into a filled CIBloom tells kept from overwritten: the record's own name, CIGloom,
    // must not show up.
    f = LoadBytes(newer.Bytes(), before);
    EXPECT_STREQ(f.name, "CIBloom");
    EXPECT_EQ(f.params.numberOfItems, 0);

    // Versions 100 (marker) and 5 (bare): no flags, no reserved bytes; fewer values read from the first.
    for (bool bare : {false, true}) {
        const float version = bare ? 5 : 100;
        RecordWriter old;
        // The flag is passed as true, but Header does not write it below version 101, so the
        // loaded filter must end up with false.
        old.Header(version, "CIGaussianBlur", "Old name", true, bare);
        old.b.WriteInt(1);
        old.Param(version, 2, "inputRadius", 2, 3);
        f = LoadBytes(old.Bytes());
        EXPECT_FALSE(f.flag);
        EXPECT_STREQ(f.displayName, "Gaussian Blur"); // the catalogue's current name
        ASSERT_EQ(f.params.numberOfItems, 1);
        EXPECT_FALSE(f.params.items[0].flag);
        EXPECT_EQ(f.params.items[0].values[0], 3.0f);
        EXPECT_EQ(f.params.items[0].values[1], 4.0f);
        // Only 3 and 4 were stored; the values the record does not have must be zero.
        EXPECT_EQ(f.params.items[0].values[2], 0.0f);
    }

    // A record cut short keeps the appended parameter.
    QByteArray cut = five.Bytes();
    // The 30 bytes take away the flag (1), the five floats (20), the count (4) and the last 5
    // bytes of the second parameter's strings, so the record ends in the middle of that parameter.
    cut.chop(30);
    f = LoadBytes(cut);
    EXPECT_EQ(f.params.numberOfItems, 2);
}

TEST(PhotoFilterTest, EqualityComparesNameFlagAndValues)
{
    const PhotoFilter a = Catalogued("CIBloom");
    PhotoFilter b = a.Clone();
    b.displayName = "Other";
    b.params.items[0].displayName = "Other";
    // Display names do not count for equality, neither the filter's nor a parameter's.
    EXPECT_TRUE(a.IsEqual(b));
    // Values are compared exactly, without a tolerance, and the fourth one counts too.
    b.params.items[0].values[3] = 1e-9f;
    EXPECT_FALSE(a.IsEqual(b));
    b = a.Clone();
    b.params.RemoveItem(1);
    EXPECT_FALSE(a.IsEqual(b));
    b = a.Clone();
    // Names are compared with their case.
    b.name = "cibloom";
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(PhotoFilterTest, RangesAnglesAndLabels)
{
    const PhotoFilter motion = Catalogued("CIMotionBlur");
    // Starting at 1 shows that the call really writes a lower end of 0.
    float lo = 1, hi = 1;
    motion.GetParamRange(0, &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 100.0f);
    EXPECT_FALSE(motion.IsParamAngle(0));
    EXPECT_TRUE(motion.IsParamAngle(1));
    motion.GetParamRange(1, &lo, &hi);
    EXPECT_EQ(lo, -180.0f);
    EXPECT_EQ(hi, 180.0f);

    PhotoFilter unknown = motion.Clone();
    unknown.name = "CINotAFilter";
    // Both variables still hold -180 and 180 here, so the zeros have to come from this call.
    unknown.GetParamRange(0, &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    EXPECT_FALSE(unknown.IsParamAngle(1));

    EXPECT_STREQ(SystemPhotoFilters::MakeParamLabel("inputCenterPoint"), "Center Point");
    // The prefix "input" goes away and a space is put between a capital and what stands before it,
    // so an abbreviation is split into its letters.
    EXPECT_STREQ(SystemPhotoFilters::MakeParamLabel("inputEV"), "E V");
}

TEST(PhotoFilterTest, CatalogueHoldsUsableFiltersWithDefaults)
{
    SystemPhotoFilters& catalogue = GetSystemPhotoFilters();
    // An empty catalogue must stop the test here, since the loop below would then pass without
    // checking anything.
    ASSERT_GT(catalogue.categories.numberOfItems, 0);
    for (const SystemPhotoFilters::Category& c : catalogue.categories) {
        EXPECT_GT(c.filters.numberOfItems, 0);
        // A category refers by index to its row in knownCategories, and both must carry the same
        // title.
        EXPECT_STREQ(c.title, SystemPhotoFilters::knownCategories[c.knownIndex].title);
        for (const PhotoFilter& f : c.filters) {
            EXPECT_STRNE(f.name, "CIDepthOfField");
            for (const PhotoFilter::Param& p : f.params) EXPECT_TRUE(p.type >= 2 && p.type <= 4);
        }
    }
    EXPECT_STREQ(*catalogue.GetCategoryTitle(0), "Blur");
    // An index past the end gives a null pointer, not an empty title.
    EXPECT_EQ(catalogue.GetCategoryTitle(99), nullptr);
    EXPECT_EQ(catalogue.GetFilter(""), nullptr);
    EXPECT_EQ(catalogue.GetFilter("cibloom"), nullptr);
    EXPECT_FALSE(catalogue.GetFilterDescription("CIBloom").IsEmpty());
    EXPECT_TRUE(catalogue.GetFilterDescription("CINotAFilter").IsEmpty());

    const PhotoFilter bloom = Catalogued("CIBloom");
    ASSERT_EQ(bloom.params.numberOfItems, 2);
    EXPECT_STREQ(bloom.params.items[0].name, "inputRadius");
    EXPECT_EQ(bloom.params.items[0].values[0], 10.0f);
    EXPECT_EQ(bloom.params.items[1].values[0], 0.5f);
    // A size default is a hundredth; a position default as for a 100-pixel square.
    const PhotoFilter vignette = Catalogued("CIVignetteEffect");
    EXPECT_FLOAT_EQ(vignette.params.items[0].values[0], 0.5f);
    EXPECT_FLOAT_EQ(vignette.params.items[1].values[0], 1.5f);
    const PhotoFilter mono = Catalogued("CIColorMonochrome");
    EXPECT_EQ(mono.params.items[0].type, PhotoFilter::PARAM_COLOR);
    // The fourth value of a colour is its alpha, and the default colour is opaque.
    EXPECT_FLOAT_EQ(mono.params.items[0].values[3], 1.0f);
}

TEST(PhotoFilterTest, NamesDescriptionsAndCategoriesComeFromTheStringTables)
{
    // Every text the picker shows has its key in the English table, so other tables can translate it.
    for (const PhotoFilterDef& def : PhotoFilterRegistry()) {
        const QString name = QStringLiteral("PHOTO-FILTER > %1 > NAME").arg(def.name);
        // This relies on KwLocalize giving back the key itself when it has no text for it, so a
        // different result proves that the entry exists.
        EXPECT_NE(KwLocalize(name), name) << def.name;
        EXPECT_EQ(PhotoFilterDisplayName(def), KwStr(KwLocalize(name)));
        const QString description = QStringLiteral("PHOTO-FILTER > %1 > DESCRIPTION").arg(def.name);
        // A description is optional; a filter without one needs no key.
        if (def.description && *def.description) {
            EXPECT_NE(KwLocalize(description), description) << def.name;
        }
    }
    // The table of known categories ends with a row whose key is null.
    for (int row = 0; SystemPhotoFilters::knownCategories[row].key; ++row) {
        const QString key =
            QStringLiteral("PHOTO-FILTER-CATEGORY > %1").arg(SystemPhotoFilters::knownCategories[row].key);
        EXPECT_NE(KwLocalize(key), key) << SystemPhotoFilters::knownCategories[row].key;
    }
    // A filter record keeps the catalogue's current name over the one it was saved with.
    PhotoFilter bloom = Catalogued("CIBloom");
    bloom.displayName = "Old name";
    KwWriteBuffer out;
    bloom.Save(&out);
    PhotoFilter read;
    KwReadBuffer in(out.data, out.length);
    read.Load(&in);
    EXPECT_EQ(read.displayName, KwStr(KwLocalize("PHOTO-FILTER > CIBloom > NAME")));
}

TEST(PhotoFilterTest, StrengthZeroOrNoFilterGivesTheSameImage)
{
    const KwImage picture = TestPicture();
    const PhotoFilter bloom = Catalogued("CIBloom");
    // NaN fails every ordered comparison, so a plain check for strength <= 0 would let it through.
    // It has to count as no filtering as well.
    for (float strength : {0.0f, -0.5f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_TRUE(bloom.FilterUIImage(picture, strength).IsSameImage(picture)) << strength;
    PhotoFilter none;
    EXPECT_TRUE(none.FilterUIImage(picture, 1).IsSameImage(picture));
    PhotoFilter unknown = bloom.Clone();
    unknown.name = "CIKaleidoscope";
    EXPECT_TRUE(unknown.FilterUIImage(picture, 1).IsSameImage(picture));
    EXPECT_TRUE(bloom.FilterUIImage(KwImage(), 1).IsNull());

    const KwImage full = bloom.FilterUIImage(picture, 1);
    EXPECT_FALSE(full.IsSameImage(picture));
    EXPECT_EQ(full.GetScale(), 2.0f);
    EXPECT_EQ(full.GetQImage().size(), picture.GetQImage().size());
    // A strength above 1 acts like 1.
    EXPECT_TRUE(SamePixels(full, bloom.FilterUIImage(picture, 7), false));
}

TEST(PhotoFilterTest, EveryCataloguedFilterChangesThePicture)
{
    const KwImage picture = TestPicture();
    // Filters whose defaults leave a picture alone get a setting that does something.
    struct Setting
    {
        const char* name;
        const char* key;
        float value;
    };
    const Setting settings[] = {
        {"CIColorControls", "inputSaturation", 0.2f}, {"CIHueAdjust", "inputAngle", 1.5f},
        {"CIVibrance", "inputAmount", 1.0f},          {"CIVignette", "inputIntensity", 1.0f},
        {"CIWhitePointAdjust", "inputColor", 0.5f},
    };
    int count = 0;
    for (const SystemPhotoFilters::Category& c : GetSystemPhotoFilters().categories) {
        for (const PhotoFilter& f : c.filters) {
            PhotoFilter filter = f.Clone();
            // The setting goes into the first two values and 1 into the others. For
            // CIWhitePointAdjust that makes the colour 0.5, 0.5, 1 with full alpha, which is no
            // longer a neutral white.
            for (const Setting& s : settings)
                if (std::strcmp(filter.name, s.name) == 0) SetValue(filter, s.key, s.value, s.value, 1, 1);
            const KwImage out = filter.FilterUIImage(picture, 1);
            EXPECT_FALSE(SamePixels(out, picture, false)) << filter.name;
            // Pixel (10, 10) lies on the ramps, outside both the dark corner and the white square.
            // Filtering an opaque picture must leave it opaque.
            EXPECT_EQ(qAlpha(Pixel(out, 10, 10)), 255) << filter.name;
            ++count;
        }
    }
    // The lower bound catches a catalogue that has lost many entries, yet leaves room to add
    // filters.
    EXPECT_GE(count, 30);
}

TEST(PhotoFilterTest, FiltersDoWhatTheySay)
{
    const KwImage picture = TestPicture();
    // (20, 15) is inside the white square, and (2, 2) is inside the dark corner, where red is 10
    // and its inverse 245.
    const QRgb white = Pixel(picture, 20, 15), dark = Pixel(picture, 2, 2);

    const KwImage inverted = Catalogued("CIColorInvert").FilterUIImage(picture, 1);
    EXPECT_EQ(Pixel(inverted, 20, 15), qRgb(0, 0, 0));
    EXPECT_EQ(qRed(Pixel(inverted, 2, 2)), 255 - qRed(dark));
    // Half strength lands half-way.
    const KwImage half = Catalogued("CIColorInvert").FilterUIImage(picture, 0.5f);
    // White goes from 255 to 0 at full strength, so half-way is 127.5; the tolerance takes up the
    // rounding.
    EXPECT_NEAR(qRed(Pixel(half, 20, 15)), 128, 2);

    const KwImage noir = Catalogued("CIPhotoEffectNoir").FilterUIImage(picture, 1);
    // The source pixel here is 152, 130, 88, so equal channels can only come from the filter.
    const QRgb n = Pixel(noir, 40, 30);
    EXPECT_EQ(qRed(n), qGreen(n));
    EXPECT_EQ(qGreen(n), qBlue(n));

    const KwImage sepia = Catalogued("CISepiaTone").FilterUIImage(picture, 1);
    const QRgb s = Pixel(sepia, 50, 40);
    EXPECT_GT(qRed(s), qGreen(s));
    EXPECT_GT(qGreen(s), qBlue(s));

    // A blur spreads the white square's edge; sharpening pushes it further apart.
    const KwImage blurred = Catalogued("CIGaussianBlur").FilterUIImage(picture, 1);
    // Column 16 is the first one of the square and must lose brightness; column 14 is two pixels
    // outside it, where red starts at 79, and must gain some.
    EXPECT_LT(qRed(Pixel(blurred, 16, 20)), qRed(white));
    EXPECT_GT(qRed(Pixel(blurred, 14, 20)), qRed(Pixel(picture, 14, 20)));

    PhotoFilter pixellate = Catalogued("CIPixellate");
    SetValue(pixellate, "inputScale", 8);
    SetValue(pixellate, "inputCenter", 0, 0);
    const KwImage blocks = pixellate.FilterUIImage(picture, 1);
    // With blocks of 8 pixels counted from (0, 0), one block covers x 32 to 39 and y 40 to 47. Its
    // opposite corners must match, and its colour is that of the source at the block's middle,
    // (36, 44).
    EXPECT_EQ(Pixel(blocks, 32, 40), Pixel(blocks, 39, 47));
    EXPECT_EQ(Pixel(blocks, 32, 40), Pixel(picture, 36, 44));

    // Sizes are fractions of a quarter of the longer side, positions fractions of the sides: on a
    // 400 x 300 picture radius 0.5 is 50 pixels around (100, 150).
    const KwImage large = TestPicture(400, 300);
    PhotoFilter vignette = Catalogued("CIVignetteEffect");
    SetValue(vignette, "inputCenter", 0.25f, 0.5f);
    SetValue(vignette, "inputRadius", 0.5f);
    // Without a falloff the edge is hard, so a pixel is either untouched or black.
    SetValue(vignette, "inputFalloff", 0);
    const KwImage ring = vignette.FilterUIImage(large, 1);
    EXPECT_EQ(Pixel(ring, 100, 150), Pixel(large, 100, 150));
    // This pixel is 40 away from the centre and inside the radius of 50; the two black ones below
    // are 60 away, one to the right and one further down.
    EXPECT_EQ(Pixel(ring, 140, 150), Pixel(large, 140, 150));
    EXPECT_EQ(Pixel(ring, 160, 150), qRgb(0, 0, 0));
    EXPECT_EQ(Pixel(ring, 100, 210), qRgb(0, 0, 0));

    // Colours apply without their alpha; values beyond their range are clamped.
    PhotoFilter mono = Catalogued("CIColorMonochrome");
    SetValue(mono, "inputColor", 1, 0, 0, 0.2f);
    const KwImage red = mono.FilterUIImage(picture, 1);
    // White tinted with pure red has no green left. If the alpha of 0.2 counted, much of the white
    // would still show.
    EXPECT_EQ(qGreen(Pixel(red, 20, 15)), 0);
    EXPECT_GT(qRed(Pixel(red, 20, 15)), 200);
    PhotoFilter wild = Catalogued("CIGaussianBlur");
    // A radius far beyond any range must give the same picture as a radius of 100.
    SetValue(wild, "inputRadius", 1e30f);
    PhotoFilter capped = Catalogued("CIGaussianBlur");
    SetValue(capped, "inputRadius", 100);
    EXPECT_TRUE(SamePixels(wild.FilterUIImage(picture, 1), capped.FilterUIImage(picture, 1), false));
}
