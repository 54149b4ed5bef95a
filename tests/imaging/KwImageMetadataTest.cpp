/*
 * Exercises the image metadata object from both sides: external writers (ExifTool, exiv2, Qt,
 * hand-built PNG chunks, a HEIF encoder) produce input for it to read, and its setters produce
 * property dictionaries that are read back through its getters or encoded again. Pictures are
 * mostly made in a temporary directory or in memory, loaded from a path or from bytes, and
 * compared by group and key. Damaged input is cut or altered byte by byte to pin down what
 * survives a failed or partial read. The current location and the installed location service are
 * process-wide state, so tests that set them must clear them before the next test runs.
 */
#include "support/ExifTool.h"
#include "support/HeicTestUtil.h"
#include "support/PngChunks.h"

#include "imaging/KwCoreLocation.h"
#include "imaging/KwExivAdapter.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwPngMetadata.h"

#include "core/KwStatus.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Short names for the group keys. Where a getter or GetSubDict takes a group, nullptr addresses
// the top-level dictionary, which holds such entries as the pixel width and depth.
const char* const kExif = kCGImagePropertyExifDictionary;
const char* const kTiff = kCGImagePropertyTIFFDictionary;
const char* const kIptc = kCGImagePropertyIPTCDictionary;
const char* const kGps = kCGImagePropertyGPSDictionary;

// Seconds of 2020-05-01 12:00:00 UTC since the reference date.
constexpr double kMay2020 = 610027200;

// Saves a one-colour picture without any camera data, so the tags a test finds later come from the
// tool it ran on the file. A failed save is recorded with EXPECT because a function that returns a
// value cannot use ASSERT; the test then goes on with a path that may not exist.
QString WriteJpeg(const QTemporaryDir& dir, const QString& name, int width = 24, int height = 16)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
}

// Takes the dictionary by reference so that callers can pass a braced list, and hands Init its
// address. That address may belong to a temporary that ends with the call, so the tests depend on
// Init keeping its own copy.
KwImageMetadata* MakeWith(KwImageMetadata* meta, const KwPropDict& properties)
{
    EXPECT_TRUE(meta->Init(&properties));
    return meta;
}

} // namespace

// A failed load has to leave the same state as an object that never held anything: no dictionary,
// null texts, zero numbers and the caller's fallback for the orientation.
TEST(KwImageMetadata, LoadRefusesWhatIsNoImageAndLeavesTheObjectEmpty)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();
    QFile truncated(dir.filePath("cut.jpg"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // A JPEG start marker and an APP1 segment that claims 0x40 = 64 bytes, although only 10 follow
    // its length field. The literal is split after \x40 because the E of Exif is a hexadecimal
    // digit and would be read as part of the escape. The explicit 16 is needed as the text
    // contains zero bytes.
    truncated.write("\xFF\xD8\xFF\xE1\x00\x40"
                    "Exif\x00\x00MM\x00*",
                    16);
    truncated.close();

    for (const QString& path :
         {QString(), dir.filePath("missing.jpg"), text.fileName(), truncated.fileName()}) {
        KwImageMetadata meta;
        // Gives the object something to lose: a load that merely returned false and kept the old
        // dictionary would still show this software name below.
        meta.SetApplication("before");
        EXPECT_FALSE(meta.Load(KwFilePath(path))) << path.toStdString();
        EXPECT_EQ(meta.GetProperties(), nullptr);
        EXPECT_TRUE(meta.GetStrTag(kTiff, kCGImagePropertyTIFFSoftware).isNull());
        EXPECT_EQ(meta.GetNumTag(nullptr, kCGImagePropertyPixelWidth), 0);
        // The argument is the value returned when there is no usable orientation, so -1 coming
        // back shows that nothing was found; 0 would be a real code.
        EXPECT_EQ(meta.GetOrientation(-1), -1);
        EXPECT_FALSE(meta.GetLocation().has_value());
        EXPECT_EQ(meta.GetDateOf('C'), 0);
        EXPECT_EQ(meta.GetDimensions().width, 0);
    }
}

TEST(KwImageMetadata, LoadReadsWhatAnotherToolWrote)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(dir, "camera.jpg", 40, 30);
    // A # after a tag name makes ExifTool take the raw number instead of its readable text, so 6,
    // 16 and 1 are stored as they stand. Giving Keywords twice adds two list entries.
    ASSERT_TRUE(WriteWithExifTool(path, {"-Orientation#=6",
                                         "-DateTimeOriginal=2020:05:01 12:00:00",
                                         "-Make=Canon",
                                         "-Model=EOS R5",
                                         "-LensMake=Canon",
                                         "-LensModel=RF 24-105mm",
                                         "-FNumber=2.8",
                                         "-ExposureTime=0.5",
                                         "-EXIF:Flash#=16",
                                         "-ISO=400",
                                         "-GPSLatitude=33.8688",
                                         "-GPSLatitudeRef=S",
                                         "-GPSLongitude=151.2093",
                                         "-GPSLongitudeRef=E",
                                         "-GPSAltitude=12.5",
                                         "-GPSAltitudeRef#=1",
                                         "-IPTC:Keywords=sea",
                                         "-IPTC:Keywords=sky",
                                         "-IPTC:By-line=Ann",
                                         "-UserComment=a comment"}));

    KwImageMetadata meta;
    ASSERT_TRUE(meta.Load(KwFilePath(path)));
    EXPECT_EQ(meta.GetOrientation(0), KwImageMetadata::ORIENT_RIGHT);
    EXPECT_EQ(meta.GetDimensions().width, 40);
    EXPECT_EQ(meta.GetDimensions().height, 30);
    // The capture time counts seconds from the start of 2001 in UTC: 7060 days to 1 May 2020 make
    // 609984000, and twelve hours add 43200, which gives 610027200.
    EXPECT_EQ(meta.GetDateOf('C'), kMay2020);
    // Texts are formatted by tag: the aperture gets three decimals, an exposure of 0.5 becomes the
    // fraction 1/2, and the flash and orientation numbers become words.
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifFNumber), "2.800");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifExposureTime), "1/2");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifFlash), "Off, Did not fire");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifISOSpeedRatings), "400");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifUserComment), "a comment");
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFOrientation), "Rotated 90 degrees clockwise");
    EXPECT_EQ(meta.GetKeywords(), "sea.sky");
    EXPECT_EQ(meta.GetStrTag(kIptc, kCGImagePropertyIPTCByline), "Ann");
    // The longer of the two camera texts is expected: make and lens model give 17 characters here,
    // while the TIFF make and model, Canon EOS R5, give 12.
    EXPECT_EQ(meta.GetCameraInfo(), "Canon RF 24-105mm");
    EXPECT_EQ(meta.GetColorModel(), "RGB-8");

    const KwOptLocation location = meta.GetLocation();
    ASSERT_TRUE(location.has_value());
    // Coordinates are read to three decimals, so 33.8688 becomes 33.869, and the reference letter
    // S supplies the minus sign. The altitude gets its sign the same way: a reference of 1 means
    // below sea level, hence -12.5.
    EXPECT_NEAR(location->latitude, -33.869, 1e-6);
    EXPECT_NEAR(location->longitude, 151.209, 1e-6);
    EXPECT_NEAR(location->altitude, -12.5, 1e-6);
}

// EXIF stores a version as four digit characters, while the dictionary holds a list of numbers.
// The test goes from file to list and back to a file, since a writer that just joined the list
// would lose the zeros.
TEST(KwImageMetadata, VersionTagsKeepTheirDigitsThroughARewrite)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(dir, "versions.jpg");
    ASSERT_TRUE(WriteWithExifTool(path, {"-ExifVersion=0232", "-FlashpixVersion=0100", "-Make=Probe"}));
    KwImageMetadata meta;
    ASSERT_TRUE(meta.Load(KwFilePath(path)));
    // The list starts at the major number without its leading zero, and a last part of zero is
    // dropped: 0232 becomes 2, 3, 2 and 0100 becomes 1, 0. Writing must restore both zeros to get
    // four digits again.
    EXPECT_EQ(meta.GetTagValue(kExif, kCGImagePropertyExifVersion).toList(), (QVariantList{2, 3, 2}));
    EXPECT_EQ(meta.GetTagValue(kExif, kCGImagePropertyExifFlashPixVersion).toList(), (QVariantList{1, 0}));

    // Written again into a new picture, the versions read as they were.
    const QString copy = WriteJpeg(dir, "copy.jpg");
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is read before it is opened for writing, because opening with WriteOnly
    // empties it. KwExivWriteProperties changes the buffer in place, so the same bytes go back to
    // disk.
    QByteArray bytes = file.readAll();
    file.close();
    QString error;
    ASSERT_NE(meta.GetProperties(), nullptr);
    ASSERT_TRUE(KwExivWriteProperties(&bytes, *meta.GetProperties(), &error)) << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QJsonObject tags = ReadWithExifTool(copy);
    EXPECT_EQ(tags.value("EXIF:ExifVersion").toString(), "0232");
    EXPECT_EQ(tags.value("EXIF:FlashpixVersion").toString(), "0100");
}

// The object's own orientation codes differ from the EXIF numbers, and this table fixes the
// mapping in the reading direction. Codes 0 to 3 are the plain rotations and 4 to 7 the mirrored
// ones.
TEST(KwImageMetadata, OrientationTable)
{
    const struct
    {
        int exif;
        int code;
    } cases[] = {{1, 0}, {3, 1}, {8, 2}, {6, 3}, {2, 4}, {4, 5}, {5, 6}, {7, 7}, {9, -1}, {0, -1}};
    // EXIF numbers outside 1 to 8, here 9 and 0, have no code, so the caller's fallback of -1
    // comes back.
    for (const auto& c : cases) {
        KwImageMetadata meta;
        MakeWith(&meta, {{kCGImagePropertyOrientation, c.exif}});
        EXPECT_EQ(meta.GetOrientation(-1), c.code) << c.exif;
    }
    KwImageMetadata none;
    EXPECT_EQ(none.GetOrientation(0), 0);

    KwImageMetadata meta;
    meta.SetOrientation(KwImageMetadata::ORIENT_DOWN);
    // ORIENT_DOWN is code 1 and is stored as EXIF value 3. It goes into the top level and the TIFF
    // group alike, so a reader of either place sees the same rotation.
    EXPECT_EQ(meta.GetNumTag(nullptr, kCGImagePropertyOrientation), 3);
    EXPECT_EQ(meta.GetNumTag(kTiff, kCGImagePropertyTIFFOrientation), 3);
    meta.SetOrientation(9);
    // A code outside the table is stored as 0 rather than ignored, so the earlier 3 is gone. Zero
    // is no valid EXIF orientation, and reading it back gives the fallback.
    EXPECT_EQ(meta.GetTagValue(nullptr, kCGImagePropertyOrientation), QVariant(0.0f));
    EXPECT_EQ(meta.GetOrientation(-1), -1);
}

// One setter may fill several groups, because programs look for the same fact in different places.
// A new target for a setter belongs in these checks, as a reader that prefers another group would
// otherwise show an outdated text.
TEST(KwImageMetadata, WritersStoreTheirTextsInTheirPlaces)
{
    KwImageMetadata meta;
    meta.SetApplication("Tessaro");
    ASSERT_NE(meta.GetProperties(), nullptr);
    // The whole dictionary is compared, so a setter that creates empty groups or writes a second
    // entry fails here. The group itself appears with its first entry.
    EXPECT_EQ(*meta.GetProperties(),
              (KwPropDict{{kTiff, KwPropDict{{kCGImagePropertyTIFFSoftware, QString("Tessaro")}}}}));

    meta.SetAuthor("Ann Author");
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFArtist), "Ann Author");
    EXPECT_EQ(meta.GetStrTag(kIptc, kCGImagePropertyIPTCByline), "Ann Author");
    // The camera's maker note is the maker's data: the author never goes there.
    EXPECT_FALSE(meta.GetTagValue(kExif, kCGImagePropertyExifMakerNote).isValid());

    meta.SetCopyright("(c) Ann");
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFCopyright), "(c) Ann");
    EXPECT_EQ(meta.GetStrTag(kIptc, kCGImagePropertyIPTCCopyrightNotice), "(c) Ann");
    meta.SetTitle("Title");
    EXPECT_EQ(meta.GetStrTag(kIptc, kCGImagePropertyIPTCObjectName), "Title");
    meta.SetComments(QString());
    // A null comment text reads back as null, not as an empty text. Further down an empty text
    // counts as a value, so the two must stay distinct.
    EXPECT_TRUE(meta.GetMultiTagStr({{kExif, kCGImagePropertyExifUserComment}}).isNull());
    meta.SetComments("About");
    for (const auto& [group, key] : {std::pair{kExif, kCGImagePropertyExifUserComment},
                                     std::pair{kIptc, kCGImagePropertyIPTCCaptionAbstract},
                                     std::pair{kTiff, kCGImagePropertyTIFFImageDescription}}) {
        EXPECT_EQ(meta.GetStrTag(group, key), "About");
    }

    meta.SetKeywords("sea\nsky");
    // The text is split at line breaks and stored as a list, which is the form the IPTC group
    // uses; GetKeywords joins the list again for display.
    EXPECT_EQ(meta.GetTagValue(kIptc, kCGImagePropertyIPTCKeywords), QVariant(QVariantList{"sea", "sky"}));
    EXPECT_EQ(meta.GetKeywords(), "sea.sky");
    meta.SetKeywords("a\n\nb\nc");
    // The blank line between a and b is kept as an empty keyword, which is why two commas follow
    // each other in the joined text.
    EXPECT_EQ(meta.GetKeywords(), "a, , b, c.");

    // The first pair with a value wins, even with an empty text.
    meta.GetSubDict(kExif)->insert(kCGImagePropertyExifUserComment, QString(""));
    EXPECT_EQ(meta.GetMultiTagStr(
                  {{kExif, kCGImagePropertyExifUserComment}, {kIptc, kCGImagePropertyIPTCCaptionAbstract}}),
              "");
    // No altitude was stored, so the search moves on to the caption that SetComments wrote above.
    EXPECT_EQ(meta.GetMultiTagStr(
                  {{kGps, kCGImagePropertyGPSAltitude}, {kIptc, kCGImagePropertyIPTCCaptionAbstract}}),
              "About");
    EXPECT_TRUE(meta.GetMultiTagStr({{nullptr, kCGImagePropertyPixelWidth}}).isNull());
}

// GetSubDict hands out a group that can be changed in place. The changes must reach this object's
// dictionary but neither the one given to Init nor the one a clone was made from.
TEST(KwImageMetadata, SubDictionariesAndClonesAreOwnCopies)
{
    KwPropDict source{{kTiff, KwPropDict{{kCGImagePropertyTIFFMake, QString("Nikon")}}}, {kExif, 5}};
    KwImageMetadata meta;
    EXPECT_TRUE(meta.Init(&source));
    meta.GetSubDict(kTiff)->insert(kCGImagePropertyTIFFModel, QString("D850"));
    // A value that is no dictionary is replaced by an empty group.
    EXPECT_TRUE(meta.GetSubDict(kExif)->isEmpty());
    // The model was added to the object's own TIFF group, so the source still has its single make
    // entry.
    EXPECT_EQ(source.value(kTiff).toMap().size(), 1);
    EXPECT_EQ(meta.GetCameraInfoTIFF(), "Nikon D850");

    KwImageMetadata copy;
    ASSERT_TRUE(copy.Clone(&meta));
    copy.SetApplication("Copy");
    // Both directions matter after a clone: the copy's new software name must not show in the
    // original, while the copy still has the make and model it took over.
    EXPECT_TRUE(meta.GetStrTag(kTiff, kCGImagePropertyTIFFSoftware).isNull());
    EXPECT_EQ(copy.GetCameraInfo(), "Nikon D850");

    KwImageMetadata empty;
    // Cloning an empty object, or nullptr, succeeds and clears what the copy held. It returns true
    // because having no metadata is a valid state to copy, not an error.
    ASSERT_TRUE(copy.Clone(&empty));
    EXPECT_EQ(copy.GetProperties(), nullptr);
    ASSERT_TRUE(copy.Clone(nullptr));
    EXPECT_EQ(copy.GetProperties(), nullptr);
}

TEST(KwImageMetadata, NumbersTextsAndCameraInfo)
{
    KwImageMetadata meta;
    MakeWith(&meta,
             {{kExif, KwPropDict{{kCGImagePropertyExifFNumber, 0.0125}, {kCGImagePropertyExifFlash, 12}}},
              {kCGImagePropertyColorModel, QString("RGB")},
              {kCGImagePropertyDepth, 16},
              {kCGImagePropertyPixelWidth, 4032}});
    // Numbers are rounded to three decimals, so 0.0125 reads as 0.013; the whole number 12 passes
    // unchanged.
    EXPECT_FLOAT_EQ(meta.GetNumTag(kExif, kCGImagePropertyExifFNumber), 0.013f);
    EXPECT_EQ(meta.GetNumTag(kExif, kCGImagePropertyExifFlash), 12);
    EXPECT_EQ(meta.GetColorModel(), "RGB-16");
    EXPECT_EQ(meta.GetDimensions().width, 4032);
    EXPECT_TRUE(meta.GetColorProfile().isNull());
    meta.GetSubDict(nullptr)->remove(kCGImagePropertyDepth);
    // The depth is appended to the colour model only when it is present: with 16 the text was
    // RGB-16, and without it no dash is left behind.
    EXPECT_EQ(meta.GetColorModel(), "RGB");

    const struct
    {
        const char *make, *model, *lensMake, *lensModel, *expected;
    } cases[] = {
        {"Apple", "iPhone 12", "Apple", "iPhone 12 back camera", "Apple iPhone 12 back camera"},
        {"Sony", "A7", "Zeiss", "Z", "Sony A7"}, // equal lengths: the TIFF text
        {"Leica", nullptr, nullptr, nullptr, "Leica "},
        {nullptr, "M10", nullptr, nullptr, "M10"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    // The first row picks the lens text because it is longer, 27 characters against 15. With a
    // make alone the separating space stays at the end, a model alone has none before it, and with
    // nothing at all the result is empty but a valid expected value. Absent names leave their key
    // out of the dictionary instead of storing an empty text.
    for (const auto& c : cases) {
        KwPropDict tiff, exif;
        if (c.make) tiff.insert(kCGImagePropertyTIFFMake, QString(c.make));
        if (c.model) tiff.insert(kCGImagePropertyTIFFModel, QString(c.model));
        if (c.lensMake) exif.insert(kCGImagePropertyExifLensMake, QString(c.lensMake));
        if (c.lensModel) exif.insert(kCGImagePropertyExifLensModel, QString(c.lensModel));
        KwImageMetadata camera;
        MakeWith(&camera, {{kTiff, tiff}, {kExif, exif}});
        EXPECT_EQ(camera.GetCameraInfo(), c.expected);
    }
}

// The letter given to SetDateOf selects which date entries are used. Dates are stored as EXIF
// texts with colons and read as seconds since the start of 2001, so a value passes through text on
// its way back.
TEST(KwImageMetadata, DatesAreUtcTextsInTheirRows)
{
    KwImageMetadata meta;
    const double t = 700000000.75;
    meta.SetDateOf('M', t);
    const QString text = meta.GetStrTag(kExif, kCGImagePropertyExifDateTimeDigitized);
    // 700000000 seconds are 8101 days and 73600 seconds, and 73600 seconds are 20:26:40. The text
    // has no place for the remaining 0.75, so reading it back gives the floor of the time.
    EXPECT_EQ(text, "2023:03:08 20:26:40");
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFDateTime), text);
    EXPECT_EQ(meta.GetDateOf('M'), std::floor(t));
    // The row for M is separate from the row for C, which is still unset. Setting a letter without
    // a row, such as X, stores nothing that can be read again.
    EXPECT_EQ(meta.GetDateOf('C'), 0);
    meta.SetDateOf('X', t);
    EXPECT_EQ(meta.GetDateOf('X'), 0);

    meta.SetDateOf('C', 0);
    // A time of 0 stands for the present moment. The five seconds of tolerance cover the fraction
    // lost in the text and the time that passes between the two calls.
    EXPECT_NEAR(meta.GetDateOf('C'), KwGetReferenceTime(), 5);

    KwImageMetadata stored;
    MakeWith(&stored,
             {{kExif, KwPropDict{{kCGImagePropertyExifDateTimeOriginal, QString("2020:05:01 12:00:00")}}}});
    EXPECT_EQ(stored.GetDateOf('C'), kMay2020);
    stored.GetSubDict(kExif)->insert(kCGImagePropertyExifDateTimeOriginal, QString("2020-05-01 12:00:00"));
    // A date written with dashes does not match the EXIF form and counts as no date.
    EXPECT_EQ(stored.GetDateOf('C'), 0);
    stored.GetSubDict(kExif)->insert(kCGImagePropertyExifDateTimeOriginal, QString("2001:01:01 00:00:00"));
    // Midnight at the start of 2001 is the reference date itself, so its valid text also gives 0.
    // A caller cannot tell it from a missing date by the number alone.
    EXPECT_EQ(stored.GetDateOf('C'), 0);

    EXPECT_TRUE(KwImageMetadata::FormatDateStr(QDateTime()).isNull());
    // ParseDateStr checks the calendar too: month 13 has the right shape but gives an invalid
    // date. In the other direction, an invalid date formats to a null text.
    EXPECT_FALSE(KwImageMetadata::ParseDateStr("2020:13:01 12:00:00").isValid());
}

TEST(KwImageMetadata, LocationIsWrittenAndReadInTheGpsGroup)
{
    KwImageMetadata meta;
    meta.SetLocation(std::nullopt);
    // Passing no location means the current one. None is known at this point, so nothing is
    // written, and not even an empty GPS group is created.
    EXPECT_EQ(meta.GetProperties(), nullptr);
    EXPECT_FALSE(meta.HasLocation());

    KwLocation sydney;
    sydney.latitude = -33.8688;
    sydney.longitude = 151.2093;
    sydney.altitude = -3.5;
    sydney.horizontalAccuracy = 7;
    sydney.timestamp = kMay2020;
    // An unrelated GPS entry is put in first; SetLocation must add its own entries without
    // replacing the group, so the direction of 90 is still there afterwards.
    meta.GetSubDict(kGps)->insert(kCGImagePropertyGPSImgDirection, 90);
    meta.SetLocation(sydney);
    EXPECT_EQ(meta.GetStrTag(kGps, kCGImagePropertyGPSLatitudeRef), "S");
    EXPECT_EQ(meta.GetStrTag(kGps, kCGImagePropertyGPSLongitudeRef), "E");
    // Latitude and longitude are stored as positive single-precision numbers with the hemisphere
    // in the reference letter, whereas the altitude of -3.5 keeps its sign in the number. The
    // horizontal accuracy goes into the dilution of precision entry.
    EXPECT_EQ(meta.GetTagValue(kGps, kCGImagePropertyGPSLatitude), QVariant(33.8688f));
    EXPECT_EQ(meta.GetTagValue(kGps, kCGImagePropertyGPSLongitude), QVariant(151.2093f));
    EXPECT_EQ(meta.GetTagValue(kGps, kCGImagePropertyGPSAltitude), QVariant(-3.5f));
    EXPECT_EQ(meta.GetTagValue(kGps, kCGImagePropertyGPSDOP), QVariant(7.0f));
    EXPECT_EQ(meta.GetStrTag(kGps, kCGImagePropertyGPSTimeStamp), "2020:05:01 12:00:00");
    EXPECT_EQ(meta.GetNumTag(kGps, kCGImagePropertyGPSImgDirection), 90);

    const KwOptLocation read = meta.GetLocation();
    ASSERT_TRUE(read.has_value());
    EXPECT_NEAR(read->latitude, -33.869, 1e-5);
    EXPECT_NEAR(read->longitude, 151.209, 1e-5);
    // The accuracies do not make the round trip: 7 was written, but a location read from the group
    // reports 1 horizontally and -1 vertically.
    EXPECT_EQ(read->horizontalAccuracy, 1);
    EXPECT_EQ(read->verticalAccuracy, -1);

    // Without a place service the place text is the raw coordinate text.
    EXPECT_EQ(meta.GetLocationStr(nullptr), "<-33.869, 151.209>");

    KwCoreLocation::SetCurrentLocation(KwLocation{48.8584, 2.2945, 35, 5, 5, kMay2020});
    KwImageMetadata current;
    current.SetLocation(std::nullopt);
    // The current location is shared by the whole process. It is cleared before the checks so that
    // a failing one cannot leave it set for later tests that count on none being known.
    KwCoreLocation::SetCurrentLocation(std::nullopt);
    EXPECT_EQ(current.GetStrTag(kGps, kCGImagePropertyGPSLatitudeRef), "N");
    EXPECT_NEAR(current.GetLocation()->longitude, 2.295, 1e-5);

    meta.RemoveLocation();
    EXPECT_FALSE(meta.HasLocation());
    EXPECT_FALSE(meta.GetLocation().has_value());
}

// GetLocationStr answers at once with what it has, and a better text may arrive later through the
// static callback, which finds its object through the context pointer. Here the test plays the
// part of the service.
TEST(KwImageMetadata, PlaceTextArrivesThroughTheCallback)
{
    KwImageMetadata meta;
    KwLocation here;
    here.latitude = 10;
    here.longitude = 20;
    meta.SetLocation(here);
    int calls = 0;
    // With no service installed the coordinates are returned and the given function is not run
    // yet; the later count of one would otherwise be two.
    EXPECT_EQ(meta.GetLocationStr([&calls] { ++calls; }), "<10.000, 20.000>");
    KwImageMetadata::GotLocationStrCallback(here, &meta, KwStr("Somewhere"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(meta.GetLocationStr(nullptr), "Somewhere");
    meta.SetLocation(here);
    // Setting a location drops the stored place text, even when the coordinates are the same, so a
    // photo that is moved cannot keep the name of its former place.
    EXPECT_EQ(meta.GetLocationStr(nullptr), "<10.000, 20.000>");
}

namespace {

// Sets EXIF and XMP entries with exiv2 (which makes a Canon or Nikon maker note from scratch when
// the Make names the maker), as a camera would have written them.
void WriteWithExiv2(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    ASSERT_TRUE(image.get());
    // The existing metadata is read first because writeMetadata stores the image's complete set of
    // entries; without this step, what the file already held would be lost.
    image->readMetadata();
    for (const auto& [key, value] : entries) {
        // Keys are sorted by prefix: those starting with Xmp. go to the XMP data and the rest are
        // taken as EXIF keys, so an IPTC key would not fit here.
        if (key.rfind("Xmp.", 0) == 0)
            image->xmpData()[key] = value;
        else
            image->exifData()[key] = value;
    }
    image->writeMetadata();
}

} // namespace

// Loads a Canon, a Nikon and a digital negative file in turn into one object. Each load has to
// replace the result of the previous one, and the maker's group must appear for its own maker.
TEST(KwImageMetadata, LoadReadsTheCameraAndRawGroups)
{
    QTemporaryDir dir;
    const QString canon = WriteJpeg(dir, "canon.jpg");
    WriteWithExiv2(canon, {{"Exif.Image.Make", "Canon"},
                           {"Exif.Image.Model", "Canon EOS R5"},
                           {"Exif.Canon.OwnerName", "Ann Example"},
                           {"Exif.Canon.FirmwareVersion", "Firmware Version 1.8.1"},
                           {"Exif.Canon.SerialNumber", "123456"},
                           {"Exif.Photo.LensModel", "RF24-105mm F4 L IS USM"},
                           {"Exif.Photo.LensSpecification", "24/1 105/1 4/1 4/1"},
                           {"Xmp.aux.LensID", "61182"}});
    KwImageMetadata meta;
    ASSERT_TRUE(meta.Load(KwFilePath(canon)));
    const char* const kCanon = kCGImagePropertyMakerCanonDictionary;
    const char* const kAux = kCGImagePropertyExifAuxDictionary;
    EXPECT_EQ(meta.GetTagValue(kCanon, kCGImagePropertyMakerCanonOwnerName).toString(), "Ann Example");
    EXPECT_EQ(meta.GetTagValue(kCanon, kCGImagePropertyMakerCanonFirmware).toString(),
              "Firmware Version 1.8.1");
    EXPECT_EQ(meta.GetTagValue(kCanon, kCGImagePropertyMakerCanonCameraSerialNumber).toInt(), 123456);
    // The auxiliary group is gathered from several sources: lens model and range come from the
    // standard EXIF entries, the lens number from XMP and the owner from the maker note.
    EXPECT_EQ(meta.GetTagValue(kAux, kCGImagePropertyExifAuxLensModel).toString(), "RF24-105mm F4 L IS USM");
    EXPECT_EQ(meta.GetTagValue(kAux, kCGImagePropertyExifAuxLensInfo).toList(),
              (QVariantList{24.0, 105.0, 4.0, 4.0}));
    EXPECT_EQ(meta.GetTagValue(kAux, kCGImagePropertyExifAuxLensID).toInt(), 61182);
    EXPECT_EQ(meta.GetTagValue(kAux, kCGImagePropertyExifAuxOwnerName).toString(), "Ann Example");
    EXPECT_FALSE(meta.GetTagValue(kCGImagePropertyCIFFDictionary, kCGImagePropertyCIFFOwnerName).isValid())
        << "CIFF describes Canon's own raw files only";
    EXPECT_FALSE(
        meta.GetTagValue(kCGImagePropertyMakerNikonDictionary, kCGImagePropertyMakerNikonQuality).isValid());

    const QString nikon = WriteJpeg(dir, "nikon.jpg");
    WriteWithExiv2(nikon, {{"Exif.Image.Make", "NIKON CORPORATION"},
                           {"Exif.Image.Model", "NIKON D850"},
                           {"Exif.Nikon3.Quality", "FINE"},
                           {"Exif.Nikon3.SerialNumber", "3001234"},
                           {"Exif.Nikon3.ShutterCount", "4321"}});
    ASSERT_TRUE(meta.Load(KwFilePath(nikon)));
    const char* const kNikon = kCGImagePropertyMakerNikonDictionary;
    EXPECT_EQ(meta.GetTagValue(kNikon, kCGImagePropertyMakerNikonQuality).toString(), "FINE");
    EXPECT_EQ(meta.GetTagValue(kNikon, kCGImagePropertyMakerNikonCameraSerialNumber).toString(), "3001234");
    EXPECT_EQ(meta.GetTagValue(kNikon, kCGImagePropertyMakerNikonShutterCount).toInt(), 4321);
    // The serial number in the maker note is also offered in the auxiliary group, where a reader
    // can find it without knowing the maker.
    EXPECT_EQ(meta.GetTagValue(kAux, kCGImagePropertyExifAuxSerialNumber).toString(), "3001234");

    // A TIFF that says it is a digital negative.
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    const QString dng = dir.filePath("negative.tif");
    ASSERT_TRUE(pixels.save(dng, "TIFF"));
    WriteWithExiv2(dng, {{"Exif.Image.DNGVersion", "1 4 0 0"},
                         {"Exif.Image.UniqueCameraModel", "Tessaro Test Camera"},
                         {"Exif.Image.LensInfo", "24/1 70/1 28/10 28/10"}});
    ASSERT_TRUE(meta.Load(KwFilePath(dng)));
    const char* const kDng = kCGImagePropertyDNGDictionary;
    // All four parts of this version are kept, zeros included, unlike the EXIF version list, which
    // drops a last zero.
    EXPECT_EQ(meta.GetTagValue(kDng, kCGImagePropertyDNGVersion).toList(), (QVariantList{1, 4, 0, 0}));
    EXPECT_EQ(meta.GetTagValue(kDng, kCGImagePropertyDNGUniqueCameraModel).toString(), "Tessaro Test Camera");
    // The lens range is stored as fractions and read as plain numbers: 28/10 becomes 2.8.
    EXPECT_EQ(meta.GetTagValue(kDng, kCGImagePropertyDNGLensInfo).toList(),
              (QVariantList{24.0, 70.0, 2.8, 2.8}));
}

TEST(KwImageMetadata, LoadReadsThePngGroup)
{
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setText("Title", "Sunset");
    image.setText("Author", "Ann");
    image.setText("Description", QString("A long description that Qt packs into a compressed chunk: ") +
                                     QString(200, QChar('x')));
    image.setText("Copyright", QString::fromUtf8("\xC2\xA9 \xE5\xB1\xB1\xE7\x94\xB0")); // not Latin-1
    image.setText("Comment", "not a key of the group");
    // The two resolutions differ on purpose, so a reader that swaps the axes or uses one for both
    // fails.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(5670);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // Gamma and rendering intent chunks after the header chunk (8 + 25 bytes).
    bytes.insert(33,
                 PngChunk("gAMA", QByteArray("\0\0\xB1\x8F", 4)) + PngChunk("sRGB", QByteArray("\x01", 1)));
    const QString path = dir.filePath("text.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    KwImageMetadata meta;
    ASSERT_TRUE(meta.Load(KwFilePath(path)));
    const KwPropDict png = meta.GetTagValue(nullptr, kCGImagePropertyPNGDictionary).toMap();
    EXPECT_EQ(png.value(kCGImagePropertyPNGTitle).toString(), "Sunset");
    EXPECT_EQ(png.value(kCGImagePropertyPNGAuthor).toString(), "Ann");
    EXPECT_TRUE(png.value(kCGImagePropertyPNGDescription).toString().endsWith(QString(200, QChar('x'))));
    EXPECT_EQ(png.value(kCGImagePropertyPNGCopyright).toString(),
              QString::fromUtf8("\xC2\xA9 \xE5\xB1\xB1\xE7\x94\xB0"));
    EXPECT_EQ(png.value(kCGImagePropertyPNGXPixelsPerMeter).toInt(), 2835);
    EXPECT_EQ(png.value(kCGImagePropertyPNGYPixelsPerMeter).toInt(), 5670);
    // PNG stores gamma as a whole number multiplied by 100000. The bytes B1 8F are 45455, which
    // gives 0.45455.
    EXPECT_NEAR(png.value(kCGImagePropertyPNGGamma).toDouble(), 0.45455, 1e-5);
    EXPECT_EQ(png.value(kCGImagePropertyPNGsRGBIntent).toInt(), 1);
    EXPECT_EQ(png.value(kCGImagePropertyPNGInterlaceType).toInt(), 0);
    EXPECT_FALSE(png.contains("Comment"));
}

// Damaged chunks are placed after a good one, so the test can tell a reader that keeps its earlier
// results from one that gives up on the whole file.
TEST(KwImageMetadata, DamagedPngChunksEndTheWalkWithWhatWasRead)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setText("Title", "kept");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // A chunk that claims more bytes than the file has, and a text chunk that is only a keyword.
    const qsizetype end = bytes.indexOf("IEND") - 4;
    // The first added chunk has the data Title but no zero byte to end the keyword, so it must not
    // replace the good title. The second claims 0x7FFFFFF0 bytes although 16 follow; comparing
    // that length with the bytes left is what keeps the walk inside the buffer. The count of 17 is
    // length 4, type 4, data 5 and checksum 4.
    QByteArray damaged = bytes.left(end) + QByteArray("\0\0\0\x05tEXtTitle\0\0\0\0", 17) +
                         QByteArray("\x7F\xFF\xFF\xF0zTXt", 8) + QByteArray(16, 'z');
    KwPropDict properties;
    EXPECT_TRUE(KwPngReadProperties(damaged, &properties));
    EXPECT_EQ(
        properties.value(kCGImagePropertyPNGDictionary).toMap().value(kCGImagePropertyPNGTitle).toString(),
        "kept");
    // Without the PNG signature the result is false; damage behind a good signature still gives
    // true.
    EXPECT_FALSE(KwPngReadProperties(QByteArray("GIF89a"), &properties));
}

// A PNG written from a PNG's metadata carries the source's own text chunks again, byte for byte, except
// the text an edit changed (the author here) and chunks that are damaged; a chunk that claims more bytes
// than the file holds ends the walk. The EXIF orientation is read from an eXIf chunk or an EXIF profile
// kept in text, and nothing from damaged ones.
TEST(KwImageMetadata, APngWrittenFromAPngKeepsItsOwnText)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QByteArray title = PngChunk("tEXt", QByteArray("Title\0Harbour", 13));
    // The second zero after the keyword names the compression method. qCompress puts a four-byte
    // length before its zlib stream, and PNG has no such field, so mid(4) removes it.
    const QByteArray comment =
        PngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray("pier")).mid(4));
    const QByteArray international =
        PngChunk("iTXt", QByteArray("Description\0\0\0fr\0Description\0", 29) + QByteArray("Côte – 霧"));
    QByteArray badSum = PngChunk("tEXt", QByteArray("Source\0scanner", 14));
    // Changing bits in the last byte, which belongs to the checksum, leaves the text readable but
    // the chunk invalid. It must therefore be missing from the written file.
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 0x5a);
    const QByteArray author = PngChunk("tEXt", QByteArray("Author\0Ann", 10));
    const QByteArray source =
        WithPngChunks(plain, title + comment + international + badSum + author +
                                 PngChunk("tEXt", QByteArray("Raw profile type exif\0\nexif\n   0\n", 33)));

    KwImageMetadata metadata;
    ASSERT_TRUE(metadata.LoadEncoded(source));
    metadata.SetAuthor(QStringLiteral("Zoë Ng"));
    QByteArray written;
    QString error;
    ASSERT_TRUE(KwImageEncoder::Encode(image, KwStr(kUTTypePNG), *metadata.GetProperties(), &written, &error))
        << error.toStdString();
    for (const QByteArray& kept : {title, comment, international})
        EXPECT_TRUE(written.contains(kept)) << kept.left(20).toStdString();
    EXPECT_FALSE(written.contains("scanner"));
    EXPECT_FALSE(written.contains(QByteArray("Author\0Ann", 10)));
    // The changed author is written as a tEXt chunk, which holds Latin-1, so the letter ë is the
    // single byte EB and the data is 13 bytes long.
    EXPECT_TRUE(written.contains(PngChunk("tEXt", QByteArray("Author\0Zo\xeb Ng", 13))));
    EXPECT_EQ(QImage::fromData(written).pixelColor(3, 3), QColor(Qt::green));
    // A JPEG from the same metadata holds no PNG chunk.
    ASSERT_TRUE(
        KwImageEncoder::Encode(image, KwStr(kUTTypeJPEG), *metadata.GetProperties(), &written, &error));
    EXPECT_FALSE(written.contains("Harbour"));

    // Orientation.
    const QByteArray tiff("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    // The 26 bytes are a minimal big-endian TIFF: an 8-byte header, an entry count of 1, one
    // 12-byte entry with tag 0112 and value 6, and four zero bytes for no further directory.
    EXPECT_EQ(KwPngExifOrientation(WithPngChunks(plain, PngChunk("eXIf", tiff))), 6);
    // The text form carries the same data as hexadecimal digits after a decimal length. The Exif
    // prefix of 6 bytes and the 26 bytes of TIFF make the 32 given there.
    const QByteArray profile = "\nexif\n      32\n" + (QByteArray("Exif\0\0", 6) + tiff).toHex() + "\n";
    EXPECT_EQ(KwPngExifOrientation(WithPngChunks(
                  plain, PngChunk("tEXt", QByteArray("Raw profile type exif\0", 22) + profile))),
              6);
    // Twelve bytes end just after the tag number of the entry, so its type and value are missing.
    // The result is 0, the same as for a picture without any EXIF data.
    EXPECT_EQ(KwPngExifOrientation(WithPngChunks(plain, PngChunk("eXIf", tiff.left(12)))), 0);
    EXPECT_EQ(KwPngExifOrientation(plain), 0);
    EXPECT_EQ(KwPngExifOrientation(plain.left(40) + QByteArray("\x7F\xFF\xFF\xF0"
                                                               "eXIf",
                                                               8)),
              0);
}

namespace {

// Reads the bytes' metadata on a thread of its own and waits at most a minute for the answer: a read
// that never ends fails the test instead of holding it.
std::optional<bool> LoadWithin(const QByteArray& bytes, KwPropDict* properties)
{
    // Shared by the caller and the thread, each with its own pointer. After a timeout the caller
    // returns while the thread may still be running, so results kept on the caller's stack would
    // be written to after they were gone; the bytes are copied into the thread for the same
    // reason.
    struct Read
    {
        std::atomic<bool> done{false};
        bool ok = false;
        KwPropDict properties;
    };
    auto read = std::make_shared<Read>();
    std::thread([read, bytes] {
        KwImageMetadata meta;
        read->ok = meta.LoadEncoded(bytes);
        if (meta.GetProperties()) read->properties = *meta.GetProperties();
        // Set last, after the result and the properties. The atomic store makes those plain fields
        // visible to the waiting thread, which must not read them before it has seen true.
        read->done = true;
    }).detach();
    // 600 waits of 100 milliseconds make the minute; a quick read ends the loop at the next check.
    for (int i = 0; i < 600 && !read->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An empty optional means that no answer came in time, and the caller's dictionary is left as
    // it was. True or false is the answer of LoadEncoded itself, so a test can tell a refusal from
    // a hang.
    if (!read->done) return std::nullopt;
    *properties = read->properties;
    return read->ok;
}

} // namespace

// HEIC and AVIF files are read through libheif: their EXIF and XMP blocks give the groups, and a file
// whose first byte is damaged gives no metadata at once, never a reader that goes round for ever.
TEST(KwImageMetadata, HeifFilesAreReadThroughTheirBlocksAndDamageEndsTheRead)
{
    QTemporaryDir dir;
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    int formats = 0;
    for (const auto& [compression, name] :
         {std::pair{heif_compression_HEVC, "photo.heic"}, std::pair{heif_compression_AV1, "photo.avif"}}) {
        const QByteArray encoded = EncodeHeic(picture, 6, QImage(), 0, compression);
        // An empty result means that this format could not be encoded here, so it is passed over;
        // the test is skipped only if neither format could be made.
        if (encoded.isEmpty()) continue;
        ++formats;
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded);
        file.close();
        ASSERT_TRUE(WriteWithExifTool(path, {"-Make=Canon", "-XMP-aux:Lens=RF 50mm"}));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is read again since ExifTool has rewritten it; the bytes encoded above do not
        // have the make and lens entries.
        QByteArray bytes = file.readAll();
        file.close();

        KwPropDict properties;
        ASSERT_EQ(LoadWithin(bytes, &properties), std::optional<bool>(true)) << name;
        KwImageMetadata meta;
        EXPECT_TRUE(meta.Init(&properties));
        EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFMake), "Canon") << name;
        EXPECT_EQ(meta.GetStrTag(kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensModel),
                  "RF 50mm")
            << name;
        EXPECT_EQ(meta.GetOrientation(-1), KwImageMetadata::ORIENT_UP) << name;

        // A damaged EXIF block is left out; the rest is read, and nothing of the read is left behind.
        QByteArray damagedExif = bytes;
        // The EXIF block begins with a TIFF header in either byte order, so both marks are tried.
        // Overwriting the two order letters spoils the EXIF data but changes no length, which
        // leaves the container and its XMP block intact.
        const qsizetype tiff = damagedExif.indexOf(QByteArray("MM\0*", 4)) >= 0
                                   ? damagedExif.indexOf(QByteArray("MM\0*", 4))
                                   : damagedExif.indexOf(QByteArray("II*\0", 4));
        ASSERT_GT(tiff, 0) << name;
        damagedExif[tiff] = 'X';
        damagedExif[tiff + 1] = 'X';
        ASSERT_EQ(LoadWithin(damagedExif, &properties), std::optional<bool>(true)) << name;
        EXPECT_TRUE(meta.Init(&properties));
        EXPECT_GT(meta.GetDimensions().width, 0) << name;
        // The make came from EXIF and is gone, while the lens model below came from XMP and stays.
        // This shows that one bad block does not take the other with it.
        EXPECT_TRUE(meta.GetStrTag(kTiff, kCGImagePropertyTIFFMake).isNull()) << name;
        EXPECT_EQ(meta.GetStrTag(kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensModel),
                  "RF 50mm")
            << name;

        // Bytes 0 to 3 hold the length of the first box and byte 4 starts its type. Altering byte
        // 0 turns a small length into one above 1.5 billion, byte 3 makes it slightly wrong, and
        // byte 4 spoils the type name. The expected value is a plain false, so a timeout fails as
        // well.
        for (const int at : {0, 3, 4}) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0x5A);
            EXPECT_EQ(LoadWithin(damaged, &properties), std::optional<bool>(false)) << name << " byte " << at;
        }
    }
    if (formats == 0) GTEST_SKIP() << "libheif has no encoder";
}

// A JPEG whose frame header the decoders refuse has its EXIF entries read, but no colour facts: no
// format was read to give them.
TEST(KwImageMetadata, DamagedFrameHeaderGivesNoColourFacts)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(dir, "frame.jpg");
    ASSERT_TRUE(WriteWithExifTool(path, {"-Make=Canon"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // FF C0 marks a baseline frame header. After the marker come length (2), precision (1), height
    // (2) and width (2), which puts the number of components at offset 9.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    bytes[sof + 9] = 0; // no components

    KwImageMetadata meta;
    // The load still succeeds because the EXIF segment is read independently of the picture data;
    // the depth and colour model have to stay absent instead of being filled with assumed values.
    ASSERT_TRUE(meta.LoadEncoded(bytes));
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFMake), "Canon");
    EXPECT_TRUE(meta.GetColorModel().isNull()) << meta.GetColorModel().toStdString();
    EXPECT_FALSE(meta.GetTagValue(nullptr, kCGImagePropertyDepth).isValid());
}

namespace {

// A location service that knows every place at once: it answers through the callback before the
// request returns, as a cache or the offline geocoder does.
class ImmediateLocationService final : public KwCoreLocation::Service
{
public:
    // Installing in the constructor and removing in the destructor ties the process-wide service
    // to the test's scope, so a test that returns early leaves no pointer to a destroyed object
    // behind.
    ImmediateLocationService() { KwCoreLocation::InstallService(this); }
    ~ImmediateLocationService() override { KwCoreLocation::InstallService(nullptr); }
    KwStr GetLocationString(const KwOptLocation& location, KwCoreLocation::Callback callback,
                            void* context) override
    {
        // The callback runs inside the request, before the coordinates are returned. The caller
        // thus gets the place name first and the raw text second, and must not let the second
        // replace the first.
        if (callback) callback(*location, context, KwStr("Paris, France."));
        return KwCoreLocation::GetRawLocationString(location);
    }
    void CancelGetLocationString(const KwOptLocation&, const void*) override {}
    KwStr GetLocationPart(const KwOptLocation&, int) override { return {}; }
    bool RequestCurrentLocation() override { return false; }
};

} // namespace

// A place text that arrives while it is being asked for is the photo's place, not the coordinates.
TEST(KwImageMetadata, PlaceTextAnsweredAtOnceIsKept)
{
    // Declared before the metadata object and therefore destroyed after it, so the service stays
    // installed for as long as that object exists.
    ImmediateLocationService service;
    KwImageMetadata meta;
    KwLocation here;
    here.latitude = 48.85;
    here.longitude = 2.35;
    meta.SetLocation(here);
    int calls = 0;
    // The place name wins over the coordinates that the request itself returned. The notification
    // still runs, exactly once, although the answer is already in the return value.
    EXPECT_EQ(meta.GetLocationStr([&calls] { ++calls; }), "Paris, France.");
    EXPECT_EQ(calls, 1);
    // The name was stored with the photo, so a later call without a notification function gets it
    // too.
    EXPECT_EQ(meta.GetLocationStr(nullptr), "Paris, France.");
}
