/*
 * Runs the splash scene frame by frame and checks its fade timing and the two ways to cut it
 * short: a touch, which loads the game, and the back key, which quits. SplashFixture builds the
 * scene and feeds it a parsed input script; the tests count 60 frames to the second.
 */
#include "platform/input/ScriptedInput.h"
#include "platform/render/Renderer.h"
#include "platform/services/Screen.h"
#include "shell/SpalshScreen.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

using namespace sk;

namespace {

/// A first scene with the logo and the splash, and a stand-in "Tarrowind".
struct SplashFixture {
    sktest::TestEngine e;
    ScriptedInput input;
    Renderer* logoRenderer = nullptr;

    explicit SplashFixture(const char* script = "") : input(ScriptedInput::parse(script)) {
        e->registerScene("Splash", [this](Runtime& rt) {
            SceneObject& logo = rt.createObject("logo");
            logoRenderer = &logo.addComponent<Renderer>([](Renderer& r) {
                auto m = std::make_shared<Material>();
                // The logo starts fully transparent, so an alpha of 1 later on has to come from
                // the fade.
                m->color.a = 0;
                r.sharedMaterials.push_back(m);
            });
            rt.createObject("splash").addComponent<SpalshScreen>([&](SpalshScreen& s) { s.logo = logo; });
        });
        e->registerScene("Tarrowind", [](Runtime& rt) { rt.createObject("GameController"); });
        e->setInputSource(&input);
        e->loadSceneNow("Splash");
    }
    // input is destroyed before e, so the engine has to drop its pointer first.
    ~SplashFixture() { e->setInputSource(nullptr); }
};

} // namespace

TEST(Splash, FadesInHoldsFadesOutAndLoadsAtThreeSeconds) {
    SplashFixture f;
    f.e.run(1);
    EXPECT_EQ(f.e->service<Screen>().sleepTimeout, Screen::NeverSleep);
    f.e.run(60); // 1 s after the splash started (its start ran in the first frame)
    EXPECT_NEAR(f.logoRenderer->fadeAlpha(), 1.0f, 1e-6);
    f.e.run(59); // 2 s: holding
    EXPECT_NEAR(f.logoRenderer->fadeAlpha(), 1.0f, 1e-6);
    f.e.run(30); // 2.5 s: fading out
    EXPECT_LT(f.logoRenderer->fadeAlpha(), 0.5f);
    EXPECT_EQ(f.e->activeSceneName(), "Splash");
    // 1 + 60 + 59 + 30 + 31 = 181 frames, one more than the 180 that make 3 s.
    f.e.run(31); // just past 3 s
    EXPECT_EQ(f.e->activeSceneName(), "Tarrowind");
}

TEST(Splash, TouchLoadsTheGameAtOnce) {
    SplashFixture f("3 down 100 100\n");
    f.e.run(3);
    EXPECT_EQ(f.e->activeSceneName(), "Tarrowind");
    EXPECT_NE(f.e->find("GameController"), nullptr);
}

TEST(Splash, BackKeyQuitsDuringTheFades) {
    SplashFixture f("90 keydown Escape\n");
    // Frame 90 is 1.5 s in, well before the game would load at 3 s. Nothing may quit in the first
    // 89 frames, which ties the quit to the key.
    f.e.run(89);
    EXPECT_FALSE(f.e->quitRequested());
    f.e.run(1);
    EXPECT_TRUE(f.e->quitRequested());
}
