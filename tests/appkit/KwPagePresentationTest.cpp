// Page life cycle and presentation: hook orders, push or present, deferred presentations and
// dismissal completions.
#include "appkit/KwPagePresentation.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPresentedPages.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <memory>

// Stands in the global namespace, outside the unnamed one, because GoogleTest finds PrintTo
// through the namespace of the argument's type. A failed comparison of hook lists then prints the
// entries as plain text.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[" << list.join(", ").toStdString() << "]";
}

namespace {

// Shared by all pages and kept outside them, so that the hooks of a page can still be read after
// it is deleted. SetUp empties it.
QStringList gTrace;

// Records its hooks as "name:hook".
class TracePage : public KwPage
{
public:
    // The default title "T" stands for the page's own name: TracePage("b") is titled "b".
    // std::nullopt leaves the page without a title, and an empty string sets an empty one; the
    // tests treat these as different cases.
    explicit TracePage(const QString& name,
                       std::optional<QString> title = std::optional<QString>(QString("T")))
    {
        setObjectName(name);
        if (title) SetPageTitle(*title == "T" ? name : *title);
        resize(200, 200);
    }
    void UIPageDebugLog(const QString& hook) override { gTrace.append(objectName() + ":" + hook); }
    // Let a test act from inside a hook. They run after the base class has done its own part.
    std::function<void()> onPresent, onUpdate;
    void OnPresentPage() override
    {
        KwPage::OnPresentPage();
        if (onPresent) onPresent();
    }
    void OnUpdatePage() override
    {
        KwPage::OnUpdatePage();
        if (onUpdate) onUpdate();
    }
};

// The hooks of one page; the updates of layout passes are left out (only the one that follows
// OnShowPage is kept).
QStringList HooksOf(const QString& name)
{
    QStringList hooks;
    // The colon is part of the prefix, so a page named "s" would not pick up the entries of
    // "second".
    for (const QString& entry : gTrace)
        if (entry.startsWith(name + ":")) {
            const QString hook = entry.mid(name.size() + 1);
            // Compares with the last hook kept, not the last one traced: OnShowPage, OnUpdatePage,
            // OnUpdatePage becomes OnShowPage, OnUpdatePage, as the second update no longer
            // follows OnShowPage.
            if (hook == "OnUpdatePage" && (hooks.isEmpty() || hooks.last() != "OnShowPage")) continue;
            hooks.append(hook);
        }
    return hooks;
}

// Runs pending deleteLater calls at once, so that a test can check that a page is gone without
// returning to the event loop.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives each test a visible 800x600 root page that traces its hooks like the others, and puts the
// presentation globals back afterwards, since a page left waiting or a flag left set would change
// how the next test presents.
class KwPagePresentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gTrace.clear();
        window_ = std::make_unique<TracePage>("root");
        window_->resize(800, 600);
        window_->show();
        gRootPage = window_.get();
    }
    void TearDown() override
    {
        // Lets calls that are already due run while the window still exists; the deletes they ask
        // for are flushed next.
        QTest::qWait(1);
        FlushDeletes();
        window_.reset();
        gRootPage = nullptr;
        dismissingPage = nullptr;
        disablePageAnimation = false;
        gPageDismissWaitLimitMs = 5000;
    }
    // A navigation stack inside the root window holding one page.
    KwNavPage* MakeNav(KwPage* bottom)
    {
        // The stack is a child of the window and is deleted with it, so the tests need not free
        // it.
        auto* nav = new KwNavPage(window_.get());
        nav->setGeometry(window_->rect());
        nav->PushPage(bottom, false);
        // A child added to a window that is already visible stays hidden until it is shown.
        nav->show();
        return nav;
    }
    std::unique_ptr<TracePage> window_;
};

TEST_F(KwPagePresentationTest, PushThenPopRunsTheHooksInOrder)
{
    auto* a = new TracePage("a");
    KwNavPage* nav = MakeNav(a);
    // Leaves the first appearance of page a out of the trace, so that its list holds only what the
    // push causes.
    gTrace.clear();
    QPointer<TracePage> b = new TracePage("b");
    KwApp_PresentPage(b, a);
    EXPECT_EQ(nav->GetTopPage(), b.data());
    EXPECT_EQ(HooksOf("b"),
              (QStringList{"OnInitPage", "OnPresentPage", "OnShowPage", "OnUpdatePage", "OnShowedPage"}));
    // The page underneath stays up: hidden, never dismissed.
    EXPECT_EQ(HooksOf("a"), QStringList{"OnHidePage"});
    EXPECT_TRUE(KwApp_IsPageUp(a));

    gTrace.clear();
    bool done = false;
    // The pop is finished without waiting: apart from the deferred deletes, no events are run
    // before the completion is checked.
    KwApp_DismissPage(b, [&] { done = true; });
    FlushDeletes();
    EXPECT_TRUE(done);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(HooksOf("b"), (QStringList{"OnHidePage", "OnDismissPage", "OnFreePage"}));
    // Coming back is no presentation.
    EXPECT_EQ(HooksOf("a"), (QStringList{"OnShowPage", "OnUpdatePage", "OnShowedPage"}));
}

TEST_F(KwPagePresentationTest, PagesOutsideAStackArePresentedOnEveryAppearance)
{
    TracePage loose("loose");
    // A page with no title at all runs none of the hooks, while an empty title counts as a title
    // here.
    TracePage untitled("untitled", std::nullopt);
    TracePage empty("empty", QString(""));
    // Two rounds tell what happens once from what is repeated: OnInitPage comes a single time, the
    // other six with each appearance, so 13 entries in all.
    for (int i = 0; i < 2; ++i) {
        for (QWidget* page : {static_cast<QWidget*>(&loose), static_cast<QWidget*>(&untitled),
                              static_cast<QWidget*>(&empty)}) {
            page->show();
            page->hide();
        }
    }
    const QStringList once{"OnPresentPage", "OnShowPage", "OnUpdatePage",
                           "OnShowedPage",  "OnHidePage", "OnDismissPage"};
    EXPECT_EQ(HooksOf("loose"), QStringList{"OnInitPage"} + once + once);
    EXPECT_TRUE(HooksOf("untitled").isEmpty());
    EXPECT_EQ(HooksOf("empty"), HooksOf("loose"));
}

TEST_F(KwPagePresentationTest, ALayoutInsideTheUpdateHookDoesNotUpdateAgain)
{
    TracePage page("p");
    // Shown before the callback is set, so that the updates of the first appearance are not
    // counted.
    page.show();
    int updates = 0;
    page.onUpdate = [&] {
        ++updates;
        // Asks for a layout from within the update. Without a guard in the page the two would call
        // each other without end.
        page.PageDidLayout();
    };
    page.PageDidLayout();
    EXPECT_EQ(updates, 1);
}

TEST_F(KwPagePresentationTest, PushOrPresent)
{
    auto* a = new TracePage("a");
    MakeNav(a);
    TracePage loose("loose");
    // Each row differs in a title, a size, a kind or a presenter. Without a title, both sides must
    // reach the limit of 320x480: 319 or 479 is enough to have the page presented instead. An
    // empty title does not get a 100x100 page pushed, although a page with one does run its hooks.
    struct Case
    {
        const char* what;
        std::optional<QString> title;
        QSize size;
        KwPage::Kind kind;
        KwPage* presenter;
        bool pushed;
    } cases[] = {
        {"titled, in a stack", QString("T"), {100, 100}, KwPage::Kind::Plain, a, true},
        {"titled, no stack", QString("T"), {100, 100}, KwPage::Kind::Plain, &loose, false},
        {"alert, in a stack", QString("T"), {400, 500}, KwPage::Kind::Alert, a, false},
        {"untitled 320x480, in a stack", std::nullopt, {320, 480}, KwPage::Kind::Plain, a, true},
        {"untitled 319x480, in a stack", std::nullopt, {319, 480}, KwPage::Kind::Plain, a, false},
        {"untitled 320x479, in a stack", std::nullopt, {320, 479}, KwPage::Kind::Plain, a, false},
        {"empty title 100x100, in a stack", QString(""), {100, 100}, KwPage::Kind::Plain, a, false},
    };
    for (const Case& c : cases) {
        KwPage page(nullptr, c.kind);
        if (c.title) page.SetPageTitle(*c.title);
        page.resize(c.size);
        // This asks for the decision alone; the page is neither pushed nor presented and is
        // destroyed at the end of the round.
        EXPECT_EQ(KwApp_WillPushPage(&page, c.presenter), c.pushed) << c.what;
    }
    KwPage full;
    full.SetPageTitle("T");
    // A presentation style of 5 outweighs the title and the stack, which together would have had
    // the page pushed.
    full.SetPresentationStyle(5);
    EXPECT_FALSE(KwApp_WillPushPage(&full, a));

    // Presented for real: over the whole window, an alert as a window-modal dialog.
    auto* modal = new TracePage("modal");
    // The page has a title, but the root window is in no stack, so it is presented.
    KwApp_PresentPage(modal, window_.get());
    EXPECT_EQ(window_->GetPresentedPage(), modal);
    EXPECT_EQ(modal->GetPresentationStyle(), 5);
    EXPECT_EQ(modal->geometry(), window_->rect());
    EXPECT_TRUE(KwApp_IsPageUp(modal));
    auto* alert = new KwPage(nullptr, KwPage::Kind::Alert);
    KwApp_PresentPage(alert, modal);
    EXPECT_EQ(alert->GetPresentationStyle(), -2);
    EXPECT_TRUE(alert->isWindow());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // The chain is window, modal, alert, and its last page is the top one.
    EXPECT_EQ(KwApp_GetTopPage(), alert);
}

TEST_F(KwPagePresentationTest, APresentationAskedDuringAnotherIsMadeAfterIt)
{
    auto* first = new TracePage("first");
    QPointer<TracePage> second = new TracePage("second");
    // Asked for from within OnPresentPage, while the first presentation is still being made.
    first->onPresent = [&] { KwApp_PresentPage(second, first); };
    KwApp_PresentPage(first, window_.get());
    EXPECT_EQ(window_->GetPresentedPage(), first);
    // When the outer call returns, the inner request is only waiting; it is carried out once the
    // event loop runs.
    EXPECT_EQ(first->GetPresentedPage(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->GetPresentedPage() == second.data(); }));
    EXPECT_TRUE(KwApp_IsPageUp(second));
}

TEST_F(KwPagePresentationTest, APresentationAskedDuringADismissalWaitsForIt)
{
    auto* shown = new TracePage("shown");
    KwApp_PresentPage(shown, window_.get());
    // The dismissal ends in the event loop, so the page is still on the window when the next one
    // is asked for.
    KwApp_DismissPage(shown);
    EXPECT_EQ(dismissingPage, shown);
    auto* next = new TracePage("next");
    disablePageAnimation = true;
    KwApp_PresentPage(next, window_.get());
    EXPECT_EQ(window_->GetPresentedPage(), shown);
    // The flag is good for one presentation. The waiting call must not use it up, or the real one
    // would be animated after all.
    EXPECT_TRUE(disablePageAnimation); // kept for the retry
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->GetPresentedPage() == next; }));
    EXPECT_FALSE(disablePageAnimation);
    EXPECT_EQ(HooksOf("shown").mid(HooksOf("shown").indexOf("OnHidePage")),
              (QStringList{"OnHidePage", "OnDismissPage", "OnFreePage"}));
}

TEST_F(KwPagePresentationTest, ADismissalThatNeverEndsIsForgotten)
{
    TracePage stuck("stuck");
    // Set by hand with no dismissal behind it, so nothing but the time limit can clear it.
    dismissingPage = &stuck;
    // Well below the 5000 ms that qWaitFor waits by default; with the usual limit the test could
    // time out before the presentation is made.
    gPageDismissWaitLimitMs = 300;
    auto* next = new TracePage("next");
    KwApp_PresentPage(next, window_.get());
    EXPECT_EQ(window_->GetPresentedPage(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->GetPresentedPage() == next; }));
    EXPECT_EQ(dismissingPage, nullptr);
}

TEST_F(KwPagePresentationTest, DismissingThePageBeingDismissedRunsBothCompletionsOnce)
{
    auto* shown = new TracePage("shown");
    KwApp_PresentPage(shown, window_.get());
    int first = 0, second = 0;
    KwApp_DismissPage(shown, [&] { ++first; });
    // Joins the dismissal already under way instead of starting another, and its completion must
    // not be lost or replace the first.
    KwApp_DismissPage(shown, [&] { ++second; });
    EXPECT_EQ(first + second, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1; }));
    // Just the first completion was waited for, so the second must have run by the same time.
    EXPECT_EQ(second, 1);
    // Leaves time for a completion that would wrongly come again.
    QTest::qWait(150);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(KwPagePresentationTest, PresentingOverAPresentedPageReplacesIt)
{
    QPointer<TracePage> old = new TracePage("old");
    KwApp_PresentPage(old, window_.get());
    auto* fresh = new TracePage("fresh");
    KwApp_PresentPage(fresh, window_.get());
    // The new page is presented by the window itself and not on top of the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->GetPresentedPage() == fresh; }));
    FlushDeletes();
    EXPECT_TRUE(old.isNull());
    // No picture of the old page is left over the window.
    EXPECT_EQ(window_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
}

TEST_F(KwPagePresentationTest, DismissingInAStack)
{
    // A stack presented over the window: a, b, c, d.
    auto* nav = new KwNavPage;
    QPointer<TracePage> pages[4];
    const char* names[] = {"a", "b", "c", "d"};
    // All four are pushed before the stack is on the screen.
    for (int i = 0; i < 4; ++i) {
        pages[i] = new TracePage(names[i]);
        nav->PushPage(pages[i], false);
    }
    QPointer<KwNavPage> navGuard(nav);
    KwApp_PresentPage(nav, window_.get());
    EXPECT_EQ(KwApp_GetTopPage(), pages[3].data());
    EXPECT_EQ(KwApp_GetNavStackDepth(pages[3]), 4);

    // A middle page: back to the page below it.
    bool done = false;
    // Dismissing c takes d with it, since d lies above it. The stack goes back to b, again without
    // waiting for events.
    KwApp_DismissPage(pages[2], [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(nav->GetPages(), (QList<KwPage*>{pages[0], pages[1]}));
    FlushDeletes();
    EXPECT_TRUE(pages[2].isNull() && pages[3].isNull());

    // The bottom page: the whole stack goes, every page told once that it is dismissed, then freed with
    // its own hook (the trace is the page's own: a page deleted as a mere child widget leaves none).
    QPointer<TracePage> e = new TracePage("e");
    // Presented from b, which is in the stack, so the titled page is pushed: a, b, e.
    KwApp_PresentPage(e, pages[1]);
    ASSERT_EQ(nav->GetPages(), (QList<KwPage*>{pages[0], pages[1], e}));
    gTrace.clear();
    done = false;
    KwApp_DismissPage(pages[0], [&] { done = true; });
    // Dismissing the bottom page dismisses the whole presented stack, and that needs the event
    // loop, unlike the pop above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(done); }));
    FlushDeletes();
    EXPECT_TRUE(navGuard.isNull());
    EXPECT_EQ(window_->GetPresentedPage(), nullptr);
    EXPECT_EQ(HooksOf("e"), (QStringList{"OnHidePage", "OnDismissPage", "OnFreePage"}));
    // Page b was covered by e when the trace was cleared, so it has no OnHidePage here.
    EXPECT_EQ(HooksOf("b"), (QStringList{"OnDismissPage", "OnFreePage"})) << "under the top: never seen";
    EXPECT_EQ(HooksOf("a"), (QStringList{"OnHidePage", "OnDismissPage", "OnFreePage"}));
}

TEST_F(KwPagePresentationTest, AModalDismissalOfAPageNotUpClearsTheAnimationFlag)
{
    TracePage idle("idle");
    bool done = false;
    disablePageAnimation = true;
    // The page was never presented, so there is nothing to wait for: the completion runs within
    // the call. The flag must be spent all the same, or the next presentation would go without its
    // animation.
    KwApp_DismissPage(&idle, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(disablePageAnimation);
}

TEST_F(KwPagePresentationTest, LoadsPagesByClassName)
{
    KwApp_RegisterPage("ProbePage", [] { return new TracePage("probe"); });
    // Creates the page through its registered factory and presents it over the given page in one
    // call.
    KwPage* page = KwApp_LoadPage("ProbePage", window_.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window_->GetPresentedPage(), page);
    EXPECT_EQ(KwApp_LoadPage("NoSuchPage"), nullptr);
}

} // namespace
