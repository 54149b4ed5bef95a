/*
 * Checks an array that grows on demand and holds plain as well as owning items, through insertion,
 * removal, sorting, copying and failed allocation. Tracked items count themselves and note their
 * destruction, and the fixture compares the live count before and after each test to find leaks.
 * An insertion that is refused logs a message and returns a scratch item of the calling thread
 * instead of null, so tests capture stderr and ask IsScratchItem. Simulated allocation failures
 * are armed just before the step that should fail and reset in TearDown.
 */
#include "core/KwArray.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Item whose copies and moves check that it was never moved as raw bytes, and that count live items
// and record the order of destruction.
struct Tracked
{
    // Goes up in each constructor and down in the destructor; assignment leaves it alone because
    // no object comes or goes. It is not synchronized, so the test with a second thread uses int
    // items.
    static inline int live = 0;
    // Also receives the ids of temporaries and of items destroyed while shifting, so tests clear
    // it right before the step they look at.
    static inline std::vector<int> destroyed;

    int id = 0;
    std::string text; // long enough to own a heap block
    // The address at which the item was constructed. A raw byte copy would carry the old address
    // along and no longer match its own.
    const Tracked* self = this;

    Tracked() { ++live; }
    // The letter follows from the id, so contents can be checked without a second record: id 27
    // gives 27 % 26 = 1, forty times "b". Ids must not be negative.
    explicit Tracked(int identity) : id(identity), text(std::string(40, char('a' + identity % 26)))
    {
        ++live;
    }
    // Leaves self to its default initializer, so that the copy holds its own address and not that
    // of the source.
    Tracked(const Tracked& other) : id(other.id), text(other.text) { ++live; }
    // The source keeps its id, so its destruction is still noted under that id after the text has
    // gone.
    Tracked(Tracked&& other) noexcept : id(other.id), text(std::move(other.text)) { ++live; }
    Tracked& operator=(const Tracked& other)
    {
        // Only the contents change; self must stay, as the object remains where it was
        // constructed.
        id = other.id;
        text = other.text;
        return *this;
    }
    Tracked& operator=(Tracked&& other) noexcept
    {
        id = other.id;
        text = std::move(other.text);
        return *this;
    }
    ~Tracked()
    {
        EXPECT_EQ(self, this) << "item of id " << id << " was moved as raw bytes";
        destroyed.push_back(id);
        --live;
    }
    bool Intact() const { return self == this && text == std::string(40, char('a' + id % 26)); }
};

// Checks each item on the way, so a comparison of ids also covers the contents and addresses of
// the items.
std::vector<int> Ids(const KwArray<Tracked>& array)
{
    std::vector<int> ids;
    for (const Tracked& item : array) {
        EXPECT_TRUE(item.Intact()) << "id " << item.id;
        ids.push_back(item.id);
    }
    return ids;
}

// Appends one by one, so the capacity follows the growth rule: two or three items give 3 slots,
// four give 7. The local item is destroyed in each pass, which adds to the destroyed list.
KwArray<Tracked> MakeArray(std::initializer_list<int> ids)
{
    KwArray<Tracked> array;
    for (int id : ids) {
        Tracked item(id);
        array.NewItem(array.numberOfItems, &item);
    }
    return array;
}

class KwArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KwArray<Tracked>::IsScratchItem(nullptr); // makes this thread's scratch item before counting
        liveBefore = Tracked::live;
        Tracked::destroyed.clear();
    }
    void TearDown() override
    {
        // A failure that was armed but not used up would otherwise hit the next test.
        KwMemSimulateFailures(0);
        // The arrays of the test body are gone by now, so any difference comes from the array's
        // own handling of items.
        EXPECT_EQ(Tracked::live, liveBefore) << "items leaked or destroyed twice";
    }
    int liveBefore = 0;
};

TEST_F(KwArrayTest, AppendsGrowCapacityToTwiceThePlusOne)
{
    // A full array goes from n slots to 2n + 1: 0, 1, 3, 7, 15. The fourth append finds 3 slots
    // taken and makes 7.
    const int expectedCapacity[] = {1, 3, 3, 7, 7, 7, 7, 15, 15};
    KwArray<double> array;
    EXPECT_EQ(array.itemsCapacity, 0);
    EXPECT_EQ(array.items, nullptr);
    for (int n = 0; n < 9; ++n) {
        const double value = n * 1.5;
        double* slot = array.NewItem(n, &value);
        // The storage may have been replaced by growth, so the returned pointer is compared with
        // items as it is after the call.
        ASSERT_EQ(slot, array.items + n);
        EXPECT_EQ(array.numberOfItems, n + 1);
        EXPECT_EQ(array.itemsCapacity, expectedCapacity[n]) << "after append " << n + 1;
    }
    for (int n = 0; n < 9; ++n) EXPECT_EQ(array.items[n], n * 1.5);
    EXPECT_EQ(*array.NewItem(0), 0.0) << "a null item gives a zeroed one";
}

TEST_F(KwArrayTest, NewItemInsertsAtEveryPosition)
{
    struct Case
    {
        int index;
        std::vector<int> expected;
    };
    // Index 2 equals the number of items and means appending.
    const Case cases[] = {{0, {9, 1, 2}}, {1, {1, 9, 2}}, {2, {1, 2, 9}}};
    for (const Case& c : cases) {
        KwArray<Tracked> array = MakeArray({1, 2});
        const Tracked item(9);
        Tracked* slot = array.NewItem(c.index, &item);
        EXPECT_EQ(slot, array.items + c.index);
        EXPECT_EQ(Ids(array), c.expected) << "index " << c.index;
    }
}

TEST_F(KwArrayTest, OwningItemsSurviveGrowthInsertionRemovalAndSorting)
{
    KwArray<Tracked> array;
    for (int id = 0; id < 20; ++id) {
        Tracked item(id);
        array.NewItem(id % 2 ? 0 : array.numberOfItems, &item); // odd ids in front, so items shift
    }
    EXPECT_EQ(array.numberOfItems, 20);
    EXPECT_EQ(array.itemsCapacity, 31);
    // The order is now 19, 17, 15, 13, 11, 9 and so on, so index 5 is id 9. Removing it before
    // index 0 keeps that position valid; index 0 is then id 19.
    array.RemoveItem(5);
    array.RemoveItem(0);
    // The comparer returns a negative number when a comes first. Small ids keep the subtraction
    // from overflowing.
    array.SortItems([](const Tracked* a, const Tracked* b) { return a->id - b->id; });
    std::vector<int> expected;
    for (int id = 0; id < 20; ++id)
        if (id != 19 && id != 9) expected.push_back(id);
    EXPECT_EQ(Ids(array), expected);
}

TEST_F(KwArrayTest, InsertsACopyOfItsOwnItemWhileGrowing)
{
    KwArray<Tracked> array = MakeArray({1, 2, 3});
    ASSERT_EQ(array.itemsCapacity, 3);
    // The given item lies in the storage that growth replaces, so its value has to be taken before
    // the old block is released.
    array.NewItem(0, &array.items[2]);
    EXPECT_EQ(Ids(array), (std::vector<int>{3, 1, 2, 3}));
    // There are 7 slots for 4 items now, so nothing is moved and the pointer stays valid.
    array.NewItem(4, &array.items[1]); // without growth
    EXPECT_EQ(Ids(array), (std::vector<int>{3, 1, 2, 3, 1}));
}

TEST_F(KwArrayTest, FullArrayThatMustNotGrowRefusesAndSaysSo)
{
    const KwArray<Tracked> source = MakeArray({1, 2});
    KwArray<Tracked> array(source); // a copy has exactly 2 slots
    ASSERT_EQ(array.itemsCapacity, 2);
    // Set after copying, because the flag is not taken over by copies.
    array.dontAutoGrow = true;
    const Tracked item(3);
    testing::internal::CaptureStderr();
    Tracked* slot = array.NewItem(2, &item);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KwArray<Tracked>::IsScratchItem(slot));
    EXPECT_FALSE(KwArray<Tracked>::IsScratchItem(array.items));
    EXPECT_EQ(slot->id, 0) << "the scratch item is a default item, not the given one";
    EXPECT_EQ(array.numberOfItems, 2);
    EXPECT_EQ(array.itemsCapacity, 2);
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2}));
    // Searching backwards from position 0 matches only at the very start of the log. The bytes E2
    // 80 A2 are a bullet in UTF-8.
    EXPECT_EQ(log.rfind("\xE2\x80\xA2 Tessaro+: KwArray: insertion into a full array", 0), 0u) << log;

    KwArray<int> empty;
    // The flag does not stop the first allocation: an array without storage still gets one slot,
    // and only the second insertion is refused.
    empty.dontAutoGrow = true;
    const int value = 7;
    int* first = empty.NewItem(0, &value);
    EXPECT_FALSE(KwArray<int>::IsScratchItem(first));
    EXPECT_EQ(empty.numberOfItems, 1);
    EXPECT_EQ(empty.itemsCapacity, 1);
    EXPECT_TRUE(KwArray<int>::IsScratchItem(empty.NewItem(1, &value)));
}

TEST_F(KwArrayTest, ScratchItemIsPerThreadAndHandedOutClean)
{
    KwArray<int> full;
    full.NewItem(0);
    full.dontAutoGrow = true;
    testing::internal::CaptureStderr();
    int* scratch = full.NewItem(1);
    *scratch = 42; // lost, as the answer said
    // The scratch item is reset each time it is handed out, so the 42 written above is gone.
    EXPECT_EQ(*full.NewItem(1), 0) << "a failed insertion never hands out an earlier caller's data";
    int* otherThreadScratch = nullptr;
    std::thread([&] { otherThreadScratch = full.NewItem(1); }).join();
    testing::internal::GetCapturedStderr();
    // The pointers are only compared, not read through, as the other thread has ended.
    EXPECT_NE(otherThreadScratch, scratch);
    EXPECT_FALSE(KwArray<int>::IsScratchItem(otherThreadScratch)) << "not this thread's scratch";
}

TEST_F(KwArrayTest, FailedGrowthLeavesTheArrayAsItWas)
{
    KwArray<Tracked> array = MakeArray({1, 2, 3});
    Tracked* storage = array.items;
    const Tracked item(4);
    // Makes just the next allocation fail. The array is full at 3 items, so the insertion below
    // has to allocate and uses the failure up.
    KwMemSimulateFailures(1);
    testing::internal::CaptureStderr();
    Tracked* slot = array.NewItem(3, &item);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KwArray<Tracked>::IsScratchItem(slot));
    EXPECT_NE(log.find("no memory"), std::string::npos) << log;
    // The same block as before shows that the old storage is given up only once a new one is
    // there.
    EXPECT_EQ(array.items, storage);
    EXPECT_EQ(array.itemsCapacity, 3);
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2, 3}));
    Tracked* added = array.NewItem(3, &item);
    EXPECT_EQ(added, array.items + 3) << "works again once memory is there";
}

TEST_F(KwArrayTest, IndexesOutsideTheArrayAreRefused)
{
    KwArray<Tracked> array = MakeArray({1, 2});
    testing::internal::CaptureStderr();
    // Insertion accepts 0 up to the number of items, removal one less: with 2 items, NewItem
    // refuses 3 and RemoveItem already refuses 2.
    EXPECT_TRUE(KwArray<Tracked>::IsScratchItem(array.NewItem(-1)));
    EXPECT_TRUE(KwArray<Tracked>::IsScratchItem(array.NewItem(3)));
    EXPECT_FALSE(array.RemoveItem(2));
    EXPECT_FALSE(array.RemoveItem(-1));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("removal outside the array (index 2, 2 items"), std::string::npos) << log;
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2}));
}

TEST_F(KwArrayTest, RemovingAndFreeingDestroyLastFirst)
{
    KwArray<Tracked> array = MakeArray({1, 2, 3, 4});
    Tracked::destroyed.clear();
    EXPECT_TRUE(array.RemoveItem(0));
    EXPECT_EQ(Ids(array), (std::vector<int>{2, 3, 4}));
    // The thread's scratch item is part of liveBefore, so the difference is exactly what the array
    // holds.
    EXPECT_EQ(Tracked::live - liveBefore, 3);

    Tracked::destroyed.clear();
    array.RemoveAll();
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(array.numberOfItems, 0);
    // RemoveAll destroys the items but keeps the 7 slots for reuse, while Free below gives up the
    // storage too.
    EXPECT_EQ(array.itemsCapacity, 7);
    EXPECT_NE(array.items, nullptr);

    array = MakeArray({5, 6});
    // Cleared after the assignment, which destroys the temporaries of MakeArray and the array's
    // earlier contents.
    Tracked::destroyed.clear();
    array.Free();
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{6, 5}));
    EXPECT_EQ(array.itemsCapacity, 0);
    EXPECT_EQ(array.items, nullptr);
    Tracked* added = array.NewItem(0);
    EXPECT_EQ(added, array.items) << "a freed array is usable again";
}

TEST_F(KwArrayTest, CopiesAreExactAndIndependent)
{
    KwArray<Tracked> source = MakeArray({1, 2, 3, 4});
    source.dontAutoGrow = true;
    KwArray<Tracked> copy(source);
    // The source has 7 slots for its 4 items; a copy allocates only what the items need.
    EXPECT_EQ(copy.itemsCapacity, 4);
    EXPECT_FALSE(copy.dontAutoGrow);
    copy.RemoveItem(0);
    EXPECT_EQ(Ids(source), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Ids(copy), (std::vector<int>{2, 3, 4}));

    copy = source;
    EXPECT_EQ(Ids(copy), (std::vector<int>{1, 2, 3, 4}));
    const KwArray<Tracked>& same = copy; // assigned to itself
    // Assignment to itself must not destroy the items before they are read.
    copy = same;
    EXPECT_EQ(Ids(copy), (std::vector<int>{1, 2, 3, 4}));

    KwArray<Tracked> moved(std::move(copy));
    // The move takes over the storage, so the source must be left empty or both arrays would
    // destroy the same items.
    EXPECT_EQ(copy.numberOfItems, 0);
    EXPECT_EQ(copy.items, nullptr);
    EXPECT_EQ(Ids(moved), (std::vector<int>{1, 2, 3, 4}));

    KwArray<Tracked> empty;
    KwArray<Tracked> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.items, nullptr);
    EXPECT_EQ(emptyCopy.itemsCapacity, 0);
}

TEST_F(KwArrayTest, FailedCopiesLoseNothingTheyHad)
{
    KwArray<Tracked> source = MakeArray({1, 2});
    testing::internal::CaptureStderr();
    // Armed after the source is built, so that the failure hits the copy and not MakeArray. The
    // same holds for the target below.
    KwMemSimulateFailures(1);
    KwArray<Tracked> copy(source);
    // A constructor has no result to return, so an empty array and the log are the only signs of
    // the failure.
    EXPECT_EQ(copy.numberOfItems, 0) << "a copy without storage is empty";
    EXPECT_EQ(copy.items, nullptr);

    KwArray<Tracked> target = MakeArray({7});
    KwMemSimulateFailures(1);
    // The new storage has to be obtained before the old items are let go, or the 7 would be lost.
    target = source;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Ids(target), (std::vector<int>{7})) << "a failed assignment keeps the old items";
    EXPECT_NE(log.find("copy failed"), std::string::npos) << log;
    EXPECT_NE(log.find("assignment failed"), std::string::npos) << log;
}

TEST_F(KwArrayTest, ArraysOfArraysRelocateWithoutLoss)
{
    // Records that hold arrays are themselves items of arrays (filters and their parameters).
    KwArray<KwArray<Tracked>> outer;
    for (int i = 0; i < 5; ++i) {
        KwArray<Tracked> inner = MakeArray({i, i + 1});
        // The inner array is destroyed at the end of each pass, so the outer one needs its own
        // copy. Inserting in front also shifts the earlier arrays each time, which leaves {4, 5}
        // first and {0, 1} last.
        outer.NewItem(0, &inner);
    }
    EXPECT_EQ(Ids(outer.items[0]), (std::vector<int>{4, 5}));
    EXPECT_EQ(Ids(outer.items[4]), (std::vector<int>{0, 1}));
}

TEST_F(KwArrayTest, SortOrdersByTheComparer)
{
    KwArray<Tracked> array = MakeArray({3, 1, 2});
    array.SortItems([](const Tracked* a, const Tracked* b) { return a->id - b->id; });
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2, 3}));
    bool descending = true;
    // A comparer may capture variables, so SortItems has to accept more than plain function
    // pointers.
    array.SortItems([&](const Tracked* a, const Tracked* b) { return descending ? b->id - a->id : 0; });
    EXPECT_EQ(Ids(array), (std::vector<int>{3, 2, 1}));
    KwArray<Tracked> empty;
    // Without storage the items pointer is null, and sorting must cope with that.
    empty.SortItems([](const Tracked*, const Tracked*) { return 0; });
    EXPECT_EQ(empty.numberOfItems, 0);
}

} // namespace
