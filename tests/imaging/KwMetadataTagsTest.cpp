/*
 * Checks the metadata tag tables and the two text steps of KwImageMetadata: TagValueToStr turns a
 * stored value into text, and HumanizeTagStr puts words in place of such a text for certain pairs
 * of group and key. The table tests walk rows up to one with a null key. Keys and groups are told
 * apart by the address of their constant, not by their characters, so the tests hand over the
 * constants themselves.
 */
#include "imaging/KwMetadataTags.h"
#include "imaging/KwImageMetadata.h"

#include "core/KwStrFormat.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <string>

namespace {

// The row with the null key ends the table and is not counted; a table without it would be read
// past its end.
int CountRows(const KwTagDef* table)
{
    int n = 0;
    while (table[n].key) ++n;
    return n;
}

// Compares addresses, so a string with equal characters but other storage is not found. The result
// is then null, the same as for a key the table lacks.
const char* NameOf(const KwTagDef* table, const char* key)
{
    for (; table->key; ++table) {
        if (table->key == key) return table->name;
    }
    return nullptr;
}

} // namespace

TEST(KwMetadataTags, TablesHaveTheirRowsInGroupOrder)
{
    // Index i ties four arrays together: these two and knownSubDictDefs and knownDictTagDefs. At
    // index 4, for example, the group must be named GPS and its tag table must have 30 rows.
    // Adding a tag or moving a group means changing the numbers here too.
    const int imageRows[] = {69, 9, 18, 50, 30, 13, 21, 6, 8, 18};
    const char* imageGroups[] = {"EXIF", "EXIF Aux", "TIFF", "IPTC",  "GPS",
                                 "PNG",  "CIFF",     "DNG",  "Canon", "Nikon"};
    // Stops the test on a wrong count, because the loop below indexes ten entries and would run
    // past a shorter table.
    ASSERT_EQ(CountRows(knownSubDictDefs), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(knownSubDictDefs[i].name, imageGroups[i]);
        // CountRows dereferences its table at once, so a null one has to end the test before the
        // next line.
        ASSERT_NE(knownDictTagDefs[i], nullptr);
        EXPECT_EQ(CountRows(knownDictTagDefs[i]), imageRows[i]) << imageGroups[i];
    }
    // The list of tables closes with a null pointer right after the ten tables.
    EXPECT_EQ(knownDictTagDefs[10], nullptr);

    // The video groups follow the same scheme: three groups, a tag table for each, and a null
    // pointer at index 3.
    const int videoRows[] = {23, 35, 22};
    ASSERT_EQ(CountRows(knownGroupDefs), 3);
    EXPECT_STREQ(knownGroupDefs[1].name, "QuickTime User Data");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CountRows(knownGroupTagDefs[i]), videoRows[i]);
    EXPECT_EQ(knownGroupTagDefs[3], nullptr);

    EXPECT_STREQ(knownSubDictDefs[0].key, "{Exif}");
    EXPECT_STREQ(knownExifTagDefs[0].key, "ExposureTime");
    // With 69 rows, index 68 is the last one. EXPECT_EQ on two char pointers compares addresses,
    // so this also proves that the row holds the constant itself, which the character comparisons
    // above do not.
    EXPECT_EQ(knownExifTagDefs[68].key, kCGImagePropertyExifGamma);
}

// The rows mix plain splits, such as "Exposure Time", with names that splitting the key would not
// give, such as "OwnerName" kept whole or "Loc." for Location.
TEST(KwMetadataTags, DisplayNamesSplitKeysIntoWordsWithTheListedExceptions)
{
    struct Case
    {
        const KwTagDef* table;
        const char* key;
        const char* name;
    } cases[] = {
        {knownExifTagDefs, kCGImagePropertyExifExposureTime, "Exposure Time"},
        {knownExifTagDefs, kCGImagePropertyExifISOSpeedRatings, "ISO Speed Ratings"},
        {knownExifTagDefs, kCGImagePropertyExifFNumber, "FNumber"},
        {knownExifTagDefs, kCGImagePropertyExifVersion, "EXIF Version"},
        {knownExifTagDefs, kCGImagePropertyExifSubsecTimeOrginal, "Subsec Time Orginal"},
        {knownExifTagDefs, kCGImagePropertyExifFocalLenIn35mmFilm, "Focal Len In 35mm Film"},
        {knownExifTagDefs, kCGImagePropertyExifISOSpeedLatitudeyyy, "ISO Speed Latitude yyy"},
        {knownExifTagDefs, kCGImagePropertyExifImageUniqueID, "Image Unique ID"},
        {knownExifTagDefs, kCGImagePropertyExifCFAPattern, "CFA Pattern"},
        {knownExifAuxTagDefs, kCGImagePropertyExifAuxOwnerName, "OwnerName"},
        {knownIPTCTagDefs, kCGImagePropertyIPTCCountryPrimaryLocationCode, "Country Primary Loc. Code"},
        {knownIPTCTagDefs, kCGImagePropertyIPTCObjectTypeReference, "Type Reference"},
        {knownGPSTagDefs, kCGImagePropertyGPSDifferental, "Differental"},
        {knownGPSTagDefs, kCGImagePropertyGPSDestBearingRef, "Bearing Ref"},
        {knownPNGTagDefs, kCGImagePropertyPNGsRGBIntent, "RGB Intent"},
        {knownPNGTagDefs, kCGImagePropertyPNGXPixelsPerMeter, "X Pixels per Meter"},
        {knownDNGTagDefs, kCGImagePropertyDNGVersion, "DNG Version"},
        {knownNikonTagDefs, kCGImagePropertyMakerNikonISOSetting, "ISO Setting"},
        {knownQTUserTagDefs, AVMetadataQuickTimeUserDataKeyLocationISO6709, "Location"},
        {knownCommonTagsDefs, AVMetadataCommonKeyLastModifiedDate, "Last Modified Date"},
    };
    // EXPECT_STREQ accepts null, so a key missing from its table is reported as a mismatch and
    // does not crash the test.
    for (const Case& c : cases) EXPECT_STREQ(NameOf(c.table, c.key), c.name) << c.key;
}

TEST(KwMetadataTags, ValueTexts)
{
    KwImageMetadata meta;
    EXPECT_EQ(meta.TagValueToStr(8), "8");
    // Fractions get three decimals, rounded, so 0.0125 becomes 0.013, while the whole number -3.0
    // below is shown without any.
    EXPECT_EQ(meta.TagValueToStr(2.8), "2.800");
    EXPECT_EQ(meta.TagValueToStr(0.0125), "0.013");
    EXPECT_EQ(meta.TagValueToStr(QVariant(-3.0f)), "-3");
    // Lists have two forms: 2 and 3 are joined by a dot, as in a version number, while the four
    // numbers on the next line are set apart by commas and closed with a dot.
    EXPECT_EQ(meta.TagValueToStr(QVariantList{2, 3}), "2.3");
    EXPECT_EQ(meta.TagValueToStr(QVariantList{2, 2, 0, 0}), "2, 2, 0, 0.");
    EXPECT_EQ(meta.TagValueToStr(QVariantList{QString("sea"), QString("sky")}), "sea.sky");
    EXPECT_EQ(meta.TagValueToStr(QVariantList{}), "");
    // A null QString compares equal to an empty one, so only isNull separates the two results. An
    // empty list or an invalid variant gives an empty text, while a map, a date or a byte array
    // gives a null one.
    EXPECT_FALSE(meta.TagValueToStr(QVariantList{}).isNull());
    EXPECT_EQ(meta.TagValueToStr(QVariant()), "");
    EXPECT_FALSE(meta.TagValueToStr(QVariant()).isNull());
    // An item without text adds nothing.
    EXPECT_EQ(meta.TagValueToStr(QVariantList{1, QVariantMap{}, 2}), "1.2");
    EXPECT_TRUE(meta.TagValueToStr(QVariantMap{{"a", 1}}).isNull());
    EXPECT_TRUE(meta.TagValueToStr(QDateTime::currentDateTimeUtc()).isNull());
    EXPECT_TRUE(meta.TagValueToStr(QByteArray("raw")).isNull());
}

TEST(KwMetadataTags, HumanizedWordsApplyOnlyToTheKeyConstants)
{
    KwImageMetadata meta;
    const char* exif = kCGImagePropertyExifDictionary;
    const char* tiff = kCGImagePropertyTIFFDictionary;
    // The same text can come out differently by key. For an exposure time, 0.033 has the
    // reciprocal 30.3 and becomes 1/30, but 0.008 and 2 stay as they are. A photometric value of
    // 2.7 is read as 2 and gives RGB, whereas an orientation of 6.5 is left alone. Orientation 6
    // gets its words under the TIFF group, not with a null group.
    struct Case
    {
        const char* group;
        const char* key;
        const char* text;
        const char* expected;
    } cases[] = {
        {exif, kCGImagePropertyExifFlash, "16", "Off, Did not fire"},
        {exif, kCGImagePropertyExifFlash, "17", "17"},
        {exif, kCGImagePropertyExifExposureTime, "0.500", "1/2"},
        {exif, kCGImagePropertyExifExposureTime, "0.033", "1/30"},
        {exif, kCGImagePropertyExifExposureTime, "1", "1/1"},
        {exif, kCGImagePropertyExifExposureTime, "0.008", "0.008"},
        {exif, kCGImagePropertyExifExposureTime, "2", "2"},
        {exif, kCGImagePropertyExifMeteringMode, "3", "3"},
        {exif, kCGImagePropertyExifMeteringMode, "4", "Multi-spot"},
        {exif, kCGImagePropertyExifColorSpace, "65535", "Uncalibrated"},
        {exif, kCGImagePropertyExifSaturation, "2", "High"},
        {exif, kCGImagePropertyExifExposureProgram, "1", "1"},
        {tiff, kCGImagePropertyTIFFPhotometricInterpretation, "2.7", "RGB"},
        {tiff, kCGImagePropertyTIFFPhotometricInterpretation, "7", "7"},
        {tiff, kCGImagePropertyTIFFPhotometricInterpretation, "34892", "Linear Ra"},
        {tiff, kCGImagePropertyTIFFOrientation, "6", "Rotated 90 degrees clockwise"},
        {tiff, kCGImagePropertyTIFFOrientation, "6.5", "6.5"},
        {kCGImagePropertyGPSDictionary, kCGImagePropertyGPSVersion, "2", "2"},
        {nullptr, kCGImagePropertyOrientation, "6", "6"},
        {exif, kCGImagePropertyPixelWidth, "4032", "4032"},
        // A text that does not start with a number reads as 0.
        {exif, kCGImagePropertyExifFlash, "no number", "No Flash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meta.HumanizeTagStr(c.group, c.key, QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.key << " " << c.text;
    }

    // A group or key with the same characters that is not the constant passes the text unchanged.
    const std::string flash(kCGImagePropertyExifFlash);
    // The std::string copies have the right characters at another address. Each of the two calls
    // swaps just one argument for its copy, so the group and the key are tested separately.
    const std::string exifGroup(kCGImagePropertyExifDictionary);
    EXPECT_EQ(meta.HumanizeTagStr(exif, flash.c_str(), "16"), "16");
    EXPECT_EQ(meta.HumanizeTagStr(exifGroup.c_str(), kCGImagePropertyExifFlash, "16"), "16");

    // Pixel width is formatted as a number only with a null group; the table above passes the same
    // key under the EXIF group and gets 4032 back unchanged. Taking the expected text from
    // KwStrFormatNumber keeps this check free of a fixed digit format.
    EXPECT_EQ(meta.HumanizeTagStr(nullptr, kCGImagePropertyPixelWidth, "4032"),
              KwStrFormatNumber(4032).GetQString());
    EXPECT_EQ(meta.HumanizeTagStr(nullptr, kCGImagePropertyProfileName, ""), "sRGB IEC61966-2.1");
    EXPECT_EQ(meta.HumanizeTagStr(nullptr, kCGImagePropertyProfileName, "Display P3"), "Display P3");
}
