/*
 * Plays the game's short sounds on two audio sources, so that one sound need not wait for another
 * to finish. The Play methods hand their clip to swithAudioSources, which picks the source. Static
 * is filled in by start(), so callers can rely on it from then on.
 */
#include "gameplay/SoundController.h"

#include "gameplay/Checked.h"
#include "platform/scene/StaticReset.h"

namespace sk {

thread_local Ref<SoundController> SoundController::Static;
SK_STATIC_RESET([] { SoundController::Static = {}; });

void SoundController::start() {
    Static = *this;
}

void SoundController::swithAudioSources(const std::shared_ptr<AudioClip>& clip) {
    const Ref<AudioSource>& first = gameplay::entry(audioSources, 0, "SoundController.audioSources");
    if (first->isPlaying()) {
        gameplay::entry(audioSources, 1, "SoundController.audioSources")->PlayOneShot(clip);
    } else {
        first->PlayOneShot(clip);
    }
}

void SoundController::PlayClickSound() {
    swithAudioSources(ClickSound);
}

void SoundController::PlayFuelUpSound() {
    swithAudioSources(FuelUpSound);
}

void SoundController::PlayCarHitSound() {
    swithAudioSources(CarHitSound);
}

void SoundController::PlayStartRace() {
    swithAudioSources(StartRace);
}

void SoundController::StopSounds() {
    // This takes the source found on the component's own object, without looking at audioSources.
    object().requireComponent<AudioSource>().Stop();
}

} // namespace sk
