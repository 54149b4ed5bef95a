#include "shell/MainPanel.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettingsPanel.h"
#include "shell/CatalystPaneSplitter.h"
#include "shell/MainNavPage.h"
#include "shell/MainWindow.h"
#include "shell/ShellCanvasMainPage.h"
#include "shell/ShellMediaPickerHost.h"
#include "shell/ShellSettingsTable.h"
#include "shell/ShellWatermarkServices.h"

#include "DesktopEntryCheck.h"
#include "MainPanelFixture.h"
#include "ShellTestUtil.h"

#include "appkit/KwMailComposer.h"
#include "appkit/KwScreenCover.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwService.h"
#include "model/WatermarkItemServices.h"
#include "platform/PlatformBundle.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QSplitterHandle>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The delegate's deferred steps (a file opened, the manual, the watermark list) run on the main queue a
// moment later (at most 0.5 s), on whatever main page there is then: they are let pass before a later
// test makes one. A marker queued to run after them tells when they have; other tasks an earlier test
// left on the queue are not waited for.
void LetDeferredStepsPass()
{
    auto passed = std::make_shared<bool>(false);
    KwRunOnMainQueue("test: deferred steps passed", 0.75, [passed] { *passed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return *passed; }, 20000));
}

::testing::AssertionResult SameSize(const KwGSize& actual, const KwGSize& expected)
{
    if (actual.width == expected.width && actual.height == expected.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.width << " x " << actual.height << " instead of "
                                         << expected.width << " x " << expected.height;
}

class MainPanelTest : public MainPanelFixture
{
protected:
    Watermark* AddCrop(int32_t sizeMode, float width, float height)
    {
        Watermark* crop = store->NewWatermark(Watermark::TYPE_CROP);
        crop->sizeMode = sizeMode;
        crop->imageWidth = width;
        crop->imageHeight = height;
        crop->selected = true;
        return crop;
    }
};

TEST_F(MainPanelTest, WithoutAnItemTheGettersAnswerTheEmptyState)
{
    page->imageWidth = 10;
    page->imageOrientation = 6;
    page->imageCreatedDate = 5;
    page->Reset();
    EXPECT_TRUE(SameSize(page->GetImageSize(), KwGSize{640, 480}));
    EXPECT_TRUE(page->GetImageFilePath().endsWith(QStringLiteral("/cache0.jpg")));
    EXPECT_TRUE(page->GetPreviewImageFilePath().endsWith(QStringLiteral("/cache.jpg")));
    EXPECT_FALSE(page->HasPhotoToWatermark());
    EXPECT_FALSE(page->HasMediaToWatermark());
    EXPECT_EQ(page->GetImageOrientation(), -1);
    EXPECT_EQ(page->GetImageFileCreatedDate(), 0);
    EXPECT_EQ(page->GetImageFileModifiedDate(), 0);
    EXPECT_TRUE(page->GetImportedFileType().IsEmpty());
    QString description = QStringLiteral("x");
    EXPECT_EQ(page->GetMediaAssetType(&description), 0);
    EXPECT_TRUE(description.isNull());
    ASSERT_NE(page->GetImageMetadata(), nullptr);
    EXPECT_EQ(page->GetImageMetadata(), page->GetImageMetadata());
    ASSERT_NE(page->GetVideoMetadata(), nullptr);
    EXPECT_EQ(page->GetEditedWatermark(), nullptr);
    EXPECT_TRUE(page->IsCanvasOnTop());
}

TEST_F(MainPanelTest, LayoutSizeFollowsCropAndInstagramRules)
{
    struct Case
    {
        float width, height; // the item
        int32_t cropMode;    // -1: no crop
        float cropW, cropH;
        bool instagram;
        KwGSize expected;
    };
    const Case cases[] = {
        {4000, 3000, 0, 1080, 0, false, {1080, 1080}}, {4000, 3000, 0, 5000, 0, false, {4000, 4000}},
        {4000, 3000, 2, 800, 600, false, {800, 600}},  {1920, 1080, -1, 0, 0, true, {960, 540}},
        {1080, 1920, -1, 0, 0, true, {540, 960}},      {800, 600, -1, 0, 0, true, {800, 600}},
        {0, 0, -1, 0, 0, false, {640, 480}},
    };
    for (const Case& c : cases) {
        for (Watermark& record : store->watermarks) record.selected = false;
        if (c.cropMode >= 0) AddCrop(c.cropMode, c.cropW, c.cropH);
        page->imageWidth = c.width;
        page->imageHeight = c.height;
        page->exportInstagramVideo = c.instagram;
        EXPECT_TRUE(SameSize(page->GetImageSize(), c.expected))
            << c.width << "x" << c.height << " crop " << c.cropW;
    }
}

TEST_F(MainPanelTest, OfTwoActiveCropsTheLaterOneDecides)
{
    page->imageWidth = 4000;
    page->imageHeight = 3000;
    const double later = AddCrop(2, 800, 600)->id;
    AddCrop(2, 300, 200); // new records go to the front; making one deactivates the other crop
    store->FindWatermark(later)->selected = true;
    EXPECT_TRUE(SameSize(page->GetImageSize(), KwGSize{800, 600}));
    store->FindWatermark(later)->selected = false;
    EXPECT_TRUE(SameSize(page->GetImageSize(), KwGSize{300, 200}));
}

TEST_F(MainPanelTest, ActiveCountIncludesKindsThatDrawNothing)
{
    for (Watermark& record : store->watermarks) record.selected = false;
    for (int32_t kind : {Watermark::TYPE_TEXT, Watermark::TYPE_STEGO, Watermark::TYPE_METADATA,
                         Watermark::TYPE_EXPORT_OPS, Watermark::TYPE_CROP, Watermark::TYPE_FILTER})
        store->NewWatermark(kind)->selected = true;
    store->NewWatermark(Watermark::TYPE_TEXT)->selected = false;
    EXPECT_EQ(page->GetActiveWatermarkCount(), 6);
}

TEST_F(MainPanelTest, TheEditedWatermarkIsLookedUpById)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    page->editedWatermarkId = id;
    ASSERT_NE(page->GetEditedWatermark(), nullptr);
    EXPECT_EQ(page->GetEditedWatermark()->id, id);
}

TEST(MainPanelWindow, SmallWindowsGrowOnceAndKeepTheirOrigin)
{
    struct Case
    {
        QSize opened, expected;
    };
    const Case cases[] = {{{800, 600}, {1100, 760}}, {{1000, 600}, {1100, 760}}, {{1200, 700}, {1200, 700}}};
    for (const Case& c : cases) {
        QWidget window;
        window.setGeometry(QRect(QPoint(30, 40), c.opened));
        auto* page = new MainPanel(&window);
        page->ApplyWindowDefaults();
        // A grown window stays within the screen's available area (less a frame's room).
        const QSize room = window.screen()->availableGeometry().size() - QSize(8, 40);
        const QSize expected =
            c.expected == c.opened ? c.expected : c.expected.boundedTo(room.expandedTo(c.opened));
        EXPECT_EQ(window.size(), expected.expandedTo(MainPanel::kMinimumWindowSize)) << c.opened.width();
        EXPECT_EQ(window.pos(), QPoint(30, 40));
        EXPECT_EQ(window.minimumSize(), MainPanel::kMinimumWindowSize);
        // Made smaller by the user later, the window keeps its size when the page shows again.
        window.resize(780, 580);
        page->ApplyWindowDefaults();
        EXPECT_EQ(window.size(), QSize(780, 580));
    }
}

TEST(MainPanelRefresh, ThePageHookRefreshesAtMostFourTimesASecond)
{
    MainPanel page;
    const int before = page.GetUpdateCount();
    QElapsedTimer timer;
    timer.start();
    page.OnUpdatePage();
    page.OnUpdatePage();
    if (timer.elapsed() < 200) {
        EXPECT_EQ(page.GetUpdateCount(), before + 1);
    }
    // The hook refreshes again once a quarter of a second has gone by, not before.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page.OnUpdatePage();
            return page.GetUpdateCount() == before + 2;
        },
        20000));
    EXPECT_GE(timer.elapsed(), 240);
    page.UpdateUI(); // direct calls are never held back
    EXPECT_EQ(page.GetUpdateCount(), before + 3);
}

TEST(AppStartUp, InstallsTheServicesAndOpensTheMainWindowWithTheCanvas)
{
    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    // The start-up makes the global store for the rest of the process: the test ends it (after the window),
    // so that the tests after it find none, as the program's start does.
    struct StoreMadeByTheStartUp
    {
        WatermarkStore* const before = gWatermarkStore;
        ~StoreMadeByTheStartUp()
        {
            if (gWatermarkStore != before) delete gWatermarkStore;
        }
    } storeScope;
    AppDelegate delegate;
    MainWindow window;
    delegate.window = &window;
    InstallLibrariesAsTheProgramDoes();
    EXPECT_TRUE(delegate.DidFinishLaunching({QStringLiteral("tessaro")}));
    EXPECT_EQ(gMainPanel, nullptr);
    window.LoadMainPage();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window's first layout has reached the canvas.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            CanvasView* canvas = gMainPanel ? gMainPanel->GetCanvasView() : nullptr;
            return canvas && canvas->parentWidget() && canvas->size() == canvas->parentWidget()->size();
        },
        20000));

    ASSERT_EQ(gMainPanel, window.GetMainPanel());
    ASSERT_NE(gWatermarkStore, nullptr);
    EXPECT_GT(gWatermarkStore->watermarks.numberOfItems, 0); // the default store
    // The opening size, as far as the screen's available area allows.
    const QSize room = window.screen()->availableGeometry().size();
    EXPECT_TRUE(window.size() == MainPanel::kOpeningSize ||
                (window.width() <= std::max(room.width(), MainPanel::kMinimumWindowSize.width()) &&
                 window.height() <= std::max(room.height(), MainPanel::kMinimumWindowSize.height())))
        << window.width() << "x" << window.height();
    EXPECT_EQ(gCanvasView, gMainPanel->GetCanvasView());
    EXPECT_EQ(gMainPanel->GetCanvasView()->size(), gMainPanel->GetCanvasView()->parentWidget()->size());
    EXPECT_EQ(&GetCanvasMainPage(), dynamic_cast<ShellCanvasMainPage*>(&GetCanvasMainPage()));
    EXPECT_NE(dynamic_cast<ShellWatermarkItemServices*>(&GetWatermarkItemServices()), nullptr);
    EXPECT_NE(dynamic_cast<ShellWatermarkServices*>(&GetWatermarkServices()), nullptr);
    EXPECT_NE(dynamic_cast<ShellMediaPickerHost*>(gMediaPickerHost.Get()), nullptr);
    EXPECT_FALSE(gAppWatermarkDebugListing.IsDefault());
    EXPECT_EQ(gAppWatermarkDebugListing(), gWatermarkStore->GetDebugInfo());
    // The colour picker installs its eyedropper only while its page exists; the services only tests
    // replace stay on their defaults (the program's own test lists them all).
    for (const KwServiceBase* service : KwServiceBase::All()) {
        if (service->IsDefault() && strcmp(service->GetName(), "canvas: colour picker's eyedropper") != 0 &&
            strncmp(service->GetInstaller(), "tests", 5) != 0) {
            EXPECT_STREQ(service->GetName(), "status reporter") << service->GetInstaller();
        }
    }
    // The model now reads the settings record and the page.
    EXPECT_FLOAT_EQ(GetWatermarkServices().GetSignatureScanContrast(),
                    AppSettingsPanel::GetSignatureScanContrast());
    EXPECT_TRUE(GetWatermarkItemServices().TakeCurrentItemSnapshot()->hasMainPage);
    // A progress panel of the program dims the window and stands on the dimmed cover.
    KwUIProgressPage::Present(QStringLiteral("Opening"), 0);
    ASSERT_TRUE(KwUIProgressPage::GetPanel());
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 1);
    EXPECT_EQ(KwUIProgressPage::GetPanel()->GetBackgroundView()->parentWidget(), KwApp_GetScreenCover());
    KwUIProgressPage::Destroy();
    KwApp_CleanUpScreenCover();

    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const char* out = getenv("TESSARO_TEST_SHOT")) shot.save(QString::fromLocal8Bit(out));
}

// The window opens again where and as large as it was when it closed, with the sidebar as wide as the
// user dragged it.
TEST(AppStartUp, TheWindowOpensAsItWasLeft)
{
    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    (void)ShellSettingsTable::kWindowGeometry.Delete();
    (void)ShellSettingsTable::kSidebarWidth.Delete();
    InstallLibrariesAsTheProgramDoes();
    const QRect left(QPoint(37, 52), QSize(1010, 705));
    double dragged = 0;
    {
        AppDelegate delegate;
        MainWindow window;
        delegate.window = &window;
        ASSERT_TRUE(delegate.DidFinishLaunching({QStringLiteral("tessaro")}));
        MainPanel* page = window.LoadMainPage();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(left);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() == left; }, 5000));
        // The sidebar's divider dragged 40 points to the right, as the user drags it.
        CatalystPaneSplitter* splitter = page->GetCatalystPaneSplitter();
        QSplitterHandle* divider = splitter->handle(1);
        ASSERT_TRUE(divider && divider->isVisible());
        const double before = page->GetCatalystSidebarWidth();
        const QPoint grip = divider->rect().center();
        QTest::mousePress(divider, Qt::LeftButton, {}, grip);
        for (int dx = 10; dx <= 40; dx += 10) {
            QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(dx, 0)),
                             divider->mapToGlobal(QPointF(grip + QPoint(dx, 0))), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(divider, &move);
        }
        QTest::mouseRelease(divider, Qt::LeftButton, {}, grip + QPoint(40, 0));
        dragged = page->GetCatalystSidebarWidth();
        ASSERT_GT(dragged, before + 20);
        window.close();
    }
    gMainPanel = nullptr;
    AppDelegate delegate;
    MainWindow window;
    delegate.window = &window;
    ASSERT_TRUE(delegate.DidFinishLaunching({QStringLiteral("tessaro")}));
    MainPanel* page = window.LoadMainPage();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() == left; }, 5000))
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    EXPECT_NEAR(page->GetCatalystSidebarWidth(), dragged, 1);
    EXPECT_NEAR(page->GetCatalystPaneSplitter()->sizes().value(0), dragged, 1);
    (void)ShellSettingsTable::kWindowGeometry.Delete();
    (void)ShellSettingsTable::kSidebarWidth.Delete();
    gMainPanel = nullptr;
}

TEST(AppDelegateFiles, CsvFilesAndEmptyPathsAreRefused)
{
    AppDelegate delegate;
    EXPECT_FALSE(delegate.OpenURL(QUrl::fromLocalFile(QStringLiteral("/tmp/REPORT.CSV"))));
    EXPECT_FALSE(delegate.OpenURL(QUrl(QStringLiteral("file://"))));
    EXPECT_TRUE(delegate.OpenURL(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg"))));
    EXPECT_TRUE(delegate.OpenFile(QUrl(), false));
    // Without a main page the open is deferred.
    LetDeferredStepsPass();
}

TEST(AppDelegateQuickActions, SuffixesChooseTheAction)
{
    AppDelegate delegate;
    gWatermarkLatestTask = 0;
    EXPECT_TRUE(delegate.PerformQuickAction(QStringLiteral("tessaro.WatermarkInstagram")));
    EXPECT_EQ(gWatermarkLatestTask, 1);
    EXPECT_TRUE(gWatermarkAndInstagram);
    EXPECT_TRUE(delegate.PerformQuickAction(QStringLiteral("tessaro.WatermarkLatest")));
    EXPECT_FALSE(gWatermarkAndInstagram);
    EXPECT_TRUE(delegate.PerformQuickAction(QStringLiteral("tessaro.Manual")));
    EXPECT_FALSE(delegate.PerformQuickAction(QStringLiteral("tessaro.Other")));
    // The request would open the library's newest item in the next test's main page, and the manual
    // would open over it.
    gWatermarkLatestTask = 0;
    gWatermarkAndInstagram = false;
    LetDeferredStepsPass();
}

// The desktop entry's actions are the quick actions, in their order, each one the program handles; the
// entry validates.
TEST(AppDelegateQuickActions, TheDesktopEntryOffersEachQuickAction)
{
    const QString path = PlatformBundle::ResourcesPath() + QStringLiteral("/desktop/tessaro.desktop");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString entry = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch actions =
        QRegularExpression(QStringLiteral("^Actions=(.*)$"), QRegularExpression::MultilineOption)
            .match(entry);
    ASSERT_TRUE(actions.hasMatch());
    const QStringList names = actions.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Manual"), QStringLiteral("WatermarkList"),
                                  QStringLiteral("WatermarkLatest")}));
    AppDelegate delegate;
    for (const QString& name : names) {
        const QRegularExpressionMatch exec =
            QRegularExpression(QStringLiteral("\\[Desktop Action %1\\]\nName=[^\n]+\nExec=tessaro "
                                              "--quick-action=(\\w+)\n")
                                   .arg(name))
                .match(entry);
        ASSERT_TRUE(exec.hasMatch()) << name.toStdString();
        EXPECT_EQ(exec.captured(1), name);
        EXPECT_TRUE(delegate.PerformQuickAction(QLatin1String(AppDelegate::kQuickActionTypePrefix) + name))
            << name.toStdString();
    }
    gWatermarkLatestTask = 0;
    gWatermarkAndInstagram = false;
    LetDeferredStepsPass();

    const KwChildProgramResult result = ValidateDesktopEntry(path);
    ASSERT_TRUE(result.finished) << "desktop-file-validate (desktop-file-utils) is missing";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

} // namespace
