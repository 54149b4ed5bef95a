/*
 * Expands the tokens of a watermark's text through the store and compares the results for a photo,
 * a video, an empty item and an export's own snapshot. The fixture's Expand hands the text to
 * FinalizeWatermarkText; without an item of its own the call takes its values from items.current,
 * which the tests alter between calls. Tokens are replaced in a fixed order, so text put in by one
 * token is searched by those that come later. The default locale and the device location are
 * shared by the whole process and reach the results, so the fixture sets both before a test and
 * resets them afterwards.
 */
#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"
#include "support/TestLocaleScope.h"

#include "core/KwCommonWords.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwCoreLocation.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <thread>

namespace {

// 15 March 2024, 12:00 local time, in seconds since 2001.
double PhotoTime()
{
    // The time is built as local time so that the expected "12:00 PM" and "Friday" hold in
    // whatever time zone the test runs. The subtraction moves the start of the count from 1970 to
    // 2001.
    return double(QDateTime(QDate(2024, 3, 15), QTime(12, 0)).toSecsSinceEpoch()) - 978307200.0;
}

// Builds a new snapshot on each call, so a test can change its own without touching another's. The
// expected texts in the tests below are derived from these values.
std::shared_ptr<WatermarkItemSnapshot> PhotoItem()
{
    auto item = std::make_shared<WatermarkItemSnapshot>();
    item->hasMainPage = true;
    item->createdTime = PhotoTime();
    // 4000 x 3000 is 12,000,000 pixels, which gives "12.0 MP", and at four bytes a pixel
    // 48,000,000 bytes, which gives "48.0 MB".
    item->width = 4000;
    item->height = 3000;
    item->fileName = "IMG_0042.JPG";
    // Sizes are counted in decimal megabytes: 2,500,000 bytes become "2.5 MB".
    item->fileSize = 2500000;
    // The index counts from zero, so the plain counter token gives 3 for this item.
    item->index = 2;
    item->orientationName = "Up";
    item->fileCreatedDateStr = "3/15/24, 12:00 PM";
    item->dpiStr = "72 x 72";
    KwPropDict exif, tiff, gps, iptc;
    exif[kCGImagePropertyExifFNumber] = 2.8;
    exif[kCGImagePropertyExifFocalPlaneXResolution] = 300;
    exif[kCGImagePropertyExifFocalPlaneYResolution] = 200;
    tiff[kCGImagePropertyTIFFMake] = "Canon";
    tiff[kCGImagePropertyTIFFModel] = "EOS R5";
    tiff[kCGImagePropertyTIFFArtist] = "Ada";
    tiff[kCGImagePropertyTIFFCopyright] = "(c) Ada";
    iptc[kCGImagePropertyIPTCKeywords] = "sea";
    gps[kCGImagePropertyGPSLatitude] = 48.8584;
    // The hemisphere is held apart from the number, and the expanded text ends in this letter.
    gps[kCGImagePropertyGPSLatitudeRef] = "N";
    gps[kCGImagePropertyGPSLongitude] = 2.2945;
    gps[kCGImagePropertyGPSLongitudeRef] = "E";
    KwPropDict properties;
    properties[kCGImagePropertyExifDictionary] = exif;
    properties[kCGImagePropertyTIFFDictionary] = tiff;
    properties[kCGImagePropertyGPSDictionary] = gps;
    properties[kCGImagePropertyIPTCDictionary] = iptc;
    item->imageMetadata = std::make_shared<KwImageMetadata>();
    // EXPECT and not ASSERT, because an ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(item->imageMetadata->Init(&properties));
    return item;
}

// Starts from the photo and keeps its image metadata. A token that wrongly read the photo's values
// for a video would therefore show "Canon" or an f-number instead of passing unnoticed.
std::shared_ptr<WatermarkItemSnapshot> VideoItem()
{
    auto item = PhotoItem();
    item->isVideo = true;
    item->videoDuration = 75;
    item->videoMetadata = std::make_shared<KwAVMetadata>();
    item->videoMetadata->SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyMake, "Apple");
    item->videoMetadata->SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyModel, "iPhone 15");
    item->videoMetadata->SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyAuthor, "Milo");
    return item;
}

class TokensTest : public StoreTest
{
protected:
    // The expected dates and digit groups are in the US English form, so the tests must not depend
    // on the machine's locale.
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::system()); }
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the store is there for as long
        // as this fixture's own state is in use.
        StoreTest::SetUp();
        items.current = PhotoItem();
        KwCoreLocation::SetCurrentLocation(std::nullopt);
    }
    void TearDown() override
    {
        // A location left by a test would otherwise be seen by tests of other fixtures in the same
        // process.
        KwCoreLocation::SetCurrentLocation(std::nullopt);
        StoreTest::TearDown();
    }
    // A null item means the one on the main page, here items.current.
    QString Expand(const char* text, const WatermarkItemSnapshot* item = nullptr)
    {
        return store->FinalizeWatermarkText(text, item);
    }

    FakeWatermarkItemServices items;
    const QString na = COMMON_STR_NA;
};

TEST_F(TokensTest, PlainTextAndNothing)
{
    EXPECT_EQ(Expand(nullptr), "");
    EXPECT_EQ(Expand(""), "");
    EXPECT_EQ(Expand("© Ada Lovelace — 2024"), "© Ada Lovelace — 2024");
    // A percent sign, a token name short of its digit and an unknown name all stay as typed; none
    // of them turns into "not available".
    EXPECT_EQ(Expand("100% sure, %PDATE and %XYZ"), "100% sure, %PDATE and %XYZ");
}

TEST_F(TokensTest, TokensOfAPhoto)
{
    // A token whose value is missing gives the "not available" text and not an empty one. Names
    // match in either case, as the first row shows. %CAME has no value because the Exif dictionary
    // holds no camera, while %CAMI still finds the one in the TIFF dictionary.
    struct Case
    {
        const char* text;
        QString expected;
    } cases[] = {
        {"%PDATE1 / %pdate1", "3/15/24 / 3/15/24"},
        {"%PDATE2", "Mar 15, 2024"},
        {"%PDATE3", "Friday, March 15, 2024"},
        {"%PTIME1", "12:00 PM"},
        {"%PYEAR %YEAR %PMON1 %PMON2 %PMONT %MONTH", "2024 2024 Mar March March March"},
        {"%PWDAY1 %PWDAY2 %SEAS", "Fri Friday Spring"},
        {"%CAMT|%CAM_TIFF|%CAME", "Canon EOS R5|Canon EOS R5|" + COMMON_STR_NA},
        {"%CAMI", "Canon EOS R5"},
        {"%FOCAL_PLANE", "X:300/Y:200"},
        {"%AUX_SERN %CAM_ISS", COMMON_STR_NA + " " + COMMON_STR_NA},
        {"%DIMX x %DIMY", "4000 x 3000"},
        {"%DIMS", "4,000 × 3,000"},
        {"%MPIX", "12.0 MP"},
        {"%FNAM %FDAT", "IMG_0042.JPG 3/15/24, 12:00 PM"},
        {"%FSIZ", "2.5 MB"},
        {"%DSIZ", "48.0 MB"},
        {"%MOVD", COMMON_STR_NA},
        {"%AUTH / %CPRT / %KEYW / %CMTS", "Ada / (c) Ada / sea / " + COMMON_STR_NA},
        {"%ORNT %RESO", "Up 72 x 72"},
        {"%GPS_LA, %GPS_LO; %GPS_SP", "48.858 N, 2.295 E; " + COMMON_STR_NA},
        {"%PLRAW", "<48.858, 2.295>"},
        {"%WLRAW %WLOC %WAREA", COMMON_STR_NA + " " + COMMON_STR_NA + " " + COMMON_STR_NA},
        {"%PAREA %PCITY", COMMON_STR_NA + " " + COMMON_STR_NA}, // no geocoder has answered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expand(c.text), c.expected);
    }
    // Now and the photo's date: a photo without a date takes the current moment.
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(Expand("%WYEAR"), year);
    // Zero counts as no date and not as the first moment of 2001, which would give that year.
    items.current->createdTime = 0;
    EXPECT_EQ(Expand("%PYEAR %YEAR"), year + " " + year);
}

// The dates are written in the locale in use when the text is expanded, not in the one of the first
// expansion of the process.
TEST_F(TokensTest, DatesFollowTheLocaleInUse)
{
    {
        TestLocaleScope german(nullptr, QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(Expand("%PMON2 %PWDAY2"), "März Freitag");
    }
    // The German scope has ended, so month or day names kept from the expansion above would show
    // here.
    EXPECT_EQ(Expand("%PMON2 %PWDAY2 / %PDATE2"), "March Friday / Mar 15, 2024");
}

TEST_F(TokensTest, TokensOfAVideo)
{
    items.current = VideoItem();
    // Both names come from the video's own tags, although the snapshot still holds the photo's
    // "Canon EOS R5".
    EXPECT_EQ(
        Expand("%CAMI|%CAM_INFO|%CAMT|%CAM_TIFF|%CAME|%CAM_EXIF"),
        "Apple iPhone 15|Apple iPhone 15|Apple iPhone 15|Apple iPhone 15|Apple iPhone 15|Apple iPhone 15");
    // The photo metadata underneath has an f-number, a latitude and focal plane values, so "not
    // available" shows that it isn't consulted for a video.
    for (const char* token :
         {"%CAM_FNUM", "%AUX_LENSI", "%IPTC_OBJ", "%GPS_LA", "%FOCAL_PLANE", "%META[{Exif}|FNumber]"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(Expand(token), na);
    }
    EXPECT_EQ(Expand("%AUTH %KEYW"), "Milo " + na);
    EXPECT_EQ(Expand("%MOVD"), "75.0 s");
}

TEST_F(TokensTest, WithoutAnItemValuesAreNotAvailable)
{
    // A snapshot with nothing filled in: sizes of zero give "not available" and not "0".
    items.current = std::make_shared<WatermarkItemSnapshot>();
    for (const char* token :
         {"%DIMX", "%DIMS", "%MPIX", "%FNAM", "%FSIZ", "%DSIZ", "%AUTH", "%CAMI", "%PLOC", "%ORNT"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(Expand(token), na);
    }
    EXPECT_EQ(Expand("%WCNT"), "1");
}

TEST_F(TokensTest, MetadataWatermarkOverridesNonEmptyFields)
{
    // Ids are kept instead of pointers because the second insertion can move the records. The
    // pointers are looked up once both exist.
    const double later = store->NewWatermark(Watermark::TYPE_METADATA)->id;
    const double earlier = store->NewWatermark(Watermark::TYPE_METADATA)->id; // new records go in front
    Watermark* a = store->FindWatermark(later);
    Watermark* b = store->FindWatermark(earlier);
    a->selected = b->selected = true;
    a->authorTag = KwStr();
    a->copyrightTag = "Studio";
    b->authorTag = "Somebody";
    // The last active one in store order wins; its empty author leaves the photo's.
    EXPECT_EQ(Expand("%AUTH %CPRT"), "Ada Studio");
    a->selected = false;
    EXPECT_EQ(Expand("%AUTH %CPRT"), "Somebody (c) Ada");
}

TEST_F(TokensTest, Counter)
{
    // The result is the index plus the number after the token, or plus 1 if that is missing or
    // zero: index 2 with "100" gives 102. The count of digits typed is the least width, so "0001"
    // gives "0003", yet 99 + 1 with "01" still gives "100". A negative index counts as 0, and a
    // number too large stops at 2147483647. The token doesn't advance: used twice, it gives the
    // same number twice.
    struct Case
    {
        int index;
        const char* text;
        const char* expected;
    } cases[] = {
        {2, "%WCNT", "3"},       {2, "%WCNT100", "102"}, {2, "%WCNT0001", "0003"},
        {2, "%WCNT000", "003"},  {2, "%WCNT0", "3"},     {2, "img%wcnt-5", "img3-5"},
        {0, "%WCNT%WCNT", "11"}, {0, "%WCNT0", "1"},     {-4, "%WCNT", "1"},
        {9, "%WCNT05", "14"},    {99, "%WCNT01", "100"}, {0, "%WCNT99999999999", "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        items.current->index = c.index;
        EXPECT_EQ(Expand(c.text), c.expected);
    }
}

TEST_F(TokensTest, LaterTokensSearchInsertedText)
{
    // "%DIMX" is replaced before "%FNAM", "%WCNT" and "%GPS_LA" after it.
    items.current->fileName = "a%DIMX-%WCNT-%GPS_LA.jpg";
    // %DIMX stays as it is because its turn has passed when the file name goes in; the counter and
    // the latitude are still to come.
    EXPECT_EQ(Expand("%FNAM"), "a%DIMX-3-48.858 N.jpg");
    // An author text holding a token is expanded by the later counter too.
    Watermark* metadata = store->NewWatermark(Watermark::TYPE_METADATA);
    metadata->selected = true;
    metadata->authorTag = "by %WCNT";
    EXPECT_EQ(Expand("%AUTH"), "by 3");
}

TEST_F(TokensTest, MetadataTokens)
{
    // The first part of the key may be percent-encoded: %7B and %7D stand for the braces. A key
    // that can't be decoded or found gives "not available", while text without the bar between the
    // two parts isn't a token at all.
    struct Case
    {
        const char* text;
        QString expected;
    } cases[] = {
        {"f/%META[{Exif}|FNumber]", "f/2.800"}, // the raw value
        {"f/%meta[%7BExif%7D|FNumber]", "f/2.800"},
        {"%META[{TIFF}|Make] %META[{TIFF}|Model]", "Canon EOS R5"},
        {"%META[{Exif}|Nothing]", COMMON_STR_NA},
        {"%META[%ZZ|FNumber]", COMMON_STR_NA},
        {"%META[%FF|FNumber]", COMMON_STR_NA}, // not UTF-8
        {"%META[{Exif}]", "%META[{Exif}]"},    // no match: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expand(c.text), c.expected);
    }
}

// What the tokens make of a text stays within a text's limit, whatever the photo's metadata holds: a
// camera name of 50,000 characters named a hundred times gives a text of the limit, and so does a text of
// tokens whose values are longer than they are.
TEST_F(TokensTest, ExpandedTextsStayWithinTheLimit)
{
    const int limit = Watermark::kMaxTextLength;
    KwPropDict tiff;
    tiff[kCGImagePropertyTIFFMake] = QString(50000, QLatin1Char('m'));
    KwPropDict properties;
    properties[kCGImagePropertyTIFFDictionary] = tiff;
    items.current->imageMetadata = std::make_shared<KwImageMetadata>();
    ASSERT_TRUE(items.current->imageMetadata->Init(&properties));
    // A hundred names of 50,000 characters would make 5,000,000. The expected text has exactly the
    // limit's length, so the cut must fall neither early nor late.
    EXPECT_EQ(Expand(QByteArray("%META[{TIFF}|Make]").repeated(100).constData()),
              QString(limit, QLatin1Char('m')));
    // The token is 7 characters long, so the typed text itself fits the limit. Each one becomes
    // the 22 characters of "Friday, March 15, 2024", so only the expansion goes over.
    const QString dates = Expand(QByteArray("%PDATE3").repeated(limit / 7).constData());
    EXPECT_EQ(dates.size(), limit);
    EXPECT_TRUE(dates.startsWith(QStringLiteral("Friday, March 15, 2024Friday")));
}

TEST_F(TokensTest, DeviceLocation)
{
    KwLocation fix;
    fix.latitude = 51.5;
    fix.longitude = -0.125;
    KwCoreLocation::SetCurrentLocation(fix);
    // With no place name known, %WLOC falls back to the coordinates, while %WCITY has nothing to
    // fall back on.
    EXPECT_EQ(Expand("%WLRAW|%WLOC|%WCITY"), "<51.500, -0.125>|<51.500, -0.125>|" + na);
}

TEST_F(TokensTest, AnExportExpandsItsOwnItemOnItsThread)
{
    // The main page has moved on to another item; the export's snapshot still names its own.
    std::shared_ptr<WatermarkItemSnapshot> exported[2] = {PhotoItem(), PhotoItem()};
    for (auto& item : exported) {
        item->fileName = "EXPORTED.JPG";
        item->index = 6;
        // The tags are taken on this thread, before the workers start, and travel in the snapshot.
        item->metadataWatermarkTags = store->TakeMetadataWatermarkTags();
    }
    items.current->fileName = "SHOWN.JPG";
    QString results[2];
    // Both expansions may run at once on the same store. Each thread has its own snapshot and
    // writes its own result, and the results are read only after both joins.
    std::thread first(
        [&] { results[0] = store->FinalizeWatermarkText("%FNAM %WCNT %PMON2", exported[0].get()); });
    std::thread second(
        [&] { results[1] = store->FinalizeWatermarkText("%PWDAY2 %CAMT", exported[1].get()); });
    first.join();
    second.join();
    EXPECT_EQ(results[0], "EXPORTED.JPG 7 March");
    EXPECT_EQ(results[1], "Friday Canon EOS R5");
    EXPECT_EQ(Expand("%FNAM"), "SHOWN.JPG");
}

} // namespace
