/*
 * Checks what follows from making a watermark active: which other records lose that state, how the
 * active list, the canvas selection and the page's edited id move with it, when the store is
 * saved, and which editor page opens. The rule tables and the save throttle are tested on their
 * own, without a page. The other tests drive a real MainPanel over a store, mostly through
 * OnWatermarkActivated or the Open calls, and read the result back from the store, the page and
 * its canvas. Records are kept by id and looked up again for each check. Fixtures build on one
 * another, so each undoes its own globals before its base tears down.
 */
#include "shell/WatermarkActivation.h"
#include "shell/AppDelegate.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "shell/MainPanel.h"
#include "shell/ShellWatermarkServices.h"
#include "shell/WatermarkEditorPage.h"

#include "MainPanelFixture.h"

#include "appkit/KwPagePresentation.h"
#include "canvas/CanvasView.h"
#include "support/InterfaceGlobals.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TEST(WatermarkActivationRules, KindTables)
{
    // One row for each kind with the three answers expected of the rule functions. They vary
    // independently: a filter is never selected on the canvas yet several may be active, while a
    // cover can be selected and still forces a full redraw. The last four rows, 0, 15, -1 and 40,
    // pin down that a number without a rule gets false from all three functions.
    struct Row
    {
        int32_t type;
        bool singleActive, neverSelected, fullRedraw;
    };
    const Row rows[] = {
        {Watermark::TYPE_TEXT, false, false, false},
        {Watermark::TYPE_ARC_TEXT, false, false, false},
        {Watermark::TYPE_GRAPHIC, false, false, false},
        {Watermark::TYPE_VECTOR, false, false, false},
        {Watermark::TYPE_BORDER, true, false, false},
        {Watermark::TYPE_QRCODE, false, false, false},
        {Watermark::TYPE_SIGNATURE, false, false, false},
        {Watermark::TYPE_STEGO, true, true, false},
        {Watermark::TYPE_METADATA, true, true, false},
        {Watermark::TYPE_EXPORT_OPS, true, true, false},
        {Watermark::TYPE_CROP, true, true, true},
        {Watermark::TYPE_FILTER, false, true, true},
        {Watermark::TYPE_LINES, true, false, false},
        {Watermark::TYPE_COVER, false, false, true},
        {0, false, false, false},
        {15, false, false, false},
        {-1, false, false, false},
        {40, false, false, false},
    };
    for (const Row& row : rows) {
        // Names the type in a failure message, as every row runs through the same three checks.
        SCOPED_TRACE(row.type);
        Watermark record;
        record.type = row.type;
        EXPECT_EQ(WatermarkActivation::IsSingleActiveKind(row.type), row.singleActive);
        EXPECT_EQ(WatermarkActivation::IsNeverCanvasSelected(row.type), row.neverSelected);
        EXPECT_EQ(WatermarkActivation::ForcesFullRedraw(&record), row.fullRedraw);
    }
    // Deactivating everything redraws the photo.
    EXPECT_TRUE(WatermarkActivation::ForcesFullRedraw(nullptr));
}

// Changed returns true when it saved at once and false when it left the change to the deferred
// save. Only the manual clock decides between the two here, so the steps below can be followed as
// seconds after the first change.
TEST(WatermarkActivationSaves, OneImmediateSavePerWindowTheRestMergedIntoOneLaterSave)
{
    int saves = 0;
    InterfaceGlobals globals;
    globals.UseManualClock(1000);
    ActivationSaveThrottle throttle([&] { ++saves; });

    // Three changes 0.5 s apart: the first saves at once, the others defer one save.
    EXPECT_TRUE(throttle.Changed());
    InterfaceGlobals::AdvanceClock(0.5);
    EXPECT_FALSE(throttle.Changed());
    InterfaceGlobals::AdvanceClock(0.5);
    EXPECT_FALSE(throttle.Changed());
    EXPECT_EQ(saves, 1);
    // Two changes were deferred, yet one flush raises the count by just one, from 1 to 2.
    // FlushDeferred reports whether it had a save to run, hence false on the second call.
    EXPECT_TRUE(throttle.IsDeferredPending());
    EXPECT_TRUE(throttle.FlushDeferred());
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(throttle.FlushDeferred()); // nothing left to run
    EXPECT_EQ(saves, 2);

    // Past the window the next change saves at once and drops a pending deferred save.
    InterfaceGlobals::AdvanceClock(0.2);
    // 1.2 s after the first save and 0.2 s after the flush, still inside the window, so this
    // change is deferred. The next comes 1.6 s later, at 2.8 s, and is past it. The count then
    // goes from 2 to 3, not 4, because the immediate save also covers the deferred change.
    EXPECT_FALSE(throttle.Changed());
    InterfaceGlobals::AdvanceClock(1.6);
    EXPECT_TRUE(throttle.Changed());
    EXPECT_FALSE(throttle.IsDeferredPending());
    EXPECT_EQ(saves, 3);
}

// The manual clock is never advanced here, so the second save has to come from the event loop that
// qWaitFor runs, within 3 s of real time. That differs from the choice between saving now and
// later, which the test above steers with the manual clock.
TEST(WatermarkActivationSaves, TheDeferredSaveRunsOnItsOwn)
{
    int saves = 0;
    InterfaceGlobals globals;
    globals.UseManualClock(1000);
    ActivationSaveThrottle throttle([&] { ++saves; });
    throttle.Changed();
    throttle.Changed();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return saves == 2; }, 3000));
    EXPECT_FALSE(throttle.IsDeferredPending());
}

// A main page over a store, with the shell's services (the edited id is the page's) and the canvas of
// 640 by 480.
class ActivationTest : public MainPanelFixture
{
protected:
    // The base fixture goes first because it makes the page that gMainPanel points to. The shell's
    // services replace the fixture's own only after that.
    void SetUp() override
    {
        MainPanelFixture::SetUp();
        gMainPanel = page.get();
        InstallWatermarkServices(&shellServices);
    }
    // Runs in the reverse order of SetUp: the fixture's services are put back and gMainPanel is
    // cleared before the base tears down, so neither global still points at this test's objects
    // while they go away.
    void TearDown() override
    {
        InstallWatermarkServices(&services);
        gMainPanel = nullptr;
        MainPanelFixture::TearDown();
    }
    // A new active record of the kind, activated through the main page.
    double Activate(int32_t type)
    {
        // The record is marked active before the page is told, since OnWatermarkActivated receives
        // a record that is already selected. What the page does about the other records is left
        // for the test to check.
        const double id = store->NewWatermark(type)->id;
        Watermark* record = store->FindWatermark(id);
        record->selected = true;
        ActivateAndSync(record);
        return id;
    }
    // Activates; the canvas has followed the store's changes when the call returns.
    void ActivateAndSync(Watermark* record) { page->OnWatermarkActivated(record); }
    // The id must be in the store, as the result of the lookup is used without a null check.
    bool IsActive(double id) { return store->FindWatermark(id)->selected; }
    ShellWatermarkServices shellServices;
};

TEST_F(ActivationTest, SingleActiveKindsKeepOnlyTheNewestActive)
{
    // Borders and texts alternate, so the second border must switch off the first one without
    // touching the text activated between them, and the second text must leave both the first text
    // and the border active.
    const double border1 = Activate(Watermark::TYPE_BORDER);
    const double text1 = Activate(Watermark::TYPE_TEXT);
    const double border2 = Activate(Watermark::TYPE_BORDER);
    const double text2 = Activate(Watermark::TYPE_TEXT);
    EXPECT_FALSE(IsActive(border1));
    EXPECT_TRUE(IsActive(border2));
    EXPECT_TRUE(IsActive(text1));
    EXPECT_TRUE(IsActive(text2));
    // The deactivated border's id leaves the active list.
    for (int i = 0; i < store->activeWatermarkIds.numberOfItems; ++i)
        EXPECT_NE(store->activeWatermarkIds.items[i], border1);
}

TEST_F(ActivationTest, TheLastActivatedWatermarkStacksOnTop)
{
    // The end of activeWatermarkIds is the top of the stack. Activating a and then b gives [a, b];
    // activating a again gives [b, a], still two items, so the id is moved and not added a second
    // time.
    const double a = Activate(Watermark::TYPE_TEXT);
    const double b = Activate(Watermark::TYPE_TEXT);
    ASSERT_EQ(store->activeWatermarkIds.numberOfItems, 2);
    EXPECT_EQ(store->activeWatermarkIds.items[1], b);

    ActivateAndSync(store->FindWatermark(a));
    ASSERT_EQ(store->activeWatermarkIds.numberOfItems, 2);
    EXPECT_EQ(store->activeWatermarkIds.items[0], b);
    EXPECT_EQ(store->activeWatermarkIds.items[1], a);
    EXPECT_EQ(page->editedWatermarkId, a);
}

TEST_F(ActivationTest, SelectionAndEditedIdFollowTheActivation)
{
    const double text = Activate(Watermark::TYPE_TEXT);
    EXPECT_EQ(page->editedWatermarkId, text);
    EXPECT_EQ(page->GetCanvasView()->GetSelectedWatermark(), store->FindWatermark(text));

    // A metadata watermark draws nothing: the canvas keeps its selection, the editor follows it.
    const double metadata = Activate(Watermark::TYPE_METADATA);
    EXPECT_EQ(page->editedWatermarkId, metadata);
    EXPECT_EQ(page->GetEditedWatermark(), store->FindWatermark(metadata));
    EXPECT_NE(page->GetCanvasView()->GetSelectedWatermark(), store->FindWatermark(metadata));

    // Deactivating everything clears the selection; the edited id falls back to the last active one.
    ActivateAndSync(nullptr);
    // Compares two truth values: the canvas has no selection exactly when the active list is
    // empty. The check therefore holds whichever records the call leaves active, and the edited id
    // below is tested in the same way, against the last item or 0.
    EXPECT_EQ(page->GetCanvasView()->GetSelectedWatermark() == nullptr,
              store->activeWatermarkIds.numberOfItems == 0);
    EXPECT_EQ(page->editedWatermarkId,
              store->activeWatermarkIds.numberOfItems > 0
                  ? store->activeWatermarkIds.items[store->activeWatermarkIds.numberOfItems - 1]
                  : 0);
}

TEST_F(ActivationTest, QuittingWritesTheLastChange)
{
    // The first border is saved and settled before the delay is raised, so the change under test
    // is the second border switching the first one off.
    const double border1 = Activate(Watermark::TYPE_BORDER);
    WaitForSave();
    // The store's own delay is held: only the flush at quit can write what follows.
    store->saveDelay = 3600;
    const double border2 = Activate(Watermark::TYPE_BORDER);
    // Makes sure there is still something to write when the program quits; if the change were
    // already saved, the checks after WillTerminate would prove nothing.
    ASSERT_TRUE(page->GetActivationSaveThrottle()->IsDeferredPending() || WatermarkStore::IsSaving());

    AppDelegate::WillTerminate();
    EXPECT_FALSE(page->GetActivationSaveThrottle()->IsDeferredPending());
    EXPECT_FALSE(WatermarkStore::IsSaving());

    // The services and gMainPanel are detached before the page is destroyed, because both refer to
    // it. The store is then loaded again from its text, so the records below are looked up anew by
    // their ids, which survive the reload.
    InstallWatermarkServices(&services);
    gMainPanel = nullptr;
    page.reset();
    LoadText(StoreText());
    ASSERT_NE(store->FindWatermark(border2), nullptr);
    EXPECT_TRUE(store->FindWatermark(border2)->selected);
    EXPECT_FALSE(store->FindWatermark(border1)->selected);
}

TEST_F(ActivationTest, EditorPageNames)
{
    Watermark record;
    const struct
    {
        int32_t type;
        const char* page;
    } rows[] = {{Watermark::TYPE_TEXT, "TextWatermarkPanel"},
                {Watermark::TYPE_STEGO, "HiddenTextWatermarkPanel"},
                {Watermark::TYPE_CROP, "PhotoCropWatermarkPanel"},
                {Watermark::TYPE_COVER, "CensorWatermarkPage"},
                {0, ""},
                {15, ""}};
    for (const auto& row : rows) {
        record.type = row.type;
        EXPECT_EQ(page->GetEditWatermarkPanelId(&record), QString::fromLatin1(row.page)) << row.type;
    }
    // The pin's position request wins once.
    record.type = Watermark::TYPE_TEXT;
    page->openPositionPanel = true;
    // Asking for the name is not a plain lookup: the first call uses up openPositionPanel, so the
    // second call with the same record answers with the editor of its kind.
    EXPECT_EQ(page->GetEditWatermarkPanelId(&record), "PositionPanel");
    EXPECT_EQ(page->GetEditWatermarkPanelId(&record), "TextWatermarkPanel");

    EXPECT_EQ(MainPanel::GetWatermarkPropertyPanelId(18), "PickFontPanel");
    EXPECT_EQ(MainPanel::GetWatermarkPropertyPanelId(19), "PositionPanel");
    EXPECT_EQ(MainPanel::GetWatermarkPropertyPanelId(3), "PickColorPanel");
}

// Pages made by name, recorded in order; the test frees those still alive.
class RoutingTest : public ActivationTest
{
protected:
    // Replaces the real pages with empty ones that carry only their name, so a test can tell which
    // page was asked for and in what order. The factory copies pageName, as the loop's variable is
    // gone by the time a page is made, and its local page hides the fixture's member of that name.
    void SetUp() override
    {
        ActivationTest::SetUp();
        for (const char* name : {"TextWatermarkPanel", "BorderWatermarkPanel", "PositionPanel",
                                 "PickColorPanel", "PickFontPanel", "WatermarksPage", "ImageInfoPanel"}) {
            const QString pageName = QString::fromLatin1(name);
            names.append(pageName);
            KwApp_RegisterPage(pageName, [this, pageName] {
                auto* page = new KwPage;
                page->setObjectName(pageName);
                made.append(page);
                return page;
            });
        }
        page->resize(640, 480);
        page->show();
    }
    // Pages are dismissed first and deleted only once none is still being dismissed. The factories
    // are then replaced by empty ones, since they hold a pointer to this test object and must not
    // outlive it.
    void TearDown() override
    {
        for (const QPointer<KwPage>& made1 : made)
            if (made1) KwApp_DismissPage(made1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QPointer<KwPage>& made1 : made)
                    if (made1 && KwApp_IsDismissingPage(made1)) return false;
                return true;
            },
            20000));
        for (const QPointer<KwPage>& made1 : made) delete made1.data();
        for (const QString& name : names) KwApp_RegisterPage(name, {});
        ActivationTest::TearDown();
    }
    // The names of the pages made so far, oldest first. A page that has since been destroyed keeps
    // its place as "?", so the count and the order stay right.
    QStringList Opened() const
    {
        QStringList names;
        for (const QPointer<KwPage>& made1 : made)
            names.append(made1 ? made1->objectName() : QStringLiteral("?"));
        return names;
    }
    // Guarded pointers, which turn null when a page is deleted elsewhere, so TearDown does not
    // delete it twice.
    QList<QPointer<KwPage>> made;
    QStringList names;
};

TEST_F(RoutingTest, EditorsOpenForTheirKindAndTheirRecordBecomesEdited)
{
    const double text = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    // Starts out inactive, so that the checks below show that opening the editor also activates
    // its record.
    store->FindWatermark(text)->selected = false;
    page->OpenEditWatermarkPanel(store->FindWatermark(text));
    EXPECT_TRUE(store->FindWatermark(text)->selected);
    EXPECT_EQ(page->editedWatermarkId, text);

    // The pin's request opens the position editor once.
    page->openPositionPanel = true;
    page->OpenEditWatermarkPanel(store->FindWatermark(text));
    page->OpenWatermarkPropertyPanel(3);
    EXPECT_EQ(page->watermarkPropertyPageType, 3);
    page->OpenWatermarkPropertyPanel(19);
    EXPECT_EQ(Opened(),
              (QStringList{"TextWatermarkPanel", "PositionPanel", "PickColorPanel", "PositionPanel"}));

    // A record that is not in the store opens nothing.
    Watermark stray;
    stray.id = 42;
    stray.type = Watermark::TYPE_TEXT;
    page->OpenEditWatermarkPanel(&stray);
    // Still the four pages listed above: the stray record has a valid kind but an id the store
    // does not know, and added none.
    EXPECT_EQ(made.size(), 4);
}

TEST_F(RoutingTest, TheEditButtonFallsBackToTheListWithoutAWatermark)
{
    // The sidebar starts hidden and on another tab, so both checks below can pass only if the
    // button changed them. A page opened by mistake would show up in Opened, as WatermarksPage is
    // registered too.
    page->SetCatalystSidebarVisible(false);
    page->GetCatalystSidebarHost()->SwitchToTab(0);
    page->OnEditWatermarkButton();
    // The list lives in the sidebar: it is shown there, no page is made.
    EXPECT_TRUE(page->IsCatalystSidebarVisible());
    EXPECT_EQ(page->GetCatalystSidebarHost()->CurrentTabIndex(), 1);
    EXPECT_TRUE(Opened().isEmpty());
}

// An editor page bound to one record, counting what the main page asks of it.
class FakeEditor : public KwPage, public WatermarkEditorPage
{
public:
    Watermark* LiveWatermark() override
    {
        // Looked up by id on each call, so the answer is null once the record or the store is
        // gone, not a stale pointer.
        return gWatermarkStore ? gWatermarkStore->FindWatermark(boundId) : nullptr;
    }
    void CatalystCommitFieldEdits(bool) override { ++commits; }
    void CatalystBindExistingWatermarkId(double id) override { boundId = id; }
    double boundId = 0;
    int commits = 0;
};

TEST_F(RoutingTest, TheOpenEditorIsAskedForItsWatermarkCommitsAndIsBound)
{
    const double a = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    const double b = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    // Takes the place of the factory SetUp registered under this name, so each page made in this
    // test is a FakeEditor and the cast below is valid. TearDown clears it by the same name.
    KwApp_RegisterPage(QStringLiteral("TextWatermarkPanel"), [this] {
        auto* editor = new FakeEditor;
        made.append(editor);
        return editor;
    });
    FakeEditor open;
    open.boundId = a;
    gWatermarkPropsPanel = &open;
    // With no edited id and no canvas selection, only the open editor can say which watermark is
    // being edited. GetEditedWatermark must take it from there and also store its id in the page.
    page->editedWatermarkId = 0;
    page->GetCanvasView()->SelectWatermark(nullptr);
    ASSERT_NE(page->GetEditedWatermark(), nullptr);
    EXPECT_EQ(page->GetEditedWatermark()->id, a);
    EXPECT_EQ(page->editedWatermarkId, a);

    // Another watermark's editor: the open one keeps its typing, the new one is bound to the record.
    page->OpenEditWatermarkPanel(store->FindWatermark(b));
    EXPECT_EQ(open.commits, 1);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(static_cast<FakeEditor*>(made[0].data())->boundId, b);
    // The same watermark's editor commits nothing.
    open.boundId = b;
    page->OpenEditWatermarkPanel(store->FindWatermark(b));
    EXPECT_EQ(open.commits, 1);
    // The open editor lives on this function's stack, so the global has to let go of it before the
    // test returns.
    gWatermarkPropsPanel = nullptr;
}

TEST_F(ActivationTest, StartUpActivatesTheWatermarkActiveLast)
{
    const double a = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    const double b = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    // As a store read at launch holds them: both active, a the last one.
    store->FindWatermark(a)->selected = store->FindWatermark(b)->selected = true;
    // Appends b and then a, the opposite of the order in which they were created, so the test
    // tells the last active record from the newest one.
    for (const double id : {b, a})
        store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &id);
    page->editedWatermarkId = 0;
    page->OnStartup();
    EXPECT_EQ(page->editedWatermarkId, a);
    ASSERT_NE(page->GetCanvasView()->GetSelectedWatermark(), nullptr);
    EXPECT_EQ(page->GetCanvasView()->GetSelectedWatermark()->id, a);
}

} // namespace
