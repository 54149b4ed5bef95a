/*
 * Checks the texts and yes-or-no decisions that the media information panels show for orientation,
 * dates, sizes, compression, file types, resolution and hidden text. Nearly all checks call static
 * functions with plain values, mostly from tables whose loops name the failing row. The functions
 * that take no item ask a host for the current one; FakeMediaInfoHost plays that part only while
 * it is in scope. Dates and grouped numbers depend on the language, so those tests fix the locale
 * first.
 */
#include "FakeMediaInfoHost.h"

#include "media/ImageInfoPanel.h"
#include "media/MediaInfoPanel.h"
#include "media/VideoInfoPanel.h"

#include "core/KwCommonWords.h"
#include "core/KwStrFormat.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"
#include "support/TestLocaleScope.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

namespace {

// The not-available word (read once the string tables are in place).
#define kNA QString(COMMON_STR_NA)

// GetDateStr counts seconds from a later start than Qt's epoch, so the fixed offset is taken off.
// Milliseconds are dropped.
double TimeOf(const QDateTime& date)
{
    return double(date.toSecsSinceEpoch() - 978307200LL);
}

} // namespace

TEST(MediaInfoPanelValues, OrientationNames)
{
    // Codes 0 to 3 name a direction, and adding 4 mirrors it: 2 is left and 6 is left, mirrored.
    // The size matters only for the codes 8 and 9 here, where a wider picture is landscape, equal
    // sides are square, and the rest, including 0 x 0, is portrait.
    const struct
    {
        int32_t code;
        KwGSize size;
        QString expected;
    } cases[] = {
        {0, {10, 20}, "Up"},
        {4, {10, 20}, "Up, Mirrored"},
        {1, {10, 20}, "Down"},
        {5, {10, 20}, "Down, Mirrored"},
        {2, {10, 20}, "Left"},
        {6, {10, 20}, "Left, Mirrored"},
        {3, {10, 20}, "Right"},
        {7, {10, 20}, "Right, Mirrored"},
        {-1, {10, 20}, kNA + " (-1)"},
        {9, {4000, 4000}, "Square"},
        {9, {0, 0}, "Portrait"},
        {9, {6000, 4000}, "Landscape"},
        {9, {3000, 4000}, "Portrait"},
        {8, {200000, 200000}, "Portrait"}, // sides past the limit are no square
    };
    for (const auto& row : cases)
        EXPECT_EQ(MediaInfoPanel::GetOrientationNameOf(row.code, row.size), row.expected) << row.code;
}

TEST(MediaInfoPanelValues, OrientationOfTheCurrentItemAndWithoutOne)
{
    {
        // The inner scope ends the fake host's life, so the last check sees the state without any
        // host.
        FakeMediaInfoHost host;
        host.orientation = 6;
        EXPECT_EQ(MediaInfoPanel::GetOrientationName(), "Left, Mirrored");
        // Without a main page the orientation set above no longer counts, and the other getters
        // fall back to the same word.
        host.hasMainPage = false;
        EXPECT_EQ(MediaInfoPanel::GetOrientationName(), kNA);
        EXPECT_EQ(MediaInfoPanel::GetFileCreatedDateStr(false), kNA);
        EXPECT_EQ(ImageInfoPanel::GetDPIStr(), kNA);
    }
    EXPECT_EQ(MediaInfoPanel::GetOrientationName(), kNA) << "the default: no main page";
}

TEST(MediaInfoPanelValues, DatesAreOneLineWithTheAgeOnlyWhenAsked)
{
    TestLocaleScope locale(nullptr, QLocale(QLocale::English, QLocale::UnitedStates));
    // Zero stands for no date, whether or not the age is wanted.
    EXPECT_EQ(MediaInfoPanel::GetDateStr(0, true), kNA);
    EXPECT_EQ(MediaInfoPanel::GetDateStr(0, false), kNA);
    // Built in local time and expected back as 9:30, so the result does not depend on the
    // machine's time zone.
    const QDateTime date(QDate(2024, 3, 15), QTime(9, 30));
    const QString plain = MediaInfoPanel::GetDateStr(TimeOf(date), false);
    EXPECT_TRUE(plain.contains("March 15, 2024")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("9:30")) << plain.toStdString();
    EXPECT_FALSE(plain.contains('(')) << "the token's form has no age";
    EXPECT_FALSE(plain.contains('\n'));
    const QString aged = MediaInfoPanel::GetDateStr(TimeOf(date), true);
    EXPECT_TRUE(aged.startsWith(plain + " (")) << aged.toStdString();
    EXPECT_TRUE(aged.endsWith(')'));
    // A date in the future has no age to show.
    const QString future = MediaInfoPanel::GetDateStr(TimeOf(QDateTime::currentDateTime().addDays(3)), true);
    EXPECT_FALSE(future.contains('(')) << future.toStdString();
    EXPECT_EQ(MediaInfoPanel::FormatDateOnTwoLines(plain), plain);
}

TEST(MediaInfoPanelValues, ModifiedDateRowWithin33Seconds)
{
    const double created = 700000000;
    const struct
    {
        // Zero means no modification date, so nothing is shown. Otherwise the row appears when the
        // change came more than 33 seconds after creation: 33 hides it and 34 shows it. A change
        // 40 seconds before creation is shown as well.
        double modified;
        bool shown;
    } cases[] = {{0, false},           {created, false},     {created + 30, false}, {created + 33, false},
                 {created + 34, true}, {created + 40, true}, {created - 40, true}};
    for (const auto& row : cases)
        EXPECT_EQ(MediaInfoPanel::ShowsModifiedDate(created, row.modified), row.shown)
            << row.modified - created;
}

TEST(MediaInfoPanelValues, SizesMegapixelsAndCompression)
{
    TestLocaleScope locale(nullptr, QLocale(QLocale::English, QLocale::UnitedStates));
    // Four bytes per pixel: 6000 x 4000 x 4 = 96,000,000.
    EXPECT_EQ(ImageInfoPanel::GetUncompressedSize(6000, 4000), 96000000LL);
    EXPECT_EQ(MediaInfoPanel::GetMegapixelsStr(6000, 4000), "24.0 MP");
    EXPECT_EQ(MediaInfoPanel::GetDimensionsStr(6000, 4000), "6,000 × 4,000");
    EXPECT_EQ(MediaInfoPanel::GetMegapixelsStr(0, 0), "0.0 MP");
    // The percentage is the share saved: 24 of 96 million bytes leaves 75%. A file twice the
    // uncompressed size gives -100%, and 3 of 7 gives 57.14, cut to 57. An uncompressed size of
    // zero yields 0% instead of a division by zero.
    const struct
    {
        long long fileSize, uncompressed;
        QString text;
    } cases[] = {
        {0, 0, "0%"},
        {5000, 0, "0%"},
        {0, 96000000, "100%"},
        {24000000, 96000000, "75%"},
        {96000001, 96000000, "0%"}, // 100 - 100.000001 truncates towards 0
        {192000000, 96000000, "-100%"},
        {3, 7, "57%"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(MediaInfoPanel::GetCompressionStr(row.fileSize, row.uncompressed), row.text)
            << row.fileSize << " of " << row.uncompressed;
}

TEST(MediaInfoPanelValues, VideoFramesAndUncompressedSize)
{
    // The product is cut, not rounded: 29.97 x 10 = 299.7 gives 299. A zero or negative rate gives
    // no frames, and neither does a product that overflows to infinity, which could not be
    // converted to an integer.
    const struct
    {
        double rate, duration;
        long long frames;
    } cases[] = {{30, 60, 1800}, {29.97, 10, 299}, {0, 60, 0}, {30, 0, 0}, {-30, 5, 0}, {1e300, 1e300, 0}};
    for (const auto& row : cases)
        EXPECT_EQ(VideoInfoPanel::GetFrameCount(row.rate, row.duration), row.frames)
            << row.rate << " " << row.duration;
    // 1920 x 1080 x 4 bytes x 1800 frames, a result too large for 32 bits.
    EXPECT_EQ(VideoInfoPanel::GetUncompressedSize(1920, 1080, 1800), 14929920000LL);
    EXPECT_EQ(VideoInfoPanel::GetUncompressedSize(1920, 1080, 0), 0);
    EXPECT_EQ(MediaInfoPanel::GetCompressionStr(0, 0), "0%") << "a video without frames";
}

TEST(MediaInfoPanelValues, TypeWarningAndSuggestedExtension)
{
    // The match is case-sensitive, so "png image" suggests nothing, just like an unknown or empty
    // description.
    const struct
    {
        const char* description;
        const char* extension;
    } suggestions[] = {{"PNG image", ".PNG"},
                       {"JPEG image", ".JPG"},
                       {"TIFF image", ".TIFF"},
                       {"HEIC image", ".HEIC"},
                       {"QuickTime MOV", ".MOV"},
                       {"MP4 video", ".MP4"},
                       {"png image", ""},
                       {"Bitmap", ""},
                       {"", ""}};
    for (const auto& row : suggestions)
        EXPECT_EQ(MediaInfoPanel::GetSuggestedExtension(row.description), row.extension) << row.description;

    // Packs the flags into the upper 32 bits and the code into the lower ones. Going through
    // uint32_t first keeps a negative code from spreading its sign bits over the flags.
    auto type = [](int32_t code, int32_t flags) {
        return int64_t((uint64_t(uint32_t(flags)) << 32) | uint32_t(code));
    };
    // The same name and code 102 warn with flags 8 but not with 0, so both halves of the packed
    // value count.
    const struct
    {
        const char* name;
        int64_t type;
        bool warned;
    } warnings[] = {
        {"photo.JPG", type(102, 8), true},    // PNG content under a JPG name
        {"photo.jpg", type(101, 0), true},    // AVIF counts as unspecific
        {"photo.jpg", type(100, 0), true},    // generic image
        {"photo", type(100, 0), false},       // no extension: never
        {"50% off.jpg", type(102, 0), false}, // specific and fitting
        {"clip.mov", type(200, 0), true},
    };
    for (const auto& row : warnings)
        EXPECT_EQ(MediaInfoPanel::WantsTypeWarning(row.name, row.type), row.warned) << row.name;
    EXPECT_FALSE(MediaInfoPanel::IsSpecificType(-1));
    EXPECT_TRUE(MediaInfoPanel::IsSpecificType(102));
}

TEST(MediaInfoPanelValues, ResolutionFromTheFilesTags)
{
    // Values per centimetre are multiplied by 2.54 and cut: 118.11 becomes 299.9994 and shows as
    // 299.
    const struct
    {
        double x, y;
        int unit; // 0: not written
        QString text;
    } cases[] = {
        {300, 300, 2, "300 × 300 dpi"},
        {72, 96, 0, "72 × 96 dpi"},           // inches by default
        {118.11, 118.11, 3, "299 × 299 dpi"}, // per centimetre
        {300, 300, 1, kNA},                   // no unit: only an aspect ratio
        {0, 0, 2, kNA},
    };
    for (const auto& row : cases) {
        KwPropDict tiff;
        // A zero in the table leaves the tag out instead of writing 0, so the last row tests
        // missing resolutions.
        if (row.x != 0) tiff.insert(kCGImagePropertyTIFFXResolution, row.x);
        if (row.y != 0) tiff.insert(kCGImagePropertyTIFFYResolution, row.y);
        if (row.unit != 0) tiff.insert(kCGImagePropertyTIFFResolutionUnit, row.unit);
        KwPropDict properties;
        properties.insert(kCGImagePropertyTIFFDictionary, tiff);
        KwImageMetadata metadata;
        ASSERT_TRUE(metadata.Init(&properties));
        EXPECT_EQ(ImageInfoPanel::GetDPIStrOf(&metadata), row.text) << row.x << " unit " << row.unit;
    }
    // Metadata that was never filled and a null pointer give the same answer as missing tags.
    KwImageMetadata empty;
    EXPECT_EQ(ImageInfoPanel::GetDPIStrOf(&empty), kNA);
    EXPECT_EQ(ImageInfoPanel::GetDPIStrOf(nullptr), kNA);
}

TEST(MediaInfoPanelValues, HiddenTextCountsWhenItHasALetterOrDigitAndIsUtf8)
{
    // The whole text must be valid UTF-8, so the byte FF rejects "abc" despite its letters.
    // Accented letters alone do not count, but an ASCII t or 1 among them does.
    const struct
    {
        QByteArray bytes;
        bool found;
    } cases[] = {
        {"Hello", true},    {"  .,!", false},
        {"", false},        {"\xC3\xA9t\xC3\xA9 1", true},
        {"abc\xFF", false}, {"\xC3\xA9\xC3\xA9", false}, // letters, but no ASCII letter or digit
    };
    for (const auto& row : cases) {
        QByteArray buffer = row.bytes;
        // The length passed on includes the closing zero byte, so "Hello" is checked with 6.
        buffer.append('\0');
        EXPECT_EQ(ImageInfoPanel::IsFoundText(buffer.constData(), int(buffer.size())), row.found)
            << row.bytes.toHex().toStdString();
    }
    // No zero byte lies within the given length, so the text is refused although it consists of
    // letters.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_FALSE(ImageInfoPanel::IsFoundText(unterminated, 3));
}
