#pragma once
// Small helpers shared by the audio tests: quiet runtimes, clips of known samples, a mixer fixture.

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sktest {

inline sk::RuntimeOptions quietRuntime() {
    sk::RuntimeOptions o;
    o.echoLog = false;
    return o;
}

/// A mono clip holding one value for `frames` frames.
inline std::shared_ptr<sk::AudioClip> constantClip(float value, size_t frames, int rate = 48000) {
    return sk::AudioClip::fromSamples("const", std::vector<float>(frames, value), 1, rate);
}

/// A mono clip whose frame i holds i / frames: the value tells the playback position.
inline std::shared_ptr<sk::AudioClip> rampClip(size_t frames) {
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i) {
        s[i] = static_cast<float>(i) / static_cast<float>(frames);
    }
    return sk::AudioClip::fromSamples("ramp", std::move(s), 1);
}

/// A runtime with a mixer whose output is kept in memory.
class MixerTest : public testing::Test {
protected:
    MixerTest() {
        auto out = std::make_unique<sk::MemoryOutput>();
        output = out.get();
        mixer = &rt.addSystem<sk::AudioMixer>(rt, std::move(out));
    }

    sk::AudioSource& addSource(const std::string& name, float volume = 1, bool loop = false) {
        sk::SceneObject& obj = rt.createObject(name);
        return obj.addComponent<sk::AudioSource>([&](sk::AudioSource& s) {
            s.volume = volume;
            s.loop = loop;
        });
    }

    /// Mixes `frames` frames directly, returning the interleaved stereo samples.
    std::vector<float> mix(size_t frames) {
        std::vector<float> buf(2 * frames);
        mixer->mix(buf.data(), frames);
        return buf;
    }

    sk::Runtime rt{quietRuntime()};
    sk::MemoryOutput* output = nullptr;
    sk::AudioMixer* mixer = nullptr;
};

} // namespace sktest
