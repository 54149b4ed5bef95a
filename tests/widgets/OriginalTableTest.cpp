// The capture of static rows: index arithmetic of hidden rows and the batch of row changes.
#include "widgets/OriginalTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Cells are only compared by address here.
KwTableCell* FakeCell(int n)
{
    return reinterpret_cast<KwTableCell*>(static_cast<uintptr_t>(0x1000 + n * 16));
}

// A capture of sections with the given row counts; cell n is the n-th row overall.
OriginalTable MakeTable(const std::vector<int>& rows)
{
    OriginalTable table;
    int n = 0;
    for (int count : rows) {
        table.AddSection();
        for (int r = 0; r < count; ++r) table.AddRow(FakeCell(n++));
    }
    return table;
}

std::string Paths(const KwCellPaths& paths)
{
    std::string text;
    for (const KwCellPath& path : paths) {
        if (!text.empty()) text += ' ';
        text += std::to_string(path.section);
        text += ':';
        text += std::to_string(path.row);
    }
    return text;
}

} // namespace

TEST(OriginalTableTest, RowStateChanges)
{
    struct Case
    {
        bool hiddenReal;
        std::vector<bool> requests; // SetHidden calls in order
        bool hiddenWill;
        KwRowAction action;
    };
    const Case cases[] = {
        {false, {true}, true, KwRowAction::Delete},       {true, {false}, false, KwRowAction::Insert},
        {false, {true, false}, false, KwRowAction::None}, // hidden then shown before the reload
        {true, {false, true}, true, KwRowAction::None},   {false, {false}, false, KwRowAction::None},
    };
    for (const Case& c : cases) {
        OriginalRow row;
        row.hiddenReal = row.hiddenWill = c.hiddenReal;
        for (bool hidden : c.requests) row.SetHidden(hidden);
        EXPECT_EQ(row.hiddenWill, c.hiddenWill);
        EXPECT_EQ(row.action, c.action);
    }
    OriginalRow update;
    update.Update();
    EXPECT_EQ(update.action, KwRowAction::Update);
    update.SetHidden(false); // back to what it shows: an update stays
    EXPECT_EQ(update.action, KwRowAction::Update);
}

TEST(OriginalTableTest, CurrentPathsSkipHiddenRows)
{
    OriginalTable table = MakeTable({4, 2});
    table.sections0[0].rows[1].SetHidden(true);
    table.sections0[0].rows[1].hiddenReal = true; // hidden as shown
    table.sections0[0].rows[2].SetHidden(true);   // to be hidden at the next reload

    // Data-source answers follow the pending state: rows 0 and 3 of section 0 remain.
    EXPECT_EQ(table.sections0[0].NumberOfVisibleRows(), 2);
    EXPECT_EQ(table.VisibleOriginalRowWithIndexPath({1, 0})->cell, FakeCell(3));
    EXPECT_EQ(table.VisibleOriginalRowWithIndexPath({2, 0}), nullptr);
    EXPECT_EQ(table.VisibleOriginalRowWithIndexPath({0, 5}), nullptr);
    // What the table shows now: rows 0, 2 and 3.
    EXPECT_EQ(table.ShownOriginalRowWithIndexPath({1, 0})->cell, FakeCell(2));
    EXPECT_EQ(table.sections0[0].VisibleRowIndexWithTableViewCell(FakeCell(3)), 1);
    EXPECT_EQ(table.sections0[0].VisibleRowIndexWithTableViewCell(FakeCell(5)), -1);
    EXPECT_EQ(table.OriginalRowWithTableViewCell(FakeCell(5))->cellPath0, KwCellPath(1, 1));
    EXPECT_EQ(table.OriginalRowWithIndexPath({3, 0})->cell, FakeCell(3));
    EXPECT_EQ(table.OriginalRowWithIndexPath({4, 0}), nullptr);

    const OriginalRow& third = table.sections0[0].rows[3];
    EXPECT_EQ(table.IndexPathForInsertingOriginalRow(third), KwCellPath(1, 0));
    EXPECT_EQ(table.IndexPathForDeletingOriginalRow(third), KwCellPath(2, 0));
}

TEST(OriginalTableTest, BatchOfRowChanges)
{
    struct Case
    {
        const char* name;
        std::vector<int> sections;
        std::vector<KwCellPath> shownToHidden;            // original paths hidden now (committed before)
        std::vector<std::pair<KwCellPath, bool>> changes; // original path, hidden
        bool batch;
        const char* inserts;
        const char* deletes;
    };
    const Case cases[] = {
        {"nothing to do", {3}, {}, {}, false, "", ""},
        {"hide two", {4}, {}, {{{1, 0}, true}, {{3, 0}, true}}, true, "", "0:1 0:3"},
        {"show under a hidden row", {4}, {{0, 0}, {2, 0}}, {{{2, 0}, false}}, true, "0:1", ""},
        {"insert and delete", {3, 3}, {{2, 0}}, {{{2, 0}, false}, {{0, 1}, true}}, true, "0:2", "1:0"},
        {"hide then show", {3}, {}, {{{1, 0}, true}, {{1, 0}, false}}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OriginalTable table = MakeTable(c.sections);
        for (const KwCellPath& path : c.shownToHidden) table.OriginalRowWithIndexPath(path)->SetHidden(true);
        (void)table.PrepareUpdates(); // the batch of the hidden rows is not what this case checks
        for (const auto& [path, hidden] : c.changes) table.OriginalRowWithIndexPath(path)->SetHidden(hidden);
        EXPECT_EQ(table.PrepareUpdates(), c.batch);
        EXPECT_EQ(Paths(table.insertCellPaths), c.inserts);
        EXPECT_EQ(Paths(table.deleteCellPaths), c.deletes);
        // The rows now stand as the table will show them, with nothing pending.
        for (const OriginalSection& section : table.sections0)
            for (const OriginalRow& row : section.rows) {
                EXPECT_EQ(row.action, KwRowAction::None);
                EXPECT_EQ(row.hiddenReal, row.hiddenWill);
            }
    }
}

TEST(OriginalTableTest, CountsThatDoNotAddUpMakeAFullReload)
{
    OriginalTable table = MakeTable({2, 3});
    table.sections0[0].rows[0].SetHidden(true);   // a consistent change in section 0
    table.sections0[1].rows[1].hiddenWill = true; // changed without its action in section 1
    EXPECT_FALSE(table.PrepareUpdates());
    EXPECT_TRUE(table.insertCellPaths.isEmpty());
    EXPECT_TRUE(table.deleteCellPaths.isEmpty());
    EXPECT_TRUE(table.updateCellPaths.isEmpty());
    EXPECT_TRUE(table.sections0[1].rows[1].hiddenReal);

    OriginalTable updated = MakeTable({2});
    updated.sections0[0].rows[1].Update();
    EXPECT_TRUE(updated.PrepareUpdates());
    EXPECT_EQ(Paths(updated.updateCellPaths), "0:1");
}
