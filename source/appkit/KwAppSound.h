#pragma once

#include "KwSoundPlayer.h"

#include "core/KwStr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Interface sounds by four-character code. A code is held as a double whose value is the 32-bit code,
// first character in the high byte ('UIcl' is 0x5549636C). Interface codes ('UI..') stand for other
// codes through the sound table; haptic codes ('HA..') ask for haptic feedback; whole numbers from 512
// to 2048 are system sounds. 0 is no sound.

// The code of four characters.
constexpr double KwSoundCode(const char (&code)[5])
{
    return double((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                  (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// One entry of the sound table: the code and what it stands for (a code or a system sound number).
struct KwSound
{
    double code = 0;
    double alias = 0;
};

// The sounds and haptics switches of the settings ("enableFeedbackSounds4", "hapticsOn"); both on until
// the settings are loaded.
extern std::atomic<bool> enableUISounds;
extern std::atomic<bool> enableUIHaptics;
// The system sound now playing, 0 for none.
extern std::atomic<double> playingSoundId;

// Plays the sound or haptic feedback of the code (-1 or the unset value: 'UIac'). A system sound plays
// when sounds are on or force is set, and is not restarted while it still plays; haptic codes give
// feedback when haptics are on. The completion, when given, runs after the feedback or when the sound
// has ended (on any thread); it does not run when nothing is played.
void KwApp_PlaySound(double code, bool force, std::function<void()> completion = {});
void KwApp_PlayUISound(double code, bool force = false);
// Registers or changes what a code stands for: a system sound number (512..2048), a haptic code, 0 for
// silence, or, when another entry already stands for the target, that entry's code.
void KwApp_AliasSound(double code, double target);
// Plays a system sound directly (nothing for 0).
void KwApp_PlaySystemSound(double number);
// What a code finally plays after following the table (0 when it leads round in a circle).
double KwApp_ResolveSound(double code);
// A copy of the sound table (made on first use).
std::vector<KwSound> KwApp_GetSoundTable();

// The haptics of named requests, for pages that ask by name ("SELECT", "IMPACT" ...).
class KwApp_OSHaptics
{
public:
    static KwApp_OSHaptics& Get();
    // The first call finds whether the machine gives haptic feedback (a desktop does not).
    void Init();
    void Enable(bool on) { enabled = on; }
    bool IsOK() const { return ok && enabled; }
    // The feedback a name and letters ask for: the first two letters, in either case, choose the impact
    // style (L light, M medium, H heavy, S soft, R rigid, else medium; V vibrates instead of anything
    // else); the names "SUCCESS", "WARNING", "ERROR", "TOUCH_DOWN" (a medium impact), "SELECT" and
    // "IMPACT". False when they ask for nothing.
    static bool ChooseFeedback(const KwStr& name, const KwStr& letters, KwHapticFeedback* feedback);
    void Play(const KwStr& name, const KwStr& letters);

    bool ok = false;
    bool isMuted = false;
    bool enabled = false;
    int32_t osErr = 0;

private:
    bool initialised_ = false;
};

// The haptics switch of the settings: enables the named-request haptics where the machine has them.
void KwApp_EnableSystemHaptics(bool on);
void KwApp_PlaySystemHaptics(const KwStr& name, const KwStr& letters);
