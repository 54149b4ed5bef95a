// Popovers: placement at their origin, the one-shot settings, closing from outside, pages pushed into a
// popover; going back from a page; growing hand-built alert panels until their text fits.
#include "appkit/KwPopover.h"
#include "appkit/KwAlert.h"
#include "appkit/KwApp.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "support/InterfaceGlobals.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// Holds "name:hook" entries of all pages, outside the pages themselves, so that OnFreePage can be
// read after its page is gone.
QStringList gHooks;

// A page that traces its hooks; its title, unless left out, is its name.
class HookPage : public KwPage
{
public:
    explicit HookPage(const QString& name, bool titled = true)
    {
        setObjectName(name);
        if (titled) SetPageTitle(name);
        resize(200, 150);
    }
    void UIPageDebugLog(const QString& hook) override { gHooks.append(objectName() + ":" + hook); }
};

// Provides a visible window with a button to anchor popovers to. The origin, size and title of a
// popover are globals set before the page is presented, so TearDown clears them along with the
// window.
class KwPopoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gHooks.clear();
        window_ = std::make_unique<HookPage>("root");
        window_->resize(800, 600);
        origin_ = new QPushButton("Origin", window_.get());
        // The button's centre is 140 from the left of the window and the first row below it is 70.
        origin_->setGeometry(100, 40, 80, 30);
        window_->show();
        QVERIFY_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        gRootPage = window_.get();
    }
    void TearDown() override
    {
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window_.reset();
        gRootPage = nullptr;
        dismissingPage = nullptr;
        // The origin is a child of the window just destroyed, so the pointer may not be kept.
        popoverOriginView = nullptr;
        // A setting that no popover used up could otherwise apply to a page of the next test.
        KwApp_ClearPopoverSettings();
    }
    static void QVERIFY_TRUE(bool ok) { ASSERT_TRUE(ok); }
    std::unique_ptr<HookPage> window_;
    QPushButton* origin_ = nullptr;
};

TEST_F(KwPopoverTest, APageWithASizeAndAnOriginIsShownAsAPopoverUnderIt)
{
    // Origin, size and title have to be set before the presentation, which reads them and turns
    // the page into a popover.
    KwApp_SetPopoverOrigin(origin_);
    KwApp_SetPopoverSize(KwGSize{300, 200});
    KwApp_SetPopoverNavTitle("Picked");
    auto* page = new HookPage("pop");
    KwApp_PresentPage(page, window_.get());

    EXPECT_TRUE(page->IsPopover());
    EXPECT_EQ(page->GetPresentationStyle(), 7);
    // The title given for the popover replaces the page's own, "pop".
    EXPECT_EQ(page->GetPageTitle(), std::optional<QString>("Picked"));
    QWidget* popup = page->window();
    ASSERT_NE(popup, window_.get());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(page->size(), QSize(300, 200));
    // Under the origin, centred on it as far as the screen allows.
    const QRect anchor(origin_->mapToGlobal(QPoint(0, 0)), origin_->size());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first row
    // below the button.
    EXPECT_NEAR(popup->geometry().top(), anchor.bottom() + 1, 3);
    // Exact centring cannot be expected: half of 300 is 150 and the button's centre is 140 from
    // the window's left, so with the window at the screen's edge the popover would start at -10
    // and has to be moved in.
    EXPECT_GE(popup->geometry().left(), 0);
    EXPECT_EQ(KwApp_GetPopover(window_.get()), page);
    // The popover is found from its presenter as well as from the page shown in it.
    EXPECT_EQ(KwApp_GetPopover(page), page);
    // The one-shot settings are spent; the origin stays.
    EXPECT_EQ(popoverSize.width, 0);
    EXPECT_TRUE(popoverNavTitle.isNull());
    EXPECT_EQ(popoverOriginView, origin_);
    // The list that skips popovers has the page under it on top.
    EnumeratePresentedPages(nullptr, true, false);
    EXPECT_EQ(presentedPages[0], window_.get());
    EXPECT_EQ(KwApp_GetTopPage(), page);

    // A setting given while it is up applies at once.
    KwApp_SetPopoverSize(KwGSize{260, 180});
    EXPECT_EQ(page->size(), QSize(260, 180));
    KwApp_SetPopoverOutlineColor(QColor(Qt::red));
    const QImage shot = popup->grab().toImage();
    // Taken at the left edge at half height, away from the corners. The loose limits leave room
    // for some blending of the outline's colour.
    const QColor edge = shot.pixelColor(0, shot.height() / 2);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 60);
}

TEST_F(KwPopoverTest, WithoutASizeOrAnOriginAPageIsPresentedOverTheWindow)
{
    KwApp_SetPopoverSize(KwGSize{300, 200}); // no origin
    auto* page = new HookPage("plain");
    KwApp_PresentPage(page, window_.get());
    EXPECT_FALSE(page->IsPopover());
    // With an origin missing, the size alone has no effect on the form: the page is presented like
    // any other.
    EXPECT_EQ(page->GetPresentationStyle(), 5);
    EXPECT_EQ(KwApp_GetPopover(window_.get()), nullptr);
}

TEST_F(KwPopoverTest, ClosingFromOutsideDismissesThePageOnce)
{
    auto* page = new HookPage("pop");
    page->SetPresentationStyle(7); // asked for by the page itself, no origin: centred on the window
    QPointer<HookPage> guard(page);
    KwApp_PresentPage(page, window_.get());
    ASSERT_TRUE(page->IsPopover());
    // The page and the popup window around it are separate objects, and both must be gone at the
    // end.
    QPointer<QWidget> popup = page->window();
    const QRect frame(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    // Whole pixels can put the two centres 1 apart.
    EXPECT_LE(std::abs(popup->geometry().center().x() - frame.center().x()), 1);

    // Escape (as a click outside) asks the window to close: the page is dismissed through the pages.
    gHooks.clear();
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(guard.isNull()); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(popup.isNull()); }));
    // The filter leaves out the hooks of the root page. The exact list also shows that closing the
    // window and dismissing the page do not each run the hooks.
    EXPECT_EQ(gHooks.filter("pop:"), (QStringList{"pop:OnHidePage", "pop:OnDismissPage", "pop:OnFreePage"}));
    EXPECT_EQ(window_->GetPresentedPage(), nullptr);
}

TEST_F(KwPopoverTest, TheCancelActionClosesThePopoverThatIsUp)
{
    KwApp_SetPopoverOrigin(origin_);
    KwApp_SetPopoverSize(KwGSize{200, 120});
    QPointer<HookPage> page = new HookPage("pop");
    KwApp_PresentPage(page, window_.get());
    // The action is given no page and finds the open popover by itself.
    AppPopoverWatcher::This()->OnCancelNavButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(page.isNull()); }));
    EXPECT_EQ(KwApp_GetPopover(window_.get()), nullptr);
}

TEST_F(KwPopoverTest, ANavigationPageAskedOverThePopoversPresenterGoesIntoThePopover)
{
    gIsPad = true; // a desktop window, as the application's start-up finds it
    auto* nav = new KwNavPage;
    nav->PushPage(new HookPage("first"), false);
    // The stack itself asks to be a popover, so no origin or size is needed.
    nav->SetPresentationStyle(7);
    KwApp_PresentPage(nav, window_.get());
    ASSERT_TRUE(nav->IsPopover());

    auto* second = new HookPage("second");
    // The window already presents the stack. The new page is pushed into it, where another
    // presented page would have been replaced, and takes over the style 7.
    KwApp_PresentPage(second, window_.get());
    EXPECT_EQ(nav->GetTopPage(), second);
    EXPECT_EQ(second->GetPresentationStyle(), 7);
    EXPECT_EQ(KwApp_GetPopover(second), nav);
    EXPECT_EQ(window_->GetPresentedPage(), nav);
}

TEST_F(KwPopoverTest, GoingBackFromAPageDismissesIt)
{
    QPointer<HookPage> shown = new HookPage("shown");
    KwApp_PresentPage(shown, window_.get());
    // Called on the page that is returned to, with the page being left as the argument; the hook
    // is traced on the latter.
    window_->OnUnwindSegue(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(shown.isNull()); }));
    EXPECT_TRUE(gHooks.contains("shown:OnUnwindSegue"));
    EXPECT_EQ(window_->GetPresentedPage(), nullptr);
}

TEST(KwLayoutAlertToFitTest, GrowsTallerThenWiderUntilTheTextFits)
{
    InterfaceGlobals globals;
    // The panel may grow to 40 less than the screen each way, here 984x728.
    globals.SetScreenSize(1024, 768);
    QWidget panel;
    panel.setGeometry(300, 200, 240, 120);
    auto* layout = new QVBoxLayout(&panel);
    auto* text = new QTextEdit(&panel);
    layout->addWidget(text);
    // Far too much text for 240x120, so the panel has to take many steps.
    text->setPlainText(QString("A line of the alert's text that wraps. ").repeated(40));
    // Shown first, so that the layout has given the text its real size before it is measured.
    panel.show();
    KwApp_LayoutAlertToFit(&panel, text);
    EXPECT_GT(panel.height(), 120);
    EXPECT_LE(panel.height(), 768 - 40);
    EXPECT_LE(panel.width(), 1024 - 40);
    // The height grows in steps of 16. From 120 up to the limit of 728 is 608, exactly 38 steps.
    EXPECT_EQ((panel.height() - 120) % 16 == 0 || panel.height() == 768 - 40, true);
    EXPECT_TRUE(text->isReadOnly());
    // The height of the text depends on where it wraps, so it is laid out again at the final width
    // before the comparison.
    text->document()->setTextWidth(text->viewport()->width());
    EXPECT_LE(text->document()->size().height(), text->viewport()->height());

    // A short text still grows once in each direction.
    QWidget small;
    small.setGeometry(300, 200, 240, 120);
    auto* smallLayout = new QVBoxLayout(&small);
    auto* shortText = new QTextEdit(&small);
    smallLayout->addWidget(shortText);
    shortText->setPlainText("Short.");
    small.show();
    KwApp_LayoutAlertToFit(&small, shortText);
    // One step adds 32 to the width and 16 to the height: 240 becomes 272 and 120 becomes 136. The
    // left edge moves from 300 to 292 and the top stays at 200.
    EXPECT_EQ(small.geometry(), QRect(292, 200, 272, 136));
}

} // namespace
