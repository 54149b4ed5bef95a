// Web page panel: one progress report and one end per load, one alert for a page that cannot be opened,
// web addresses in the user's browser and other schemes refused, page steps, the progress bar's fade, the
// buttons' tint, and the page drawn in both skins.
#include "widgets/KwUIWebPagePanel2.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <sys/stat.h>

#include "WaitFor.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwLocalize.h"
#include "support/FakeAlertPresenter.h"

namespace {

// Drives a shown web page panel with real HTML files from a temporary folder and checks loading,
// alerts, links, scrolling and drawing. The panel under test is a subclass that counts the start
// and end hooks and then forwards them, so tests can wait on the counts while the panel behaves as
// usual. RecordOpen stands in for the app's URL opener and keeps browser addresses in gOpened,
// while alerts are read from the fake presenter. Loads end later through the event loop, so a test
// calls OpenUrl, waits for the end count to grow, and then looks at the page.
class CountingPanel : public KwUIWebPagePanel2
{
public:
    void OnStartedLoading() override
    {
        ++started;
        KwUIWebPagePanel2::OnStartedLoading();
    }
    void OnEndedLoading() override
    {
        ++ended;
        KwUIWebPagePanel2::OnEndedLoading();
    }
    // Totals over the panel's whole life, not per load, so a test with several loads compares
    // against a running sum.
    int started = 0, ended = 0;
};

std::vector<QUrl> gOpened;
bool RecordOpen(const QUrl& url)
{
    gOpened.push_back(url);
    return true;
}

class KwUIWebPagePanel2Test : public FakeAlertPresenter
{
protected:
    void SetUp() override
    {
        FakeAlertPresenter::SetUp();
        ASSERT_TRUE(dir_.isValid());
        savedOpener_ = gAppURLOpener;
        // The recorder goes in before the panel exists, and TearDown destroys the panel before it
        // puts the saved opener back, so the panel lives entirely under the recorder.
        gAppURLOpener = &RecordOpen;
        gOpened.clear();
        panel_ = std::make_unique<CountingPanel>();
        panel_->SetPageTitle(QStringLiteral("Help"));
        panel_->resize(420, 520);
        panel_->show();
        // The tests reach straight for the bar, the view and the buttons, so wait until the panel
        // has set itself up; a failed ASSERT in SetUp skips the test body.
        ASSERT_TRUE(WaitFor([&] { return panel_->progressBar != nullptr; })) << "the page was set up";
    }
    void TearDown() override
    {
        panel_.reset();
        gAppURLOpener = savedOpener_;
        FakeAlertPresenter::TearDown();
    }

    QString WritePage(const QString& name, int paragraphs)
    {
        QString html =
            QStringLiteral("<html><head><title>Tessaro Help</title></head><body><h2>Watermarks</h2>");
        for (int i = 0; i < paragraphs; ++i)
            html += QStringLiteral("<p>Paragraph %1: put your name on every photo before you share it. "
                                   "<a href=\"other page.html\">Another page</a></p>")
                        .arg(i + 1);
        html += QStringLiteral("</body></html>");
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return path;
    }

    // Opens the page and waits for the end of its load.
    void Load(const QString& path)
    {
        // Taken before OpenUrl so the wait looks for exactly one more end, whichever load this is.
        const int ended = panel_->ended;
        ASSERT_TRUE(panel_->OpenUrl(path));
        ASSERT_TRUE(WaitFor([&] { return panel_->ended == ended + 1; }));
        // The end count can rise before the view is fully shown, and callers read or grab the view
        // next, so its alpha must reach 1 too.
        ASSERT_TRUE(WaitFor([&] { return KwViewProps::Alpha(panel_->webView) == 1; }));
    }

    QTemporaryDir dir_;
    std::unique_ptr<CountingPanel> panel_;
    KwAppURLOpener savedOpener_ = nullptr;
};

TEST_F(KwUIWebPagePanel2Test, OneStartAndOneEndPerLoad)
{
    // A space, % and # need care in URLs, # starting a fragment for example, so this name shows
    // that a plain path is taken literally and comes back unchanged from GetCurrentUrl.
    const QString path = WritePage(QStringLiteral("50% off #1.html"), 5);
    ASSERT_TRUE(panel_->OpenUrl(path));
    EXPECT_TRUE(panel_->webView->isHidden()) << "hidden until the page is there";
    // The browser may report the start several times.
    panel_->DidStartProvisionalNavigation();
    panel_->DidStartProvisionalNavigation();
    EXPECT_EQ(panel_->started, 1);
    ASSERT_TRUE(WaitFor([&] { return panel_->ended == 1; }));
    EXPECT_EQ(panel_->started, 1);
    EXPECT_TRUE(panel_->webView->isVisible());
    EXPECT_EQ(panel_->GetCurrentUrl(), path);
    EXPECT_EQ(panel_->GetCurrentPageTitle(), "Tessaro Help");
    EXPECT_TRUE(panel_->webView->toPlainText().contains("Paragraph 5"));
    // Late finish reports of the same load end nothing again.
    panel_->DidFinishNavigation();
    panel_->DidFinishNavigation();
    QTest::qWait(500);
    EXPECT_EQ(panel_->ended, 1);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(panel_->ExecuteJavaScript("1 + 1").isNull()) << "no scripts";
    // The progress box went in and out again.
    ASSERT_TRUE(WaitFor([&] { return panel_->progressBox->x() < 0; }));
}

TEST_F(KwUIWebPagePanel2Test, PageThatCannotBeOpenedShowsOneAlert)
{
    // True means only that the address was accepted; that the file is missing shows up later,
    // through the alert and the end of the load.
    ASSERT_TRUE(panel_->OpenUrl(dir_.filePath("missing page.html")));
    ASSERT_TRUE(WaitFor([&] { return panel_->ended == 1; }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, KwLocalize("KWAPP > INET-ERROR-01"));
    EXPECT_EQ(alerts[0].title, "Cannot Open the Page");
    EXPECT_EQ(alerts[0].message, KwLocalize("KWAPP > INET-ERROR-02"));
    EXPECT_EQ(alerts[0].buttons, QStringList({COMMON_STR_OK}));
    EXPECT_FALSE(panel_->IsErrored());
    // More failure reports of that load: still one alert.
    panel_->DidFailProvisionalNavigation(false);
    panel_->DidFailProvisionalNavigation(false);
    QTest::qWait(500);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(panel_->ended, 1);

    // A named pipe is not a page: an alert at once, no waiting for a writer.
    const QString pipe = dir_.filePath("pipe.html");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(panel_->OpenUrl(pipe));
    ASSERT_TRUE(WaitFor([&] { return panel_->ended == 2; }));
    // The clock started before OpenUrl, so a block inside that call would count too. Opening a
    // pipe for reading normally blocks until somebody opens it for writing, and nobody does here.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(alerts.size(), 2u);
    // A folder neither.
    Load(dir_.path());
    EXPECT_EQ(alerts.size(), 3u);

    // A good page after a failure: the error is gone, no alert.
    Load(WritePage(QStringLiteral("good.html"), 2));
    EXPECT_EQ(alerts.size(), 3u);
    // A cancelled load ends like a finished one, without an alert.
    ASSERT_TRUE(panel_->OpenUrl(WritePage(QStringLiteral("again.html"), 1)));
    panel_->DidFailProvisionalNavigation(true);
    // Ends so far: missing file 1, pipe 2, folder 3, good page 4 and this cancelled load 5.
    ASSERT_TRUE(WaitFor([&] { return panel_->ended == 5; }));
    QTest::qWait(400);
    EXPECT_EQ(alerts.size(), 3u);
}

TEST_F(KwUIWebPagePanel2Test, WebAddressesOpenInTheBrowserAndOtherSchemesAreRefused)
{
    EXPECT_TRUE(panel_->OpenUrl("https://example.com/help?page=1"));
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], QUrl("https://example.com/help?page=1"));
    for (const char* address : {"javascript:alert(1)", "ftp://example.com/a.html", "data:text/html,<b>x</b>"})
        EXPECT_FALSE(panel_->OpenUrl(address)) << address;
    QTest::qWait(100);
    EXPECT_EQ(panel_->started, 0) << "nothing loads in the page";
    EXPECT_EQ(gOpened.size(), 1u);
    EXPECT_TRUE(alerts.empty());

    // Links of a page: web links go to the browser, a link to another local page opens here.
    const QString other = WritePage(QStringLiteral("other page.html"), 1);
    Load(WritePage(QStringLiteral("first.html"), 1));
    emit panel_->webView->anchorClicked(QUrl("http://example.org/more"));
    EXPECT_EQ(gOpened.size(), 2u);
    // A relative link: it is resolved against the folder of first.html and %20 becomes a space,
    // which gives the path in other.
    emit panel_->webView->anchorClicked(QUrl("other%20page.html"));
    ASSERT_TRUE(WaitFor([&] { return panel_->ended == 2; }));
    EXPECT_EQ(panel_->GetCurrentUrl(), other);
    emit panel_->webView->anchorClicked(QUrl("file:///etc/passwd#x"));
    ASSERT_TRUE(WaitFor([&] { return panel_->ended == 3; }));
}

TEST_F(KwUIWebPagePanel2Test, PageStepsStayInsideThePage)
{
    struct Case
    {
        double visible, step;
    } cases[] = {{100, 120}, {152, 120}, {153, 121}, {500, 468}};
    // The cases fit the visible height less 32 with a floor of 120: 500 gives 468 and 153 gives
    // 121, while 100 would give 68 and is raised to 120.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(KwUIWebPagePanel2::PageStep(c.visible), c.step) << c.visible;

    Load(WritePage(QStringLiteral("short.html"), 1));
    QScrollBar* bar = panel_->webView->verticalScrollBar();
    EXPECT_FALSE(panel_->CanPageDown());
    panel_->OnPageDown();
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), 0) << "short content does not move";

    Load(WritePage(QStringLiteral("long.html"), 80));
    ASSERT_GT(bar->maximum(), 1000);
    EXPECT_FALSE(panel_->CanPageUp());
    EXPECT_FALSE(panel_->pageUpButton->isEnabled());
    EXPECT_TRUE(panel_->pageDownButton->isEnabled());
    panel_->OnPageUp();
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), 0) << "page up at the top stays at 0";
    const int step = int(KwUIWebPagePanel2::PageStep(panel_->webView->viewport()->height()));
    QTest::mouseClick(panel_->pageDownButton, Qt::LeftButton);
    // A position within 64 of the step is enough, so for a step of 368 that is 304 to 432, and the
    // bar may still be moving when the next steps are asked for.
    ASSERT_TRUE(WaitFor([&] { return std::abs(bar->value() - step) <= 64; })) << bar->value();
    panel_->OnPageDown();
    panel_->OnPageDown();
    ASSERT_TRUE(WaitFor([&] { return panel_->CanScrollToTop(); }));
    EXPECT_TRUE(panel_->scrollToTopButton->isEnabled());
    QTest::mouseClick(panel_->scrollToTopButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return bar->value() == 0; }));
    EXPECT_FALSE(panel_->scrollToTopButton->isEnabled());
}

TEST_F(KwUIWebPagePanel2Test, ProgressBarFillsThenFadesAndStartsAgain)
{
    QProgressBar* bar = panel_->progressBar;
    EXPECT_EQ(bar->parentWidget(), panel_->browseToolbar.data()) << "along the toolbar's top edge";
    EXPECT_EQ(KwViewProps::Alpha(bar), 0);
    QElapsedTimer timer;
    timer.start();
    panel_->SetEstimatedProgress(0.5);
    EXPECT_EQ(KwViewProps::Alpha(bar), 1);
    panel_->SetEstimatedProgress(1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The value is expected to drop to 0 when the fade is over, so this wait marks its end, and
    // 550 leaves 50 ms of slack below the full 600.
    ASSERT_TRUE(WaitFor([&] { return bar->value() == 0; }));
    EXPECT_GE(timer.elapsed(), 550) << "0.3 s shown, then 0.3 s of fading";
    EXPECT_EQ(KwViewProps::Alpha(bar), 0);
}

TEST_F(KwUIWebPagePanel2Test, HiddenButtonsGetTheirTintBack)
{
    const QColor tint(200, 60, 20);
    panel_->TintWebButtons(tint);
    panel_->ShowWebButtons(false);
    // Two ways to hide: this button loses its alpha, the back button's tint turns transparent. The
    // loop below then checks both values on all five buttons.
    EXPECT_EQ(KwViewProps::Alpha(panel_->pageUpButton), 0);
    EXPECT_EQ(KwViewProps::TintColor(panel_->browseBackButton).alpha(), 0);
    panel_->ShowWebButtons(true);
    for (QToolButton* button :
         {panel_->pageUpButton.data(), panel_->pageDownButton.data(), panel_->scrollToTopButton.data(),
          panel_->browseBackButton.data(), panel_->browseForwardButton.data()}) {
        EXPECT_EQ(KwViewProps::TintColor(button), tint);
        EXPECT_EQ(KwViewProps::Alpha(button), 1);
    }
}

TEST_F(KwUIWebPagePanel2Test, DrawsThePageInBothSkins)
{
    const QString path = WritePage(QStringLiteral("help.html"), 30);
    for (int dark = 0; dark < 2; ++dark) {
        KwApp_SetDarkSkinMode(dark, false);
        Load(path);
        panel_->OnPageDown();
        // The progress box of a load, held in view for the picture.
        panel_->SetProgressLabel(QStringLiteral("Accessing the help page…"));
        panel_->ShowProgressBox();
        ASSERT_TRUE(WaitFor([&] { return panel_->progressBox->x() >= 0; }));
        QTest::qWait(600);
        const QImage image = panel_->grab().toImage();
        if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
            image.save(folder + (dark ? "/web-page-panel-dark.png" : "/web-page-panel-light.png"));
        // Samples x 390 in a panel 420 wide, where bare paper is expected; a layout that puts text
        // or a widget there breaks this check. The colour is looked up under the skin in force, so
        // one name serves both passes.
        EXPECT_EQ(image.pixelColor(panel_->width() - 30, 200),
                  KwApp_MakeColor("#UI-PAPER-1", float(KW_UNSET)));
        panel_->HideProgressBox();
        // Without this wait the box could still be in view in the next pass, and the wait for x >=
        // 0 would be met at once.
        ASSERT_TRUE(WaitFor([&] { return panel_->progressBox->x() < 0; }));
    }
    KwApp_SetDarkSkinMode(-1, false);
}

} // namespace
