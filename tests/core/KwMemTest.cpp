/*
 * Checks the KwMem helpers, which take the address of a block pointer and answer with success or
 * failure. KwMemSimulateFailures sets state that outlives the call and makes coming allocations
 * fail, so TearDown clears it after every test. A failed allocation leaves null, a failed
 * reallocation leaves the old block, and a KwStatus passed along receives the cause.
 */
#include "core/KwMem.h"
#include "core/KwStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

class KwMemTest : public ::testing::Test
{
protected:
    void TearDown() override { KwMemSimulateFailures(0); }
};

TEST_F(KwMemTest, AllocAndReallocKeepTheirData)
{
    // A bogus non-null start value shows that the pointer is overwritten and not freed or read as
    // a block.
    char* block = reinterpret_cast<char*>(1);
    ASSERT_TRUE(KwMemAlloc(&block, 16));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789abcdef", 16);
    ASSERT_TRUE(KwMemRealloc(&block, 4096));
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    block[4095] = 'z';
    std::free(block);

    void* empty = nullptr;
    ASSERT_TRUE(KwMemAlloc(&empty, 0)) << "a size of 0 still gives a block";
    EXPECT_NE(empty, nullptr);
    ASSERT_TRUE(KwMemRealloc(&empty, 0)) << "shrinking to 0 keeps a block";
    EXPECT_NE(empty, nullptr);
    std::free(empty);

    void* first = nullptr;
    ASSERT_TRUE(KwMemRealloc(&first, 8)) << "a null block is allocated";
    EXPECT_NE(first, nullptr);
    std::free(first);
}

TEST_F(KwMemTest, FailuresLeaveNoHalfSetBlock)
{
    void* block = reinterpret_cast<void*>(1);
    KwMemSimulateFailures(1);
    EXPECT_FALSE(KwMemAlloc(&block, 32));
    EXPECT_EQ(block, nullptr);

    char* kept = nullptr;
    ASSERT_TRUE(KwMemAlloc(&kept, 4));
    std::memcpy(kept, "abc", 4);
    KwMemSimulateFailures(1);
    EXPECT_FALSE(KwMemRealloc(&kept, 1 << 20));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept, "abc") << "the old block stays";
    EXPECT_TRUE(KwMemRealloc(&kept, 8)) << "one simulated failure only";
    // A negative size is refused without any simulated failure, and the old block stays as it was.
    EXPECT_FALSE(KwMemRealloc(&kept, -1));
    EXPECT_STREQ(kept, "abc");
    std::free(kept);

    EXPECT_FALSE(KwMemAlloc(&block, -1));
    EXPECT_EQ(block, nullptr);
}

TEST_F(KwMemTest, FailuresReachTheStatus)
{
    KwStatus status;
    status.BeginToWork("Allocate");
    KwMemSimulateFailures(1);
    char* block = nullptr;
    EXPECT_FALSE(KwMemAlloc(&block, 16, &status));
    EXPECT_EQ(status.GetCode(), KW_ERR_NO_MEMORY);
    EXPECT_EQ(status.GetDomain(), QString(KW_DOMAIN_POSIX));

    // A status that already failed stops the chain: nothing is allocated.
    EXPECT_FALSE(KwMemAlloc(&block, 16, &status));
    // The one simulated failure is used up by now, so the failed status alone keeps the block
    // null.
    EXPECT_EQ(block, nullptr);
    KwStatus failed(KW_ERR_IO);
    EXPECT_FALSE(KwMemRealloc(&block, 16, &failed));
    EXPECT_EQ(failed.GetCode(), KW_ERR_IO);
}

TEST_F(KwMemTest, ReportGivesTheResidentSizeInWholePages)
{
    const std::int64_t resident = KwMemReport();
    EXPECT_GT(resident, 1 << 20);
    EXPECT_EQ(resident % ::sysconf(_SC_PAGESIZE), 0);
}

} // namespace
