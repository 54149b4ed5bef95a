// Action jobs, the Done and Cancel bar buttons, the bar setters and the navigation-button handler.
#include "widgets/KwViewActionJobs.h"
#include "widgets/KwAppNavButtonHandler.h"

#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"

#include "support/FakeSoundPlayer.h"

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtTest/QTest>

#include "WaitFor.h"
#include <QtWidgets/QLineEdit>

namespace {

// Checks jobs attached to plain objects and actions, then the bar buttons and the
// navigation-button handler on real pages. Two tests need no pages: they pin down the store's keys
// and what a tap job's answer leads to. The others share a fixture that pushes Second over First,
// makes that stack gRootPage and resets the handler before and after each test, since it is one
// shared object that remembers a page and its modes. Where a press may dismiss a page, the test
// waits before reading the top page, because the change may come only after the event loop has
// run.
TEST(KwViewActionJobsTest, StoreKeysAndIdentity)
{
    auto object = std::make_unique<QObject>();
    const KwActionJob job = KwNewActionJob([](QObject*, bool) { return true; });
    EXPECT_FALSE(KwApp_AssignViewActionJob(object.get(), KW_ACTION_JOB_TAP, nullptr)) << "nothing to remove";
    EXPECT_TRUE(KwApp_AssignViewActionJob(object.get(), -1, job));
    // Both -1 and 234487808.0 reach the slot of KW_ACTION_JOB_TAP, so the job is already there,
    // nothing changes and the answer is false. The count stays 1, and removing the tap key below
    // empties that slot.
    EXPECT_FALSE(KwApp_AssignViewActionJob(object.get(), 234487808.0, job))
        << "the same job under the tap key";
    EXPECT_EQ(KwApp_CountActionJobs(object.get()), 1);
    EXPECT_TRUE(KwApp_AssignViewActionJob(object.get(), KW_ACTION_JOB_SOUND, job));
    EXPECT_EQ(KwApp_CountActionJobs(object.get()), 2);
    EXPECT_TRUE(KwApp_AssignViewActionJob(object.get(), KW_ACTION_JOB_TAP, nullptr));
    EXPECT_TRUE(KwApp_AssignViewActionJob(object.get(), KW_ACTION_JOB_SOUND, nullptr));
    EXPECT_EQ(KwApp_CountActionJobs(object.get()), 0);
    EXPECT_FALSE(KwApp_PerformActionJob(object.get(), -1, true));

    // The store goes with its object.
    EXPECT_TRUE(KwApp_AssignViewActionJob(object.get(), KW_ACTION_JOB_TAP, job));
    // The address is kept only to ask the store about it. An entry left behind could be taken for
    // that of a later object at the same address.
    const QObject* gone = object.get();
    object.reset();
    EXPECT_EQ(KwApp_CountActionJobs(gone), 0);
}

TEST(KwViewActionJobsTest, TapJobResultEnablesTheItemAndDecidesOnTheSoundJob)
{
    FakeSoundPlayer player;
    QAction item(QStringLiteral("Go"));
    int taps = 0, sounds = 0;
    bool tapAnswer = false;
    KwApp_AssignViewActionJob(&item, KW_ACTION_JOB_TAP, KwNewActionJob([&](QObject* object, bool exec) {
        EXPECT_EQ(object, &item);
        EXPECT_TRUE(exec);
        ++taps;
        return tapAnswer;
    }));
    KwApp_AssignViewActionJob(&item, KW_ACTION_JOB_SOUND, KwNewActionJob([&](QObject*, bool) {
        ++sounds;
        return true;
    }));
    EXPECT_FALSE(KwApp_PerformActionJob(&item, KW_ACTION_JOB_TAP, true));
    EXPECT_FALSE(item.isEnabled()) << "a job that answers NO leaves its item disabled";

    // The direct call left the item disabled, and Qt ignores trigger on an action that was
    // explicitly disabled.
    item.setEnabled(true);
    item.trigger();
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(sounds, 1) << "the tap job answered NO: the sound job runs";
    EXPECT_TRUE(item.isEnabled()) << "the sound job's YES enables the item again";

    tapAnswer = true;
    item.trigger();
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(item.isEnabled());
}

class KwNavButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nav_ = new KwNavPage;
        nav_->resize(480, 360);
        first_ = NewPage("First");
        second_ = NewPage("Second");
        nav_->PushPage(first_, false);
        nav_->PushPage(second_, false);
        nav_->show();
        gRootPage = nav_;
        QTest::qWait(20);
        KwAppNavButtonHandler::Get().Reset();
    }
    void TearDown() override
    {
        // Reset and cleared first, so neither the handler nor gRootPage still names the stack
        // while it is being deleted.
        KwAppNavButtonHandler::Get().Reset();
        gRootPage = nullptr;
        delete nav_.data();
        // Runs deletions put off with deleteLater now, so they do not fall into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static KwPage* NewPage(const QString& title)
    {
        auto* page = new KwPage;
        page->SetPageTitle(title);
        return page;
    }
    QPointer<KwNavPage> nav_;
    QPointer<KwPage> first_, second_;
};

TEST_F(KwNavButtonsTest, SettersActOnPagesThatAreUp)
{
    ASSERT_EQ(KwApp_GetTopPage(), second_.data());
    QAction item(QStringLiteral("Edit"));
    KwApp_SetLeftNavButton(second_, &item, true);
    EXPECT_EQ(second_->GetLeftBarItems(), QList<QAction*>{&item});
    KwApp_SetRightNavButton(second_, &item, false);
    EXPECT_EQ(second_->GetRightBarItems(), QList<QAction*>{&item});
    KwApp_SetLeftNavButton(second_, nullptr, true);
    EXPECT_TRUE(second_->GetLeftBarItems().isEmpty());

    KwPage offscreen;
    offscreen.SetPageTitle(QStringLiteral("Away"));
    KwApp_SetLeftNavButton(&offscreen, &item, false);
    EXPECT_TRUE(offscreen.GetLeftBarItems().isEmpty()) << "a page that is not up";

    second_->SetBackItem(false);
    ASSERT_EQ(KwApp_GetTopPage(), second_.data());
    // No page is passed, so the call works on the top one, asserted just above. It makes no action
    // and instead switches on the back item that was switched off before.
    EXPECT_EQ(KwApp_NewCancelBarButton(true, nullptr), nullptr) << "the back button serves as Cancel";
    EXPECT_TRUE(second_->HasBackItem());
    std::unique_ptr<QAction> cancel(KwApp_NewCancelBarButton(false, nullptr));
    ASSERT_TRUE(cancel);
    EXPECT_EQ(KwApp_CountActionJobs(cancel.get()), 2);
    std::unique_ptr<QAction> done(KwApp_NewDoneBarButton(true, nullptr));
    EXPECT_TRUE(done->font().bold());
}

// The setters tell a real change of the bar by the framework's rule: two Done buttons made apart are alike.
TEST_F(KwNavButtonsTest, BarItemsMadeApartButAlikeAreTheSameSet)
{
    std::unique_ptr<QAction> done1(KwApp_NewDoneBarButton(false, nullptr));
    std::unique_ptr<QAction> done2(KwApp_NewDoneBarButton(false, nullptr));
    std::unique_ptr<QAction> cancel(KwApp_NewCancelBarButton(false, nullptr));
    const QList<QAction*> one{done1.get()}, other{done2.get()}, changed{cancel.get()};
    // The two buttons have different addresses, so comparing pointers would take each freshly made
    // Done for a change of the bar.
    EXPECT_TRUE(KwApp_AreBarButtonSetsEqual(one, other));
    EXPECT_FALSE(KwApp_AreBarButtonSetsEqual(one, changed));
    EXPECT_TRUE(KwApp_AreBarButtonSetsEqual(QList<QAction*>{}, QList<QAction*>{}));
}

// Each press of Done ends one thing, in this order: the focused text input, then the page's
// editing mode, then the page itself.
TEST_F(KwNavButtonsTest, DefaultDoneJobEndsTextInputBeforeItDismisses)
{
    FakeSoundPlayer player;
    auto* field = new QLineEdit(second_);
    field->show();
    second_->activateWindow();
    field->setFocus();
    QTest::qWait(10);
    std::unique_ptr<QAction> done(KwApp_NewDoneBarButton(false, nullptr));
    // Focus depends on the platform activating the window. Where it does not, this part is left
    // out and the two presses below still hold.
    if (KwApp_GetFocusedTextInput() == field) {
        done->trigger();
        EXPECT_FALSE(field->hasFocus());
        QTest::qWait(50);
        EXPECT_EQ(nav_->GetTopPage(), second_.data()) << "ending the input was the whole job";
    }
    KwApp_SetPageEditing(second_, true, false);
    done->trigger();
    EXPECT_FALSE(KwApp_IsPageEditing(second_));
    QTest::qWait(50);
    EXPECT_EQ(nav_->GetTopPage(), second_.data());
    done->trigger();
    EXPECT_TRUE(WaitFor([&] { return nav_->GetTopPage() == first_.data(); }))
        << "nothing else to end: the page goes";
}

// Cancel undoes the current edit only: what an earlier edit of the field wrote stays.
TEST_F(KwNavButtonsTest, DefaultCancelJobUndoesTheCurrentEditOnly)
{
    FakeSoundPlayer player;
    std::unique_ptr<QAction> cancel(KwApp_NewCancelBarButton(false, nullptr));
    auto* field = new QLineEdit(second_);
    auto* other = new QLineEdit(second_);
    field->setText(QStringLiteral("one"));
    field->show();
    other->show();
    second_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second_->window()));

    // A first edit, ended by moving on to another field.
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return field->hasFocus(); }));
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" two"));
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return other->hasFocus(); }));

    // The second edit is cancelled.
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return field->hasFocus(); }));
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" three"));
    ASSERT_EQ(field->text(), QStringLiteral("one two three"));
    cancel->trigger();
    // The text goes back to what it was when the field last got focus: "one two three" becomes
    // "one two", not the "one" it was set to at first.
    EXPECT_EQ(field->text(), QStringLiteral("one two"));
    EXPECT_FALSE(field->hasFocus());
    QTest::qWait(50);
    EXPECT_EQ(nav_->GetTopPage(), second_.data()) << "ending the input was the whole job";
}

TEST_F(KwNavButtonsTest, HideAndShowAgainRestoreItemsAndMode)
{
    using H = KwAppNavButtonHandler;
    H& handler = H::Get();
    QAction custom(QStringLiteral("Custom"));
    handler.UpdateLeftButtons(second_, H::LNA_SHOW, nullptr, false, {});
    EXPECT_EQ(handler.GetLeft().mode, H::LNA_SHOW) << "nothing saved: the mode alone is recorded";
    EXPECT_TRUE(second_->GetLeftBarItems().isEmpty());

    handler.UpdateLeftButtons(second_, H::LNA_CUSTOM, nullptr, false, {&custom});
    EXPECT_EQ(second_->GetLeftBarItems(), QList<QAction*>{&custom});
    // The items leave the bar but are remembered, which is what the next LNA_SHOW depends on.
    handler.UpdateLeftButtons(second_, H::LNAZ, nullptr, false, {});
    EXPECT_TRUE(second_->GetLeftBarItems().isEmpty());
    EXPECT_EQ(handler.GetLeft().mode, H::LNAZ);
    handler.UpdateLeftButtons(second_, H::LNA_SHOW, nullptr, false, {});
    EXPECT_EQ(second_->GetLeftBarItems(), QList<QAction*>{&custom});
    // Showing again brings back the mode of the saved items, not LNA_SHOW itself, and mode0 reads
    // LNAZ, the mode just left.
    EXPECT_EQ(handler.GetLeft().mode, H::LNA_CUSTOM);
    EXPECT_EQ(handler.GetLeft().mode0, H::LNAZ);

    handler.UpdateRiteButtons(second_, H::RNAW, nullptr, false, {});
    ASSERT_EQ(second_->GetRightBarItems().size(), 1);
    EXPECT_TRUE(second_->GetRightBarItems()[0]->font().bold());
    // RNAX adds to the bar instead of replacing it: the bold item of RNAW stays, so 1 + 1 gives 2,
    // and the repeat adds nothing.
    handler.UpdateRiteButtons(second_, H::RNAX, nullptr, false, {});
    handler.UpdateRiteButtons(second_, H::RNAX, nullptr, false, {});
    EXPECT_EQ(second_->GetRightBarItems().size(), 2) << "one Search item, added once";
    handler.UpdateRiteButtons(second_, 0x524E415C, nullptr, false, {});
    EXPECT_EQ(handler.GetRite().mode, H::RNAV);

    handler.Reset(first_);
    EXPECT_EQ(handler.GetPage(), second_.data()) << "a reset for another page does nothing";
    handler.UpdateLeftButtons(first_, H::LNAV, nullptr, false, {});
    EXPECT_EQ(handler.GetPage(), second_.data()) << "a page that is not on top is left alone";
}

TEST_F(KwNavButtonsTest, CloseItemsDismissThePageOrGoBackToTheRoot)
{
    using H = KwAppNavButtonHandler;
    H& handler = H::Get();
    auto* third = NewPage("Third");
    nav_->PushPage(third, false);
    QTest::qWait(20);

    int asked = 0;
    // Answers true for the first press and false for the second. True means the press was handled
    // and the page stays; false lets Close dismiss it.
    handler.UpdateLeftButtons(third, H::LNAW, [&] { return ++asked == 1; }, false, {});
    ASSERT_EQ(third->GetLeftBarItems().size(), 1);
    third->GetLeftBarItems()[0]->trigger();
    EXPECT_EQ(asked, 1);
    QTest::qWait(50);
    EXPECT_EQ(nav_->GetTopPage(), third) << "the job handled the press";
    third->GetLeftBarItems()[0]->trigger();
    EXPECT_TRUE(WaitFor([&] { return nav_->GetTopPage() == second_.data(); }))
        << "Close of 'LNAW' dismisses only the page";
    // The handler lets go of a page once it is dismissed, and takes second_ in the next step.
    EXPECT_EQ(handler.GetPage(), nullptr);

    handler.UpdateLeftButtons(second_, H::LNAX, nullptr, false, {});
    second_->GetLeftBarItems()[0]->trigger();
    EXPECT_TRUE(WaitFor([&] { return nav_->GetTopPage() == first_.data(); }))
        << "Close of 'LNAX' goes back to the root page";
}

} // namespace
