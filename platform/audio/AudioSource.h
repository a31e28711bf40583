#pragma once
// A component that plays clips: one main clip (Play/Stop, optionally looping) and any number of
// one-shots mixed on top of it. Every sound of a source shares the source's volume; sources never
// affect each other. Disabling the component or deactivating its object stops everything it plays;
// playOnAwake starts the main clip each time it is enabled.
//
// With an AudioMixer in the runtime the source's sounds advance as the mixer mixes them. Without one
// (logic tests, headless runs with no sound) they advance with the runtime's game clock (Time::time,
// which stands still while the runtime is paused), so isPlaying() still tells when a clip has finished.
// Play and PlayOneShot on a disabled source, or without a clip, write a line to the device log and do
// nothing.

#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sk {

class AudioMixer;

class AudioSource : public Component {
    SK_COMPONENT(AudioSource)

public:
    std::shared_ptr<AudioClip> clip; ///< the main clip, taken when Play() is called
    bool loop = false;               ///< read while playing: switching it off lets the clip run out
    float volume = 1;                ///< 0..1, read every mix; changes are smoothed over 5 ms
    bool playOnAwake = false;

    AudioSource();
    AudioSource(const AudioSource& other);
    /// Not reused once destroyed: freeing it detaches it from the mixer.
    AudioSource& operator=(const AudioSource&) = delete;
    ~AudioSource() override;

    /// Starts the main clip from its beginning (restarting it if it plays); one-shots go on.
    void Play();
    /// Stops the main clip and every one-shot.
    void Stop();
    /// True while the main clip or any one-shot is still sounding.
    bool isPlaying() const;
    /// Plays the clip once on top of whatever the source plays, at the source's volume.
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot);
    /// Playback position of the main clip in seconds (0 when it is not playing).
    float playbackTime() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class AudioMixer;

    struct Voice {
        std::shared_ptr<AudioClip> clip;
        uint64_t position = 0; ///< 32.32 fixed point, in the clip's frames
        uint64_t step = 0;     ///< position advance per output frame
        bool active = false;
    };

    void startVoice(Voice& v, std::shared_ptr<AudioClip> c);
    bool canPlay(const char* what);
    void attachMixer();
    void detachMixer();
    /// Frames of the runtime's clock not yet applied (no mixer only).
    uint64_t pendingClockFrames() const;
    void catchUp();
    void advance(uint64_t frames);
    bool anyActive() const;
    float targetGain() const;
    /// Adds this source's sounds to `out` (interleaved stereo) and advances them; `scratch` holds 2*frames.
    void mixInto(float* out, float* scratch, size_t frames);

    static bool advanceVoice(Voice& v, bool looping, uint64_t frames);
    static void renderVoice(Voice& v, bool looping, float* dst, size_t frames);

    Voice m_main;
    std::vector<Voice> m_oneShots;
    AudioMixer* m_mixer = nullptr;
    // The clock used without a mixer: runtime time at which counting began and frames applied since.
    double m_clockBase = 0;
    uint64_t m_clockFrames = 0;
    // Applied gain and its ramp towards the volume.
    float m_gain = 0;
    float m_rampTarget = 0;
    float m_rampStep = 0;
    int m_rampLeft = 0;
};

} // namespace sk
