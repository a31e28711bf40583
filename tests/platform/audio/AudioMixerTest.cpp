/*
 * The mixer and its sources are driven with clips of known values, and the resulting stereo
 * samples are compared frame by frame. Two paths are used: a direct mix call that returns a
 * buffer, and runtime steps, where the elapsed time decides how many frames reach the output. Both
 * advance the playback positions, so consecutive calls in a test continue where the last one
 * ended. Volume changes fade over a short ramp, which is why some checks begin at its last frame.
 */
#include "AudioTestSupport.h"

#include "platform/audio/WavFileOutput.h"

#include <cmath>
#include <filesystem>

using namespace sk;
using sktest::constantClip;
using sktest::MixerTest;
using sktest::rampClip;

namespace {
// At 48000 Hz one such step is 800 frames, the figure behind the counts below.
constexpr float kFrame = 1.f / 60.f;
// 0.005 s * 48000 = 240 frames. The first frame already carries one step of the change, so the
// target is reached at index 239, not 240.
constexpr size_t kRamp = 240; // the source's 5 ms volume ramp

float left(const std::vector<float>& s, size_t frame) {
    return s[2 * frame];
}
} // namespace

// The sum steps down as each sound ends: 0.25 + 0.125 up to frame 499, 0.25 alone up to 999, then
// silence.
TEST_F(MixerTest, TwoOneShotsOnOneSourceAreBothHeard) {
    AudioSource& src = addSource("sfx");
    src.PlayOneShot(constantClip(0.25f, 1000));
    EXPECT_TRUE(src.isPlaying()); // a second sound asked for in the same frame sees the source busy
    src.PlayOneShot(constantClip(0.125f, 500));
    auto s = mix(1200);
    EXPECT_FLOAT_EQ(s[0], 0.375f);
    EXPECT_FLOAT_EQ(s[1], 0.375f); // mono reaches both sides at full level
    EXPECT_FLOAT_EQ(left(s, 499), 0.375f);
    EXPECT_FLOAT_EQ(left(s, 500), 0.25f);
    EXPECT_FLOAT_EQ(left(s, 999), 0.25f);
    EXPECT_FLOAT_EQ(left(s, 1000), 0.f);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(MixerTest, OneShotDoesNotCutTheMainClip) {
    AudioSource& src = addSource("music", 0.5f, true);
    src.clip = constantClip(0.5f, 100);
    src.Play();
    src.PlayOneShot(constantClip(0.25f, 300));
    auto s = mix(400);
    EXPECT_FLOAT_EQ(left(s, 0), 0.375f); // (0.5 + 0.25) at the source's volume
    EXPECT_FLOAT_EQ(left(s, 299), 0.375f);
    EXPECT_FLOAT_EQ(left(s, 300), 0.25f);
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(MixerTest, AnotherSourcesVolumeLeavesTheFirstAlone) {
    AudioSource& sfx = addSource("sfx", 0.5f);
    AudioSource& music = addSource("music", 1, true);
    music.clip = constantClip(0.25f, 4800);
    music.Play();
    // Lets the music sound at volume 1 before the change, so the ramp has a level to fall from.
    mix(100);
    sfx.PlayOneShot(constantClip(0.5f, 4800));
    music.volume = 0;
    auto s = mix(1000);
    // The effect gives 0.5 * 0.5 = 0.25 and the music 0.25 * 239 / 240, its first step down.
    EXPECT_FLOAT_EQ(left(s, 0), 0.25f + 0.25f * (1.f - 1.f / kRamp));
    for (size_t i = 0; i + 1 < kRamp; ++i) {
        EXPECT_GT(left(s, i), left(s, i + 1)); // the music fades over the ramp
    }
    for (size_t i = kRamp - 1; i < 1000; ++i) {
        ASSERT_FLOAT_EQ(left(s, i), 0.25f) << i; // exactly the effect at its own volume
    }
    EXPECT_TRUE(music.isPlaying()); // silent, but still playing
}

TEST_F(MixerTest, LoopWrapsToTheStart) {
    AudioSource& src = addSource("loop", 1, true);
    src.clip = rampClip(100);
    src.Play();
    auto s = mix(250);
    for (size_t i = 0; i < 250; ++i) {
        ASSERT_FLOAT_EQ(left(s, i), static_cast<float>(i % 100) / 100.f) << i;
    }
    // 250 frames are two and a half passes, which leaves the position at frame 50. Clearing the
    // loop flag keeps that position, so the next mix plays frames 50 to 99 and then silence.
    EXPECT_NEAR(src.playbackTime(), 50.f / 48000.f, 1e-9f);
    src.loop = false; // the clip runs out at its end
    s = mix(100);
    EXPECT_FLOAT_EQ(left(s, 49), 0.99f);
    EXPECT_FLOAT_EQ(left(s, 50), 0.f);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(MixerTest, StopSilencesEverything) {
    AudioSource& src = addSource("loop", 1, true);
    src.clip = constantClip(0.5f, 100);
    src.Play();
    src.PlayOneShot(constantClip(0.5f, 1000));
    mix(50);
    // Stop takes effect at once with no fade, and drops the one-shot as well: after the later Play
    // the level is 0.5, not 1.
    src.Stop();
    EXPECT_FALSE(src.isPlaying());
    auto s = mix(100);
    EXPECT_EQ(s, std::vector<float>(200, 0.f));
    src.Play(); // and plays again from the start
    EXPECT_FLOAT_EQ(mix(1)[0], 0.5f);
}

TEST_F(MixerTest, VolumeZeroSilences) {
    AudioSource& src = addSource("counting", 0, true);
    src.clip = constantClip(0.5f, 100);
    src.Play();
    EXPECT_EQ(mix(500), std::vector<float>(1000, 0.f));
    EXPECT_TRUE(src.isPlaying());
    src.volume = 1; // made audible, as the count-up does, then silent again
    auto s = mix(500);
    EXPECT_GT(left(s, 0), 0.f);
    EXPECT_LT(left(s, 0), 0.01f);
    EXPECT_FLOAT_EQ(left(s, kRamp), 0.5f);
    src.volume = 0;
    s = mix(500);
    for (size_t i = kRamp - 1; i < 500; ++i) {
        // Exact comparison: the ramp must land on zero, with no rounding residue left over.
        ASSERT_EQ(left(s, i), 0.f) << i;
    }
}

TEST_F(MixerTest, MasterVolumeScalesAndTheSumIsClamped) {
    AudioSource& a = addSource("a");
    AudioSource& b = addSource("b");
    a.PlayOneShot(constantClip(0.8f, 10));
    b.PlayOneShot(constantClip(0.8f, 10));
    EXPECT_FLOAT_EQ(mix(1)[0], 1.f);
    mixer->masterVolume = 0.25f;
    // The master volume applies before the limit: 1.6 * 0.25 = 0.4, where scaling the clamped sum
    // would give 0.25.
    EXPECT_FLOAT_EQ(mix(1)[0], 0.4f);
}

TEST_F(MixerTest, OtherSampleRatesAreResampled) {
    AudioSource& src = addSource("half");
    // At half the mixer's rate each output frame advances half a clip frame, with linear
    // interpolation between neighbours. After the last sample the curve runs down to silence
    // through 0.25, so 3 clip frames last 6 output frames.
    src.PlayOneShot(AudioClip::fromSamples("half", {0.f, 1.f, 0.5f}, 1, 24000));
    auto s = mix(8);
    const float expected[] = {0.f, 0.5f, 1.f, 0.75f, 0.5f, 0.25f, 0.f, 0.f};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(left(s, i), expected[i]) << i;
    }
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(MixerTest, StereoClipKeepsItsSides) {
    AudioSource& src = addSource("stereo");
    src.PlayOneShot(AudioClip::fromSamples("lr", {0.25f, -0.5f}, 2));
    auto s = mix(2);
    EXPECT_EQ(s, (std::vector<float>{0.25f, -0.5f, 0.f, 0.f}));
}

TEST_F(MixerTest, EachFrameMixesItsDurationAndIsPlayingFollows) {
    AudioSource& src = addSource("sfx");
    src.PlayOneShot(constantClip(0.5f, 1000));
    rt.step(kFrame);
    EXPECT_EQ(output->framesWritten(), 800u);
    EXPECT_TRUE(src.isPlaying());
    rt.step(kFrame);
    EXPECT_EQ(output->framesWritten(), 1600u);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_FLOAT_EQ(output->samples()[2 * 999], 0.5f);
    EXPECT_FLOAT_EQ(output->samples()[2 * 1000], 0.f);
}

TEST_F(MixerTest, PausedFramesAreSilentAndKeepThePosition) {
    AudioSource& src = addSource("music", 1, true);
    src.clip = rampClip(4000);
    src.Play();
    rt.step(kFrame);
    rt.setPaused(true);
    for (int i = 0; i < 3; ++i) {
        rt.step(kFrame);
    }
    // The output is told about the pause once, not once per paused step.
    EXPECT_EQ(output->pauseCount(), 1);
    EXPECT_NEAR(src.playbackTime(), 800.f / 48000.f, 1e-9f);
    rt.setPaused(false);
    rt.step(kFrame);
    const auto& s = output->samples();
    // Paused steps still write their 800 frames, as silence, so the total is 5 steps of 800 stereo
    // frames.
    ASSERT_EQ(s.size(), 2u * 5 * 800);
    EXPECT_FLOAT_EQ(left(s, 799), 799.f / 4000.f);
    for (size_t i = 800; i < 3200; ++i) {
        ASSERT_EQ(left(s, i), 0.f) << i;
    }
    EXPECT_FLOAT_EQ(left(s, 3200), 800.f / 4000.f); // resumes where it stopped
    EXPECT_FLOAT_EQ(left(s, 3999), 1599.f / 4000.f);
}

TEST(MixerFrames, FrameDurationsGiveExactSampleCounts) {
    struct Case {
        float dt;
        int frames;
        uint64_t total;
    };
    // Rounding each duration on its own would drift: three frames of 1/144 s must come to 1000,
    // not 3 * 333.
    const Case cases[] = {
        {1.f / 60.f, 6000, 6000ull * 800}, // float 1/60 is not exactly 1/60: no drift all the same
        {1.f / 30.f, 300, 300ull * 1600},
        {1.f / 144.f, 3, 1000}, // 333.33 per frame: the remainder is carried
        {0.0171f, 5, 4104},     // 820.8 per frame
        {0.f, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        Runtime rt(sktest::quietRuntime());
        auto& mixer = rt.addSystem<AudioMixer>(rt, std::make_unique<NullOutput>());
        uint64_t total = 0;
        size_t smallest = SIZE_MAX, largest = 0;
        for (int i = 0; i < c.frames; ++i) {
            const size_t n = mixer.framesForDuration(c.dt);
            total += n;
            smallest = std::min(smallest, n);
            largest = std::max(largest, n);
        }
        EXPECT_EQ(total, c.total);
        // The carried remainder may add one sample frame to a step, never more.
        EXPECT_LE(largest - smallest, 1u);
    }
    Runtime rt(sktest::quietRuntime());
    auto& mixer = rt.addSystem<AudioMixer>(rt, nullptr);
    for (int i = 0; i < 600; ++i) {
        rt.step(kFrame);
    }
    EXPECT_EQ(mixer.framesWritten(), 600u * 800);
}

namespace {
// A short scripted scene: looping music, effects on two sources, a volume switch and a pause.
void playScene(Runtime& rt) {
    std::vector<float> tone(3000);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.4f * std::sin(0.05f * static_cast<float>(i));
    }
    auto music = AudioClip::fromSamples("music", tone, 1, 44100);
    // The reversed tone is read as stereo: 3000 samples make 1500 frames, about 31 ms, so the shot
    // from step 4 overlaps the one from step 3.
    auto hit = AudioClip::fromSamples("hit", std::vector<float>(tone.rbegin(), tone.rend()), 2);
    SceneObject& obj = rt.createObject("sound");
    auto& bg = obj.addComponent<AudioSource>([&](AudioSource& s) {
        // Set in the callback, because playOnAwake has to be known when the component is added.
        s.clip = music;
        s.loop = true;
        s.playOnAwake = true;
    });
    auto& sfx = rt.createObject("sfx").addComponent<AudioSource>();
    for (int f = 0; f < 40; ++f) {
        if (f == 3 || f == 4) {
            sfx.PlayOneShot(hit);
        }
        if (f == 10) {
            bg.volume = 0.3f;
        }
        rt.setPaused(f >= 20 && f < 23);
        // 768 and 820.8 frames in turn, so the fractional remainder takes part in the comparison.
        rt.step(f % 2 ? 0.016f : 0.0171f);
    }
}
} // namespace

TEST(MixerOutput, SameInputsGiveTheSameSamplesAndTheWavHoldsThem) {
    auto mem = std::make_unique<MemoryOutput>();
    // The pointer is taken before ownership moves to the mixer, and is used only while first is
    // alive.
    MemoryOutput* memory = mem.get();
    Runtime first(sktest::quietRuntime());
    first.addSystem<AudioMixer>(first, std::move(mem));
    playScene(first);

    const std::string path = (std::filesystem::temp_directory_path() / "skarvel_audio_scene.wav").string();
    {
        Runtime second(sktest::quietRuntime());
        second.addSystem<AudioMixer>(second, std::make_unique<WavFileOutput>(path));
        playScene(second);
    } // the runtime's end closes the file

    auto clip = AudioClip::loadWav(path);
    ASSERT_EQ(clip->frames(), memory->framesWritten());
    float peak = 0;
    for (size_t i = 0; i < memory->samples().size(); ++i) {
        peak = std::max(peak, std::fabs(memory->samples()[i]));
        ASSERT_NEAR(clip->samples()[i], memory->samples()[i], 0.5f / 32767.f + 1e-7f) << i;
    }
    // Guards against a scene that is silent in both runs and would match trivially.
    EXPECT_GT(peak, 0.3f);

    auto again = std::make_unique<MemoryOutput>();
    MemoryOutput* repeat = again.get();
    Runtime third(sktest::quietRuntime());
    third.addSystem<AudioMixer>(third, std::move(again));
    playScene(third);
    // In-memory runs must agree exactly; no tolerance is needed since no quantisation takes place.
    EXPECT_EQ(repeat->samples(), memory->samples());
    std::filesystem::remove(path);
}
