/*
 * Tests how a set of pictures and movies is validated, prepared and queried, mostly against small
 * files written on the spot. The usual path is a KwMediaAssetDict for a file, picture or library
 * item, then InitWithAssetDicts, then Prepare for one index, whose JobResult is compared with the
 * set's getters and with the files on disk. Facts such as dimensions are checked after the item's
 * preparation, since that is what fills them in. The tests share the Imported folder under the
 * temporary path, and the library tests also change static settings, which their fixture resets.
 */
#include "media/KwMediaAssets.h"
#include "MediaTestUtil.h"
#include "media/KwMediaLibrary.h"
#include "support/InterfaceGlobals.h"

#include "core/KwFileAttr.h"
#include "core/KwGeometry.h"
#include "core/KwWriteBuffer.h"
#include "imaging/KwImageMetadata.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

using namespace media_test;

namespace {

// The screen's size for one test.
class ScreenSizeScope
{
public:
    ScreenSizeScope(float width, float height) { globals_.SetScreenSize(width, height); }

private:
    InterfaceGlobals globals_;
};

// The frame number that a test clip's grey tells: row 16 of frame i has luma 20 x i + 16, the black of
// video levels.
int FrameNumberOf(const KwImage& frame)
{
    // The upright image is read, so the row is counted from the top as a viewer sees it. Expanding
    // video levels to full range multiplies luma above 16 by about 1.164, so one frame step is
    // 23.28 grey levels. Frame 5 has luma 116, shows as grey 116 or so, and 116 / 23.28 rounds to
    // 5. The rounding absorbs coding errors of up to about 11 levels.
    const QImage image = frame.GetUprightQImage();
    const int grey = qGray(image.pixel(image.width() / 2, 16));
    return int(std::lround(grey / (20 * 1.164)));
}

KwMediaAssetDict ImageDict(const QString& file)
{
    return DictOf(file, kUTTypeImage);
}

KwMediaAssetDict MovieDict(const QString& file)
{
    return DictOf(file, kUTTypeMovie);
}

// Makes items with a media type and nothing else. That passes validation but gives no file to
// prepare, so it suits tests of counts, marks and getters.
std::vector<KwMediaAssetDict> Dicts(int count)
{
    KwMediaAssetDict dict;
    dict.mediaType = KwStr(kUTTypeImage);
    return std::vector<KwMediaAssetDict>(size_t(count), dict);
}

} // namespace

// ---- The set as a whole

TEST(KwMediaAssets, ValidationKeepsAtMost4096Items)
{
    KwMediaAssets set;
    // One item over the limit refuses the whole list; it is not cut down to 4096.
    EXPECT_FALSE(set.InitWithAssetDicts(Dicts(4097)));
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.GetNumberOfAssets(), 0);

    // A single item with an empty media type, here the middle one of three, also refuses the list
    // as a whole, including the two valid items.
    std::vector<KwMediaAssetDict> one = Dicts(3);
    one[1].mediaType = KwStr();
    EXPECT_FALSE(set.InitWithAssetDicts(one));
    EXPECT_TRUE(set.IsEmpty());

    ASSERT_TRUE(set.InitWithAssetDicts(Dicts(4000)));
    KwMediaAssets more;
    ASSERT_TRUE(more.InitWithAssetDicts(Dicts(200)));
    // The result is the count before the append, which is the index of the first item added. Of
    // the 200 items only 96 fit (4000 + 96 = 4096); the other 104 are dropped, and the source set
    // is emptied all the same.
    EXPECT_EQ(set.AppendWithAssets(&more), 4000);
    EXPECT_EQ(set.GetNumberOfAssets(), 4096);
    EXPECT_TRUE(more.IsEmpty());
    KwMediaAssets beyond;
    ASSERT_TRUE(beyond.InitWithAssetDicts(Dicts(5)));
    // With no room left there is no first new index to return, so the answer is -1 and the count
    // stays.
    EXPECT_EQ(set.AppendWithAssets(&beyond), -1);
    EXPECT_EQ(set.GetNumberOfAssets(), 4096);
    EXPECT_EQ(set.AppendWithAssets(&beyond), -1); // now empty
}

TEST(KwMediaAssets, RemovingDeletesOnlyAnUnsharedImportFolder)
{
    // Both dicts for this file point to one imported copy, so its folder has two users in the set.
    // The third file is never imported and stays where SaveBytes put it.
    const QString shared = Import(SaveBytes(QStringLiteral("same.jpg"), "x"));
    const QString alone = Import(SaveBytes(QStringLiteral("alone.jpg"), "y"));
    const QString outside = SaveBytes(QStringLiteral("outside.jpg"), "z");
    const QString sharedFolder = QFileInfo(shared).absolutePath();
    const QString aloneFolder = QFileInfo(alone).absolutePath();

    KwMediaAssets set;
    ASSERT_TRUE(
        set.InitWithAssetDicts({ImageDict(shared), ImageDict(shared), ImageDict(alone), ImageDict(outside)}));
    // Removal shifts the later items down, so the indexes below refer to a changing list: shared,
    // shared, alone, outside becomes shared, alone, outside. Index 1 is then the lone import, and
    // after its removal index 1 is the outside file.
    EXPECT_TRUE(set.RemoveImportedAssetAtIndex(0));
    EXPECT_TRUE(QFileInfo::exists(sharedFolder)) << "another item still uses it";
    EXPECT_TRUE(set.RemoveImportedAssetAtIndex(1));
    EXPECT_FALSE(QFileInfo::exists(aloneFolder));
    EXPECT_TRUE(set.RemoveImportedAssetAtIndex(1));
    EXPECT_TRUE(QFileInfo::exists(outside)) << "files outside the temporary folder stay";
    EXPECT_EQ(set.GetNumberOfAssets(), 1);
    // Index 0 is valid here; the refusal comes from the set having one item left. The next call is
    // refused for its index, and neither changes the count.
    EXPECT_FALSE(set.RemoveImportedAssetAtIndex(0)) << "the last item stays";
    EXPECT_FALSE(set.RemoveImportedAssetAtIndex(5));
    EXPECT_EQ(set.GetNumberOfAssets(), 1);
}

TEST(KwMediaAssets, CountsAndProcessedMarks)
{
    // Uses the specific MPEG-4 type where other tests use the general movie type; IsVideo must
    // accept it too.
    KwMediaAssetDict movie;
    movie.mediaType = KwStr(kUTTypeMPEG4);
    std::vector<KwMediaAssetDict> dicts = Dicts(2);
    dicts.push_back(movie);
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts(dicts));
    EXPECT_TRUE(set.ContainsManyAssets());
    EXPECT_TRUE(set.IsPhoto(0));
    EXPECT_TRUE(set.IsVideo(2));
    EXPECT_FALSE(set.IsVideo(0));
    // An index past the end gets a plain no.
    EXPECT_FALSE(set.IsPhoto(7));
    EXPECT_TRUE(set.ContainsVideo());
    EXPECT_FALSE(set.ContainsLivePhoto());

    EXPECT_TRUE(set.MarkAssetProcessed(0));
    // Marking returns true only when it changes something. The repeated mark and the index 3, one
    // past the end, both return false and leave the count at 3 - 1 = 2.
    EXPECT_FALSE(set.MarkAssetProcessed(0));
    EXPECT_FALSE(set.MarkAssetProcessed(3));
    EXPECT_EQ(set.GetNumberOfAssetsLeftToProcess(), 2);
    // The current item moves past the processed item 0 to 1. Once all three are marked there is
    // nowhere to go, and the same call returns false.
    EXPECT_TRUE(set.AdvanceToNextUnprocessedAsset());
    EXPECT_EQ(set.GetCurrentAssetIndex(), 1);
    EXPECT_TRUE(set.MarkAssetProcessed(1));
    EXPECT_TRUE(set.MarkAssetProcessed(2));
    EXPECT_TRUE(set.AreAllAssetsProcessed());
    EXPECT_FALSE(set.AdvanceToNextUnprocessedAsset());
}

// ---- Preparation of files

// A set of a JPEG (turned by its EXIF orientation), a HEIC, a PNG with transparency, an MP4 and a
// damaged JPEG: each item gets its facts, preview and frame; the damaged one fails alone.
TEST(KwMediaAssets, PreparesEachKindWithFactsAndPreview)
{
    // Previews are fitted to the screen, so their expected size depends on this fixed one.
    ScreenSizeScope screen(1280, 800);
    QByteArray jpeg;
    {
        const QString plain = SavePicture(QStringLiteral("plain.jpg"), Picture(2400, 1600), kUTTypeJPEG);
        // Orientation 6 is a quarter turn: the stored 2400x1600 pixels are shown as 1600x2400.
        jpeg = WithExifOrientation(ReadBytes(plain), 6);
    }
    const QString jpegFile = Import(SaveBytes(QStringLiteral("turned.jpg"), jpeg));
    const QString heicFile =
        Import(SavePicture(QStringLiteral("shot.heic"), Picture(640, 480), AVFileTypeHEIC));
    const QString pngFile =
        Import(SavePicture(QStringLiteral("logo.png"), Picture(300, 200, true), kUTTypePNG));
    const QString mp4File = Import(SaveClip(QStringLiteral("clip.mp4")));
    // The first 600 bytes keep the start of a JPEG but cut off the rest, so the file exists and
    // can be found, yet cannot be prepared.
    const QString damaged = Import(SaveBytes(QStringLiteral("broken.jpg"), jpeg.left(600)));
    for (const QString& file : {jpegFile, heicFile, pngFile, mp4File, damaged}) ASSERT_FALSE(file.isEmpty());

    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts({ImageDict(jpegFile), ImageDict(damaged), ImageDict(heicFile),
                                        ImageDict(pngFile), MovieDict(mp4File)}));

    // JPEG: upright size, EXIF orientation, metadata, and a JPEG preview fitted to the screen.
    JobResult job = Prepare(set, 0);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, 0) << job.message.toStdString();
    EXPECT_TRUE(job.hadPreviewImage);
    EXPECT_EQ(set.GetDimensions(0).w, 1600);
    EXPECT_EQ(set.GetDimensions(0).h, 2400);
    EXPECT_EQ(set.GetOrientation(0), KwImageMetadata::ORIENT_RIGHT);
    EXPECT_EQ(set.GetType(0).code, KW_MEDIA_JPEG);
    // The size reported is that of the imported file, not of the preview.
    EXPECT_EQ(set.GetDataSize(0), QFileInfo(jpegFile).size());
    EXPECT_TRUE(set.GetMetadata(0).has_value());
    EXPECT_NE(set.GetDate(0), 0);
    EXPECT_EQ(set.GetFileName(0), KwStr("turned.jpg"));
    QImage preview(job.preview);
    EXPECT_EQ(QFileInfo(job.preview).fileName(), QStringLiteral("Preview.KAP"));
    // The preview's file name is the same whatever its format, so the format is told from the
    // first bytes.
    EXPECT_EQ(ReadBytes(job.preview).left(3), QByteArray("\xFF\xD8\xFF"));
    // The longer side is brought to the screen's longer side: 1600x2400 shrinks to about 853x1280,
    // although the screen is only 800 high.
    EXPECT_EQ(std::max(preview.width(), preview.height()), 1280);
    EXPECT_GT(preview.height(), preview.width()) << "the preview is upright";
    EXPECT_EQ(set.GetPreviewImageUrl(0).toLocalFile(), job.preview);
    EXPECT_TRUE(set.IsAssetReady(0));
    // Kept because job is overwritten by the next Prepare, and the path is needed then to see that
    // the file is gone.
    const QString jpegPreview = job.preview;
    // The pixel size reads as plain numbers, without grouping separators.
    EXPECT_TRUE(set.GetDescription(0).contains(QStringLiteral(", 1600x2400, ")))
        << set.GetDescription(0).toStdString();

    // The damaged JPEG fails with an error, and its job still runs; the others go on.
    job = Prepare(set, 1);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, KW_ERR_FAILED);
    EXPECT_TRUE(job.message.contains(QStringLiteral("broken.jpg"))) << job.message.toStdString();
    EXPECT_TRUE(job.preview.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(jpegPreview)) << "another current item drops the preview file";

    job = Prepare(set, 2);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, 0) << job.message.toStdString();
    EXPECT_EQ(set.GetType(2).code, KW_MEDIA_HEIC);
    EXPECT_EQ(set.GetDimensions(2).w, 640);
    EXPECT_EQ(set.GetDimensions(2).h, 480);
    // The picture is smaller than the screen and is not enlarged.
    EXPECT_EQ(QImage(job.preview).size(), QSize(640, 480));

    // Transparency: the preview is a PNG.
    job = Prepare(set, 3);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, 0) << job.message.toStdString();
    EXPECT_EQ(ReadBytes(job.preview).left(4), QByteArray("\x89PNG"));
    EXPECT_EQ(set.GetDimensions(3).w, 300);
    EXPECT_TRUE(QImage(job.preview).hasAlphaChannel());

    // Video: duration, size, and the frame at 0 for frame time -1; then at 0.5 s.
    job = Prepare(set, 4, -1.0);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, 0) << job.message.toStdString();
    EXPECT_EQ(job.previewTime, 0);
    EXPECT_EQ(set.GetType(4).code, KW_MEDIA_MP4);
    // The clip has ten frames in one second. The tolerance is a little over one frame (0.1 s), so
    // a container that counts the last frame differently still passes.
    EXPECT_NEAR(set.GetVideoDuration(4), 1.0, 0.11);
    EXPECT_EQ(set.GetDimensions(4).w, 64);
    EXPECT_EQ(set.GetDimensions(4).h, 48);
    EXPECT_EQ(FrameNumberOf(KwImage(QImage(job.preview))), 0);
    job = Prepare(set, 4, 0.5);
    EXPECT_EQ(job.previewTime, 0.5);
    // At ten frames a second, 0.5 s is frame 5. The same item is prepared a second time, which
    // must replace the earlier preview at 0.
    EXPECT_EQ(FrameNumberOf(KwImage(QImage(job.preview))), 5);
    const QString description = set.GetDescription(4);
    // The description counts items from 1, so index 4 of five reads as 5/5.
    EXPECT_TRUE(description.startsWith(QStringLiteral("[5/5] clip.mp4: MP4, "))) << description.toStdString();
}

TEST(KwMediaAssets, ReadyAnswersNoOutOfRangeAndForAMissingFile)
{
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts({ImageDict(Folder() + QStringLiteral("nowhere.jpg"))}));
    bool called = false;
    // A refusal is told by the return value alone. The job is not run, unlike for an accepted item
    // whose preparation fails, where the error arrives through the job.
    EXPECT_FALSE(set.ReadyNextAsset(1, 0, [&](KwMediaAssetInfo*) { called = true; }));
    EXPECT_FALSE(set.ReadyNextAsset(-1, 0, [&](KwMediaAssetInfo*) { called = true; }));
    // Gives a job that was wrongly queued time to run before the flag is checked.
    _KwAsyncYield(0.05);
    EXPECT_FALSE(called);
    // No file anywhere: error 2, job run.
    const JobResult job = Prepare(set, 0);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, KW_ERR_BAD_PATH);
    // The path is still the one the copy would have.
    EXPECT_TRUE(
        set.GetFilePath(0).GetQString().endsWith(QStringLiteral("/Imported/_nowhere.jpg/nowhere.jpg")));
    EXPECT_EQ(set.GetFilePath(3), INVALID_FILE_PATH);
}

TEST(KwMediaAssets, InMemoryPictureIsWrittenUnderItsName)
{
    KwMediaAssetDict dict;
    dict.mediaType = KwStr(kUTTypeImage);
    // This test writes no pasted.png; the URL only lends its name to the file that is made from
    // originalImage.
    dict.mediaURL = QUrl::fromLocalFile(Folder() + QStringLiteral("pasted.png"));
    dict.originalImage = KwImage(Picture(40, 30), 2.0f);
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts({dict}));
    const JobResult job = Prepare(set, 0);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.code, 0) << job.message.toStdString();
    const KwFilePath local = set.GetFilePath(0);
    EXPECT_TRUE(local.GetQString().endsWith(QStringLiteral("/Imported/_pasted.png/pasted.png")));
    EXPECT_TRUE(QFileInfo(local.GetQString()).isFile());
    // Dimensions are counted in pixels of the picture, so the 2.0f given to KwImage does not alter
    // 40x30.
    EXPECT_EQ(set.GetDimensions(0).w, 40);
    EXPECT_EQ(set.GetDimensions(0).h, 30);

    // A vanished local file makes the item not ready and is forgotten.
    QFile::remove(local.GetQString());
    EXPECT_FALSE(set.IsAssetReady(0));
}

TEST(KwMediaAssets, VideoFrames)
{
    // The four values form a quarter-turn matrix: a point (x, y) goes to (-y, x), so a stored
    // 64x48 frame is shown as 48x64.
    TestClipOptions portrait;
    portrait.transform[0] = 0;
    portrait.transform[1] = 1;
    portrait.transform[2] = -1;
    portrait.transform[3] = 0;
    const QString clip = SaveClip(QStringLiteral("frames.mp4"));
    const QString turned = SaveClip(QStringLiteral("portrait.mp4"), portrait);
    // A negative or unset time picks the middle of the clip, 0.5 s or frame 5, and a time past the
    // end picks the last frame, 9. This differs from Prepare, where -1 gives the frame at 0.
    const struct
    {
        double time;
        int frame;
    } cases[] = {{-1.0, 5}, {KW_UNSET, 5}, {0, 0}, {0.3, 3}, {99, 9}};
    for (const auto& c : cases) {
        const KwImage frame = KwMediaAssets::ExtractVideoFrame(KwFilePath(clip), c.time, true);
        ASSERT_FALSE(frame.IsNull()) << c.time;
        EXPECT_EQ(FrameNumberOf(frame), c.frame) << c.time;
        EXPECT_EQ(frame.GetUprightQImage().size(), QSize(64, 48));
    }
    // A portrait phone video comes upright; a thumbnail stays within 196 pixels.
    EXPECT_EQ(KwMediaAssets::ExtractVideoFrame(KwFilePath(turned), 0, true).GetUprightQImage().size(),
              QSize(48, 64));
    TestClipOptions large;
    large.width = 640;
    large.height = 360;
    large.frames = 2;
    // The last argument chooses between the full frame (true) and a thumbnail (false). The wide
    // side of 640 is brought down to 196.
    const KwImage small =
        KwMediaAssets::ExtractVideoFrame(KwFilePath(SaveClip(QStringLiteral("large.mp4"), large)), 0, false);
    EXPECT_EQ(small.GetUprightQImage().width(), 196);
    // Not a video: no frame.
    EXPECT_TRUE(
        KwMediaAssets::ExtractVideoFrame(KwFilePath(SaveBytes(QStringLiteral("no.mp4"), "junk")), 0, true)
            .IsNull());
}

// Movies that cannot be watermarked fail fast with a message, and their jobs still run: sound alone, a
// damaged file, and a named pipe (which would block a reader).
TEST(KwMediaAssets, UnusableMoviesFailWithAClearMessage)
{
    TestClipOptions sound;
    sound.video = false;
    sound.audio = true;
    // The pipe is created directly at the place where an import named pipe.mp4 would lie, since
    // copying it with Import would mean reading it.
    const QString pipeFolder = KwFilePath::GetTempPath(KwStr("Imported/_pipe.mp4/")).GetQString();
    QDir().mkpath(pipeFolder);
    // A pipe left by an earlier run must go first, because mkfifo fails when the path already
    // exists.
    QFile::remove(pipeFolder + QStringLiteral("pipe.mp4"));
    // Opening a pipe for reading waits until someone opens it for writing, which nobody does here.
    // Code that opens the file before checking its kind would hang this test.
    ASSERT_EQ(mkfifo((pipeFolder + QStringLiteral("pipe.mp4")).toUtf8().constData(), 0600), 0);
    const struct
    {
        QString file;
        const char* message;
    } cases[] = {
        {Import(SaveClip(QStringLiteral("voice.m4a"), sound)), "only sound"},
        {Import(SaveBytes(QStringLiteral("junk.mp4"), QByteArray(2000, 'j'))), "cannot be read"},
        {pipeFolder + QStringLiteral("pipe.mp4"), "cannot be found"},
    };
    for (const auto& c : cases) {
        // A fresh set for each file keeps one failure from affecting the next case.
        KwMediaAssets set;
        ASSERT_TRUE(set.InitWithAssetDicts({MovieDict(c.file)}));
        const JobResult job = Prepare(set, 0);
        ASSERT_TRUE(job.called) << c.message;
        EXPECT_NE(job.code, 0);
        EXPECT_TRUE(job.message.contains(QString::fromLatin1(c.message))) << job.message.toStdString();
        EXPECT_TRUE(job.preview.isEmpty());
    }
    // The two static entry points must turn the pipe away as well, since they can be called with a
    // path that never went through a set.
    EXPECT_FALSE(KwMediaAssets::IsImportableFile(KwFilePath(cases[2].file)));
    EXPECT_TRUE(KwMediaAssets::ExtractVideoFrame(KwFilePath(cases[2].file), 0, true).IsNull());
}

// ---- The folder library

class KwMediaAssetsLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trailing slash matters, as relative item ids are appended directly to this string.
        root = QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) + QStringLiteral("/pictures/");
        KwMediaLibrary::SetRootPath(KwFilePath(root));
        QDir().mkpath(root + QStringLiteral("Album"));
        photo = root + QStringLiteral("Album/IMG_0001.jpg");
        // QFile::copy does not overwrite, so an old photo would stay in place and the copy would
        // fail.
        QFile::remove(photo);
        QFile::copy(SavePicture(QStringLiteral("library.jpg"), Picture(120, 90), kUTTypeJPEG), photo);
    }
    void TearDown() override
    {
        // Copier, timeout and root are static and outlive the test. Without this reset, later
        // tests in the same process would run with a replaced copier, a 0.3 s limit or a library
        // root.
        KwMediaAssets::SetLibraryCopier(nullptr);
        KwMediaAssets::SetLibraryTimeout(20);
        KwMediaLibrary::SetRootPath(KwFilePath());
    }

    // Sets no URL, so the file name and path have to come from the library id.
    static KwMediaAssetDict LibraryDict(const char* id)
    {
        KwMediaAssetDict dict;
        dict.mediaType = KwStr(kUTTypeImage);
        dict.libraryItem = KwStr(id);
        return dict;
    }

    QString root;
    QString photo;
};

TEST_F(KwMediaAssetsLibrary, ItemIdsStayInsideTheRoot)
{
    EXPECT_EQ(KwMediaLibrary::GetItemPath(KwStr("Album/IMG_0001.jpg")).GetQString(), photo);
    EXPECT_EQ(KwMediaLibrary::GetItemId(KwFilePath(photo)), KwStr("Album/IMG_0001.jpg"));
    // Several of these would lead to the real photo if simply joined to the root, for example the
    // one with ".." in the middle or the doubled slash. They are refused for their form, which
    // leaves one accepted spelling per file. "Album" exists but is a folder.
    for (const char* bad : {"../pictures/Album/IMG_0001.jpg", "/etc/passwd", "Album/../Album/IMG_0001.jpg",
                            "Album", "", "Album//IMG_0001.jpg"})
        EXPECT_TRUE(KwMediaLibrary::GetItemPath(KwStr(bad)).IsPathEmpty()) << bad;
    EXPECT_TRUE(KwMediaLibrary::GetItemId(KwFilePath(Folder() + QStringLiteral("library.jpg"))).IsEmpty());
}

TEST_F(KwMediaAssetsLibrary, LibraryPhotoIsCopiedAndPrepared)
{
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts({LibraryDict("Album/IMG_0001.jpg")}));
    EXPECT_EQ(set.GetFileName(0), KwStr("IMG_0001.jpg"));
    const JobResult job = Prepare(set, 0);
    ASSERT_TRUE(job.called);
    EXPECT_EQ(job.calls, 1);
    EXPECT_EQ(job.code, 0) << job.message.toStdString();
    const QString local = set.GetFilePath(0).GetQString();
    // The folder name is made from the whole id with the slash turned into a dash, while the file
    // keeps only the last part. Photos of the same name in different albums therefore get separate
    // folders.
    EXPECT_TRUE(local.endsWith(QStringLiteral("/Imported/_Album-IMG_0001.jpg/IMG_0001.jpg")))
        << local.toStdString();
    EXPECT_EQ(ReadBytes(local), ReadBytes(photo));
    EXPECT_TRUE(QFileInfo::exists(photo)) << "the library keeps its file";
    EXPECT_EQ(set.GetType(0).code, KW_MEDIA_JPEG);
    EXPECT_EQ(set.GetDimensions(0).w, 120);
    EXPECT_FALSE(set.IsFromCloud(0));
    EXPECT_FALSE(job.preview.isEmpty());
}

TEST_F(KwMediaAssetsLibrary, ACopyThatHangsEndsWithAFailure)
{
    // Atomic because the copier polls it while the test goes on and sets it. It is captured by
    // reference, so it has to outlive the copy.
    std::atomic<bool> release{false};
    KwMediaAssets::SetLibraryCopier(
        [&release](const KwFilePath& from, const KwFilePath& to, KwStatus* status) {
            while (!release) QThread::msleep(5);
            return KwFileCopy(from, to, status);
        });
    // Short enough for a quick test, and well below the 5 s that WaitFor allows.
    KwMediaAssets::SetLibraryTimeout(0.3);
    KwMediaAssets set;
    ASSERT_TRUE(
        set.InitWithAssetDicts({LibraryDict("Album/IMG_0001.jpg"), LibraryDict("Album/missing.jpg")}));

    // Held by shared pointers that the job captures by value, so the counters stay valid however
    // late the job is called.
    auto calls = std::make_shared<int>(0);
    auto code = std::make_shared<int>(0);
    ASSERT_TRUE(set.ReadyNextAsset(0, 0, [calls, code](KwMediaAssetInfo* info) {
        ++*calls;
        *code = info->error.GetCode();
    }));
    // Item 0 is still waiting for its copy, so a second request is refused at once; the null job
    // is never needed.
    EXPECT_FALSE(set.ReadyNextAsset(0, 0, nullptr)) << "busy";
    EXPECT_TRUE(WaitFor([&] { return *calls > 0; }, 5));
    EXPECT_EQ(*code, ETIMEDOUT);
    // The late answer changes nothing and calls no second job.
    release = true;
    // The copier looks at the flag every 5 ms, so this leaves ample time for the copy to finish
    // and report. The count must stay at 1, and the late file must not make the item ready.
    _KwAsyncYield(0.3);
    EXPECT_EQ(*calls, 1);
    EXPECT_FALSE(set.IsAssetReady(0));

    // A library item without a file fails at once.
    const JobResult missing = Prepare(set, 1);
    ASSERT_TRUE(missing.called);
    EXPECT_EQ(missing.code, KW_ERR_BAD_PATH);
}

// ---- Getters

TEST(KwMediaAssets, GettersOfSizes)
{
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts(Dicts(1)));
    // The pointer leads to the set's own record, so the fields written below are what the getters
    // read.
    KwMediaAssetInfo* info = set.GetCurrentAssetInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(set.GetDataSize(0), 0) << "nothing known";
    const struct
    {
        // The limit of 128000 is inclusive. 128000.5 can be held exactly in a float, so it really
        // lies above the limit. Widths of zero or less and the unset value are answered as 0 as
        // well.
        float width;
        bool answered;
    } cases[] = {{128000, true}, {128000.5f, false}, {0, false}, {-3, false}, {float(KW_UNSET), false}};
    for (const auto& c : cases) {
        info->dimensions = KwGSize{c.width, 10};
        EXPECT_EQ(set.GetDimensions(0).w, c.answered ? c.width : 0) << c.width;
    }
    info->dimensions = KwGSize{30, 20};
    info->dataSize = 0;
    // With no stored data size, the answer is estimated from the dimensions at 4 bytes a pixel: 30
    // x 4 x 20 = 2400.
    EXPECT_EQ(set.GetDataSize(0), 30 * 4 * 20);
    // While an item is busy its getters answer as if nothing were known, although the dimensions
    // are still stored.
    info->busy = true;
    EXPECT_EQ(set.GetOrientation(0), -1);
    EXPECT_EQ(set.GetDimensions(0).w, 0);
    info->busy = false;
}

TEST(KwMediaAssets, ClearTempDirOncePerRun)
{
    Import(SaveBytes(QStringLiteral("temp.jpg"), "t"));
    const QString imported = KwFilePath::GetTempPath(KwStr("Imported/")).GetQString();
    // With false the folder is deleted on every call. The result tells whether there was something
    // to delete, so the repeat returns false.
    EXPECT_TRUE(KwMediaAssets::ClearTempDir(false));
    EXPECT_FALSE(QFileInfo::exists(imported));
    EXPECT_FALSE(KwMediaAssets::ClearTempDir(false));
    // Uses up the one deletion per run that true allows. The result is left unchecked, because it
    // depends on what was done earlier in the process.
    KwMediaAssets::ClearTempDir(true);
    const QString again = Import(SaveBytes(QStringLiteral("temp.jpg"), "t"));
    // Returns true even though nothing is deleted, so with true the result does not mean that the
    // folder is gone.
    EXPECT_TRUE(KwMediaAssets::ClearTempDir(true));
    EXPECT_TRUE(QFileInfo::exists(again)) << "a second call in the run deletes nothing";
}

TEST(KwMediaAssets, SelectionRecordRefusesItemsWithoutLibraryItem)
{
    KwMediaAssets set;
    ASSERT_TRUE(set.InitWithAssetDicts({ImageDict(Folder() + QStringLiteral("selected.jpg"))}));
    // Declared outside the try block so that what was written before the exception can still be
    // examined afterwards.
    KwWriteBuffer buffer;
    try {
        (void)set.Save(&buffer); // throws
        FAIL() << "no exception";
    } catch (const KwStatus& status) {
        EXPECT_EQ(status.GetCode(), KW_ERR_MALFORMED);
    }
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(buffer.data), int(buffer.length)).contains("??"));
    // A null source is refused, and the refusal also clears the set: the item it was built with is
    // gone.
    EXPECT_FALSE(set.Load(nullptr));
    EXPECT_TRUE(set.IsEmpty());
}
