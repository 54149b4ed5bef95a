/*
 * Exercises KwPtrList with pointers to local ints. Items walks the nodes from First and copies the
 * values, so each expected vector shows the list's order.
 */
#include "core/KwPtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Items(const KwPtrList<int>& list)
{
    std::vector<int> items;
    for (const auto* node = list.First(); node; node = node->next) items.push_back(*node->item);
    return items;
}

} // namespace

TEST(KwPtrList, AddsAtTheFrontAndRemovesTheFirstNodeOfAnItem)
{
    int a = 1, b = 2, c = 3, missing = 9;
    KwPtrList<int> list;
    EXPECT_TRUE(list.IsEmpty());
    list.Add(&a);
    list.Add(&b);
    list.Add(&a);
    list.Add(&c);
    EXPECT_EQ(Items(list), (std::vector<int>{3, 1, 2, 1}));
    EXPECT_EQ(list.Find([](const int* item) { return *item < 3; }), &a);
    EXPECT_EQ(list.CountIf([&a](const int* item) { return item == &a; }), 2);

    list.Remove(&missing);
    // The list holds &a twice. Only the node nearer the front goes, turning 3, 1, 2, 1 into 3, 2,
    // 1.
    list.Remove(&a);
    EXPECT_EQ(Items(list), (std::vector<int>{3, 2, 1}));
    list.Remove(&c);
    EXPECT_EQ(Items(list), (std::vector<int>{2, 1}));

    EXPECT_EQ(list.RemoveAll(), 2);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.RemoveAll(), 0);
    EXPECT_EQ(a + b + c, 6); // the items themselves are untouched
}
