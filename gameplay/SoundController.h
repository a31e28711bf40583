#pragma once
// The game scene's one sound component: the clips of the game's events, two sources that share out
// the short sounds, and the two continuous sources whose volume the run switches (the music and the
// game-over counting sound). Others reach it through the class-wide Static, set when it starts; the
// last one to start wins, and a reference to one that went with its scene raises a clear error.

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <memory>
#include <vector>

namespace sk {

class SoundController : public Component {
    SK_COMPONENT(SoundController)

    std::shared_ptr<AudioClip> ClickSound;
    std::shared_ptr<AudioClip> FuelUpSound;
    std::shared_ptr<AudioClip> CarHitSound;
    std::shared_ptr<AudioClip> StartRace;
    static thread_local Ref<SoundController> Static;
    /// Players for the short sounds; at least two.
    std::vector<Ref<AudioSource>> audioSources;
    /// Counting sound of the game-over screen, looping from the scene; only its volume changes.
    Ref<AudioSource> scoreCount;
    /// Background music, started by the scene.
    Ref<AudioSource> bgSound;

    void start() override;

    /// Plays the clip once on the first source, or on the second while the first is playing.
    void swithAudioSources(const std::shared_ptr<AudioClip>& clip);
    void PlayClickSound();
    void PlayFuelUpSound();
    void PlayCarHitSound();
    void PlayStartRace();
    /// Stops the audio source on the controller's own object.
    void StopSounds();

    SK_NAMED_METHODS(SK_METHOD(SoundController, PlayClickSound), SK_METHOD(SoundController, PlayFuelUpSound),
                     SK_METHOD(SoundController, PlayCarHitSound), SK_METHOD(SoundController, PlayStartRace),
                     SK_METHOD(SoundController, StopSounds))
};

} // namespace sk
