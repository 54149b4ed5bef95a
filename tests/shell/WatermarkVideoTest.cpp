// The video export of the main page on clips made here, run from a worker as the export queue does:
// the watermark on every frame where the canvas shows it, sound, length, turn and metadata kept; a
// cancel or a damaged clip leaves nothing at the destination.
#include "shell/MainPanel.h"
#include "shell/ShellWatermarkServices.h"

#include "support/StoreTestFixture.h"
#include "support/TestClip.h"

#include "canvas/CanvasLayout.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "core/KwStatus.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Red pixels inside the rectangle given as fractions of the frame.
int RedIn(const QImage& frame, double left, double top, double right, double bottom)
{
    int count = 0;
    for (int y = int(top * frame.height()); y < int(bottom * frame.height()); ++y)
        for (int x = int(left * frame.width()); x < int(right * frame.width()); ++x)
            count += IsRed(frame.pixel(x, y));
    return count;
}

class WatermarkVideoTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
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
    if (const QByteArray look = qgetenv("TESSARO_TEST_LOOK"); !look.isEmpty())
        UprightFrame(out.frames[10], out.rotation).scaled(384, 640).save(QString::fromLocal8Bit(look));

    // The metadata items as the file carries them.
    EXPECT_EQ(out.tags["com.apple.quicktime.author"], "Ada Author");
    EXPECT_EQ(out.tags["com.apple.quicktime.copyright"], "(c) Ada");
    EXPECT_EQ(out.tags["com.apple.quicktime.keywords"], "sea, sky");
    EXPECT_EQ(out.tags["com.apple.quicktime.comment"], "A calm morning");
    EXPECT_EQ(out.tags["com.apple.quicktime.software"].rfind("Tessaro+\n", 0), 0u);
    EXPECT_FALSE(out.tags["com.apple.quicktime.creationdate"].empty());
    EXPECT_FALSE(out.tags["com.apple.quicktime.lastmodifieddate"].empty());
}

TEST_F(WatermarkVideoTest, ACancelFromTheProgressPageOrADamagedClipLeavesNothingAtTheDestination)
{
    TestClipOptions clip;
    clip.frames = 300;
    clip.fps = 25;
    const QString source = MakeClip("long.mp4", clip);
    PickVideo(source);
    AddRedCorner();
    const QString output = folder.filePath("IMG-2.mp4");
    // Cancelled once the file being written has its header: the frames are under way.
    bool sawPartial = false;
    EXPECT_FALSE(Export(output, [&] {
        for (const QFileInfo& file :
             QDir(folder.path()).entryInfoList({"*.part*"}, QDir::Files | QDir::Hidden))
            if (file.size() > 0 && !sawPartial) {
                sawPartial = true;
                KwUIProgressPage::RequestCancel();
            }
    }));
    EXPECT_TRUE(sawPartial);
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

} // namespace
