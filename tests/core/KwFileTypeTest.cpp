/*
 * Checks the file type table for consistency, then the lookups built on it, then the typing of
 * real files. The table tests need no files; the fixture tests put small samples into a temporary
 * directory and ask KwFileGetType about them. The expectations fix the order of evidence: a
 * recognised signature beats the name, the extension refines a container's type or stands in where
 * the content says nothing, and shared-mime-info comes last. Later tests use the same samples'
 * ideas for matching a file with its extension and correcting that extension.
 */
#include "core/KwFileType.h"
#include "core/KwStatus.h"
#include "support/KwStrTestText.h"
#include "support/TestFileTypeBox.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <sys/stat.h>

#include <string>

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error, and cuts each to
// one char. Zero bytes are kept, because nothing here stops at a terminator as a string literal
// would.
QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray data;
    for (int b : bytes) data.append(static_cast<char>(b));
    return data;
}

QByteArray FileTypeBox(const char* brand, const char* compatible)
{
    return TestFileTypeBox(brand, compatible);
}

// Each test gets its own directory, and QTemporaryDir removes it with its contents when the
// fixture is destroyed. Paths returned by the helpers are therefore good only inside the test that
// made them.
class KwFileTypeTest : public testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no sample is written under
    // an invalid directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The QFile is closed by its destructor on return, which flushes it, so the bytes are on disk
    // before a caller uses the path. WriteOnly truncates: a name used twice keeps only the later
    // content.
    KwFilePath Write(const char* name, const QByteArray& bytes)
    {
        QFile file(dir.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return KwFilePath(file.fileName());
    }
    // The format is separate from the name, so a test can store PNG data under a .jpg name. Saving
    // fails when Qt has no plugin for the format, which can happen with TIFF or WEBP; the message
    // then shows which one.
    KwFilePath Image(const char* name, const char* format)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(image.save(path, format)) << format;
        return KwFilePath(path);
    }
    QTemporaryDir dir;
};

} // namespace

TEST(KwFileTypeTableTest, RowsAreConsistent)
{
    QSet<QString> identifiers, extensions;
    for (const KwFileTypeInfo& info : KwFileTypeTable()) {
        const QString id = QString::fromLatin1(info.identifier);
        // Compared in lower case, so two identifiers that differ only in case count as duplicates.
        EXPECT_FALSE(identifiers.contains(id.toLower())) << info.identifier;
        identifiers.insert(id.toLower());
        // The field is one string with spaces between the extensions. Skipping empty parts lets an
        // empty field give no extension at all, instead of an empty one that a second such row
        // would seem to claim again.
        for (const QString& ext : QString::fromLatin1(info.extensions).split(' ', Qt::SkipEmptyParts)) {
            EXPECT_EQ(ext, ext.toLower()) << info.identifier;
            EXPECT_FALSE(extensions.contains(ext)) << "two types claim " << ext.toStdString();
            extensions.insert(ext);
        }
    }
    // A second pass is needed because a parent may stand further down the table than its child;
    // the set of identifiers has to be complete first.
    for (const KwFileTypeInfo& info : KwFileTypeTable()) {
        for (const QString& parent : QString::fromLatin1(info.parents).split(' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(identifiers.contains(parent.toLower()))
                << info.identifier << " -> " << parent.toStdString();
        // Having parents that exist is not enough: two rows naming each other would pass the check
        // above. Each type must also conform to one of the two roots.
        EXPECT_TRUE(KwFileTypeMatch(KwStr(info.identifier), KwStr("public.item")) ||
                    KwFileTypeMatch(KwStr(info.identifier), KwStr("public.content")))
            << info.identifier;
    }
}

TEST(KwFileTypeTableTest, LookupsAndConformance)
{
    // Extension lookup ignores case and a leading dot, and an extension that no type claims gives
    // an empty string.
    EXPECT_EQ(S(KwFileTypeOfExt(KwStr("JPG"))), "public.jpeg");
    EXPECT_EQ(S(KwFileTypeOfExt(KwStr(".heic"))), "public.heic");
    EXPECT_EQ(S(KwFileTypeOfExt(KwStr("ts+"))), "TessaroPlus.WatermarkPackageFile");
    EXPECT_EQ(S(KwFileTypeOfExt(KwStr("qqq"))), "");
    EXPECT_EQ(S(KwFileTypeOfMIMEType(KwStr("video/quicktime"))), "com.apple.quicktime-movie");
    EXPECT_EQ(S(KwFileTypeGetMIMEType(KwStr("TessaroPlus.WatermarkPackageFile"))),
              "application/x-tessaro-package");

    // For JPEG the index -1 gives jpeg and 1 gives jpg. An index past the end, or a general type
    // such as image, gives an empty string.
    EXPECT_EQ(S(KwFileTypeGetExt(KwStr(kUTTypeJPEG), -1)), "jpeg");
    EXPECT_EQ(S(KwFileTypeGetExt(KwStr(kUTTypeJPEG), 1)), "jpg");
    EXPECT_EQ(S(KwFileTypeGetExt(KwStr(kUTTypeJPEG), 99)), "");
    EXPECT_EQ(S(KwFileTypeGetExt(KwStr(kUTTypeImage), -1)), "");

    KwStr description, ext1, ext2;
    // The two extensions may be equal, as for JPEG, or differ, as for TIFF with tiff and tif.
    // JPEG's first one is jpg here, although KwFileTypeGetExt answers jpeg for -1.
    EXPECT_TRUE(KwFileTypeGetDesc(KwStr(kUTTypeJPEG), &description, &ext1, &ext2));
    EXPECT_EQ(S(description), "JPEG image");
    EXPECT_EQ(S(ext1), "jpg");
    EXPECT_EQ(S(ext2), "jpg");
    // The description pointer may be null when only the extensions are wanted.
    EXPECT_TRUE(KwFileTypeGetDesc(KwStr(kUTTypeTIFF), nullptr, &ext1, &ext2));
    EXPECT_EQ(S(ext1), "tiff");
    EXPECT_EQ(S(ext2), "tif");
    // Refused are an empty identifier, one that starts with a quote, and one of 64 characters
    // (five runs of ten and one of fourteen). The second extension may be left out of the call.
    for (const char* refused :
         {"", "\"public.jpeg", "x123456789x123456789x123456789x123456789x123456789x1234567890123"})
        EXPECT_FALSE(KwFileTypeGetDesc(KwStr(refused), &description, &ext1)) << refused;

    const struct
    {
        const char* a;
        const char* b;
        // Selects the comparison. 'C' in either case, and -1, accept b when it is a itself or an
        // ancestor of a. 'E' accepts only the same identifier, ignoring case. 'F' takes a as a
        // path and goes by its extension, so /x/photo.JPE matches public.jpeg and /x/photo does
        // not.
        int letter;
        bool match;
    } cases[] = {
        {"public.heic", "public.image", 'C', true},
        {"public.heif", "public.data", 'c', true},
        {"public.mpeg-4", "public.movie", -1, true},
        {"com.apple.quicktime-movie", "public.audiovisual-content", 'C', true},
        {"public.png", "public.movie", 'C', false},
        {"public.image", "public.png", 'C', false},
        {"public.comma-separated-values-text", "public.text", 'C', true},
        {"PUBLIC.JPEG", "public.jpeg", 'E', true},
        {"public.jpeg", "public.image", 'E', false},
        {"/x/photo.JPE", "public.jpeg", 'F', true},
        {"/x/photo", "public.jpeg", 'F', false},
        {"/x/photo.png", "public.jpeg", 'F', false},
        {"", "public.jpeg", 'C', false},
        {"dyn.unknown", "dyn.unknown", 'C', true},
    };
    // Conformance runs one way: a PNG would be an image, but public.image is no public.png. Equal
    // identifiers conform, as dyn.unknown shows, while an empty one does not match.
    for (const auto& c : cases)
        EXPECT_EQ(KwFileTypeMatch(KwStr(c.a), KwStr(c.b), c.letter), c.match) << c.a << " " << c.b;
    EXPECT_TRUE(KwFileMatchMIMEType(KwStr("public.tiff"), KwStr("public.image")));
    // An empty target is not a wildcard.
    EXPECT_FALSE(KwFileMatchMIMEType(KwStr("public.tiff"), KwStr("")));
}

TEST_F(KwFileTypeTest, SampleFilesOfEveryType)
{
    // Kept as bytes because Qt's image writers do not include GIF, so Image could not make this
    // sample.
    const QByteArray gif =
        Bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
               0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
               0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    // The initialisers write the files, so all samples exist before the first check. Each row
    // needs its own file name, or two rows would read the content written last.
    const struct
    {
        KwFilePath path;
        const char* type;
    } cases[] = {
        {Image("a.jpg", "JPEG"), "public.jpeg"},
        {Image("a.png", "PNG"), "public.png"},
        {Image("a.bmp", "BMP"), "com.microsoft.bmp"},
        {Image("a.tiff", "TIFF"), "public.tiff"},
        {Image("a.webp", "WEBP"), "public.webp"},
        {Write("a.gif", gif), "com.compuserve.gif"},
        // Named otherwise: the content decides.
        {Image("photo.jpg", "PNG"), "public.png"},
        {Write("g.dat", gif), "com.compuserve.gif"},
        {Write("report.xyz", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), "com.adobe.pdf"},
        {Write("layers.xyz", "8BPS" + Bytes({0, 1}) + QByteArray(20, 0)), "com.adobe.photoshop-image"},
        {Write("not-layers.xyz", "8BPX" + Bytes({0, 1}) + QByteArray(20, 0)), "public.unknown"},
        // Photoshop's signature needs the 00 after "8BPS"; shared-mime-info's looser rule does not count.
        {Write("not-layers-either", "8BPS" + Bytes({1, 0}) + QByteArray(20, 0)), "public.unknown"},
        {Write("m.dat", Bytes({0x4D, 0x4D, 0x00, 0x2A}) + QByteArray(20, 0)), "public.tiff"},
        {Write("i.dat", Bytes({0x49, 0x49, 0x2A, 0x00}) + QByteArray(20, 0)), "public.tiff"},
        // HEIF files by their brands need the imaging library's reader (tests/imaging/KwImageTypeTest.cpp).
        // No content signature: the extension decides.
        {Write("clip.mp4", FileTypeBox("isom", "mp41")), "public.mpeg-4"},
        {Write("clip.MOV", FileTypeBox("qt  ", "qt  ")), "com.apple.quicktime-movie"},
        {Write("list.csv", "a,b\n1,2\n"), "public.comma-separated-values-text"},
        {Write("notes.txt", "hello\n"), "public.plain-text"},
        {Write("marks.ts+", "kpiz" + QByteArray(44, 0)), "TessaroPlus.WatermarkPackageFile"},
        {Write("empty.xyz", ""), "public.unknown"},
        {Write("empty.png", ""), "public.png"},
        {KwFilePath(dir.path()), "public.folder"},
        {KwFilePath(dir.path() + "/no-such-folder/"), "public.folder"},
        {KwFilePath(dir.path() + "/missing.png"), "public.png"},
        {KwFilePath(dir.path() + "/missing"), "public.unknown"},
        {KwFilePath("photo.jpg"), "public.jpeg"}, // a bare name is never read
        {KwFilePath("readme"), "public.unknown"},
    };
    // A file need not exist to be typed with success: missing.png goes by its extension and
    // no-such-folder/ by its trailing slash. The answer public.unknown is a success as well, not
    // an error.
    for (const auto& c : cases) {
        KwStatus status;
        // Starts with text so that an output left untouched is noticed: a type without a table row
        // must give an empty description, not "stale".
        KwStr description("stale");
        EXPECT_EQ(S(KwFileGetType(c.path, &description, &status)), c.type) << S(c.path);
        EXPECT_TRUE(status.IsSuccess()) << S(c.path);
        EXPECT_EQ(
            S(description),
            S(KwFileTypeFind(KwStr(c.type)) ? KwStr(KwFileTypeFind(KwStr(c.type))->description) : KwStr()));
    }

    // An empty path, and a bare name whose extension has no type, are failures with an empty type
    // and code -1. The bare name readme above has no extension at all and succeeds as
    // public.unknown.
    for (const char* failing : {"", "x.qqq"}) {
        KwStatus status;
        EXPECT_EQ(S(KwFileGetType(KwFilePath(failing), nullptr, &status)), "") << failing;
        EXPECT_EQ(status.GetCode(), -1) << failing;
    }
}

TEST_F(KwFileTypeTest, MediaFormatsByContentAndName)
{
    // Holds only the general TIFF signature, so the raw formats below that share it are told apart
    // by extension alone. The bytes of canon.bin carry a further mark and need no help from the
    // name.
    const QByteArray tiffHead = Bytes({0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}) + QByteArray(20, 0);
    // The same bytes give org.matroska.mkv under clip5.bin and org.webmproject.webm under
    // web.webm: Matroska is the answer unless the name says WebM.
    const QByteArray ebml = Bytes({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01}) + QByteArray(20, 0);
    // RIFF alone would not do, since WebP files begin with it too; the tag after the size field
    // makes it AVI.
    const QByteArray riffAvi = "RIFF" + Bytes({0x24, 0, 0, 0}) + "AVI LIST" + QByteArray(16, 0);
    const struct
    {
        KwFilePath path;
        const char* type;
    } cases[] = {
        // Signatures decide whatever the name.
        {Write("clip.bin", FileTypeBox("M4V ", "isom")), "com.apple.m4v-video"},
        {Write("clip2.bin", FileTypeBox("3gp5", "isom")), "public.3gpp"},
        {Write("clip3.bin", FileTypeBox("mp42", "isom")), "public.mpeg-4"},
        {Write("clip4.bin", riffAvi), "public.avi"},
        {Write("clip5.bin", ebml), "org.matroska.mkv"},
        {Write("photo.bin", FileTypeBox("avif", "mif1")), "public.avif"},
        {Write("photo2.bin", Bytes({0xFF, 0x0A, 0xFA, 0x7F}) + QByteArray(20, 0)), "public.jpeg-xl"},
        {Write("photo3.bin",
               Bytes({0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}) + QByteArray(20, 0)),
         "public.jpeg-xl"},
        {Write("canon.bin",
               Bytes({0x49, 0x49, 0x2A, 0x00, 0x10, 0, 0, 0, 'C', 'R', 0x02, 0}) + QByteArray(20, 0)),
         "com.canon.cr2-raw-image"},
        // A container's content takes the precise type its extension names.
        {Write("real-mp4.m4v", FileTypeBox("isom", "mp41")), "com.apple.m4v-video"},
        {Write("phone.3gp", FileTypeBox("isom", "mp41")), "public.3gpp"},
        {Write("web.webm", ebml), "org.webmproject.webm"},
        {Write("negative.dng", tiffHead), "com.adobe.raw-image"},
        {Write("nikon.NEF", tiffHead), "com.nikon.raw-image"},
        {Write("sony.arw", tiffHead), "com.sony.arw-raw-image"},
        {Write("canon.cr2", tiffHead), "com.canon.cr2-raw-image"},
        // ... but never another container's.
        {Write("lies.webm", FileTypeBox("isom", "mp41")), "public.mpeg-4"},
        {Write("lies.dng", ebml), "org.matroska.mkv"},
        // Neither content nor table: shared-mime-info by name and content.
        {Write("movie.ogv", "OggS" + QByteArray(40, 0)), "public.movie"},
        {Write("song.flac", "fLaC" + QByteArray(40, 0)), "public.audio"},
        {Write("script.sh", "#!/bin/sh\necho hi\n"), "public.plain-text"},
        {KwFilePath("movie.ogv"), "public.movie"},
    };
    // The two .dng rows show the rule for names: TIFF content may be refined to
    // com.adobe.raw-image, but Matroska content cannot become a raw image, so lies.dng keeps the
    // type of its content.
    for (const auto& c : cases) {
        KwStatus status;
        EXPECT_EQ(S(KwFileGetType(c.path, nullptr, &status)), c.type) << S(c.path);
        EXPECT_TRUE(status.IsSuccess()) << S(c.path);
    }
    // A MIME type can also lead to a general type, as video/ogg does to public.movie; one that is
    // not known gives an empty string.
    EXPECT_EQ(S(KwFileTypeOfMIMEType(KwStr("video/avi"))), "public.avi");
    EXPECT_EQ(S(KwFileTypeOfMIMEType(KwStr("video/ogg"))), "public.movie");
    EXPECT_EQ(S(KwFileTypeOfMIMEType(KwStr("application/x-no-such-thing"))), "");
    // Conformance as the media classifiers test it: M4V is no MPEG-4, raw is no TIFF, DNG is raw.
    EXPECT_FALSE(KwFileTypeMatch(KwStr(AVFileTypeAppleM4V), KwStr(kUTTypeMPEG4)));
    EXPECT_TRUE(KwFileTypeMatch(KwStr(AVFileTypeAppleM4V), KwStr(kUTTypeMovie)));
    EXPECT_FALSE(KwFileTypeMatch(KwStr(AVFileTypeDNG), KwStr(kUTTypeTIFF)));
    EXPECT_TRUE(KwFileTypeMatch(KwStr(AVFileTypeDNG), KwStr(kUTTypeRawImage)));
    EXPECT_TRUE(KwFileTypeMatch(KwStr(kUTTypeAVIF), KwStr(kUTTypeImage)));
}

TEST_F(KwFileTypeTest, MatchingFilesAndTheirExtensions)
{
    // The two names differ only in case, so this needs a case-sensitive file system. Elsewhere the
    // PNG would overwrite the JPEG and the first check would fail.
    const KwFilePath jpeg = Image("x.JPG", "JPEG");
    const KwFilePath png = Image("x.jpg", "PNG");
    EXPECT_TRUE(KwFileMatchMIMETypeExt(jpeg));
    EXPECT_FALSE(KwFileMatchMIMETypeExt(png));
    EXPECT_FALSE(KwFileMatchMIMETypeExt(Image("x.qqq", "PNG"))) << "an extension without type";

    KwStatus status;
    EXPECT_TRUE(KwFileMatchMIMEType(png, KwStr(kUTTypeImage), &status));
    EXPECT_FALSE(KwFileMatchMIMEType(png, KwStr(kUTTypeJPEG), &status));
    EXPECT_FALSE(KwFileMatchMIMEType(KwFilePath(""), KwStr(kUTTypeImage), &status));

    // The extension follows the content: PNG data turns x.jpg into x.png, while x.JPG with JPEG
    // data is already valid and keeps its capitals.
    KwFilePath renamed(png);
    EXPECT_TRUE(renamed.EnsureValidPathExt());
    EXPECT_EQ(renamed.GetQString(), dir.path() + "/x.png");
    KwFilePath kept(jpeg);
    EXPECT_TRUE(kept.EnsureValidPathExt());
    EXPECT_EQ(kept, jpeg);
    // A dot in a folder's name does not start an extension to correct, so the path must come back
    // unchanged and still count as valid.
    KwFilePath folder(dir.path() + "/my.photos");
    ASSERT_TRUE(QDir().mkpath(folder.GetQString()));
    EXPECT_TRUE(folder.EnsureValidPathExt());
    EXPECT_EQ(folder.GetQString(), dir.path() + "/my.photos");
    // Here a name is not enough: the missing file is refused, although KwFileGetType would give a
    // type for it by its extension.
    KwFilePath missing(dir.path() + "/gone.jpg");
    EXPECT_FALSE(missing.EnsureValidPathExt());
}

// A plain open of a pipe for reading blocks until a writer appears, and this test has none. Code
// that opened the file to look for a signature would hang here rather than report a wrong type.
TEST_F(KwFileTypeTest, APipeIsTypedByItsNameWithoutBeingRead)
{
    const QString pipe = dir.path() + "/pipe.png";
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(S(KwFileGetType(KwFilePath(pipe))), "public.png");
}
