// The table page: structure and hooks, static rows and reloads, selection and search, scrolling and the
// kept scroll position, driven headless.
#include "TablePageTestUtil.h"

#include "support/FakeSoundPlayer.h"
#include "widgets/KwPageSearchBar.h"
#include "widgets/KwViewActionJobs.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwViewAnimation.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewTapJob.h"
#include "appkit/KwViewTree.h"
#include "core/KwCommonWords.h"
#include "core/KwSettings.h"
#include "support/FakePageFacts.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>

#include <cfloat>

namespace {

// A page of dynamic rows: one section of `count` rows of `rowHeight`; rows are made by the page when
// `makeCells` is set, else the page falls back.
class DynamicTablePage : public KwUITablePage
{
public:
    explicit DynamicTablePage(int count = 16, float rowHeight = 100, QString keptName = QString())
        : count(count), keptName(std::move(keptName))
    {
        SetTableContentMode(kDynamicCells);
        GetTableView()->rowHeight = rowHeight;
        resize(320, 500);
    }
    void OnInitPage() override
    {
        KwUITablePage::OnInitPage();
        if (!keptName.isEmpty()) SetAutoScrollPositionPreservation(keptName);
    }
    int GetNumberOfSections() override { return 1; }
    int GetNumberOfCells(int section) override { return section == 0 ? count : 0; }
    KwTableCell* GetNewCellAtPath(KwCellPath path) override
    {
        return makeCells ? NewDynamicCell(QStringLiteral("Row"), path) : nullptr;
    }
    void OnUpdateCell(KwTableCell* cell, KwCellPath path) override
    {
        ++updates;
        cell->GetTextLabel()->setText(QStringLiteral("Row %1").arg(path.row));
    }

    int count;
    QString keptName;
    bool makeCells = true;
    int updates = 0;
};

QString HeaderText(KwTableView* table, int section)
{
    QWidget* header = table->HeaderViewForSection(section);
    auto* label = header ? header->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

void ShowAndLoad(KwUITablePage& page)
{
    page.show();
    ASSERT_TRUE(WaitFor([&] { return page.DidReloadOnce(); }));
}

} // namespace

TEST(KwUITablePageTest, SectionHeadersAndHeights)
{
    StaticTablePage page;
    page.AddStaticSection();
    page.AddStaticCell(LabelCell("Untitled"));
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();

    ASSERT_EQ(table->NumberOfSections(), 3);
    EXPECT_EQ(HeaderText(table, 0), QString::fromUtf8("• SIZE"));
    EXPECT_EQ(HeaderText(table, 1), QString::fromUtf8("•Place")); // already bulleted: unchanged
    EXPECT_EQ(table->HeaderViewForSection(2), nullptr);
    EXPECT_FLOAT_EQ(page.HeightForHeader(table, 0), 28);
    EXPECT_FLOAT_EQ(page.HeightForHeader(table, 2), 0.001f);
    // Footers without a height of their own, and heights of 1, reach the table as 0.001.
    EXPECT_FLOAT_EQ(page.HeightForFooter(table, 0), 0.001f);
    table->sectionHeaderHeight = 1;
    EXPECT_FLOAT_EQ(page.HeightForHeader(table, 0), 0.001f);
    table->sectionHeaderHeight = 0; // automatic
    EXPECT_FLOAT_EQ(page.HeightForHeader(table, 0), kKwTableAutomaticDimension);

    // A section whose rows are all hidden loses its titles, unless empty sections are kept.
    for (int r = 0; r < 3; ++r) page.HideCell(page.cells[3 + r]);
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(1) == 0; }));
    EXPECT_TRUE(page.GetSectionHeaderTitle(1).isNull());
    EXPECT_FLOAT_EQ(page.GetSectionHeaderHeight(1), 0);
    page.SetTableSectionMode(KwUITablePage::kKeepEmptySections);
    EXPECT_EQ(page.GetSectionHeaderTitle(1), QString::fromUtf8("•Place"));
}

TEST(KwUITablePageTest, PathsAndEmptiness)
{
    StaticTablePage page;
    ShowAndLoad(page);
    EXPECT_FALSE(page.IsEmpty());
    EXPECT_EQ(page.CellPath(2, 1), KwCellPath(2, 1));
    EXPECT_FALSE(page.CellPath(3, 1)); // row == the section's count
    EXPECT_FALSE(page.CellPath(0, 2));
    EXPECT_EQ(page.GetCellAt({1, 0}), page.cells[1]);
    EXPECT_EQ(page.GetCellPath(page.cells[4]), KwCellPath(1, 1));
    EXPECT_TRUE(page.IsStaticCell(page.cells[4], {1, 1}));
    EXPECT_EQ(page.GetStaticCellForOriginalPath({3, 0}), nullptr);
    EXPECT_EQ(page.GetStaticCellForOriginalPath({-1, 0}), nullptr);

    // Hidden rows: current paths close up, original paths stay.
    page.HideCell(page.cells[0]);
    ASSERT_TRUE(WaitFor([&] { return page.GetTableView()->NumberOfRows(0) == 2; }));
    EXPECT_EQ(page.GetCellAt({0, 0}), page.cells[1]);
    EXPECT_EQ(page.GetStaticCellForOriginalPath({0, 0}), page.cells[0]);
    EXPECT_FALSE(page.CurrentPathForOriginalPath({0, 0}));
    EXPECT_EQ(page.CurrentPathForOriginalPath({2, 0}), KwCellPath(1, 0));

    DynamicTablePage none(0);
    EXPECT_TRUE(none.IsEmpty());
    StaticTablePage noSections(0);
    EXPECT_TRUE(noSections.IsEmpty()); // sections without rows
}

TEST(KwUITablePageTest, DynamicPageWithoutCellsShowsFallbackRows)
{
    DynamicTablePage page(3);
    page.makeCells = false;
    ShowAndLoad(page);
    KwTableCell* cell = page.GetTableView()->CellForRow({1, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetReuseIdentifier(), QStringLiteral("FallbackCell"));
    EXPECT_EQ(page.updates, 0);

    page.makeCells = true;
    page.ReloadTable();
    EXPECT_EQ(page.GetTableView()->CellForRow({1, 0})->GetTextLabel()->text(), QStringLiteral("Row 1"));
    EXPECT_GT(page.updates, 0);
}

TEST(KwUITablePageTest, AutoMeasuredTwoLabelRows)
{
    // Rows of two labels of fixed heights, stacked or side by side; other rows are not measured.
    class MeasuredPage : public DynamicTablePage
    {
    public:
        MeasuredPage() : DynamicTablePage(3, 44) {}
        KwTableCell* GetNewCellAtPath(KwCellPath path) override
        {
            auto* cell =
                new KwTableCell(path.row == 2 ? KwTableCell::Style::Default : KwTableCell::Style::Value1);
            cell->GetTextLabel()->setFixedHeight(20);
            if (path.row < 2) {
                cell->GetDetailTextLabel()->setFixedHeight(30);
                cell->GetDetailTextLabel()->setAlignment(path.row == 1 ? Qt::AlignCenter : Qt::AlignLeft);
            }
            return cell;
        }
        void OnUpdateCell(KwTableCell*, KwCellPath) override {}
    };
    MeasuredPage page;
    page.SetAutoMeasureTableCells(true);
    EXPECT_TRUE(page.IsReloadTableScheduled());
    page.CancelScheduledReloadTable();
    page.SetAutoMeasureTableCells(true); // no change: no second reload
    EXPECT_FALSE(page.IsReloadTableScheduled());

    EXPECT_NEAR(page.AutoMeasureCell({0, 0}), 65.9f, 0.01f);
    EXPECT_NEAR(page.AutoMeasureCell({1, 0}), 40.6f, 0.01f);
    EXPECT_FLOAT_EQ(page.AutoMeasureCell({2, 0}), -1);
    EXPECT_FLOAT_EQ(page.GetCellHeight({2, 0}), 44);
    EXPECT_NEAR(page.GetCellHeight({0, 0}), 65.9f, 0.01f);
}

TEST(KwUITablePageTest, HidingRowsAndReloads)
{
    StaticTablePage page;
    // Before any reload has ended, a change reloads at once.
    EXPECT_TRUE(page.HideCell(page.cells[0]));
    EXPECT_EQ(page.GetTableView()->NumberOfRows(0), 2);
    EXPECT_FALSE(page.IsCellShown(page.cells[0]));
    ASSERT_TRUE(WaitFor([&] { return page.DidReloadOnce(); }));

    // Later changes wait for one shared reload; the row counts as shown until then.
    const int loads = page.willLoads;
    EXPECT_TRUE(page.HideCell(page.cells[1]));
    EXPECT_TRUE(page.HideCell(page.cells[2]));
    EXPECT_TRUE(page.IsCellShown(page.cells[1]));
    EXPECT_EQ(page.GetTableView()->NumberOfRows(0), 2);
    ASSERT_TRUE(WaitFor([&] { return page.GetTableView()->NumberOfRows(0) == 0; }));
    EXPECT_EQ(page.willLoads, loads + 1);
    EXPECT_FALSE(page.IsCellShown(page.cells[1]));

    // Showing a shown row with nothing pending changes nothing and asks for no reload.
    EXPECT_FALSE(page.ShowCell(page.cells[3]));
    EXPECT_FALSE(page.IsReloadTableScheduled());
    // A hidden row shown again comes back in its own place.
    EXPECT_TRUE(page.ShowCellAnimated(page.cells[1]));
    ASSERT_TRUE(WaitFor([&] { return page.GetTableView()->NumberOfRows(0) == 1; }));
    EXPECT_EQ(page.GetTableView()->CellForRow({0, 0}), page.cells[1]);
    EXPECT_FALSE(page.IsCellShown(nullptr));
    KwTableCell stranger;
    EXPECT_FALSE(page.IsCellShown(&stranger));
}

// A page that declares a section of its own when its view loads, hiding a row while doing so.
class PageDeclaringRowsAtInit : public StaticTablePage
{
public:
    void OnInitPage() override
    {
        StaticTablePage::OnInitPage();
        AddStaticSection(QStringLiteral("Own"));
        own.append(AddStaticCell(LabelCell(QStringLiteral("A"))));
        own.append(AddStaticCell(LabelCell(QStringLiteral("B"))));
        HideCell(own[1]);
        own.append(AddStaticCell(LabelCell(QStringLiteral("C"))));
        own.append(AddStaticCell(LabelCell(QStringLiteral("D 50% off"))));
    }
    QList<KwTableCell*> own;
};

TEST(KwUITablePageTest, HidingAMiddleRowBeforeTheFirstLoadKeepsTheRowsAfterIt)
{
    PageDeclaringRowsAtInit page;
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();
    ASSERT_TRUE(
        WaitFor([&] { return table->NumberOfSections() == 3 && table->NumberOfRows(2) == 3; }, 20000));
    EXPECT_EQ(table->CellForRow({0, 2}), page.own[0]);
    EXPECT_EQ(table->CellForRow({1, 2}), page.own[2]);
    EXPECT_EQ(table->CellForRow({2, 2}), page.own[3]);
    EXPECT_TRUE(page.own[3]->isVisible());
    EXPECT_FALSE(page.own[1]->isVisible());
    EXPECT_FALSE(page.IsCellShown(page.own[1]));
    EXPECT_EQ(page.CurrentPathForOriginalPath({3, 2}), KwCellPath(2, 2));
    EXPECT_EQ(table->NumberOfRows(0), 3);
    // The hidden row comes back in its own place.
    EXPECT_TRUE(page.ShowCell(page.own[1]));
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(2) == 4; }, 20000));
    EXPECT_EQ(table->CellForRow({1, 2}), page.own[1]);
    EXPECT_EQ(table->CellForRow({3, 2}), page.own[3]);
}

TEST(KwUITablePageTest, ReloadScheduling)
{
    StaticTablePage page;
    ShowAndLoad(page);
    int loads = page.willLoads;

    // Three requests within 0.18 s give one reload.
    page.ReloadTableSoon();
    page.ReloadTableSoon();
    QTest::qWait(50);
    page.ReloadTableSoon();
    ASSERT_TRUE(WaitFor([&] { return page.willLoads == loads + 1; }));
    QTest::qWait(250);
    EXPECT_EQ(page.willLoads, loads + 1);

    // A scheduled reload overtaken by a direct one does not reload again.
    ASSERT_TRUE(WaitFor([&] { return page.ReloadTable(); }));
    loads = page.willLoads;
    page.ReloadTableAfter(0.2);
    QTest::qWait(20);
    page.ReloadTable();
    QTest::qWait(350);
    EXPECT_EQ(page.willLoads, loads + 1);

    // A cancelled schedule's check leaves a later schedule standing.
    loads = page.willLoads;
    page.ReloadTableAfter(0.1);
    page.CancelScheduledReloadTable();
    page.ReloadTableAfter(0.3);
    QTest::qWait(200);
    EXPECT_TRUE(page.IsReloadTableScheduled());
    EXPECT_EQ(page.willLoads, loads);
    ASSERT_TRUE(WaitFor([&] { return page.willLoads == loads + 1; }));

    // 0 reloads at once; -1 means a minute from now.
    ASSERT_TRUE(WaitFor([&] { return page.ReloadTable(); }));
    loads = page.willLoads;
    QTest::qWait(20);
    page.ReloadTableAfter(0);
    EXPECT_EQ(page.willLoads, loads + 1);
    QTest::qWait(20);
    page.ReloadTableAfter(-1);
    EXPECT_TRUE(page.IsReloadTableScheduled());
    EXPECT_FALSE(page.IsTimeForScheduledTableReload());
    EXPECT_TRUE(page.CancelScheduledReloadTable());

    // A reload asked for while one is prepared is refused.
    page.reloadInside = true;
    ASSERT_TRUE(WaitFor([&] { return page.ReloadTable(); }));
    EXPECT_FALSE(page.reloadInsideAnswer);
    page.reloadInside = false;

    // A condition is polled until it holds.
    QTest::qWait(20);
    loads = page.willLoads;
    int polls = 0;
    page.ReloadTableAfterYield([&](bool*, double) { return ++polls == 3; });
    ASSERT_TRUE(WaitFor([&] { return page.willLoads == loads + 1; }));
    EXPECT_EQ(polls, 3);
}

TEST(KwUITablePageTest, WalksOfferEachRowOnce)
{
    StaticTablePage page;
    page.keepSelection = true;
    page.SetTableSelectionMode(1);
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();
    page.HideCell(page.cells[0]);
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(0) == 2; }));
    QTest::qWait(20);

    // Static walks offer every declared row by its original path, hidden ones too.
    KwCellPaths offered;
    page.ForEachCell([&](KwCellPath path) { offered.append(path); });
    EXPECT_EQ(offered.size(), 6);
    EXPECT_EQ(offered.first(), KwCellPath(0, 0));
    const auto isCell = [&page](KwTableCell* cell) {
        return [&page, cell](KwCellPath path) { return page.GetStaticCellForOriginalPath(path) == cell; };
    };
    EXPECT_EQ(page.FindMatchingCell(isCell(page.cells[2])), KwCellPath(2, 0));
    // Scrolling and flashing reach the row where the table shows it; a hidden row is not reached.
    EXPECT_EQ(page.ScrollToMatchingCell(isCell(page.cells[2]), false), KwCellPath(1, 0));
    EXPECT_FALSE(page.FlashMatchingCell(isCell(page.cells[0])));
    int visible = 0;
    page.ForEachVisibleCell([&](KwCellPath) { ++visible; });
    EXPECT_EQ(visible, 5);

    // Updating rows keeps their selection.
    table->SelectRow({1, 0}, false, KwTableView::ScrollPosition::None);
    page.updated.clear();
    EXPECT_TRUE(page.UpdateMatchingCells(isCell(page.cells[2])));
    EXPECT_TRUE(page.updated.contains(KwCellPath(1, 0)));
    EXPECT_TRUE(page.IsCellSelected({1, 0}));
    EXPECT_FALSE(page.UpdateMatchingCells(isCell(page.cells[0]))); // hidden: nothing to update

    // The hide form hides the rows it accepts and shows the others.
    EXPECT_TRUE(page.HideMatchingCells([](KwCellPath path) { return path.section == 1; }));
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(0) == 3 && table->NumberOfRows(1) == 0; }));
    EXPECT_TRUE(page.IsCellShown(page.cells[0]));
}

TEST(KwUITablePageTest, AnimatedBatchKeepsSelectionAndFadesInRows)
{
    StaticTablePage page;
    page.keepSelection = true;
    page.SetTableSelectionMode(1);
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();
    page.HideCell(page.cells[1]);
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(0) == 2; }));
    QTest::qWait(20);
    table->SelectRow({1, 0}, false, KwTableView::ScrollPosition::None); // cells[2]
    ASSERT_EQ(table->CellForRow({1, 0}), page.cells[2]);

    page.ShowCellAnimated(page.cells[1]);
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(0) == 3; }));
    EXPECT_EQ(table->IndexPathsForSelectedRows(), KwCellPaths{KwCellPath(2, 0)});
    EXPECT_TRUE(page.cells[2]->IsSelected());
    EXPECT_NE(page.cells[1]->graphicsEffect(), nullptr); // fading in
    EXPECT_TRUE(WaitFor([&] { return page.cells[1]->graphicsEffect() == nullptr; }));
}

TEST(KwUITablePageTest, TapsAndSelection)
{
    FakeSoundPlayer sounds;
    StaticTablePage page;
    page.SetTableSelectionMode(1);
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();

    // A page that keeps no selection plays the selection sound and leaves the row unselected.
    QTest::mouseClick(page.cells[1], Qt::LeftButton);
    EXPECT_EQ(page.selections, KwCellPaths{KwCellPath(1, 0)});
    EXPECT_FALSE(page.IsCellSelected({1, 0}));
    // 'UIse' is the selection click, a haptic code on a desktop.
    EXPECT_GT(sounds.sounds.size() + sounds.haptics.size(), 0u);

    page.keepSelection = true;
    QTest::mouseClick(page.cells[2], Qt::LeftButton);
    EXPECT_TRUE(page.IsCellSelected({2, 0}));
    EXPECT_EQ(page.GetSelectedCellPath(), KwCellPath(2, 0));
    EXPECT_EQ(page.DeselectAllCells(), 1);
    EXPECT_FALSE(page.HasSelectedCell());

    // Selecting in code scrolls first and selects once the scroll is over.
    EXPECT_TRUE(page.SelectCellAt({0, 1}, false));
    EXPECT_FALSE(page.IsCellSelected({0, 1}));
    ASSERT_TRUE(WaitFor([&] { return page.IsCellSelected({0, 1}); }));
    page.keepSelection = false;
    page.SelectCellAt({1, 1}, false);
    ASSERT_TRUE(WaitFor([&] { return page.selections.size() == 4; }));
    EXPECT_FALSE(page.IsCellSelected({1, 1}));

    // Rows cannot be selected in mode 0.
    page.SetTableSelectionMode(0);
    const auto before = page.selections.size();
    QTest::mouseClick(page.cells[0], Qt::LeftButton);
    EXPECT_EQ(page.selections.size(), before);
    EXPECT_FALSE(table->allowsSelection);
    EXPECT_FALSE(page.SelectCellAt({}, false));
    EXPECT_FALSE(page.DeselectCellAt({}));
}

TEST(KwUITablePageTest, SearchMatchesIgnoreCaseAndAccents)
{
    struct Case
    {
        const char* search;
        const char* text;
        bool anchored;
        bool match;
    };
    const Case cases[] = {
        {"\xC3\xA9", "Edit", false, true}, // é finds E
        {"cafe", "Caf\xC3\xA9 noir", false, true},
        {"ab", "abc", true, true},
        {"ab", "cab", true, false},
        {"ab", "cab", false, true},
        {"  ", "anything", true, true},
        {"", "", false, true},
        {"x", "abc", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            KwApp_DoesMatchSearchString(QString::fromUtf8(c.search), QString::fromUtf8(c.text), c.anchored),
            c.match)
            << c.search << " in " << c.text;
}

TEST(KwUITablePageTest, SearchBarFiltersRows)
{
    StaticTablePage page;
    page.filter = [&page](KwTableCell* cell) { return page.IsCellFound(cell); };
    ShowAndLoad(page);
    page.SetTableSearchBarMode(KwUITablePage::kKeepSearchBar);
    QLineEdit* bar = KwApp_GetPageSearchBar(&page);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->placeholderText(), COMMON_STR_SEARCH); // the page has an empty title
    KwTableView* table = page.GetTableView();

    // Labels match an empty search; a cell without labels never does.
    EXPECT_TRUE(page.IsCellFound(page.cells[0]));
    KwTableCell bare;
    EXPECT_FALSE(page.IsCellFound(&bare));

    bar->setText(QStringLiteral("row 1.2"));
    ASSERT_TRUE(WaitFor([&] { return table->NumberOfRows(0) == 0 && table->NumberOfRows(1) == 1; }));
    EXPECT_EQ(table->CellForRow({0, 1}), page.cells[5]);
    EXPECT_FALSE(KwApp_IsPageSearchBarEmpty(&page));
    page.grab().save(
        QDir(QString::fromUtf8(qgetenv("TESSARO_TEST_HOME"))).filePath("kw_table_page_search.png"));

    // The clear button of a bar that is not being edited: emptied, one reload, no edit begins.
    QTest::qWait(50);
    const int loads = page.willLoads;
    bar->clear();
    EXPECT_EQ(page.willLoads, loads + 1);
    EXPECT_EQ(table->NumberOfRows(0), 3);
    EXPECT_FALSE(page.OnSearchBarShouldBeginEditing());
    EXPECT_TRUE(page.OnSearchBarShouldBeginEditing());
    QTest::qWait(800);
    EXPECT_EQ(page.willLoads, loads + 1);

    // The search bar stays in mode 8; other modes remove it.
    page.UpdateSearchBar();
    EXPECT_NE(KwApp_GetPageSearchBar(&page), nullptr);
    page.SetTableSearchBarMode(0);
    EXPECT_EQ(KwApp_GetPageSearchBar(&page), nullptr);
}

TEST(KwUITablePageTest, SearchButtonsInTheNavigationBar)
{
    StaticTablePage page;
    ShowAndLoad(page);
    page.UpdateDefaultSearchNavBar();
    ASSERT_EQ(page.GetRightBarItems().size(), 1);
    QAction* search = page.GetRightBarItems().first();
    EXPECT_TRUE(page.GetLeftBarItems().isEmpty());
    page.UpdateDefaultSearchNavBar(); // nothing changed: the same button
    EXPECT_EQ(page.GetRightBarItems().first(), search);
    page.UpdateDefaultSearchNavBar(true);
    EXPECT_EQ(page.GetLeftBarItems().size(), 1); // cancel
    EXPECT_EQ(page.GetRightBarItems().first(), search);

    search->trigger();
    EXPECT_NE(KwApp_GetPageSearchBar(&page), nullptr);
    page.OnDefaultSearchCancelNavButton();
    EXPECT_EQ(KwApp_GetPageSearchBar(&page), nullptr);
}

// The Done button of a table page in editing mode ends the editing; only then does it close the page.
TEST(KwUITablePageTest, DoneEndsEditingBeforeItClosesThePage)
{
    FakeSoundPlayer player;
    QPointer<KwNavPage> nav = new KwNavPage;
    nav->resize(360, 520);
    auto* first = new KwPage;
    first->SetPageTitle(QStringLiteral("First"));
    QPointer<StaticTablePage> table = new StaticTablePage;
    nav->PushPage(first, false);
    nav->PushPage(table, false);
    nav->show();
    gRootPage = nav;
    ASSERT_TRUE(WaitFor([&] { return table->isVisible() && KwApp_GetTopPage() == table; }));

    QAction edit(QStringLiteral("Edit")), done(COMMON_STR_DONE);
    KwApp_SetBarItemJob(&edit, &KwBarItemJobs::DoEditJob);
    KwApp_SetBarItemJob(&done, &KwBarItemJobs::DoDoneJob);
    edit.trigger();
    ASSERT_TRUE(KwApp_IsPageEditing(table));
    done.trigger();
    EXPECT_FALSE(KwApp_IsPageEditing(table));
    QTest::qWait(50);
    EXPECT_EQ(nav->GetTopPage(), table.data()) << "leaving editing mode was the whole job";
    done.trigger();
    EXPECT_TRUE(WaitFor([&] { return nav->GetTopPage() == first; }));

    gRootPage = nullptr;
    delete nav.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(KwUITablePageTest, InViewTests)
{
    DynamicTablePage page(16, 100);
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();
    ASSERT_FLOAT_EQ(table->GetBoundsHeight(), 500);
    EXPECT_EQ(page.CountScrollablePages(), 3); // 1600 points in 500
    EXPECT_TRUE(page.IsTopInView());
    page.ScrollToY(100, false);
    EXPECT_FALSE(page.IsTopInView());
    EXPECT_FALSE(page.IsBottomInView());

    struct Case
    {
        QRectF rect;
        bool inView, fully;
    };
    const Case cases[] = {
        {{0, 600, 10, 20}, true, false},  // touches the bottom edge
        {{0, 80, 10, 20}, true, false},   // touches the top edge
        {{0, 100, 10, 500}, true, true},  // the whole span, ends included
        {{0, 350, 10, -250}, true, true}, // taken by its span
        {{0, 300, 10, -250}, true, false}, {{0, 601, 10, 5}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page.IsRectInView(c.rect), c.inView) << c.rect.y();
        EXPECT_EQ(page.IsRectInViewFully(c.rect), c.fully) << c.rect.y();
    }
    EXPECT_TRUE(page.IsCellInView({2, 0}));
    EXPECT_FALSE(page.IsCellInView({5, 0}));
    EXPECT_TRUE(page.IsRowInView(1));
    EXPECT_TRUE(page.IsYInView(600));
    EXPECT_FALSE(page.IsYInView(601));
    page.ScrollToBottom(false);
    EXPECT_TRUE(page.IsBottomInView());
    EXPECT_FLOAT_EQ(table->GetContentOffsetY(), 1100);
}

TEST(KwUITablePageTest, ScrollToRowThenJob)
{
    DynamicTablePage page(16, 100);
    ShowAndLoad(page);
    KwTableView* table = page.GetTableView();
    KwCellPaths jobs;
    const auto job = [&jobs](KwCellPath path) { jobs.append(path); };

    // A row fully in view: the table stays, the job runs half a second later.
    EXPECT_FALSE(page.ScrollToCellAt({2, 0}, true, job));
    EXPECT_FLOAT_EQ(table->GetContentOffsetY(), 0);
    QTest::qWait(300);
    EXPECT_TRUE(jobs.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return jobs.size() == 1; }));
    EXPECT_EQ(jobs[0], KwCellPath(2, 0));
    EXPECT_EQ(table->GetScrollIndicatorFlashes(), 0);

    // A row out of view comes to the middle; the scroll bar flashes and the job follows.
    EXPECT_TRUE(page.ScrollToCellAt({12, 0}, true, job));
    EXPECT_TRUE(WaitFor([&] { return page.IsScrolling(); }));
    ASSERT_TRUE(WaitFor([&] { return jobs.size() == 2; }));
    EXPECT_FLOAT_EQ(table->GetContentOffsetY(), 1000);
    EXPECT_EQ(table->GetScrollIndicatorFlashes(), 1);
    EXPECT_FALSE(page.IsScrolling());

    // A second scroll before the first job ran: only the second job runs.
    page.ScrollToCellAt({1, 0}, false, job);
    page.ScrollToCellAt({10, 0}, false, job);
    ASSERT_TRUE(WaitFor([&] { return jobs.size() >= 3; }));
    EXPECT_EQ(jobs[2], KwCellPath(10, 0));
    QTest::qWait(700);
    EXPECT_EQ(jobs.size(), 3) << "the first job never runs";

    // A label inside a row brings the row into sight with 32 points to spare.
    page.ScrollToTop(false);
    QLabel* label = table->CellForRow({8, 0})->GetTextLabel();
    EXPECT_TRUE(page.ScrollToView(label, false));
    EXPECT_FLOAT_EQ(table->GetContentOffsetY(), 900 + 32 - 500);
    EXPECT_FALSE(page.ScrollToCellAt({}, false, job));
}

TEST(KwUITablePageTest, KeptScrollPositionAcrossReloadsAndVisits)
{
    EXPECT_TRUE(KwFileDeleteSetting("test_table_y."));
    {
        DynamicTablePage page(16, 100, "test_table_y");
        ShowAndLoad(page);
        page.ScrollToY(300, false);
        page.ReloadTable();
        EXPECT_FLOAT_EQ(page.GetTableView()->GetContentOffsetY(), 300);
        page.hide();
    }
    EXPECT_FLOAT_EQ(KwFileLoadNumSetting("test_table_y.", 0), 300);
    {
        DynamicTablePage page(16, 100, "test_table_y");
        ShowAndLoad(page);
        EXPECT_FLOAT_EQ(page.GetTableView()->GetContentOffsetY(), 300);
        page.ReloadTable();
        EXPECT_FLOAT_EQ(page.GetTableView()->GetContentOffsetY(), 300);
        // Kept at the end: it comes back at the end even when the content changed.
        page.ScrollToBottom(false);
        page.hide();
    }
    EXPECT_EQ(KwFileLoadNumSetting("test_table_y.", 0), FLT_MAX);
    {
        DynamicTablePage page(20, 100, "test_table_y");
        ShowAndLoad(page);
        EXPECT_FLOAT_EQ(page.GetTableView()->GetContentOffsetY(), 1500);
        EXPECT_TRUE(page.IsBottomInView());
        page.hide();
    }
    // No name, no kept position.
    DynamicTablePage page(16, 100);
    ShowAndLoad(page);
    EXPECT_FLOAT_EQ(page.GetTableView()->GetContentOffsetY(), 0);
    EXPECT_TRUE(KwFileDeleteSetting("test_table_y."));
}

TEST(KwUITablePageTest, ATapOnTheMiddleOfTheStacksBarScrollsTheTable)
{
    FakePageFacts facts; // as the application's start-up installs them
    facts.topPage = [] { return static_cast<QWidget*>(KwApp_GetTopPage()); };
    FakePageFacts::Install(facts);
    // A stack presented over the window, holding the table page.
    KwPage root;
    root.resize(320, 500);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    gRootPage = &root;
    auto* nav = new KwNavPage;
    auto* page = new DynamicTablePage(30, 100);
    page->SetPageTitle(QStringLiteral("Rows"));
    nav->PushPage(page, false);
    KwApp_PresentPage(nav, &root);
    ASSERT_TRUE(WaitFor([&] { return page->DidReloadOnce(); }));
    QWidget* bar = KwApp_GetNavBar(page);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(WaitFor([&] { return KwViewTapJob::Find(bar) != nullptr; })) << "set when the page showed";

    page->ScrollToY(300, false);
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, bar->mapTo(&root, bar->rect().center()));
    EXPECT_TRUE(WaitFor([&] { return page->GetTableView()->GetContentOffsetY() == 0; })) << "to the top";
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, bar->mapTo(&root, bar->rect().center()));
    EXPECT_TRUE(WaitFor([&] { return page->GetTableView()->GetContentOffsetY() > 1000; })) << "to the bottom";

    KwViewAnimation::Cancel(&root, nullptr); // the bar's bounce
    QPointer<KwNavPage> stack(nav);
    KwApp_DismissPage(page);
    ASSERT_TRUE(WaitFor([&] { return root.GetPresentedPage() == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stack.isNull());
    gRootPage = nullptr;
    KwAppPageFacts::InstallDefaults();
}

TEST(KwUITablePageTest, TheTableAndCellThatHoldAView)
{
    StaticTablePage page;
    ShowAndLoad(page);
    KwTableCell* cell = page.cells[1];
    QLabel* label = cell->GetTextLabel();
    EXPECT_EQ(KwApp_GetParentTableCell(label), cell);
    EXPECT_EQ(KwApp_GetParentTableCell(cell), cell) << "the walk starts at the view itself";
    EXPECT_EQ(KwApp_GetParentTableView(label), page.GetTableView());
    EXPECT_EQ(KwApp_GetParentTableCell(&page), nullptr);
    EXPECT_EQ(KwApp_GetParentTableView(nullptr), nullptr);
}

TEST(KwUITablePageTest, CellSeparatorLine)
{
    KwTableCell cell;
    cell.resize(300, 44);
    cell.show();
    cell.indentationWidth = 40;
    KwApp_SetupTableCellSeparator(&cell, 1, false, false);
    EXPECT_FLOAT_EQ(cell.indentationWidth, 16);
    QWidget* line = nullptr;
    for (QWidget* child : cell.findChildren<QWidget*>())
        if (KwViewProps::Tag(child) == 0x53455041) line = child;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->geometry(), QRect(0, 43, 300, 1));
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(line), 0.4f);
    EXPECT_FLOAT_EQ(cell.separatorInset.left, 4096);

    KwApp_SetupTableCellSeparator(&cell, 0, false, false);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(line), 0);
    cell.resize(200, 60);
    EXPECT_EQ(line->geometry(), QRect(0, 59, 200, 1));
    KwApp_SetupTableCellSeparator(nullptr, 1, true, true); // nothing to draw
}

TEST(KwUITablePageTest, HighlightKeepsTheColoursOfTheRowsViews)
{
    StaticTablePage page;
    page.keepSelection = true;
    page.SetTableSelectionMode(1);
    auto* swatchCell = new KwTableCell;
    auto* swatch = new QWidget(swatchCell->GetContentView());
    swatch->setGeometry(200, 8, 28, 28);
    KwViewProps::SetBackgroundColor(swatch, QColor(220, 30, 30));
    swatchCell->GetTextLabel()->setText("Colour");
    page.AddStaticSection("Colours");
    page.AddStaticCell(swatchCell);
    KwViewProps::SetBackgroundColor(&page, Qt::white);
    ShowAndLoad(page);

    const KwCellPath path = page.GetCellPath(swatchCell);
    const QImage before = page.grab().toImage();
    page.GetTableView()->SelectRow(path, false, KwTableView::ScrollPosition::None);
    const QImage after = page.grab().toImage();
    after.save(QDir(QString::fromUtf8(qgetenv("TESSARO_TEST_HOME"))).filePath("kw_table_page_selected.png"));

    const QPoint swatchAt = swatch->mapTo(&page, QPoint(14, 14));
    const QPoint rowAt = swatchCell->mapTo(&page, QPoint(150, 4));
    EXPECT_EQ(after.pixelColor(swatchAt), QColor(220, 30, 30));
    EXPECT_EQ(before.pixelColor(rowAt), QColor(Qt::white));
    // Black at 0.9 seen through 0.12: about 11% darker.
    EXPECT_NEAR(after.pixelColor(rowAt).red(), 255 * (1 - 0.9 * 0.12), 4);
}

// Fault mended: the page's first showing dropped what it knew of its rows, so that a row hidden before
// then (after a reload of the hidden page, or before any) came back.
TEST(KwUITablePageTest, RowsHiddenBeforeThePageIsFirstShownStayHidden)
{
    StaticTablePage reloaded, fresh;
    EXPECT_TRUE(reloaded.HideCell(reloaded.cells[1]));
    ASSERT_TRUE(WaitFor([&] { return reloaded.DidReloadOnce(); }));
    fresh.HideCell(fresh.cells[4]);
    for (auto [page, cell, section] : {std::tuple{&reloaded, 1, 0}, std::tuple{&fresh, 4, 1}}) {
        ShowAndLoad(*page);
        QTest::qWait(300);
        EXPECT_FALSE(page->IsCellShown(page->cells[cell])) << cell;
        EXPECT_FALSE(page->cells[cell]->isVisible()) << cell;
        EXPECT_EQ(page->GetTableView()->NumberOfRows(section), 2) << cell;
    }
}

TEST(KwUITablePageTest, AReloadGivesTheKeyboardBackUnlessItWentToAnotherEntry)
{
    // Rows with a text field each; the first has the keyboard when the table reloads.
    class FieldsPage : public DynamicTablePage
    {
    public:
        FieldsPage() : DynamicTablePage(3, 60) {}
        KwTableCell* GetNewCellAtPath(KwCellPath path) override
        {
            KwTableCell* cell = DynamicTablePage::GetNewCellAtPath(path);
            auto* field = new QLineEdit(cell->GetContentView());
            field->setObjectName(QStringLiteral("field%1").arg(path.row));
            return cell;
        }
        QLineEdit* Field(int row) { return findChild<QLineEdit*>(QStringLiteral("field%1").arg(row)); }
    };
    FieldsPage page;
    ShowAndLoad(page);
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QLineEdit* first = page.Field(0);
    QLineEdit* second = page.Field(1);
    ASSERT_TRUE(first && second);

    // Nothing else asked for the keyboard: the first field has it after the reload.
    first->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(page.ReloadTableAnimated(false));
    first->clearFocus();
    EXPECT_TRUE(WaitFor([&] { return first->hasFocus(); }));

    // A click into the second field before the reload has settled keeps the keyboard there.
    ASSERT_TRUE(page.ReloadTableAnimated(false));
    second->setFocus(Qt::MouseFocusReason);
    QTest::qWait(300); // the reload's hand-back comes within 100 ms
    EXPECT_TRUE(second->hasFocus());
}
