#pragma once
// The game's sounds, synthesised at start-up instead of shipped as files: a UI click, the fuel pickup
// chime, the crash, the race-start beep, the background music loop and the game-over counting loop.
// Everything is 48 kHz; the same seed always gives the same samples. The two loops are rendered as
// one period of an endless signal, so they repeat without a seam.

#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sk {

struct SoundBank {
    std::shared_ptr<AudioClip> click;     ///< ~40 ms crisp tick, mono
    std::shared_ptr<AudioClip> fuelUp;    ///< ~300 ms rising chime, mono
    std::shared_ptr<AudioClip> carHit;    ///< ~700 ms crash: noise burst, low thump, debris, mono
    std::shared_ptr<AudioClip> startRace; ///< ~400 ms start beep, mono
    std::shared_ptr<AudioClip> music;     ///< 15 s driving loop at 128 BPM (8 bars), stereo
    std::shared_ptr<AudioClip> counting;  ///< 0.5 s rolling tick loop, mono

    /// Synthesises every sound; `seed` drives the noise and the crash's debris.
    static SoundBank generate(uint32_t seed = 1);

    /// The place of every sound, in a fixed order (so a bank can be filled from a file).
    std::vector<std::shared_ptr<AudioClip>*> slots() {
        return {&click, &fuelUp, &carHit, &startRace, &music, &counting};
    }
};

} // namespace sk
