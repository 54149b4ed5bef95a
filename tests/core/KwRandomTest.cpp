/*
 * Checks that the seed is non-zero and that random draws stay within their ranges.
 */
#include "core/KwRandom.h"

#include <gtest/gtest.h>

TEST(KwRandom, SeededAndInRange)
{
    EXPECT_NE(randomizeSeed0, 0u);
    EXPECT_EQ(KwRandomUniform(0), 0u);
    EXPECT_EQ(KwRandomUniform(1), 0u);
    bool seen[10] = {};
    for (int i = 0; i < 1000; ++i) {
        const uint32_t r = KwRandomUniform(10);
        ASSERT_LT(r, 10u);
        seen[r] = true;
        const double unit = KwRandomUnit();
        ASSERT_GE(unit, 0.0);
        ASSERT_LE(unit, 1.0);
    }
    // A fair generator has a negligible chance of missing a value in 1000 draws.
    for (bool s : seen) EXPECT_TRUE(s);
}
