#include "shell/CatalystAutotest.h"
#include "shell/MainPanel.h"

#include "support/StoreTestFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// A main page over a store of fake services, with the home folder in a temporary folder; the run's end
// is recorded instead of ending the process. The whole runs (import, export, Files picker) go through
// the real program in the AutotestRun.sh tests.
class CatalystAutotestTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // The process's own arguments are parsed once; the tests set the switches themselves.
        MainPanel::ParseLaunchArgs(QStringList());
        exitStatus = -1;
        gCatalystAutotestExit = [](int status) { exitStatus = status; };
        page = std::make_unique<MainPanel>();
        page->resize(900, 700);
        page->show();
    }
    void TearDown() override
    {
        page.reset();
        gCatalystAutotestExit = nullptr;
        CatalystAutotestParseSwitches(QStringList());
        qputenv("HOME", savedHome);
        StoreTest::TearDown();
    }
    // Starts the run with the switches and answers its report lines once it has ended.
    std::string Run(const QStringList& switches)
    {
        CatalystAutotestParseSwitches(switches);
        testing::internal::CaptureStderr();
        MainPanel_StartCatalystAutotest(page.get());
        EXPECT_TRUE(QTest::qWaitFor([&] { return exitStatus >= 0; }, 25000)) << "the run did not end";
        std::string lines;
        for (const QString& line : QString::fromStdString(testing::internal::GetCapturedStderr()).split('\n'))
            if (line.startsWith(QStringLiteral("AUTOTEST "))) lines += line.toStdString() + "\n";
        return lines;
    }
    void WriteTestPhoto()
    {
        ASSERT_TRUE(QDir().mkpath(CatalystAutotestFolder()));
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        ASSERT_TRUE(photo.save(CatalystAutotestFile("ts-autotest-input.png").GetQString()));
    }

    QTemporaryDir home;
    QByteArray savedHome;
    // The status the run ended with (the exit hook is a plain function).
    static inline int exitStatus = -1;
    std::unique_ptr<MainPanel> page;
};

} // namespace

TEST(CatalystAutotestSwitches, OnlyWholeArgumentsCountAndTheVariantsNeedTheRunSwitch)
{
    struct Case
    {
        QStringList arguments;
        bool run, files, videoShare;
    };
    const Case cases[] = {
        {{"tessaro"}, false, false, false},
        {{"tessaro", "--ts-autotest"}, true, false, false},
        {{"tessaro", "--ts-autotest", "--ts-autotest-files"}, true, true, false},
        {{"tessaro", "--ts-autotest-video-share", "--ts-autotest"}, true, false, true},
        {{"tessaro", "--ts-autotest-files"}, false, true, false},
        {{"tessaro", "--ts-autotest=1", "--ts-autotestx", "ts-autotest"}, false, false, false},
    };
    for (const Case& c : cases) {
        CatalystAutotestParseSwitches(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(gTSAutotestRequested, c.run) << what;
        EXPECT_EQ(MainPanel::IsAutotestRequested(), c.run) << what;
        EXPECT_EQ(gTSAutotestFilesRequested, c.files) << what;
        EXPECT_EQ(gTSAutotestVideoShareRequested, c.videoShare) << what;
    }
    CatalystAutotestParseSwitches(QStringList());
}

TEST_F(CatalystAutotestTest, AnEmptyStoreFailsAfterTheStart)
{
    EXPECT_EQ(Run({"--ts-autotest"}), "AUTOTEST PASS: start\nAUTOTEST FAIL: watermark-store\n");
    EXPECT_EQ(exitStatus, 1);
}

TEST_F(CatalystAutotestTest, AMissingTestPhotoFails)
{
    ASSERT_NE(store->NewWatermark(Watermark::TYPE_TEXT), nullptr);
    EXPECT_EQ(Run({"--ts-autotest"}), "AUTOTEST PASS: start\nAUTOTEST PASS: watermark-store\n"
                                      "AUTOTEST FAIL: test-image-missing\n");
    EXPECT_EQ(exitStatus, 1);
    // The test folder is made for the calling script.
    EXPECT_TRUE(QDir(home.filePath("tmp")).exists());
    // The video-share run asks for its own file.
    exitStatus = -1;
    WriteTestPhoto();
    EXPECT_EQ(Run({"--ts-autotest", "--ts-autotest-video-share"}),
              "AUTOTEST PASS: start\nAUTOTEST PASS: watermark-store\nAUTOTEST FAIL: test-image-missing\n");
}

TEST_F(CatalystAutotestTest, AStoreOfWatermarksThatDrawNothingFailsTheActivation)
{
    for (int32_t type : {Watermark::TYPE_METADATA, Watermark::TYPE_EXPORT_OPS, Watermark::TYPE_CROP})
        ASSERT_NE(store->NewWatermark(type), nullptr);
    for (Watermark& record : store->watermarks) record.selected = false;
    WriteTestPhoto();
    EXPECT_EQ(Run({"--ts-autotest"}), "AUTOTEST PASS: start\nAUTOTEST PASS: watermark-store\n"
                                      "AUTOTEST PASS: test-image\nAUTOTEST PASS: import\n"
                                      "AUTOTEST FAIL: activate-watermark\n");
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(page->GetImageFileName(), QStringLiteral("ts-autotest-input.png"));
}

TEST_F(CatalystAutotestTest, TheFirstDrawingWatermarkInStoreOrderIsActivated)
{
    // New records go to the front: the list reads text, metadata, crop.
    ASSERT_NE(store->NewWatermark(Watermark::TYPE_CROP), nullptr);
    ASSERT_NE(store->NewWatermark(Watermark::TYPE_METADATA), nullptr);
    Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
    ASSERT_NE(text, nullptr);
    const double textId = text->id;
    ASSERT_NE(store->NewWatermark(Watermark::TYPE_ARC_TEXT), nullptr);
    // The arc text is first now; a second text after it stays inactive.
    const double arcId = store->watermarks.items[0].id;
    for (Watermark& record : store->watermarks) record.selected = false;
    WriteTestPhoto();
    // Without the photo export in this build the run ends at the export; either way the activation
    // has happened.
    const std::string lines = Run({"--ts-autotest"});
    EXPECT_NE(lines.find("AUTOTEST PASS: activate-watermark\n"), std::string::npos) << lines;
    EXPECT_TRUE(store->FindWatermark(arcId)->selected);
    EXPECT_FALSE(store->FindWatermark(textId)->selected);
    EXPECT_EQ(page->GetActiveWatermarkCount(), 1);
}

TEST_F(CatalystAutotestTest, TheFilesVariantAloneStartsNothing)
{
    CatalystAutotestParseSwitches({"--ts-autotest-files"});
    testing::internal::CaptureStderr();
    MainPanel_StartCatalystAutotest(page.get());
    // The start decides in the call; whatever it posted has its turn here.
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("AUTOTEST"), std::string::npos);
    EXPECT_EQ(exitStatus, -1);
    EXPECT_FALSE(MainPanel_CatalystAutotestVideoShared(KwFilePath(home.filePath("any.mov"))));
}

TEST_F(CatalystAutotestTest, TheSharedVideoIsCopiedAndEndsTheVideoRun)
{
    CatalystAutotestParseSwitches({"--ts-autotest", "--ts-autotest-video-share"});
    ASSERT_TRUE(QDir().mkpath(CatalystAutotestFolder()));
    const QString rendered = home.filePath("rendered.mov");
    {
        QFile file(rendered);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie bytes");
    }
    struct Case
    {
        QString source;
        const char* line;
        int status;
    };
    for (const Case& c : {Case{rendered, "AUTOTEST PASS: video-share", 0},
                          Case{home.filePath("missing.mov"), "AUTOTEST FAIL: video-share", 1}}) {
        exitStatus = -1;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(MainPanel_CatalystAutotestVideoShared(KwFilePath(c.source)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return exitStatus >= 0; }, 5000)) << c.line;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos) << c.line;
        EXPECT_EQ(exitStatus, c.status);
    }
    QFile copy(CatalystAutotestFile("ts-autotest-output.mov").GetQString());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("movie bytes"));
}
