#include "support/ExifTool.h"

#include "imaging/KwCoreLocation.h"
#include "imaging/KwImageMetadata.h"

#include "core/KwStatus.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* const kExif = kCGImagePropertyExifDictionary;
const char* const kTiff = kCGImagePropertyTIFFDictionary;
const char* const kIptc = kCGImagePropertyIPTCDictionary;
const char* const kGps = kCGImagePropertyGPSDictionary;

// Seconds of 2020-05-01 12:00:00 UTC since the reference date.
constexpr double kMay2020 = 610027200;

QString WriteJpeg(const QTemporaryDir& dir, const QString& name, int width = 24, int height = 16)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
}

KwImageMetadata* MakeWith(KwImageMetadata* meta, const KwPropDict& properties)
{
    meta->Init(&properties);
    return meta;
}

} // namespace

TEST(KwImageMetadata, LoadRefusesWhatIsNoImageAndLeavesTheObjectEmpty)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();
    QFile truncated(dir.filePath("cut.jpg"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write("\xFF\xD8\xFF\xE1\x00\x40Exif\x00\x00MM\x00*", 16);
    truncated.close();

    for (const QString& path :
         {QString(), dir.filePath("missing.jpg"), text.fileName(), truncated.fileName()}) {
        KwImageMetadata meta;
        meta.SetApplication("before");
        EXPECT_FALSE(meta.Load(KwFilePath(path))) << path.toStdString();
        EXPECT_EQ(meta.GetProperties(), nullptr);
        EXPECT_TRUE(meta.GetStrTag(kTiff, kCGImagePropertyTIFFSoftware).isNull());
        EXPECT_EQ(meta.GetNumTag(nullptr, kCGImagePropertyPixelWidth), 0);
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
    EXPECT_EQ(meta.GetDateOf('C'), kMay2020);
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifFNumber), "2.800");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifExposureTime), "1/2");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifFlash), "Off, Did not fire");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifISOSpeedRatings), "400");
    EXPECT_EQ(meta.GetStrTag(kExif, kCGImagePropertyExifUserComment), "a comment");
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFOrientation), "Rotated 90 degrees clockwise");
    EXPECT_EQ(meta.GetKeywords(), "sea.sky");
    EXPECT_EQ(meta.GetStrTag(kIptc, kCGImagePropertyIPTCByline), "Ann");
    EXPECT_EQ(meta.GetCameraInfo(), "Canon RF 24-105mm");
    EXPECT_EQ(meta.GetColorModel(), "RGB-8");

    const KwOptLocation location = meta.GetLocation();
    ASSERT_TRUE(location.has_value());
    EXPECT_NEAR(location->latitude, -33.869, 1e-6);
    EXPECT_NEAR(location->longitude, 151.209, 1e-6);
    EXPECT_NEAR(location->altitude, -12.5, 1e-6);
}

TEST(KwImageMetadata, OrientationTable)
{
    const struct
    {
        int exif;
        int code;
    } cases[] = {{1, 0}, {3, 1}, {8, 2}, {6, 3}, {2, 4}, {4, 5}, {5, 6}, {7, 7}, {9, -1}, {0, -1}};
    for (const auto& c : cases) {
        KwImageMetadata meta;
        MakeWith(&meta, {{kCGImagePropertyOrientation, c.exif}});
        EXPECT_EQ(meta.GetOrientation(-1), c.code) << c.exif;
    }
    KwImageMetadata none;
    EXPECT_EQ(none.GetOrientation(0), 0);

    KwImageMetadata meta;
    meta.SetOrientation(KwImageMetadata::ORIENT_DOWN);
    EXPECT_EQ(meta.GetNumTag(nullptr, kCGImagePropertyOrientation), 3);
    EXPECT_EQ(meta.GetNumTag(kTiff, kCGImagePropertyTIFFOrientation), 3);
    meta.SetOrientation(9);
    EXPECT_EQ(meta.GetTagValue(nullptr, kCGImagePropertyOrientation), QVariant(0.0f));
    EXPECT_EQ(meta.GetOrientation(-1), -1);
}

TEST(KwImageMetadata, WritersStoreTheirTextsInTheirPlaces)
{
    KwImageMetadata meta;
    meta.SetApplication("Tessaro");
    ASSERT_NE(meta.GetProperties(), nullptr);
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
    EXPECT_TRUE(meta.GetMultiTagStr({{kExif, kCGImagePropertyExifUserComment}}).isNull());
    meta.SetComments("About");
    for (const auto& [group, key] : {std::pair{kExif, kCGImagePropertyExifUserComment},
                                     std::pair{kIptc, kCGImagePropertyIPTCCaptionAbstract},
                                     std::pair{kTiff, kCGImagePropertyTIFFImageDescription}}) {
        EXPECT_EQ(meta.GetStrTag(group, key), "About");
    }

    meta.SetKeywords("sea\nsky");
    EXPECT_EQ(meta.GetTagValue(kIptc, kCGImagePropertyIPTCKeywords), QVariant(QVariantList{"sea", "sky"}));
    EXPECT_EQ(meta.GetKeywords(), "sea.sky");
    meta.SetKeywords("a\n\nb\nc");
    EXPECT_EQ(meta.GetKeywords(), "a, , b, c.");

    // The first pair with a value wins, even with an empty text.
    meta.GetSubDict(kExif)->insert(kCGImagePropertyExifUserComment, QString(""));
    EXPECT_EQ(meta.GetMultiTagStr(
                  {{kExif, kCGImagePropertyExifUserComment}, {kIptc, kCGImagePropertyIPTCCaptionAbstract}}),
              "");
    EXPECT_EQ(meta.GetMultiTagStr(
                  {{kGps, kCGImagePropertyGPSAltitude}, {kIptc, kCGImagePropertyIPTCCaptionAbstract}}),
              "About");
    EXPECT_TRUE(meta.GetMultiTagStr({{nullptr, kCGImagePropertyPixelWidth}}).isNull());
}

TEST(KwImageMetadata, SubDictionariesAndClonesAreOwnCopies)
{
    KwPropDict source{{kTiff, KwPropDict{{kCGImagePropertyTIFFMake, QString("Nikon")}}}, {kExif, 5}};
    KwImageMetadata meta;
    meta.Init(&source);
    meta.GetSubDict(kTiff)->insert(kCGImagePropertyTIFFModel, QString("D850"));
    // A value that is no dictionary is replaced by an empty group.
    EXPECT_TRUE(meta.GetSubDict(kExif)->isEmpty());
    EXPECT_EQ(source.value(kTiff).toMap().size(), 1);
    EXPECT_EQ(meta.GetCameraInfoTIFF(), "Nikon D850");

    KwImageMetadata copy;
    ASSERT_TRUE(copy.Clone(&meta));
    copy.SetApplication("Copy");
    EXPECT_TRUE(meta.GetStrTag(kTiff, kCGImagePropertyTIFFSoftware).isNull());
    EXPECT_EQ(copy.GetCameraInfo(), "Nikon D850");

    KwImageMetadata empty;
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
    EXPECT_FLOAT_EQ(meta.GetNumTag(kExif, kCGImagePropertyExifFNumber), 0.013f);
    EXPECT_EQ(meta.GetNumTag(kExif, kCGImagePropertyExifFlash), 12);
    EXPECT_EQ(meta.GetColorModel(), "RGB-16");
    EXPECT_EQ(meta.GetDimensions().width, 4032);
    EXPECT_TRUE(meta.GetColorProfile().isNull());
    meta.GetSubDict(nullptr)->remove(kCGImagePropertyDepth);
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

TEST(KwImageMetadata, DatesAreUtcTextsInTheirRows)
{
    KwImageMetadata meta;
    const double t = 700000000.75;
    meta.SetDateOf('M', t);
    const QString text = meta.GetStrTag(kExif, kCGImagePropertyExifDateTimeDigitized);
    EXPECT_EQ(text, "2023:03:08 20:26:40");
    EXPECT_EQ(meta.GetStrTag(kTiff, kCGImagePropertyTIFFDateTime), text);
    EXPECT_EQ(meta.GetDateOf('M'), std::floor(t));
    EXPECT_EQ(meta.GetDateOf('C'), 0);
    meta.SetDateOf('X', t);
    EXPECT_EQ(meta.GetDateOf('X'), 0);

    meta.SetDateOf('C', 0);
    EXPECT_NEAR(meta.GetDateOf('C'), KwGetReferenceTime(), 5);

    KwImageMetadata stored;
    MakeWith(&stored,
             {{kExif, KwPropDict{{kCGImagePropertyExifDateTimeOriginal, QString("2020:05:01 12:00:00")}}}});
    EXPECT_EQ(stored.GetDateOf('C'), kMay2020);
    stored.GetSubDict(kExif)->insert(kCGImagePropertyExifDateTimeOriginal, QString("2020-05-01 12:00:00"));
    EXPECT_EQ(stored.GetDateOf('C'), 0);
    stored.GetSubDict(kExif)->insert(kCGImagePropertyExifDateTimeOriginal, QString("2001:01:01 00:00:00"));
    EXPECT_EQ(stored.GetDateOf('C'), 0);

    EXPECT_TRUE(KwImageMetadata::FormatDateStr(QDateTime()).isNull());
    EXPECT_FALSE(KwImageMetadata::ParseDateStr("2020:13:01 12:00:00").isValid());
}

TEST(KwImageMetadata, LocationIsWrittenAndReadInTheGpsGroup)
{
    KwImageMetadata meta;
    meta.SetLocation(std::nullopt);
    EXPECT_EQ(meta.GetProperties(), nullptr);
    EXPECT_FALSE(meta.HasLocation());

    KwLocation sydney;
    sydney.latitude = -33.8688;
    sydney.longitude = 151.2093;
    sydney.altitude = -3.5;
    sydney.horizontalAccuracy = 7;
    sydney.timestamp = kMay2020;
    meta.GetSubDict(kGps)->insert(kCGImagePropertyGPSImgDirection, 90);
    meta.SetLocation(sydney);
    EXPECT_EQ(meta.GetStrTag(kGps, kCGImagePropertyGPSLatitudeRef), "S");
    EXPECT_EQ(meta.GetStrTag(kGps, kCGImagePropertyGPSLongitudeRef), "E");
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
    EXPECT_EQ(read->horizontalAccuracy, 1);
    EXPECT_EQ(read->verticalAccuracy, -1);

    // Without a place service the place text is the raw coordinate text.
    EXPECT_EQ(meta.GetLocationStr(nullptr), "<-33.869, 151.209>");

    KwCoreLocation::SetCurrentLocation(KwLocation{48.8584, 2.2945, 35, 5, 5, kMay2020});
    KwImageMetadata current;
    current.SetLocation(std::nullopt);
    KwCoreLocation::SetCurrentLocation(std::nullopt);
    EXPECT_EQ(current.GetStrTag(kGps, kCGImagePropertyGPSLatitudeRef), "N");
    EXPECT_NEAR(current.GetLocation()->longitude, 2.295, 1e-5);

    meta.RemoveLocation();
    EXPECT_FALSE(meta.HasLocation());
    EXPECT_FALSE(meta.GetLocation().has_value());
}

TEST(KwImageMetadata, PlaceTextArrivesThroughTheCallback)
{
    KwImageMetadata meta;
    KwLocation here;
    here.latitude = 10;
    here.longitude = 20;
    meta.SetLocation(here);
    int calls = 0;
    EXPECT_EQ(meta.GetLocationStr([&calls] { ++calls; }), "<10.000, 20.000>");
    KwImageMetadata::GotLocationStrCallback(here, &meta, KwStr("Somewhere"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(meta.GetLocationStr(nullptr), "Somewhere");
    meta.SetLocation(here);
    EXPECT_EQ(meta.GetLocationStr(nullptr), "<10.000, 20.000>");
}
