/*
 * Plays interface sounds and haptics by code. A table links each code to a system sound number, a
 * haptic code or another entry, and KwApp_PlaySound follows those links before it chooses between
 * the haptic and the sound path. One lock guards the table, which is filled on first use. The
 * switches and the code of the playing sound are atomics outside that lock. Haptics requested by
 * name take a separate path through KwApp_OSHaptics and do not use the table.
 */
#include "KwAppSound.h"

#include "core/KwDefs.h"
#include "core/KwPrint.h"

#include <cmath>
#include <mutex>

std::atomic<bool> enableUISounds{true};
std::atomic<bool> enableUIHaptics{true};
std::atomic<double> playingSoundId{0};

namespace {

constexpr size_t kTableCapacity = 100;

std::recursive_mutex gSoundsLock;
std::vector<KwSound> gSounds;

bool IsHapticCode(double code)
{
    // The range test comes first because converting a double outside the range of uint32_t is
    // undefined. The upper 16 bits mark a haptic; the lower 16 tell which one.
    return code > 0 && code < 4294967296.0 && (uint32_t(code) >> 16) == 0x4841; // 'HA'
}

bool IsValidTarget(double target)
{
    return (target >= 512 && target <= 2048 && target == std::floor(target)) || IsHapticCode(target);
}

void AliasSound(double code, double target)
{
    KwSound* update = nullptr;
    const KwSound* matching = nullptr;
    for (KwSound& entry : gSounds)
        if (entry.code == code || entry.code == target) update = &entry;
    // When another entry already leads to the target, the code is linked to that entry and not to
    // the target. UIta holds 1103, so UIac is stored as an alias of UIta; giving UIta a new sound
    // later changes UIac with it.
    for (const KwSound& entry : gSounds)
        if (&entry != update && entry.alias == target) matching = &entry;
    // A target that is neither playable nor in use is dropped without a message. 0 is accepted and
    // silences the code, as KwApp_PlaySound stops at 0.
    if (!matching && !IsValidTarget(target) && target != 0) return;
    // Taken out before the table can grow, so no pointer from the search is used after push_back.
    const double alias = matching ? matching->code : target;
    if (!update) {
        if (gSounds.size() >= kTableCapacity) {
            KwPrint("Sound table full: %.0f not registered", code);
            return;
        }
        gSounds.push_back(KwSound{});
        update = &gSounds.back();
    }
    update->code = code;
    update->alias = alias;
}

// Made once, under the lock.
void EnsureTable()
{
    // A plain flag is enough because each caller already holds gSoundsLock.
    static bool built = false;
    if (built) return;
    built = true;
    gSounds.reserve(kTableCapacity);
    const struct
    {
        double code, target;
    } registrations[] = {
        {KwSoundCode("UIen"), KwSoundCode("HAil")},
        {KwSoundCode("UIex"), KwSoundCode("HAis")},
        {KwSoundCode("UIse"), KwSoundCode("HAse")},
        {KwSoundCode("UIto"), KwSoundCode("HAse")},
        {KwSoundCode("UIta"), 1103},
        {KwSoundCode("UIlo"), 1305},
        {KwSoundCode("UIul"), 1305},
        {KwSoundCode("UIcl"), 1018},
        {KwSoundCode("UIac"), 1103},
        {KwSoundCode("UIam"), 1103},
        {KwSoundCode("UIde"), 1105},
        {KwSoundCode("UIat"), 1111},
        {KwSoundCode("UIca"), 1119},
        {KwSoundCode("UIsu"), 1054},
        {KwSoundCode("UIwa"), 1112},
        {KwSoundCode("UIer"), 1053},
        {KwSoundCode("UIqu"), 1117},
        {KwSoundCode("UIah"), 1407},
        {KwSoundCode("UIaz"), 1103},
        {KwSoundCode("UIrs"), 1034},
    };
    // The order matters: the first code with a target holds it directly and later ones link to
    // that code. UIse gets HAse, and UIto then gets UIse.
    for (const auto& registration : registrations) AliasSound(registration.code, registration.target);
}

double Resolve(double code)
{
    // Each hop follows one entry; more hops than entries means the aliases go round in a circle.
    for (size_t hops = 0; hops <= gSounds.size(); ++hops) {
        const KwSound* found = nullptr;
        for (const KwSound& entry : gSounds)
            if (entry.code == code) {
                found = &entry;
                break;
            }
        // The end of the chain: UIac leads to UIta, then to 1103, which has no entry. A code that
        // was never registered comes back unchanged, so plain system sound numbers can be played
        // too.
        if (!found) return code;
        code = found->alias;
    }
    KwPrint("Sound %.0f: its aliases go round in a circle", code);
    return 0;
}

void GiveHapticFeedback(double code)
{
    KwSoundPlayer& player = KwApp_GetSoundPlayer();
    switch (uint32_t(code)) {
    case uint32_t(KwSoundCode("HAil")): player.PlayHaptic(KwHapticFeedback::ImpactLight); break;
    case uint32_t(KwSoundCode("HAim")): player.PlayHaptic(KwHapticFeedback::ImpactMedium); break;
    case uint32_t(KwSoundCode("HAih")): player.PlayHaptic(KwHapticFeedback::ImpactHeavy); break;
    case uint32_t(KwSoundCode("HAis")): player.PlayHaptic(KwHapticFeedback::ImpactSoft); break;
    case uint32_t(KwSoundCode("HAir")): player.PlayHaptic(KwHapticFeedback::ImpactRigid); break;
    case uint32_t(KwSoundCode("HAsu")): player.PlayHaptic(KwHapticFeedback::NotificationSuccess); break;
    case uint32_t(KwSoundCode("HAwa")): player.PlayHaptic(KwHapticFeedback::NotificationWarning); break;
    case uint32_t(KwSoundCode("HAer")): player.PlayHaptic(KwHapticFeedback::NotificationError); break;
    case uint32_t(KwSoundCode("HAse")):
        // The selection click is a sound on a desktop: the sounds switch mutes it too.
        if (enableUISounds) KwApp_PlaySystemSound(1104);
        player.PlayHaptic(KwHapticFeedback::Selection);
        break;
    default: break;
    }
}

} // namespace

void KwApp_AliasSound(double code, double target)
{
    const std::lock_guard<std::recursive_mutex> lock(gSoundsLock);
    EnsureTable();
    AliasSound(code, target);
}

double KwApp_ResolveSound(double code)
{
    const std::lock_guard<std::recursive_mutex> lock(gSoundsLock);
    EnsureTable();
    return Resolve(code);
}

std::vector<KwSound> KwApp_GetSoundTable()
{
    const std::lock_guard<std::recursive_mutex> lock(gSoundsLock);
    EnsureTable();
    return gSounds;
}

void KwApp_PlaySystemSound(double number)
{
    if (number == 0) return;
    KwApp_GetSoundPlayer().PlaySystemSound(number, true, {});
}

void KwApp_PlaySound(double code, bool force, std::function<void()> completion)
{
    if (KwIsDefaultArg(code)) code = KwSoundCode("UIac");
    code = KwApp_ResolveSound(code);
    // Silenced codes and circular aliases both arrive here as 0. The completion does not run on
    // this or the other early returns of this function.
    if (code == 0) return;

    if (IsHapticCode(code)) {
        // force does not overrule this switch, as it does the sounds switch below.
        if (!enableUIHaptics) return;
        GiveHapticFeedback(code);
        if (completion) completion();
        playingSoundId = 0;
        return;
    }

    // Compares resolved codes, so UIta and UIac count as the same sound while both lead to 1103. A
    // repeat is dropped even when forced.
    if (playingSoundId == code) return;
    if (!enableUISounds && !force) return;
    // Set before the call, so that a completion running inside it finds its own code to clear.
    playingSoundId = code;
    KwApp_GetSoundPlayer().PlaySystemSound(code, !force, [code, completion = std::move(completion)] {
        double playing = code;
        // Clears the code only if it is still this sound's. When 1105 has started before 1103
        // ends, 1105 stays. The local copy is needed because a failed exchange overwrites it.
        playingSoundId.compare_exchange_strong(playing, 0.0);
        if (completion) completion();
    });
}

void KwApp_PlayUISound(double code, bool force)
{
    KwApp_PlaySound(code, force);
}

// Haptics of named requests.

KwApp_OSHaptics& KwApp_OSHaptics::Get()
{
    static KwApp_OSHaptics haptics;
    return haptics;
}

void KwApp_OSHaptics::Init()
{
    // Only the first call sets the fields; later calls leave ok and enabled as they find them.
    if (initialised_) return;
    initialised_ = true;
    // A desktop computer has no haptic engine.
    ok = false;
    enabled = false;
}

bool KwApp_OSHaptics::ChooseFeedback(const KwStr& name, const KwStr& letters, KwHapticFeedback* feedback)
{
    // Only the first two letters count, in either case. V wins over any name; otherwise the
    // letters matter for IMPACT alone, in the order tested and not as written: "hl" gives light,
    // and no known letter gives medium.
    const QString style = letters.GetQString().left(2).toUpper();
    const auto either = [&style](QChar letter) { return style.contains(letter); };
    if (either(QLatin1Char('V'))) {
        *feedback = KwHapticFeedback::Vibrate;
        return true;
    }
    KwHapticFeedback impact = KwHapticFeedback::ImpactMedium;
    if (either(QLatin1Char('L')))
        impact = KwHapticFeedback::ImpactLight;
    else if (either(QLatin1Char('M')))
        impact = KwHapticFeedback::ImpactMedium;
    else if (either(QLatin1Char('H')))
        impact = KwHapticFeedback::ImpactHeavy;
    else if (either(QLatin1Char('S')))
        impact = KwHapticFeedback::ImpactSoft;
    else if (either(QLatin1Char('R')))
        impact = KwHapticFeedback::ImpactRigid;

    const QString request = name.GetQString();
    if (request == QLatin1String("SUCCESS"))
        *feedback = KwHapticFeedback::NotificationSuccess;
    else if (request == QLatin1String("WARNING"))
        *feedback = KwHapticFeedback::NotificationWarning;
    else if (request == QLatin1String("ERROR"))
        *feedback = KwHapticFeedback::NotificationError;
    else if (request == QLatin1String("TOUCH_DOWN"))
        *feedback = KwHapticFeedback::ImpactMedium;
    else if (request == QLatin1String("SELECT"))
        *feedback = KwHapticFeedback::Selection;
    else if (request == QLatin1String("IMPACT"))
        *feedback = impact;
    else
        return false;
    return true;
}

void KwApp_OSHaptics::Play(const KwStr& name, const KwStr& letters)
{
    // Left unset when the name is unknown, so it may be read only after ChooseFeedback answers
    // true.
    KwHapticFeedback feedback;
    if (ChooseFeedback(name, letters, &feedback)) KwApp_GetSoundPlayer().PlayHaptic(feedback);
}

void KwApp_EnableSystemHaptics(bool on)
{
    KwApp_OSHaptics& haptics = KwApp_OSHaptics::Get();
    haptics.Init();
    if (haptics.ok) haptics.Enable(on);
}

void KwApp_PlaySystemHaptics(const KwStr& name, const KwStr& letters)
{
    KwApp_OSHaptics& haptics = KwApp_OSHaptics::Get();
    haptics.Init();
    if (haptics.IsOK()) haptics.Play(name, letters);
}
