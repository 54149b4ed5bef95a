/*
 * Checks on which passes the user is asked to rate the app, and how the stored counter moves. The
 * fixture replaces the global reachability probe with one that answers from gState, and resets the
 * counter before and after each test. The tests write the counter, ask once and read it back, so
 * both the answer and the stored result are seen.
 */
#include "appkit/KwAppPR.h"
#include "appkit/KwAppInternet.h"

#include "core/KwSettings.h"

#include <gtest/gtest.h>

namespace {

KwInternetState gState = KwInternetState::Online;
KwInternetState FakeProbe()
{
    return gState;
}

class RaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gState = KwInternetState::Online;
        gAppReachabilityProbe = &FakeProbe;
        KwAppPR::ResetAppStoreRater();
    }
    void TearDown() override
    {
        gAppReachabilityProbe = saved_;
        KwAppPR::ResetAppStoreRater();
    }
    // The fallback -99 is a number no test writes, so a missing setting cannot pass for a count or
    // for -1.
    static float Counter() { return KwFileLoadNumSetting(KwAppPR::RaterCounterKey().constData(), -99); }
    static void SetCounter(float n) { (void)KwFileSaveNumSetting(KwAppPR::RaterCounterKey().constData(), n); }

private:
    // Initialised when the fixture is constructed, before SetUp replaces the probe, so it holds
    // the original.
    KwAppReachabilityProbe saved_ = gAppReachabilityProbe;
};

} // namespace

TEST_F(RaterTest, AsksOnTheThirdEighthAndTwentySecondPass)
{
    EXPECT_TRUE(KwAppPR::RaterCounterKey().startsWith("rateInAppStore-"));
    for (int n = 0; n <= 25; ++n) {
        SetCounter(float(n));
        // The counter holds the passes already made, so 2, 7 and 21 are the third, eighth and
        // twenty-second pass. It rises by one whatever the answer.
        EXPECT_EQ(KwAppPR::ShallAskToRateInAppStore(), n == 2 || n == 7 || n == 21) << n;
        EXPECT_EQ(Counter(), float(n + 1)) << n;
    }
    SetCounter(-1); // never again
    EXPECT_FALSE(KwAppPR::ShallAskToRateInAppStore());
    EXPECT_EQ(Counter(), -1);

    // From a reset, the third pass asks.
    KwAppPR::ResetAppStoreRater();
    EXPECT_FALSE(KwAppPR::ShallAskToRateInAppStore());
    EXPECT_FALSE(KwAppPR::ShallAskToRateInAppStore());
    EXPECT_TRUE(KwAppPR::ShallAskToRateInAppStore());
}

TEST_F(RaterTest, WithoutInternetNothingCounts)
{
    // At 2 the next pass would ask. Offline it neither asks nor counts, so the same 2 still leads
    // to the question below.
    SetCounter(2);
    gState = KwInternetState::Offline;
    EXPECT_FALSE(KwAppPR::ShallAskToRateInAppStore());
    EXPECT_EQ(Counter(), 2);
    // An unknown state does not hold the user back.
    gState = KwInternetState::Unknown;
    EXPECT_TRUE(KwAppPR::ShallAskToRateInAppStore());
    // There is no store to open.
    EXPECT_FALSE(KwApp_PresentAppStoreRaterPage(0));
    EXPECT_FALSE(KwApp_PresentAppStoreRaterPage(12345));
}
