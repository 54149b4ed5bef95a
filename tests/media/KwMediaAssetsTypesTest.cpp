/*
 * Checks how media files and items are classified, by writing small real files with chosen names
 * and contents and asking KwMediaAssets for their codes. The tests start with single files and
 * bare type identifiers, then go on to the family question and the packed 64-bit form of a type,
 * the descriptions, the items of a set, and the import filter. Tables drive the larger tests, so a
 * new format usually means a new row. The helpers in the unnamed namespace return the path of the
 * file they made, and an empty path stands for a failure to make it.
 */
#include "MediaTestUtil.h"
#include "media/KwMediaAssets.h"

#include "core/KwFileType.h"
#include "core/KwLocalize.h"

#include <gtest/gtest.h>

#include <functional>

using namespace media_test;

namespace {

// The length is given because the data holds zero bytes: without it QByteArray would stop at the
// first one, right after the seventh byte. A change to the bytes has to keep the 43 in step.
const QByteArray
    kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
         43);

// A TIFF header with a DNG version entry; the name's extension tells it from a plain TIFF.
QByteArray DngBytes()
{
    // As with the GIF, the explicit length of 26 carries the zero bytes along; built from the bare
    // literal, the array would end after its first three bytes.
    return QByteArray("II*\0\x08\0\0\0\x01\0\x12\xC6\x01\0\x04\0\0\0\x01\x04\0\0\0\0\0\0", 26);
}

// One row of the table in FilesGetTheirCodes. The rows write mismatch as false, true or -1, and
// the first two convert to 0 and 1, which is why the field is an int and not a bool.
struct FileCase
{
    const char* name;
    std::function<QString(const QString&)> make; // makes the file of that name; its path
    int32_t code;
    int mismatch; // 0 or 1; -1: not asked (an extension that the type table lacks never matches)
};

// The encoding comes from the type argument and not from the extension, so a row can store PNG
// data under a .jpg name.
QString PictureFile(const QString& name, const char* type)
{
    return SavePicture(name, media_test::Picture(16, 12), type);
}

QString Bytes(const QString& name, const QByteArray& bytes)
{
    return SaveBytes(name, bytes);
}

// Passes on nothing but the name, so the clip rows differ in their file names alone. The wrapper
// also has the one-argument form that FileCase::make calls for.
QString TypedClip(const QString& name)
{
    return SaveClip(name);
}

} // namespace

// Every code a file can get, on real files made here.
TEST(KwMediaAssetsTypes, FilesGetTheirCodes)
{
    // The rows share one loop, and c.name is printed on failure because the line number alone
    // would not tell which row broke.
    const FileCase cases[] = {
        {"a.jpg", [](const QString& n) { return PictureFile(n, kUTTypeJPEG); }, KW_MEDIA_JPEG, false},
        {"a.heic", [](const QString& n) { return PictureFile(n, AVFileTypeHEIC); }, KW_MEDIA_HEIC, false},
        {"a.png", [](const QString& n) { return PictureFile(n, kUTTypePNG); }, KW_MEDIA_PNG, false},
        {"a.tiff", [](const QString& n) { return PictureFile(n, kUTTypeTIFF); }, KW_MEDIA_TIFF, false},
        {"a.gif", [](const QString& n) { return Bytes(n, kGif); }, KW_MEDIA_GIF, false},
        {"a.webp", [](const QString& n) { return PictureFile(n, kUTTypeWebP); }, KW_MEDIA_WEBP, false},
        {"a.psd", [](const QString& n) { return Bytes(n, QByteArray("8BPS\0\x01\0\0\0\0\0\0", 12)); },
         KW_MEDIA_PHOTOSHOP, false},
        {"a.svg",
         [](const QString& n) {
             // A plain literal is enough here, as the text has no zero byte to cut it short; the
             // same holds for the PDF, text and other readable rows.
             return Bytes(n, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
         },
         KW_MEDIA_SVG, false},
        {"a.cr2",
         [](const QString& n) { return Bytes(n, QByteArray("II*\0\x10\0\0\0CR\x02\0\0\0\0\0", 16)); },
         KW_MEDIA_RAW, false},
        {"a.dng", [](const QString& n) { return Bytes(n, DngBytes()); }, KW_MEDIA_DNG, false},
        {"a.pdf", [](const QString& n) { return Bytes(n, "%PDF-1.4\n%%EOF\n"); }, KW_MEDIA_PDF, false},
        {"a.bmp", [](const QString& n) { return PictureFile(n, kUTTypeBMP); }, KW_MEDIA_PHOTO, false},
        // AVIF is a photo of another format, and never a mismatch.
        {"a.avif",
         [](const QString& n) {
             // The literal is split after \x1C on purpose: a hex escape takes as many hex digits
             // as follow, so the f of ftypavif would be read as part of the number. The two pieces
             // make 4 + 12 = 16 bytes.
             return Bytes(n, QByteArray("\0\0\0\x1C"
                                        "ftypavif\0\0\0\0",
                                        16));
         },
         KW_MEDIA_PHOTO, false},
        {"a.mov", TypedClip, KW_MEDIA_MOV, false},
        {"a.mp4", TypedClip, KW_MEDIA_MP4, false},
        {"a.avi", TypedClip, KW_MEDIA_AVI, false},
        {"a.m4v", TypedClip, KW_MEDIA_M4V, false},
        {"a.mkv", TypedClip, KW_MEDIA_VIDEO, false},
        {"a.wav", [](const QString& n) { return Bytes(n, WavBytes()); }, KW_MEDIA_AUDIO, -1},
        {"a.txt", [](const QString& n) { return Bytes(n, "plain words\n"); }, KW_MEDIA_UNKNOWN, false},
        // The content decides: a PNG named .jpg stays a PNG, with the mismatch told apart.
        {"png.jpg", [](const QString& n) { return PictureFile(n, kUTTypePNG); }, KW_MEDIA_PNG, true},
        // Sound alone in an MPEG-4 container is audio by its name only.
        {"voice.m4a",
         [](const QString& n) {
             // Both switches are set so that the clip has sound and no picture track; the row
             // expects KW_MEDIA_AUDIO although the container could also hold video.
             TestClipOptions sound;
             sound.video = false;
             sound.audio = true;
             return SaveClip(n, sound);
         },
         KW_MEDIA_AUDIO, -1},
    };
    for (const FileCase& c : cases) {
        const QString path = c.make(QString::fromLatin1(c.name));
        // An empty path would turn the lookup below into one without a file, so a failed helper
        // ends the test here.
        ASSERT_FALSE(path.isEmpty()) << c.name;
        // Starts as the opposite of the expected answer, so a call that never writes it fails the
        // check. For png.jpg it starts false and must become true; for a.png it starts true and
        // must become false.
        bool mismatch = c.mismatch != 1;
        // The type identifier is left empty, which leaves the file as the one source for the
        // answer.
        const KwMediaAssetType type = KwMediaAssets::GetMediaFileType(KwFilePath(path), KwStr(), &mismatch);
        EXPECT_EQ(type.code, c.code) << c.name << " typed " << KwFileGetType(KwFilePath(path)).GetChars();
        // Holds for png.jpg as well: this call reports a mismatch through its out parameter and
        // leaves KW_MEDIA_FLAG_MISMATCH out of the type.
        EXPECT_EQ(type.flags, 0) << c.name;
        if (c.mismatch >= 0) {
            EXPECT_EQ(mismatch, c.mismatch == 1) << c.name;
        }
    }
}

// With an empty path the identifier alone decides, and it gives the general code of its family,
// such as KW_MEDIA_PHOTO for any image. With both empty the answer is unknown.
TEST(KwMediaAssetsTypes, TypeIdentifiersWithoutFile)
{
    EXPECT_EQ(KwMediaAssets::GetMediaFileType(KwFilePath(), KwStr(kUTTypeLivePhoto)).code,
              KW_MEDIA_LIVE_PHOTO);
    EXPECT_EQ(KwMediaAssets::GetMediaFileType(KwFilePath(), KwStr(kUTTypeImage)).code, KW_MEDIA_PHOTO);
    EXPECT_EQ(KwMediaAssets::GetMediaFileType(KwFilePath(), KwStr(kUTTypeMovie)).code, KW_MEDIA_VIDEO);
    EXPECT_EQ(KwMediaAssets::GetMediaFileType(KwFilePath(), KwStr(kUTTypeAudio)).code, KW_MEDIA_AUDIO);
    EXPECT_EQ(KwMediaAssets::GetMediaFileType(KwFilePath(), KwStr()).code, KW_MEDIA_UNKNOWN);
}

TEST(KwMediaAssetsTypes, FamilyTest)
{
    // The family argument has three uses in these rows: a code asks for membership, as PDF counts
    // as an image; a flag asks whether that flag is set; and 0 asks for a type with no flags, so
    // JPEG with the mismatch flag answers false. Code 113 belongs to the images too, though
    // ShortDescriptions finds no text of its own for it.
    struct Case
    {
        KwMediaAssetType type;
        int32_t family;
        bool answer;
    } cases[] = {
        {{KW_MEDIA_PDF}, KW_MEDIA_IMAGE, true},
        {{KW_MEDIA_LIVE_PHOTO}, KW_MEDIA_PHOTO, true},
        {{113}, KW_MEDIA_IMAGE, true},
        {{KW_MEDIA_VIDEO}, KW_MEDIA_IMAGE, false},
        {{KW_MEDIA_M4V}, KW_MEDIA_VIDEO, true},
        {{KW_MEDIA_AUDIO}, KW_MEDIA_VIDEO, false},
        {{KW_MEDIA_JPEG, KW_MEDIA_FLAG_HDR}, KW_MEDIA_FLAG_HDR, true},
        {{KW_MEDIA_JPEG, KW_MEDIA_FLAG_HDR}, KW_MEDIA_FLAG_FAVORITE, false},
        {{KW_MEDIA_JPEG, 0}, 0, true},
        {{KW_MEDIA_JPEG, KW_MEDIA_FLAG_MISMATCH}, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KwMediaAssets::IsOfType(c.type.ToInt64(), c.family), c.answer)
            << c.type.code << " " << c.family;
    }
    // The flags travel in the high word.
    const KwMediaAssetType type(KW_MEDIA_UNKNOWN, KW_MEDIA_FLAG_MISMATCH);
    // The unknown code fills the low word with ones, as a 32-bit -1 does. It has to be packed as
    // unsigned: sign extension to 64 bits would set the high word too and bury the flag value 8.
    EXPECT_EQ(type.ToInt64(), (int64_t(8) << 32) | 0xFFFFFFFFLL);
    // The way back must restore the negative code from the low word and the 8 from the high word,
    // or the two types would not compare equal.
    EXPECT_EQ(KwMediaAssetType::FromInt64(type.ToInt64()), type);
}

TEST(KwMediaAssetsTypes, ShortDescriptions)
{
    EXPECT_EQ(KwMediaAssets::GetShortDescriptionOfCode(KW_MEDIA_PHOTOSHOP),
              QStringLiteral("Adobe Photoshop Image"));
    const QString unknown = KwLocalize(QStringLiteral("MEDIA-ASSETS > TYPE > UNKNOWN"));
    // Makes sure that the key has a real text, so the comparisons below do not merely match a key
    // with itself.
    EXPECT_NE(unknown, QStringLiteral("MEDIA-ASSETS > TYPE > UNKNOWN"));
    // Codes without a text fall back to the unknown one, whether they lie in a family, like 113,
    // or in none that the tests name, like 999.
    EXPECT_EQ(KwMediaAssets::GetShortDescriptionOfCode(113), unknown);
    EXPECT_EQ(KwMediaAssets::GetShortDescriptionOfCode(KW_MEDIA_UNKNOWN), unknown);
    EXPECT_EQ(KwMediaAssets::GetShortDescriptionOfCode(999), unknown);
    EXPECT_EQ(KwMediaAssets::GetShortDescriptionOfCode(KW_MEDIA_MP4), QStringLiteral("MP4"));
}

TEST(KwMediaAssetsTypes, ItemTypes)
{
    // A file item, a picture held in memory with and without transparency, and an image item with
    // neither: the item classifier's answers, cached in the record.
    const QString png = Import(SavePicture(QStringLiteral("item.png"), Picture(8, 8), kUTTypePNG));
    // The record says just "image"; the PNG code and identifier expected from the set below must
    // therefore come from the file itself.
    KwMediaAssetDict file = DictOf(png, kUTTypeImage);
    KwMediaAssetDict opaque;
    opaque.mediaType = KwStr(kUTTypeImage);
    opaque.originalImage = KwImage(Picture(8, 8));
    // Copies the opaque record, so this one holds an opaque original and a transparent edited
    // picture. The PNG code expected for it shows that the edited picture takes precedence.
    KwMediaAssetDict clear = opaque;
    clear.editedImage = KwImage(Picture(8, 8, true));
    KwMediaAssetDict empty;
    empty.mediaType = KwStr(kUTTypeImage);
    KwMediaAssetDict other;
    other.mediaType = KwStr(kUTTypePDF);

    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts({file, opaque, clear, empty, other}));
    EXPECT_EQ(set.GetType(0).code, KW_MEDIA_PNG);
    EXPECT_EQ(set.GetTypeUTI(0), KwStr(kUTTypePNG));
    // The in-memory pictures have no file: opacity decides.
    KwMediaAssets memory;
    // Indexes shift by one against the first set, as the file item is left out: 0 is opaque, 1
    // clear, 2 empty and 3 other.
    ASSERT_TRUE(memory.InitWithAssetDicts({opaque, clear, empty, other}));
    EXPECT_EQ(memory.GetType(0).code, KW_MEDIA_JPEG);
    EXPECT_EQ(memory.GetType(1).code, KW_MEDIA_PNG);
    // An image type with neither file nor picture gets the general image code, while the PDF
    // record below, equally bare, gets unknown.
    EXPECT_EQ(memory.GetType(2).code, KW_MEDIA_IMAGE);
    EXPECT_EQ(memory.GetType(3).code, KW_MEDIA_UNKNOWN);
    // Index 4 is one past the end of the four items, and -1 lies before the start; both answer
    // with the invalid code, which is distinct from unknown.
    EXPECT_EQ(memory.GetType(4).code, KW_MEDIA_INVALID);
    EXPECT_EQ(memory.GetType(-1).code, KW_MEDIA_INVALID);
    EXPECT_TRUE(memory.IsOfType(0, KW_MEDIA_IMAGE));
    EXPECT_FALSE(memory.IsOfType(0, KW_MEDIA_VIDEO));
}

TEST(KwMediaAssetsTypes, ImportRefusesSoundAndOtherFiles)
{
    TestClipOptions soundOnly;
    soundOnly.video = false;
    soundOnly.audio = true;
    // The name promises a video but the file has sound alone, so a filter that went by the
    // extension would wrongly let it in.
    const QString m4a = SaveClip(QStringLiteral("voice.mp4"), soundOnly);
    ASSERT_FALSE(m4a.isEmpty());
    const struct
    {
        QString path;
        bool importable;
    } cases[] = {
        {SaveBytes(QStringLiteral("song.wav"), WavBytes()), false},
        {m4a, false},
        {SaveBytes(QStringLiteral("notes.txt"), "words"), false},
        {SaveClip(QStringLiteral("film.mp4")), true},
        {SavePicture(QStringLiteral("shot.jpg"), Picture(8, 8), kUTTypeJPEG), true},
    };
    for (const auto& c : cases) {
        KwStatus status;
        EXPECT_EQ(KwMediaAssets::IsImportableFile(KwFilePath(c.path), &status), c.importable)
            << c.path.toStdString();
        // A refusal has to name the file, so that a user who chose several can tell which one was
        // meant.
        if (!c.importable) {
            EXPECT_TRUE(status.GetMessage().contains(QFileInfo(c.path).fileName()))
                << status.GetMessage().toStdString();
        }
    }
    // A fresh status keeps the text of the loop out of this check, which asks the first case again
    // for the reason and not just the name.
    KwStatus status;
    KwMediaAssets::IsImportableFile(KwFilePath(cases[0].path), &status);
    EXPECT_TRUE(status.GetMessage().contains(QStringLiteral("only sound")))
        << status.GetMessage().toStdString();
}
