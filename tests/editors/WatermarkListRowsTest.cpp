#include "editors/WatermarkListRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rows = WatermarkListRows;

// Lists compared as vectors (an empty QList has no data to compare).
template <class T>
std::vector<T> V(const QList<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

TEST(WatermarkListRows, SearchMatchesNamesInAnyCase)
{
    const QStringList names{"my logo", "Logo 2", "Lgo", "", "LOGOTYPE", "50% off"};
    const struct
    {
        const char* text;
        QList<int> found;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5}}, // no text: every record
        {"LOGO", {0, 1, 4}},
        {"logo 2", {1}},
        {"%", {5}}, // no pattern characters
        {"x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(V(Rows::Search(names, QString::fromUtf8(c.text))), V(c.found)) << c.text;
}

TEST(WatermarkListRows, RowsOfEachMode)
{
    const QList<double> store{11, 22, 33, 44};
    EXPECT_EQ(Rows::ModeOf(false, ""), Rows::Mode::All);
    EXPECT_EQ(Rows::ModeOf(false, "a"), Rows::Mode::Search);
    EXPECT_EQ(Rows::ModeOf(true, "a"), Rows::Mode::Arrange);
    EXPECT_EQ(V(Rows::RowIds(Rows::Mode::All, store, {}, {})), V(store));
    // Found indices outside the store are passed over.
    EXPECT_EQ(V(Rows::RowIds(Rows::Mode::Search, store, {1, 3, 9, -1}, {})), (std::vector<double>{22, 44}));
    // Arranged ids whose record is gone are left out.
    EXPECT_EQ(V(Rows::RowIds(Rows::Mode::Arrange, store, {}, {44, 55, 11})), (std::vector<double>{44, 11}));
}

TEST(WatermarkListRows, NextActiveWalksForwardAndWraps)
{
    const struct
    {
        QList<bool> active;
        int start, next;
    } cases[] = {
        {{false, true, false, false, true}, 4, 1}, // wraps from the last row to the first
        {{false, true, false, false, true}, 1, 4}, // forward
        {{false, false, true}, 2, 2},              // the only active row is the start: chosen again
        {{false, false, false}, 0, -1},            // none active
        {{true, true}, 5, -1},                     // start outside the rows
        {{}, 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Rows::NextActiveRow(c.active, c.start), c.next) << c.start;
    const QList<double> ids{11, 22, 33};
    EXPECT_EQ(Rows::NextActiveStartRow(ids, 33, 0), 2); // the last chosen one, when it is listed
    EXPECT_EQ(Rows::NextActiveStartRow(ids, 99, 1), 1); // else the first visible row
    EXPECT_EQ(Rows::NextActiveStartRow(ids, 0, 7), 2);
}

TEST(WatermarkListRows, MoveClampsAndRefusesNothingToDo)
{
    const struct
    {
        int from, to;
        bool moved;
        QList<double> after;
    } cases[] = {
        {2, 0, true, {33, 11, 22}},   {0, 2, true, {22, 33, 11}},
        {0, 9, true, {22, 33, 11}},  // clamped to the last row
        {2, -4, true, {33, 11, 22}}, // clamped to the first row
        {1, 1, false, {11, 22, 33}}, // same row
        {2, 5, false, {11, 22, 33}}, // the last row to beyond the end: same row once clamped
        {3, 0, false, {11, 22, 33}}, // source outside the rows
        {-1, 0, false, {11, 22, 33}},
    };
    for (const auto& c : cases) {
        QList<double> ids{11, 22, 33};
        EXPECT_EQ(Rows::MoveRow(ids, c.from, c.to), c.moved) << c.from << " to " << c.to;
        EXPECT_EQ(V(ids), V(c.after)) << c.from << " to " << c.to;
    }
}

TEST(WatermarkListRows, DeselectAllThenReselect)
{
    const QList<double> store{11, 22, 33, 44};
    const QList<double> deselected = Rows::DeselectAll(store, {true, false, true, false});
    EXPECT_EQ(V(deselected), (std::vector<double>{11, 33}));
    // Reselect keeps the list's order and passes over records deleted meanwhile (and doubles).
    EXPECT_EQ(V(Rows::Reselect({33, 99, 11, 33}, store)), (std::vector<double>{33, 11}));
    EXPECT_TRUE(Rows::Reselect({99}, store).isEmpty());
}

TEST(WatermarkListRows, CommittingAnArrangement)
{
    const QList<double> store{11, 22, 33};
    const struct
    {
        QList<double> arranged, deleted, order;
        bool everything;
    } cases[] = {
        {{33, 11}, {22}, {33, 11}, false},
        {{11, 22, 33}, {}, {11, 22, 33}, false},
        {{33, 99, 11, 22}, {}, {33, 11, 22}, false}, // ids without a record are skipped
        {{}, {11, 22, 33}, {}, true},                // every row deleted: asked first
    };
    for (const auto& c : cases) {
        const Rows::Commit commit = Rows::CommitArrangement(store, c.arranged);
        EXPECT_EQ(V(commit.deleted), V(c.deleted));
        EXPECT_EQ(V(commit.order), V(c.order));
        EXPECT_EQ(commit.deletesEverything, c.everything);
    }
    EXPECT_FALSE(Rows::CommitArrangement({}, {}).deletesEverything); // an empty store loses nothing
}

} // namespace
