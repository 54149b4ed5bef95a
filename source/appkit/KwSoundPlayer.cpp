#include "KwSoundPlayer.h"

#include "core/KwPrint.h"

#include <canberra.h>

#include <atomic>
#include <mutex>

namespace {

struct SoundEvent
{
    int number;
    const char* eventId;
};

// The system sound numbers the application plays and the theme's event sounds that stand for them.
constexpr SoundEvent kSoundEvents[] = {
    {1018, "message"},             // 'UIcl' click
    {1022, "dialog-information"},  //
    {1034, "bell"},                // 'UIrs'
    {1053, "dialog-error"},        // 'UIer' error
    {1054, "complete"},            // 'UIsu' success
    {1103, "audio-volume-change"}, // 'UIta' tap, 'UIac', 'UIam', 'UIaz'
    {1104, "audio-volume-change"}, // selection
    {1105, "trash-empty"},         // 'UIde' delete
    {1111, "window-attention"},    // 'UIat' attention
    {1112, "dialog-warning"},      // 'UIwa' warning
    {1117, "window-question"},     // 'UIqu' question
    {1118, "message"},             //
    {1119, "camera-shutter"},      // 'UIca'
    {1305, "service-logout"},      // 'UIlo' lock, 'UIul'
    {1407, "message-new-instant"}, // 'UIah'
};

class CanberraPlayer : public KwSoundPlayer
{
public:
    void PlaySystemSound(double number, bool interfaceSound, std::function<void()> finished) override
    {
        const char* eventId = KwSoundPlayer_EventIdOf(number);
        ca_context* context = eventId ? Context() : nullptr;
        if (!context) {
            if (finished) finished();
            return;
        }
        ca_proplist* properties = nullptr;
        if (ca_proplist_create(&properties) < 0) {
            if (finished) finished();
            return;
        }
        ca_proplist_sets(properties, CA_PROP_EVENT_ID, eventId);
        ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, interfaceSound ? "event" : "alert");
        ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
        auto* pending = new std::function<void()>(std::move(finished));
        const int result = ca_context_play_full(context, nextId_++, properties, &Finished, pending);
        ca_proplist_destroy(properties);
        if (result < 0) {
            // The callback is not called when the play request itself fails.
            KwPrint("Sound \"%s\" not played: %s", eventId, ca_strerror(result));
            Finished(context, 0, result, pending);
        }
    }

private:
    static void Finished(ca_context*, uint32_t, int, void* data)
    {
        auto* pending = static_cast<std::function<void()>*>(data);
        if (*pending) (*pending)();
        delete pending;
    }

    // Made once; a machine without sound gets none and plays nothing.
    ca_context* Context()
    {
        std::call_once(made_, [this] {
            if (ca_context_create(&context_) < 0) {
                context_ = nullptr;
                return;
            }
            ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Tessaro+", CA_PROP_APPLICATION_ID,
                                    "tessaro", nullptr);
        });
        return context_;
    }

    std::once_flag made_;
    ca_context* context_ = nullptr; // kept for the life of the process
    std::atomic<uint32_t> nextId_{1};
};

CanberraPlayer& DefaultPlayer()
{
    static CanberraPlayer* player = new CanberraPlayer; // never destroyed: callbacks may still arrive
    return *player;
}

} // namespace

// Null on its default: the libcanberra player, made on first use.
KwService<KwSoundPlayer*> gSoundPlayer("sound player", "tests (libcanberra serves)", nullptr);

const char* KwSoundPlayer_EventIdOf(double number)
{
    for (const SoundEvent& event : kSoundEvents)
        if (double(event.number) == number) return event.eventId;
    return nullptr;
}

KwSoundPlayer& KwApp_GetSoundPlayer()
{
    KwSoundPlayer* player = gSoundPlayer.Get();
    return player ? *player : DefaultPlayer();
}

void KwApp_InstallSoundPlayer(KwSoundPlayer* player)
{
    gSoundPlayer.Install(player);
}
