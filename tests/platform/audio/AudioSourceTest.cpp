/*
 * Checks when an AudioSource counts as playing, what it adds to the mix, and when it joins and
 * leaves the mixer. The MixerTest cases start sounds in a runtime with a mixer, then either pull
 * samples with mix() or let rt.step() write them to the in-memory output. Calling mix() moves
 * playback on too, so the order of calls decides which frames come next. One case has no mixer,
 * and there play state must follow the runtime's steps. The closing cases cover clips created
 * silent and filled later.
 */
#include "AudioTestSupport.h"

#include "platform/core/Error.h"

using namespace sk;
using sktest::constantClip;
using sktest::MixerTest;

namespace {
// At 48000 Hz one such step is 800 frames, so clip lengths below can be read in steps: 1000 frames
// end during the second.
constexpr float kFrame = 1.f / 60.f;
}

TEST_F(MixerTest, DisablingTheComponentStopsAndSilencesIt) {
    AudioSource& src = addSource("music", 1, true);
    src.clip = constantClip(0.5f, 100);
    src.Play();
    // Far longer than the 10 frames mixed below, so the silence there comes from disabling and not
    // from a sound that ran out.
    src.PlayOneShot(constantClip(0.5f, 10000));
    // The looping clip and the one-shot together count once: the mixer counts sources, not sounds.
    ASSERT_EQ(mixer->sourceCount(), 1u);
    src.setEnabled(false);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(mixer->sourceCount(), 0u);
    EXPECT_EQ(mix(10), std::vector<float>(20, 0.f));
    src.Play(); // a disabled source does not play, and says so
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(rt.log().contains("AudioSource on 'music': Play ignored, the source is disabled"));
    src.setEnabled(true); // no playOnAwake: stays stopped
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(mixer->sourceCount(), 1u);
}

TEST_F(MixerTest, DeactivatingTheObjectStopsItAndPlayOnAwakeRestartsIt) {
    SceneObject& parent = rt.createObject("BgSoundObj");
    SceneObject& child = rt.createObject("music", &parent);
    // Clip and playOnAwake are set in the initialiser because the source is expected to be playing
    // as soon as addComponent returns.
    AudioSource& src = child.addComponent<AudioSource>([](AudioSource& s) {
        s.clip = constantClip(0.5f, 100);
        s.loop = true;
        s.playOnAwake = true;
    });
    EXPECT_TRUE(src.isPlaying());
    parent.setActive(false);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(mix(10), std::vector<float>(20, 0.f));
    parent.setActive(true);
    EXPECT_TRUE(src.isPlaying());
    // A constant clip proves that sound is back, not which frame it resumed from.
    EXPECT_FLOAT_EQ(mix(1)[0], 0.5f);
}

TEST_F(MixerTest, DestroyedSourceLeavesTheMixer) {
    AudioSource& src = addSource("sfx");
    src.PlayOneShot(constantClip(0.5f, 100000));
    rt.destroy(src.object());
    rt.step(kFrame);
    EXPECT_EQ(mixer->sourceCount(), 0u);
    // One step writes 800 stereo frames, hence 1600 samples. The one-shot had 100000 frames left
    // to play, so even the frame of the destruction must be silent.
    EXPECT_EQ(output->samples(), std::vector<float>(1600, 0.f));
}

TEST_F(MixerTest, ClonedSourceCopiesSettingsNotPlayback) {
    SceneObject& prefab = rt.createTemplate("FuelEffect");
    prefab.addComponent<AudioSource>([](AudioSource& s) {
        s.clip = constantClip(0.25f, 100);
        s.volume = 0.5f;
        s.playOnAwake = true;
    });
    SceneObject& copy = rt.instantiate(prefab, {});
    AudioSource* src = copy.getComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(mixer->sourceCount(), 1u); // the template itself takes no part
    // Clip value 0.25 times the copied volume 0.5.
    EXPECT_FLOAT_EQ(mix(1)[0], 0.125f);
}

TEST_F(MixerTest, MissingClipIsLoggedAndPlaysNothing) {
    AudioSource& src = addSource("sfx");
    src.PlayOneShot(nullptr);
    // addSource sets no clip, so this takes the other no-clip path, which has its own message.
    src.Play();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(rt.log().contains("AudioSource on 'sfx': PlayOneShot without a clip"));
    EXPECT_TRUE(rt.log().contains("AudioSource on 'sfx': Play without a clip"));
}

TEST(AudioSourceWithoutMixer, PlayStateFollowsTheRuntimeClock) {
    Runtime rt(sktest::quietRuntime());
    AudioSource& src = rt.createObject("sfx").addComponent<AudioSource>();
    src.PlayOneShot(constantClip(0.5f, 1000)); // 20.8 ms
    EXPECT_TRUE(src.isPlaying());
    rt.step(kFrame);
    EXPECT_TRUE(src.isPlaying());
    rt.setPaused(true); // a full-screen ad: the sound waits
    // Unpaused, these ten steps would cover 8000 frames, far past the end of the 1000-frame clip.
    for (int i = 0; i < 10; ++i) {
        rt.step(kFrame);
    }
    EXPECT_TRUE(src.isPlaying());
    rt.setPaused(false);
    rt.step(kFrame);
    EXPECT_FALSE(src.isPlaying());

    src.clip = constantClip(0.5f, 1000);
    src.loop = true;
    src.Play();
    for (int i = 0; i < 5; ++i) {
        rt.step(kFrame);
    }
    EXPECT_TRUE(src.isPlaying());
    // Five steps are 4000 frames, exactly four rounds of the loop, so the expected position is 0.
    EXPECT_NEAR(src.playbackTime(), (4000 % 1000) / 48000.f, 1e-6f);
    // Counted from the loop's start, 4000 frames ago, these 2000 frames would be over already.
    // Counted from now they last into the third step (2400 frames).
    src.PlayOneShot(constantClip(0.5f, 2000)); // started now, not at the loop's start
    src.loop = false;
    rt.step(kFrame);
    EXPECT_TRUE(src.isPlaying()); // the one-shot still sounds after the main clip ran out
    rt.step(kFrame);
    rt.step(kFrame);
    EXPECT_FALSE(src.isPlaying());
}

// A sound still being decoded (the browser's) plays as silence of its length; a looping source started
// on it meanwhile plays the samples from where it has got to once they arrive.
TEST_F(MixerTest, ALoopStartedOnASoundStillToComePlaysItFromWhereItIsOnceItArrives) {
    const auto clip = AudioClip::silentUntilFilled("music", 100, 1);
    EXPECT_TRUE(clip->awaitingSamples());
    AudioSource& src = addSource("music", 1, true);
    src.clip = clip;
    src.Play();
    EXPECT_TRUE(src.isPlaying());
    EXPECT_EQ(mix(30), std::vector<float>(60, 0.f));
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<float>(i) / 100.f;
    }
    ASSERT_TRUE(clip->fill(ramp));
    EXPECT_FALSE(clip->awaitingSamples());
    const std::vector<float> after = mix(80);
    EXPECT_FLOAT_EQ(after[0], 0.30f); // frame 30: where the source had got to
    // Samples are interleaved stereo, so frame n of the mix is at 2 * n. Mixed frame 69 is clip
    // frame 30 + 69 = 99, the last one; frame 70 wraps to clip frame 0.
    EXPECT_FLOAT_EQ(after[2 * 69], 0.99f);
    EXPECT_FLOAT_EQ(after[2 * 70], 0.f); // and round the loop
}

TEST(AudioClip, OnlyAClipWaitingForItsSamplesTakesThemAndOnlyOnce) {
    const std::vector<float> two(2, 0.5f), three(3, 0.5f);
    EXPECT_FALSE(AudioClip::fromSamples("made", std::vector<float>(2), 1)->fill(two));
    const auto waiting = AudioClip::silentUntilFilled("stereo", 1, 2);
    // One frame of two channels needs exactly two samples. A refused fill leaves the clip waiting,
    // so the right count still succeeds afterwards.
    EXPECT_FALSE(waiting->fill(three)); // another count
    EXPECT_TRUE(waiting->awaitingSamples());
    EXPECT_TRUE(waiting->fill(two));
    EXPECT_FALSE(waiting->fill(std::vector<float>(2, 0.25f))); // a second fill
    EXPECT_FLOAT_EQ(waiting->samples()[1], 0.5f);
    EXPECT_THROW(AudioClip::silentUntilFilled("bad", 10, 3), ConfigurationError);
}
