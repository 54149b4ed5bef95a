/*
 * Installs itself as the sound player on construction and logs each request in lists, holding
 * completion callbacks back until the test releases them.
 */
#pragma once

#include "appkit/KwSoundPlayer.h"

#include <functional>
#include <vector>

// Records what would have been played. Sounds stay "playing" until Finish is called.
class FakeSoundPlayer : public KwSoundPlayer
{
public:
    FakeSoundPlayer() { KwApp_InstallSoundPlayer(this); }
    ~FakeSoundPlayer() override { KwApp_InstallSoundPlayer(nullptr); }

    void PlaySystemSound(double number, bool interfaceSound, std::function<void()> finished) override
    {
        sounds.push_back(number);
        interfaceSounds.push_back(interfaceSound);
        // A sound without a callback adds nothing here, so pending can be shorter than sounds.
        if (finished) pending.push_back(std::move(finished));
    }
    void PlayHaptic(KwHapticFeedback feedback) override { haptics.push_back(feedback); }

    // Ends every sound still playing.
    void Finish()
    {
        // The callbacks leave pending before any runs, so one that plays another sound queues it
        // for the next Finish without disturbing this loop.
        auto ending = std::move(pending);
        pending.clear();
        for (auto& finished : ending) finished();
    }

    std::vector<double> sounds;
    std::vector<bool> interfaceSounds;
    std::vector<KwHapticFeedback> haptics;
    std::vector<std::function<void()>> pending;
};
