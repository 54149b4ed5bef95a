/*
 * Opens the video information page on small clips made for each test and reads its rows back by
 * name. A test makes a clip, hands its path to a FakeMediaInfoHost, opens the page and clicks to a
 * tab before it reads that tab's fields; the host also records what the page does to the canvas,
 * such as tracking, the wheel and the frames shown. The last tab and the preview time outlive a
 * page, so the fixture puts both back after each test. Rows and the slider's range can settle
 * after the opening, hence the waits.
 */
#include "InfoPageTestUtil.h"
#include "support/QueuedTasks.h"

#include "media/VideoInfoPanel.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

namespace {

// A clip of the shared clip maker with the options; its path.
QString InfoClip(const QString& name, const TestClipOptions& options)
{
    // A failed clip is reported here, but the path is returned all the same and the calling test
    // runs on. The clips share one folder, so each test uses a file name of its own.
    const QString path = media_test::Folder() + name;
    std::string error;
    EXPECT_TRUE(MakeTestClip(path, options, &error)) << error;
    return path;
}

} // namespace

class VideoInfoPanelTest : public InfoPageTest
{
protected:
    void TearDown() override
    {
        // The page reopens on the tab last shown in the run: back to the first one, as a first opening
        // finds it, before the next test of the process opens the page.
        if (auto* page = nav ? nav->findChild<VideoInfoPanel*>() : nullptr) ClickTab(page, 0);
        // The click above needs the page's widgets, so the base class tears down only after it.
        InfoPageTest::TearDown();
        // The preview time belongs to the class, not to one page: without this reset the 1.5 s
        // left by the slider test would greet the next page.
        VideoInfoPanel::ResetPreviewFrame();
    }
};

TEST_F(VideoInfoPanelTest, AClipWithoutTagsShowsItsTracksAndTheNotAvailableWord)
{
    TestClipOptions options;
    options.width = 64;
    options.height = 48;
    // 20 frames at 10 a second make a clip of 2 s; both numbers come back in the fields of the
    // second tab.
    options.frames = 20;
    options.fps = 10;
    const QString path = InfoClip(QStringLiteral("no tags (1).mp4"), options);
    FakeMediaInfoHost host;
    host.SetVideo(path);
    host.typeDescription = QStringLiteral("MPEG-4 movie");
    auto* page = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetTabBar()->count(), 3);
    EXPECT_EQ(Field(page, "fileNameField"), "no tags (1).mp4");
    EXPECT_EQ(Field(page, "locationField"), na);
    EXPECT_TRUE(WaitRow(page, "mapCell", false));
    EXPECT_EQ(Field(page, "keywordsField"), na);
    ClickTab(page, 1);
    EXPECT_TRUE(WaitRow(page, "numFramesField", true));
    EXPECT_TRUE(WaitRow(page, "previewTimeSlider", true));
    EXPECT_TRUE(WaitRow(page, "fileNameField", false));
    EXPECT_EQ(Field(page, "numFramesField"), "20");
    EXPECT_EQ(Field(page, "frameRateField"), "10.00");
    EXPECT_EQ(Field(page, "imageSizeField"), "64 × 48");
    // Four bytes a pixel: 4 × 64 × 48 × 20 = 245760 bytes, turned into text by the project's own
    // formatter so that no unit or rounding is fixed here.
    EXPECT_EQ(Field(page, "uncompressedSizeField"), KwStrFormatDataSize(4LL * 64 * 48 * 20).GetQString());
    EXPECT_NE(Field(page, "codecField"), na);
    EXPECT_EQ(Field(page, "cameraField"), na);
    Shoot(QStringLiteral("video-tab"));
    ClickTab(page, 2);
    for (const char* name : {"authorField", "copyrightField", "commentsField"})
        EXPECT_EQ(Field(page, name), na) << name;
}

TEST_F(VideoInfoPanelTest, TagsFillTheRightsTab)
{
    TestClipOptions options;
    // The description tag comes back as the comments field. The location tag holds latitude,
    // longitude and altitude in one string, and with it the map row appears that the clip without
    // tags hides.
    options.tags = {{"com.apple.quicktime.author", "Grace Hopper"},
                    {"com.apple.quicktime.copyright", "(c) Navy"},
                    {"com.apple.quicktime.description", "Sea trial"},
                    {"com.apple.quicktime.location.ISO6709", "+48.8584+002.2945+035.000/"}};
    const QString path = InfoClip(QStringLiteral("tagged.mov"), options);
    FakeMediaInfoHost host;
    host.SetVideo(path);
    auto* page = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(page);
    EXPECT_NE(Field(page, "locationField"), na);
    EXPECT_TRUE(WaitRow(page, "mapCell", true));
    Shoot(QStringLiteral("video-file"));
    ClickTab(page, 2);
    EXPECT_EQ(Field(page, "authorField"), "Grace Hopper");
    EXPECT_EQ(Field(page, "copyrightField"), "(c) Navy");
    EXPECT_EQ(Field(page, "commentsField"), "Sea trial");
    Shoot(QStringLiteral("video-rights"));
}

// The plain tags ffmpeg writes ("-metadata artist=... copyright=... comment=...") fill the rights tab.
TEST_F(VideoInfoPanelTest, PlainTagsOfOtherProgramsFillTheRightsTab)
{
    TestClipOptions options;
    // The short keys reach the same fields as the QuickTime ones: artist becomes the author,
    // comment the comments.
    options.tags = {{"title", "Harbour"},
                    {"artist", "Ada Artist"},
                    {"copyright", "(c) 2026 Ada"},
                    {"comment", "Shot from the pier"}};
    const QString path = InfoClip(QStringLiteral("ffmpeg tags.mp4"), options);
    FakeMediaInfoHost host;
    host.SetVideo(path);
    auto* page = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 2);
    EXPECT_EQ(Field(page, "authorField"), "Ada Artist");
    EXPECT_EQ(Field(page, "copyrightField"), "(c) 2026 Ada");
    EXPECT_EQ(Field(page, "commentsField"), "Shot from the pier");
    EXPECT_TRUE(WaitRow(page, "commentsField", true));
    Shoot(QStringLiteral("video-rights-plain-tags"));
}

TEST_F(VideoInfoPanelTest, AForgedFourGigabyteClaimOpensFastWithoutACrash)
{
    const QString path = InfoClip(QStringLiteral("forged size.mp4"), TestClipOptions());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype mdat = bytes.indexOf("mdat");
    // A box is a 4-byte size followed by its 4-byte type, so the size starts 4 bytes before
    // "mdat". The check also stops the test when the type is not found (-1).
    ASSERT_GE(mdat, 4);
    // The media box claims 4 GB (a 64-bit size) in a file of a few kilobytes.
    const char claim[] = {0, 0, 0, 1};
    bytes.replace(mdat - 4, 4, claim, 4);
    // A 32-bit size of 1 means that a 64-bit size follows the type; 0x100000000 is 4294967296
    // bytes. The media data moves back by these 8 bytes.
    bytes.insert(mdat + 4, QByteArray::fromHex("0000000100000000"));
    // Truncating also takes the file position, left at the end by readAll, back to 0, so the write
    // starts at the front.
    file.resize(0);
    file.write(bytes);
    file.close();

    QElapsedTimer clock;
    clock.start();
    FakeMediaInfoHost host;
    host.SetVideo(path);
    auto* page = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 1);
    // The clock has run since before the page was opened, so the limit covers the opening and the
    // tab change together.
    EXPECT_LT(clock.elapsed(), 20000);
    // A minus sign would mean that the claimed size had overflowed a count.
    EXPECT_FALSE(Field(page, "numFramesField").startsWith('-'));
    EXPECT_FALSE(Field(page, "uncompressedSizeField").isEmpty());
    EXPECT_TRUE(Field(page, "compressionRateField").endsWith('%'));
}

TEST_F(VideoInfoPanelTest, TheSliderGrabsOneFrameOnceItRestsAndKeepsItsTime)
{
    TestClipOptions options;
    options.frames = 40;
    options.fps = 10;
    const QString path = InfoClip(QStringLiteral("slide.mp4"), options);
    FakeMediaInfoHost host;
    host.SetVideo(path);
    auto* page = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 1);
    QSlider* slider = page->GetPreviewTimeSlider();
    // 40 frames at 10 a second last 4 s, so the slider counts in milliseconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() == 4000; }, 20000))
        << "set up 0.1 s after showing";

    // A press on the thumb puts the canvas into tracking; a drag moves the slider many times.
    emit slider->sliderPressed();
    EXPECT_TRUE(host.tracking);
    // The count runs on through the whole process, so only the difference is compared.
    const int before = VideoInfoPanel::GetGrabCount();
    // 25 moves without a turn of the event loop between them; the last one, 2500, is where the
    // slider rests and what the label shows as 02.50.
    for (int ms = 100; ms <= 2500; ms += 100) slider->setValue(ms);
    EXPECT_TRUE(host.wheelShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.shownFrames.empty(); }, 20000));
    // Every move's task has had its turn (and what it grabbed has been shown).
    ASSERT_TRUE(WaitForQueuedTasks());
    EXPECT_EQ(VideoInfoPanel::GetGrabCount() - before, 1) << "only the move the slider rested on grabs";
    EXPECT_EQ(host.shownFrames.size(), 1u);
    EXPECT_FALSE(host.shownFrames[0].IsNull());
    EXPECT_FALSE(host.wheelShown);
    EXPECT_EQ(page->GetPreviewTimeLabel()->text(), "02.50");
    emit slider->sliderReleased();
    EXPECT_FALSE(host.tracking);

    // At the end the label keeps 4 points inside the slider's right end; at 0 it starts at its left.
    slider->setValue(slider->maximum());
    // QRect::right() is x + width - 1, hence the + 1 in the comparison below.
    const QRect bar = slider->geometry();
    EXPECT_EQ(page->GetPreviewTimeLabel()->geometry().right() + 1, bar.x() + bar.width() - 4);
    slider->setValue(0);
    EXPECT_EQ(page->GetPreviewTimeLabel()->x(), bar.x());
    slider->setValue(1500);
    Shoot(QStringLiteral("video-slider"));

    // The time survives the page until the main page resets it.
    KwApp_DismissPage(nav);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->GetPresentedPage() == nullptr; }, 20000));
    auto* again = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetTabBar()->currentIndex(), 1);
    // The range is set some time after the opening, so the kept value is read only once the
    // maximum is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->GetPreviewTimeSlider()->maximum() == 4000; }, 20000));
    EXPECT_EQ(again->GetPreviewTimeSlider()->value(), 1500);
    EXPECT_EQ(again->GetPreviewTimeLabel()->text(), "01.50");
}

TEST_F(VideoInfoPanelTest, AFrameThatCannotBeMadeClearsTheCanvas)
{
    const QString path = InfoClip(QStringLiteral("gone.mp4"), TestClipOptions());
    FakeMediaInfoHost host;
    host.SetVideo(path);
    // The page reads a real clip and so gets a slider range, while the frames are asked of a file
    // that does not exist.
    host.framePath = media_test::Folder() + QStringLiteral("no such clip.mp4");
    auto* page = Open<VideoInfoPanel>(QStringLiteral("VideoInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 1);
    QSlider* slider = page->GetPreviewTimeSlider();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() > 0; }, 20000));
    // Half the range differs from the starting value of 0, so the slider really reports a move.
    slider->setValue(slider->maximum() / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.cleared == 1; }, 20000))
        << host.cleared << " grabs " << VideoInfoPanel::GetGrabCount();
    EXPECT_TRUE(host.shownFrames.empty());
    EXPECT_FALSE(host.wheelShown);
}
