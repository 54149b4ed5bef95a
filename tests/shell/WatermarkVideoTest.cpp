// The video export of the main page on clips made here, run from a worker as the export queue does:
// the watermark on every frame where the canvas shows it, sound, length, turn and metadata kept; a
// cancel or a damaged clip leaves nothing at the destination.
#include "shell/ExportActivityProvider.h"
#include "shell/MainPanel.h"
#include "shell/ShellWatermarkServices.h"

#include "support/FullDiskScope.h"
#include "support/StoreTestFixture.h"
#include "support/TestClip.h"

#include "canvas/CanvasLayout.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"
#include "media/KwMediaLibrary.h"
#include "media/KwVideoTranscoder.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Pixels that pass the test inside the rectangle given as fractions of the frame.
int CountIn(const QImage& frame, double left, double top, double right, double bottom,
            const std::function<bool(QRgb)>& test)
{
    int count = 0;
    for (int y = int(top * frame.height()); y < int(bottom * frame.height()); ++y)
        for (int x = int(left * frame.width()); x < int(right * frame.width()); ++x)
            count += test(frame.pixel(x, y));
    return count;
}

int RedIn(const QImage& frame, double left, double top, double right, double bottom)
{
    return CountIn(frame, left, top, right, bottom, IsRed);
}

int Area(const QImage& frame, double left, double top, double right, double bottom)
{
    return CountIn(frame, left, top, right, bottom, [](QRgb) { return true; });
}

bool IsGreen(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 90 && qBlue(pixel) < 90;
}

bool IsBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 90 && qGreen(pixel) < 90;
}

bool IsYellow(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) > 150 && qBlue(pixel) < 90;
}

bool IsGrey(QRgb pixel)
{
    return std::abs(qRed(pixel) - qGreen(pixel)) < 16 && std::abs(qGreen(pixel) - qBlue(pixel)) < 16;
}

// An upright picture in bands from the top: 30 % green, 30 % blue, 40 % yellow.
QImage Bands(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    QPainter painter(&picture);
    painter.fillRect(QRectF(0, 0, size.width(), size.height() * 0.3), Qt::green);
    painter.fillRect(QRectF(0, size.height() * 0.3, size.width(), size.height() * 0.3), Qt::blue);
    return picture;
}

class WatermarkVideoTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // An export to a file: no route of an earlier test's export (a batch into the library) is left.
        ExportActivityProvider::ClearLastActivity();
        InstallWatermarkServices(&shellServices);
        page = std::make_unique<MainPanel>();
        page->resize(640, 480);
        page->show(); // starts the page: it becomes the main page the services ask
    }
    void TearDown() override
    {
        KwUIProgressPage::Dismiss(false);
        page.reset();
        InstallWatermarkServices(&services);
        StoreTest::TearDown();
    }

    QString MakeClip(const QString& name, const TestClipOptions& options)
    {
        const QString path = folder.filePath(name);
        std::string error;
        EXPECT_TRUE(MakeTestClip(path, options, &error)) << error;
        return path;
    }

    // The clip becomes the current item; its facts are wrong on purpose (the frames are the truth).
    void PickVideo(const QString& path)
    {
        page->didPickVideo = true;
        page->importedMovieUrl = QUrl::fromLocalFile(path);
        page->imageWidth = 4000;
        page->imageHeight = 1000;
    }

    // A phone's portrait clip (stored 160 x 96, shown 96 x 160) whose upright frames show the bands.
    QString MakeBandClip(const QString& name)
    {
        TestClipOptions clip;
        clip.width = 160;
        clip.height = 96;
        clip.frames = 6;
        clip.transform[0] = 0, clip.transform[1] = 1, clip.transform[2] = -1, clip.transform[3] = 0;
        const int32_t matrix[9] = {0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30};
        QTransform back;
        back.rotate(-KwVideoTranscoder::RotationOf(matrix));
        clip.picture = Bands(QSize(96, 160)).transformed(back);
        return MakeClip(name, clip);
    }

    // A red block of text in the top-left corner, as the canvas shows it.
    void AddRedCorner()
    {
        Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
        text->selected = true;
        text->text = "WW";
        text->textFontSize = 0.25f;
        text->tile = false;
        text->horPosPin = text->verPosPin = CanvasLayout::kPinNear;
        text->x = text->y = 0.02f;
        text->colorR = 1;
        text->colorG = text->colorB = 0;
        text->opacity = 1;
        CanvasView* canvas = page->GetCanvasView();
        canvas->SyncWatermarks(true);
        canvas->ReloadWatermarks();
        _KwAsyncYieldWhile([] { return CanvasView::DoWatermarksLoadStill(); });
    }

    // Runs the export on a worker while this thread turns the event loop; onProgress runs here.
    bool Export(const QString& output, const std::function<void()>& whileRunning = {})
    {
        std::atomic<bool> done = false;
        bool result = false;
        page->watermarkingStatus.Clear();
        std::thread worker([&] {
            result = page->WatermarkVideo(KwFilePath(output));
            done = true;
        });
        _KwAsyncYieldWhile([&] {
            if (whileRunning) whileRunning();
            return !done;
        });
        worker.join();
        return result;
    }

    // Looks at a frame when TESSARO_TEST_LOOK names a folder.
    static void Look(const QImage& frame, const char* name)
    {
        if (const QByteArray look = qgetenv("TESSARO_TEST_LOOK"); !look.isEmpty())
            frame.scaled(frame.size() * 4).save(QString::fromLocal8Bit(look) + "/" + name);
    }

    QTemporaryDir folder;
    ShellWatermarkServices shellServices;
    std::unique_ptr<MainPanel> page;
};

TEST_F(WatermarkVideoTest, APortraitClipWithSoundKeepsEverythingAndShowsTheWatermarkUprightOnEveryFrame)
{
    TestClipOptions clip;
    clip.width = 161;
    clip.height = 97;
    clip.frames = 20; // 2 s
    clip.audio = true;
    clip.transform[0] = 0, clip.transform[1] = 1, clip.transform[2] = -1, clip.transform[3] = 0;
    PickVideo(MakeClip("portrait.mov", clip));
    AddRedCorner();
    Watermark* tags = store->NewWatermark(Watermark::TYPE_METADATA);
    tags->selected = true;
    tags->authorTag = "Ada Author";
    tags->copyrightTag = "(c) Ada";
    tags->keywordsTag = "sea, sky";
    tags->commentsTag = "A calm morning";

    const QString output = folder.filePath("IMG-1.mov");
    ASSERT_TRUE(Export(output)) << page->watermarkingStatus.GetMessage().toStdString();
    EXPECT_FALSE(page->IsWatermarking());
    EXPECT_EQ(page->imageWidth, 4000); // the item's facts are the page's again

    TestClipInfo in, out;
    std::string error;
    ASSERT_TRUE(ReadTestClip(folder.filePath("portrait.mov"), &in, &error)) << error;
    ASSERT_TRUE(ReadTestClip(output, &out, &error)) << error;
    EXPECT_EQ(out.videoCodec, "h264");
    EXPECT_EQ(out.audioCodec, "aac");
    EXPECT_NE(in.rotation, 0);
    EXPECT_EQ(out.rotation, in.rotation);
    EXPECT_NEAR(out.duration, in.duration, 0.15);
    ASSERT_EQ(out.frames.size(), 20u);
    for (size_t index : {size_t(0), size_t(10), size_t(19)}) {
        SCOPED_TRACE(index);
        const QImage shown = UprightFrame(out.frames[index], out.rotation);
        EXPECT_EQ(shown.size(), QSize(96, 160)); // stored 160 x 96: the odd line is gone
        EXPECT_GT(RedIn(shown, 0, 0, 0.5, 0.5), 40);
        EXPECT_EQ(RedIn(shown, 0.5, 0.5, 1, 1), 0);
        EXPECT_EQ(RedIn(UprightFrame(in.frames[index], in.rotation), 0, 0, 1, 1), 0);
    }
    Look(UprightFrame(out.frames[10], out.rotation), "portrait.png");

    // The metadata items as the file carries them.
    EXPECT_EQ(out.tags["com.apple.quicktime.author"], "Ada Author");
    EXPECT_EQ(out.tags["com.apple.quicktime.copyright"], "(c) Ada");
    EXPECT_EQ(out.tags["com.apple.quicktime.keywords"], "sea, sky");
    EXPECT_EQ(out.tags["com.apple.quicktime.comment"], "A calm morning");
    EXPECT_EQ(out.tags["com.apple.quicktime.software"].rfind("Tessaro+\n", 0), 0u);
    EXPECT_FALSE(out.tags["com.apple.quicktime.creationdate"].empty());
    EXPECT_FALSE(out.tags["com.apple.quicktime.lastmodifieddate"].empty());
}

// The tags another program wrote into the source (ffmpeg's title, artist, copyright, comment) stay in the
// watermarked copy.
TEST_F(WatermarkVideoTest, TheSourcesPlainTagsStayInTheCopy)
{
    TestClipOptions clip;
    clip.frames = 4;
    clip.tags = {{"title", "Harbour"},
                 {"artist", "Ada Artist"},
                 {"copyright", "(c) 2026 Ada"},
                 {"comment", "Shot from the pier"}};
    PickVideo(MakeClip("tagged by ffmpeg.mp4", clip));
    const QString output = folder.filePath("IMG-2.mp4");
    ASSERT_TRUE(Export(output)) << page->watermarkingStatus.GetMessage().toStdString();
    TestClipInfo out;
    std::string error;
    ASSERT_TRUE(ReadTestClip(output, &out, &error)) << error;
    EXPECT_EQ(out.tags["title"], "Harbour");
    EXPECT_EQ(out.tags["artist"], "Ada Artist");
    EXPECT_EQ(out.tags["copyright"], "(c) 2026 Ada");
    EXPECT_EQ(out.tags["comment"], "Shot from the pier");
}

TEST_F(WatermarkVideoTest, ACropGivesFramesOfItsSizeShowingTheCroppedRegionUnderTheWatermarks)
{
    PickVideo(MakeBandClip("bands.mov"));
    AddRedCorner();
    // 64 x 64, filled, the photo's top edge at the frame's top edge: the top 60 % of the upright frame.
    Watermark* crop = store->NewWatermark(Watermark::TYPE_CROP);
    crop->selected = true;
    crop->sizeMode = 1;
    crop->imageWidth = crop->imageHeight = 64;
    crop->sizeZoom = 1;
    crop->sizeDx = 0;
    crop->sizeDy = -1;
    crop->opacity = 0;

    const QString output = folder.filePath("IMG-3.mov");
    ASSERT_TRUE(Export(output)) << page->watermarkingStatus.GetMessage().toStdString();
    TestClipInfo out;
    std::string error;
    ASSERT_TRUE(ReadTestClip(output, &out, &error)) << error;
    EXPECT_FALSE(out.hasDisplayMatrix); // the frames are upright
    ASSERT_EQ(out.frames.size(), 6u);
    for (size_t index : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(index);
        const QImage& frame = out.frames[index];
        ASSERT_EQ(frame.size(), QSize(64, 64));
        EXPECT_GT(RedIn(frame, 0, 0, 0.5, 0.5), 40);
        EXPECT_EQ(RedIn(frame, 0.5, 0.5, 1, 1), 0);
        // Green down to half the frame, blue below it, the yellow cut away.
        EXPECT_GT(CountIn(frame, 0.6, 0.1, 1, 0.45, IsGreen), Area(frame, 0.6, 0.1, 1, 0.45) * 9 / 10);
        EXPECT_GT(CountIn(frame, 0, 0.55, 1, 0.95, IsBlue), Area(frame, 0, 0.55, 1, 0.95) * 9 / 10);
        EXPECT_EQ(CountIn(frame, 0, 0.5, 1, 1, IsYellow), 0); // (red text on green has yellow edges)
    }
    Look(out.frames[3], "crop.png");
    EXPECT_EQ(page->imageWidth, 4000);
}

TEST_F(WatermarkVideoTest, AFilterChangesEveryFrameBeneathTheWatermarks)
{
    PickVideo(MakeBandClip("bands.mov"));
    AddRedCorner();
    Watermark* filter = store->NewWatermark(Watermark::TYPE_FILTER);
    filter->selected = true;
    filter->filter.name = "CIPhotoEffectMono";
    filter->filterBlendLevel = 1;

    const QString output = folder.filePath("IMG-4.mov");
    ASSERT_TRUE(Export(output)) << page->watermarkingStatus.GetMessage().toStdString();
    TestClipInfo out;
    std::string error;
    ASSERT_TRUE(ReadTestClip(output, &out, &error)) << error;
    ASSERT_EQ(out.frames.size(), 6u);
    const QImage& frame = out.frames[4];
    ASSERT_EQ(frame.size(), QSize(96, 160));
    EXPECT_GT(RedIn(frame, 0, 0, 0.5, 0.5), 40); // drawn over the filtered frame
    EXPECT_EQ(CountIn(frame, 0, 0.5, 1, 1, IsGrey), Area(frame, 0, 0.5, 1, 1));
    Look(frame, "filter.png");
}

TEST_F(WatermarkVideoTest, AnInstagramCopyIsCutTo960OnItsLongerSideAndKeptBesideTheLibrary)
{
    QTemporaryDir library;
    KwMediaLibrary::SetRootPath(KwFilePath(library.path()));
    ExportActivityProvider::SetLastActivityId("com.x.instagram.share");
    TestClipOptions clip;
    clip.width = 1280;
    clip.height = 720;
    clip.frames = 3;
    clip.picture = Bands(QSize(1280, 720));
    PickVideo(MakeClip("wide.mp4", clip));
    AddRedCorner();

    const QString output = folder.filePath("IMG-5.mp4");
    const bool exported = Export(output);
    ExportActivityProvider::ClearLastActivity();
    KwMediaLibrary::SetRootPath(KwFilePath());
    ASSERT_TRUE(exported) << page->watermarkingStatus.GetMessage().toStdString();
    EXPECT_FALSE(page->exportInstagramVideo);
    EXPECT_EQ(page->imageWidth, 4000);
    TestClipInfo out;
    std::string error;
    ASSERT_TRUE(ReadTestClip(output, &out, &error)) << error; // still there for the hand-off
    ASSERT_EQ(out.frames.size(), 3u);
    const QImage& frame = out.frames[1];
    EXPECT_EQ(frame.size(), QSize(960, 540));
    EXPECT_GT(RedIn(frame, 0, 0, 0.5, 0.5), 40 * 16);
    EXPECT_GT(CountIn(frame, 0.6, 0.05, 1, 0.25, IsGreen), Area(frame, 0.6, 0.05, 1, 0.25) * 9 / 10);
    EXPECT_GT(CountIn(frame, 0, 0.65, 1, 1, IsYellow), Area(frame, 0, 0.65, 1, 1) * 9 / 10);
    Look(frame, "instagram.png");
}

// Saving to the photo library on a full disk: the failure names the library's folder that is full and
// the step that failed (adding the file to the library), not the private folder the video was made in
// nor the watermarking, which went well.
TEST_F(WatermarkVideoTest, AFullLibraryDiskIsNamedWithTheStepThatFailed)
{
    QTemporaryDir library;
    KwMediaLibrary::SetRootPath(KwFilePath(library.path()));
    ExportActivityProvider::BeginDirectLibrarySave();
    TestClipOptions clip;
    clip.frames = 3;
    PickVideo(MakeClip("full.mp4", clip));
    AddRedCorner();
    bool exported = true;
    {
        FullDiskScope disk({});
        KwFileFaults::Set([root = library.path()](const QString& target) {
            return target.startsWith(root + QLatin1Char('/')) ? ENOSPC : 0;
        });
        exported = Export(folder.filePath("IMG-7.mp4"));
    }
    ExportActivityProvider::ClearLastActivity();
    KwMediaLibrary::SetRootPath(KwFilePath());
    EXPECT_FALSE(exported);
    const QString message = page->watermarkingStatus.GetMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("disk is full"))) << message.toStdString();
    EXPECT_TRUE(message.contains(library.path())) << message.toStdString();
    EXPECT_FALSE(message.contains(folder.path())) << message.toStdString();
    EXPECT_NE(page->watermarkingStatus.GetLastWork(), KwLocalize(QStringLiteral("EXPORT > TO-WATERMARK")));
    EXPECT_TRUE(page->watermarkingStatus.GetLastWork().contains(QStringLiteral("photo library")))
        << page->watermarkingStatus.GetLastWork().toStdString();
    EXPECT_TRUE(QDir(library.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// What the frame hook of the tests below sees, on the export's thread.
std::atomic<int> gHookedFrames{0};
std::atomic<bool> gSawPartial{false};
QString gPartialFolder;
MainPanel* gClosingPage = nullptr;

// The frame hook resets what it sees and goes back to nothing when the test ends.
struct FrameHookScope
{
    explicit FrameHookScope(VideoExportFrameHook hook)
    {
        gHookedFrames = 0;
        gSawPartial = false;
        gVideoExportFrameHook.Install(hook);
    }
    ~FrameHookScope() { gVideoExportFrameHook.Install(nullptr); }
};

TEST_F(WatermarkVideoTest, ACancelFromTheProgressPageOrADamagedClipLeavesNothingAtTheDestination)
{
    TestClipOptions clip;
    clip.frames = 300;
    clip.fps = 25;
    const QString source = MakeClip("long.mp4", clip);
    PickVideo(source);
    AddRedCorner();
    const QString output = folder.filePath("IMG-2.mp4");
    // Cancelled from inside the export, at its tenth frame: the file being written is there and the
    // frames are under way, however fast the machine.
    gPartialFolder = folder.path();
    FrameHookScope hook([](int frame) {
        gHookedFrames = frame + 1;
        if (frame != 10) return;
        gSawPartial = !QDir(gPartialFolder).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty();
        KwUIProgressPage::RequestCancel();
    });
    EXPECT_FALSE(Export(output));
    EXPECT_TRUE(gSawPartial);
    EXPECT_LT(gHookedFrames, 300);
    EXPECT_TRUE(page->watermarkingStatus.IsCancel());
    EXPECT_FALSE(QFile::exists(output));

    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QFile damaged(folder.filePath("damaged.mp4"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes.left(bytes.size() / 3));
    damaged.close();
    PickVideo(damaged.fileName());
    KwUIProgressPage::ResetDidCancelFlag(); // as a new export command does
    EXPECT_FALSE(Export(output));
    EXPECT_FALSE(page->watermarkingStatus.IsCancel());
    EXPECT_FALSE(page->watermarkingStatus.GetMessage().isEmpty());
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // the two sources
}

// The main page goes while its video export runs on the export queue (as a window closed in the middle
// of an export, or the tests of one process one after the other): the export stops at its next frame and
// the page waits for it, so the export never reaches a freed page or canvas.
TEST_F(WatermarkVideoTest, ThePageGoingDuringAVideoExportStopsTheExportAndWaitsForIt)
{
    TestClipOptions clip;
    clip.frames = 300;
    clip.fps = 25;
    PickVideo(MakeClip("long.mp4", clip));
    AddRedCorner();
    gClosingPage = page.get();
    // Held at frame 5 until the page has begun to go (its memory stays while it waits for the export).
    FrameHookScope hook([](int frame) {
        gHookedFrames = frame + 1;
        if (frame != 5) return;
        QDeadlineTimer limit(20000);
        while (!gClosingPage->IsClosing() && !limit.hasExpired()) QThread::msleep(5);
    });
    page->OnCatalystExportToFile(); // the file route: rendered on the export queue
    ASSERT_TRUE(QTest::qWaitFor([] { return gHookedFrames.load() > 5; }, 20000));
    page.reset();
    EXPECT_LT(gHookedFrames, 300); // stopped, not run to its end after the page went
    gClosingPage = nullptr;
}

} // namespace
