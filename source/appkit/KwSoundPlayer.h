#pragma once

#include "core/KwService.h"

#include <functional>

// What actually makes the interface sounds and haptic feedback. The application uses the desktop's
// event sounds (the freedesktop sound theme through libcanberra); tests install a recording player.

// The kinds of haptic feedback a code or a named request can ask for.
enum class KwHapticFeedback
{
    ImpactLight,
    ImpactMedium,
    ImpactHeavy,
    ImpactSoft,
    ImpactRigid,
    NotificationSuccess,
    NotificationWarning,
    NotificationError,
    Selection,
    Vibrate
};

class KwSoundPlayer
{
public:
    virtual ~KwSoundPlayer() = default;
    // Plays the system sound of the number. finished, when given, is called exactly once when the
    // sound has ended or could not be played, on any thread (possibly before this call returns).
    // interfaceSound is false for a sound forced to play whatever the sounds setting says.
    virtual void PlaySystemSound(double number, bool interfaceSound, std::function<void()> finished) = 0;
    // Gives haptic feedback; a desktop has none, so the application's player does nothing.
    virtual void PlayHaptic(KwHapticFeedback feedback) {}
};

// The event sound of the freedesktop sound theme that stands for a system sound number, or null for a
// number the system does not use (nothing is played for it).
const char* KwSoundPlayer_EventIdOf(double number);

// The player in use: the libcanberra player unless another was installed.
KwSoundPlayer& KwApp_GetSoundPlayer();
// Installs a player (not owned; null restores the libcanberra player) into gSoundPlayer. On the main
// thread, before sounds are played.
void KwApp_InstallSoundPlayer(KwSoundPlayer* player);
extern KwService<KwSoundPlayer*> gSoundPlayer;
