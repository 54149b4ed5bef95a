// Interface sounds: the code table, the switches and the no-restart rule, through a recording player.
#include "appkit/KwAppSound.h"

#include "support/FakeSoundPlayer.h"

#include <gtest/gtest.h>

namespace {

// Restores the switches and ends what plays.
class KwAppSoundTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        player.Finish();
        enableUISounds = true;
        enableUIHaptics = true;
    }
    FakeSoundPlayer player;
};

} // namespace

TEST_F(KwAppSoundTest, TableResolvesEveryCodeToItsSound)
{
    EXPECT_EQ(KwSoundCode("UIcl"), double(0x5549636C));
    struct Case
    {
        double code;
        double stored;
        double plays;
    };
    const Case cases[] = {
        {KwSoundCode("UIen"), KwSoundCode("HAil"), KwSoundCode("HAil")},
        {KwSoundCode("UIse"), KwSoundCode("HAse"), KwSoundCode("HAse")},
        {KwSoundCode("UIto"), KwSoundCode("UIse"), KwSoundCode("HAse")},
        {KwSoundCode("UIul"), KwSoundCode("UIlo"), 1305},
        {KwSoundCode("UIac"), KwSoundCode("UIta"), 1103},
        {KwSoundCode("UIaz"), KwSoundCode("UIta"), 1103},
        {KwSoundCode("UIer"), 1053, 1053},
        {KwSoundCode("UIrs"), 1034, 1034},
    };
    const std::vector<KwSound> table = KwApp_GetSoundTable();
    EXPECT_EQ(table.size(), 20u);
    for (const Case& c : cases) {
        bool found = false;
        for (const KwSound& entry : table) {
            if (entry.code != c.code) continue;
            found = true;
            EXPECT_EQ(entry.alias, c.stored) << c.code;
        }
        EXPECT_TRUE(found) << c.code;
        EXPECT_EQ(KwApp_ResolveSound(c.code), c.plays) << c.code;
    }
    // Every system sound the table plays has a desktop event sound.
    for (const KwSound& entry : table) {
        const double plays = KwApp_ResolveSound(entry.code);
        if (plays < 4096) {
            EXPECT_NE(KwSoundPlayer_EventIdOf(plays), nullptr) << plays;
        }
    }
    EXPECT_EQ(KwSoundPlayer_EventIdOf(1053), std::string("dialog-error"));
    EXPECT_EQ(KwSoundPlayer_EventIdOf(999), nullptr);
}

TEST_F(KwAppSoundTest, PlaysThroughTheSwitchesAndNeverRestartsAPlayingSound)
{
    KwApp_PlaySound(-1, false);
    EXPECT_EQ(player.sounds, std::vector<double>{1103});
    EXPECT_EQ(player.interfaceSounds, std::vector<bool>{true});

    // Still playing: the same sound is not started again; another one is.
    KwApp_PlayUISound(KwSoundCode("UIac"));
    KwApp_PlayUISound(KwSoundCode("UIcl"));
    EXPECT_EQ(player.sounds, (std::vector<double>{1103, 1018}));
    bool completed = false;
    player.Finish();
    KwApp_PlaySound(KwSoundCode("UIta"), false, [&] { completed = true; });
    EXPECT_EQ(player.sounds.back(), 1103);
    EXPECT_FALSE(completed);
    player.Finish();
    EXPECT_TRUE(completed);
    EXPECT_EQ(playingSoundId.load(), 0);

    // Sounds off: silent unless forced, and a forced sound is no interface sound.
    player.sounds.clear();
    player.interfaceSounds.clear();
    enableUISounds = false;
    completed = false;
    KwApp_PlaySound(KwSoundCode("UIcl"), false, [&] { completed = true; });
    EXPECT_TRUE(player.sounds.empty());
    EXPECT_FALSE(completed);
    KwApp_PlayUISound(KwSoundCode("UIer"), true);
    EXPECT_EQ(player.sounds, std::vector<double>{1053});
    EXPECT_EQ(player.interfaceSounds, std::vector<bool>{false});

    // An unknown interface code is played as the number it is: the desktop has no sound for it.
    player.Finish();
    enableUISounds = true;
    KwApp_PlayUISound(KwSoundCode("UIzz"));
    EXPECT_EQ(player.sounds.back(), KwSoundCode("UIzz"));
}

TEST_F(KwAppSoundTest, HapticCodesFollowTheHapticsSwitch)
{
    bool completed = false;
    KwApp_PlaySound(KwSoundCode("UIto"), false, [&] { completed = true; });
    EXPECT_EQ(player.sounds, std::vector<double>{1104});
    EXPECT_EQ(player.haptics, std::vector<KwHapticFeedback>{KwHapticFeedback::Selection});
    EXPECT_TRUE(completed);

    // With sounds off the selection click is silent too; with haptics off nothing happens at all.
    player.sounds.clear();
    enableUISounds = false;
    KwApp_PlayUISound(KwSoundCode("UIse"));
    EXPECT_TRUE(player.sounds.empty());
    EXPECT_EQ(player.haptics.size(), 2u);
    enableUIHaptics = false;
    completed = false;
    KwApp_PlaySound(KwSoundCode("HAsu"), false, [&] { completed = true; });
    EXPECT_EQ(player.haptics.size(), 2u);
    EXPECT_FALSE(completed);
}

TEST_F(KwAppSoundTest, AliasRulesAndCircles)
{
    const size_t before = KwApp_GetSoundTable().size();
    KwApp_AliasSound(KwSoundCode("UIx1"), 300); // no valid target, no entry stands for it
    EXPECT_EQ(KwApp_GetSoundTable().size(), before);
    KwApp_AliasSound(KwSoundCode("UIx1"), 0); // a silent alias
    EXPECT_EQ(KwApp_GetSoundTable().size(), before + 1);
    KwApp_PlayUISound(KwSoundCode("UIx1"));
    EXPECT_TRUE(player.sounds.empty());

    // A target another entry already stands for is reached through that entry.
    KwApp_AliasSound(KwSoundCode("UIx2"), 1053);
    EXPECT_EQ(KwApp_GetSoundTable().back().alias, KwSoundCode("UIer"));

    // Aliases that lead round in a circle play nothing instead of looping.
    KwApp_AliasSound(KwSoundCode("UIer"), KwSoundCode("UIer")); // now 'UIer' -> 'UIx2' -> 'UIer'
    EXPECT_EQ(KwApp_ResolveSound(KwSoundCode("UIer")), 0);
    KwApp_PlayUISound(KwSoundCode("UIer"));
    EXPECT_TRUE(player.sounds.empty());
    KwApp_AliasSound(KwSoundCode("UIer"), 1053);
    EXPECT_EQ(KwApp_ResolveSound(KwSoundCode("UIer")), 1053);
}

TEST_F(KwAppSoundTest, NamedHapticsChooseTheirFeedback)
{
    struct Case
    {
        const char* name;
        const char* letters;
        bool gives;
        KwHapticFeedback feedback;
    };
    const Case cases[] = {
        {"IMPACT", "", true, KwHapticFeedback::ImpactMedium},
        {"IMPACT", "hL", true, KwHapticFeedback::ImpactLight},
        {"IMPACT", "sr", true, KwHapticFeedback::ImpactSoft},
        {"IMPACT", "Rx", true, KwHapticFeedback::ImpactRigid},
        {"IMPACT", "xxH", true, KwHapticFeedback::ImpactMedium},
        {"TOUCH_DOWN", "L", true, KwHapticFeedback::ImpactMedium},
        {"SELECT", "", true, KwHapticFeedback::Selection},
        {"ERROR", "L", true, KwHapticFeedback::NotificationError},
        {"SUCCESS", "", true, KwHapticFeedback::NotificationSuccess},
        {"select", "", false, KwHapticFeedback::Selection},
        {"", "", false, KwHapticFeedback::Selection},
        {"SELECT", "Lv", true, KwHapticFeedback::Vibrate},
        {"", "V", true, KwHapticFeedback::Vibrate},
    };
    for (const Case& c : cases) {
        KwHapticFeedback feedback = KwHapticFeedback::Selection;
        EXPECT_EQ(KwApp_OSHaptics::ChooseFeedback(c.name, c.letters, &feedback), c.gives)
            << c.name << c.letters;
        if (c.gives) {
            EXPECT_EQ(feedback, c.feedback) << c.name << c.letters;
        }
    }
    // A desktop has no haptic engine: switching haptics on leaves the named requests inert.
    KwApp_EnableSystemHaptics(true);
    KwApp_PlaySystemHaptics("SELECT", "");
    EXPECT_FALSE(KwApp_OSHaptics::Get().IsOK());
    EXPECT_TRUE(player.haptics.empty());
}
