/*
 * Checks how SoundController shares its audio sources between short sounds and how its static
 * reference follows the controller that started last. makeSounds() builds a controller and a
 * separate music source; one step of the runtime then lets the controller start and publish itself
 * in Static. A sound goes to the first source, or to the second if the first is busy. The last
 * test covers the static game state, which must not leak from one runtime into the next.
 */
#include "GameFixture.h"

#include "platform/audio/AudioMixer.h"
#include "platform/core/Error.h"

using namespace sk;

namespace {

std::shared_ptr<AudioClip> blip(float seconds) {
    return AudioClip::fromSamples("blip", std::vector<float>(static_cast<size_t>(seconds * 48000), 0.5f), 1);
}

// The pointers refer to components owned by the runtime and are valid only while their objects
// live. first and second are null when the list has no such entry.
struct Sounds {
    SoundController* controller;
    AudioSource* first;
    AudioSource* second;
    AudioSource* music;
};

Sounds makeSounds(Runtime& rt, int sources) {
    SceneObject& o = rt.createObject("SoundController");
    // The same sources are given to the controller and returned to the test, so a test can see
    // which one was chosen.
    std::vector<Ref<AudioSource>> list;
    for (int i = 0; i < sources; ++i) {
        list.push_back(o.addComponent<AudioSource>());
    }
    SceneObject& m = rt.createObject("Music");
    AudioSource& music = m.addComponent<AudioSource>([](AudioSource& s) {
        s.clip = blip(2);
        s.loop = true;
        s.playOnAwake = true;
    });
    SoundController& c = o.addComponent<SoundController>([&](SoundController& s) {
        s.ClickSound = blip(0.05f);
        s.FuelUpSound = blip(0.3f);
        s.audioSources = list;
        // Music and score counting share one source, on an object of its own, outside the list
        // used for short sounds.
        s.bgSound = music;
        s.scoreCount = music;
    });
    return {&c, list.empty() ? nullptr : &*list[0], list.size() > 1 ? &*list[1] : nullptr, &music};
}

} // namespace

TEST(SoundController, TwoShortSoundsInOneFrameUseBothSources) {
    Runtime rt({.echoLog = false});
    Sounds s = makeSounds(rt, 2);
    // Static is set when the controller starts, which takes a step after its creation.
    rt.step(1.0f / 60);
    ASSERT_EQ(&*SoundController::Static, s.controller);
    SoundController::Static->PlayClickSound();
    EXPECT_TRUE(s.first->isPlaying());
    EXPECT_FALSE(s.second->isPlaying());
    SoundController::Static->swithAudioSources(s.controller->FuelUpSound);
    EXPECT_TRUE(s.second->isPlaying()) << "the first source was busy";

    // Once the first has finished, it takes the next sound again.
    for (int i = 0; i < 10; ++i) {
        rt.step(1.0f / 60);
    }
    EXPECT_FALSE(s.first->isPlaying());
    s.controller->PlayClickSound();
    EXPECT_TRUE(s.first->isPlaying());

    // The music's volume is its own.
    s.controller->bgSound->volume = 0;
    EXPECT_FLOAT_EQ(s.first->volume, 1);
}

TEST(SoundController, OneSourceFailsOnlyWhenItIsBusy) {
    Runtime rt({.echoLog = false});
    Sounds s = makeSounds(rt, 1);
    rt.step(1.0f / 60);
    // The single source is free, so the first click plays although there is no second entry. The
    // next click finds it busy and needs that entry.
    s.controller->PlayClickSound();
    EXPECT_THROW(s.controller->PlayClickSound(), MissingReferenceError);
}

TEST(SoundController, LastToStartWinsAndAGoneOneIsAClearError) {
    Runtime rt({.echoLog = false});
    rt.registerScene("Tarrowind", [](Runtime& r) { makeSounds(r, 2); });
    rt.loadSceneNow("Tarrowind");
    rt.step(1.0f / 60);
    // A Ref does not keep its controller alive, so this copy can be compared after the reload.
    const Ref<SoundController> first = SoundController::Static;
    // The load is carried out during the following step, and the new controller starts only in the
    // step after that. In between, Static still refers to the destroyed one.
    rt.loadScene("Tarrowind");
    rt.step(1.0f / 60);
    // Between the reload and the new controller's start, the old one is gone.
    EXPECT_THROW(SoundController::Static->PlayClickSound(), MissingReferenceError);
    rt.step(1.0f / 60);
    EXPECT_TRUE(SoundController::Static.alive());
    EXPECT_NE(SoundController::Static.tryGet(), first.tryGet());
}

TEST(SoundController, StopSoundsStopsTheOwnSource) {
    Runtime rt({.echoLog = false});
    Sounds s = makeSounds(rt, 2);
    rt.step(1.0f / 60);
    s.controller->PlayClickSound();
    ASSERT_TRUE(s.first->isPlaying());
    // The result tells that a method of this name was found.
    EXPECT_TRUE(rt.callByName(*s.controller, "StopSounds"));
    EXPECT_FALSE(s.first->isPlaying());
    EXPECT_TRUE(s.music->isPlaying());
}

TEST(RunState, EveryNewRuntimeStartsClean) {
    {
        Runtime rt({.echoLog = false});
        makeSounds(rt, 2);
        rt.step(1.0f / 60);
        PlayerCarController::isDead = true;
        ScoreIndicater::ScoreCount = 5;
        ScoreIndicater::FuelCount = 7;
        ScoreIndicater::isScoreCount = true;
        ASSERT_TRUE(SoundController::Static.alive());
    }
    Runtime rt({.echoLog = false});
    EXPECT_FALSE(PlayerCarController::isDead);
    EXPECT_EQ(ScoreIndicater::ScoreCount, 0);
    EXPECT_EQ(ScoreIndicater::FuelCount, 0);
    EXPECT_FALSE(ScoreIndicater::isScoreCount);
    EXPECT_FALSE(SoundController::Static.alive());
}
