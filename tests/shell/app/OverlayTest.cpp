/*
 * Plays a first scene with the ad engine, the overlay, its consent dialog and the splash timer,
 * and checks what the player meets: consent, then sign-in and the game, and the exit prompt.
 * OverlayFixture builds that scene; the tests read results from the runtime, from static flags and
 * from the calls DesktopActivity recorded. The consent answer is kept in the data folder, so two
 * fixtures given the same folder act as two launches of one install.
 */
#include "ads/engine/AdEngine.h"
#include "platform/input/ScriptedInput.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/services/Application.h"
#include "platform/ui/UiSystem.h"
#include "shell/PrefsKeys.h"
#include "shell/SpalshScreen.h"
#include "shell/StorePage.h"
#include "shell/corvalith_engine.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

using namespace sk;

namespace {

// Matches on the method name alone, so the result is a running total for the activity; the tests
// compare totals before and after a step.
int callsOf(const DesktopActivity& a, const std::string& method) {
    int n = 0;
    for (const auto& c : a.calls()) {
        n += c.method == method ? 1 : 0;
    }
    return n;
}

std::shared_ptr<Texture> face(int w, int h) {
    auto t = std::make_shared<Texture>(w, h);
    t->fill({1, 1, 1, 1});
    return t;
}

/// A first scene with an ad engine, the overlay with its consent dialog, and the splash timer.
struct OverlayFixture {
    // The engine keeps a pointer to input and the scene callback captures this, so a fixture must
    // stay where it was built.
    sktest::TestEngine e;
    ScriptedInput input;
    ObjectRef dialog;

    explicit OverlayFixture(int w = 450, int h = 800, const char* dataDir = nullptr)
        : e({.width = w, .height = h, .dataDir = dataDir}) {
        e->registerScene("Splash", [this](Runtime& rt) {
            rt.createObject("AdEngine").addComponent<AdEngine>();
            SceneObject& shell = rt.createObject("corvalith_engine");
            SceneObject& d = rt.createObject("privacy_policy_prompt", &shell);
            // The dialog starts hidden, so finding it active later shows that the overlay opened
            // it.
            d.setActive(false);
            dialog = d;
            shell.addComponent<corvalith_engine>([&](corvalith_engine& c) {
                c.privacy_policy_prompt = d;
                c.txt_exit = face(100, 40);
                c._txt_rateus = face(100, 40);
                c.txt_back = face(100, 40);
            });
            rt.createObject("splash").addComponent<SpalshScreen>();
        });
        e->registerScene("Tarrowind", [](Runtime& rt) { rt.createObject("GameController"); });
        e->setInputSource(&input);
        e->loadSceneNow("Splash");
    }
    // Members are destroyed in reverse order, input before e, so the engine has to let go of the
    // source first.
    ~OverlayFixture() { e->setInputSource(nullptr); }
    DesktopActivity& activity() { return e->service<DesktopActivity>(); }
    corvalith_engine& overlay() { return *e->findComponent<corvalith_engine>(); }
};

} // namespace

TEST(Overlay, ButtonRectanglesFollowTheDesignSpace) {
    // On an 800x480 screen one design unit is one pixel, and the last argument enlarges the face
    // by 15 percent: 100x40 becomes 115x46.
    const Rect landscape = corvalith_engine::buttonRect(800, 480, 300, 260, 100, 40, 15);
    EXPECT_FLOAT_EQ(landscape.width, 115.f);
    EXPECT_FLOAT_EQ(landscape.height, 46.f);
    EXPECT_FLOAT_EQ(landscape.x, 300.f);
    EXPECT_FLOAT_EQ(landscape.y, 260.f);
    // The position scales on each axis by itself: x is 300 * 400 / 800 = 150 and y is 260 * 800 /
    // 480 = 433.33. The size takes the factor 0.5 both ways, 115 to 57.5 and 46 to 23, so the face
    // is not stretched.
    const Rect portrait = corvalith_engine::buttonRect(400, 800, 300, 260, 100, 40, 15);
    EXPECT_FLOAT_EQ(portrait.width, 57.5f);
    EXPECT_FLOAT_EQ(portrait.height, 23.f);
    EXPECT_FLOAT_EQ(portrait.x, 150.f);
    EXPECT_NEAR(portrait.y, 433.33f, 0.01f);

    // The question text keeps its proportions on every shape, as the faces do.
    for (const Vec2 screen :
         {Vec2{800, 480}, Vec2{450, 800}, Vec2{540, 1200}, Vec2{768, 1024}, Vec2{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        // On the design screen the text starts at 180 and is 400 wide, so it ends at 580 of 800.
        // The last check in this loop holds every other shape to the same rule of not running off
        // the right edge.
        const Rect text = corvalith_engine::textRect(screen.x, screen.y, 400, 100);
        EXPECT_FLOAT_EQ(text.width / text.height, 4.f);
        EXPECT_FLOAT_EQ(text.x, screen.x * 180 / 800);
        EXPECT_FLOAT_EQ(text.y, screen.y * 20 / 480);
        EXPECT_LE(text.x + text.width, screen.x);
    }
    EXPECT_FLOAT_EQ(corvalith_engine::textRect(800, 480, 400, 100).height, 100.f) << "the design screen";
}

TEST(Overlay, FirstLaunchAsksForConsentBeforeTheGame) {
    // The folder outlives the first block, so the second fixture finds the answer stored there.
    const std::string data = sktest::freshTempDir("consent");
    {
        OverlayFixture f(450, 800, data.c_str());
        f.e.run(2);
        PreferenceStore& prefs = PrefsKeys::store(*f.e);
        EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs), 1);
        EXPECT_TRUE(f.dialog->activeSelf());
        EXPECT_FALSE(AdEngine::_instance->is_banner);
        EXPECT_EQ(callsOf(f.activity(), "isLogin"), 0) << "no sign-in before consent";
        EXPECT_EQ(callsOf(f.activity(), "onSignInButtonClicked"), 0);
        EXPECT_FALSE(AdEngine::_instance->hasConsent());
        f.e.run(60 * 5); // the splash timer and touches do not start the game under the dialog
        EXPECT_EQ(f.e->activeSceneName(), "Splash");
        EXPECT_EQ(callsOf(f.activity(), "hideSplashView"), 1);
        // Sign-in and ad consent take effect inside this call; the scene change is looked for only
        // after one more frame.
        f.overlay().accept_privacy();
        EXPECT_EQ(callsOf(f.activity(), "onSignInButtonClicked"), 1) << "signed in on acceptance";
        EXPECT_TRUE(AdEngine::_instance->hasConsent());
        f.e.run(1);
        EXPECT_EQ(f.e->activeSceneName(), "Tarrowind");
        EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(PrefsKeys::store(*f.e)), 2);
        // The first hide happened under the dialog. With the game loaded there is another, so the
        // total goes from 1 to 2.
        f.e.run(61);
        EXPECT_EQ(callsOf(f.activity(), "hideSplashView"), 2);
    }
    {
        OverlayFixture again(450, 800, data.c_str());
        again.e.run(1);
        EXPECT_EQ(again.e->activeSceneName(), "Tarrowind");               // straight to the game
        EXPECT_EQ(callsOf(again.activity(), "onSignInButtonClicked"), 0); // signed in at the first launch
        // Brackets the moment of the hide: none after 1 + 58 = 59 frames, one after 62, so it
        // comes about a second into the launch.
        again.e.run(58);
        EXPECT_EQ(callsOf(again.activity(), "hideSplashView"), 0);
        again.e.run(3);
        EXPECT_EQ(callsOf(again.activity(), "hideSplashView"), 1);
    }
}

TEST(Overlay, ExitPromptButtonsInOrder) {
    OverlayFixture f(800, 480);
    f.e.run(1);
    // The static flag opens the prompt without any input, but the button rectangles are there only
    // once a frame has drawn them.
    corvalith_engine::is_show_prompt = true;
    f.e.run(1);
    const auto& rects = f.e->system<UiSystem>().gui().buttonsThisFrame();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_FLOAT_EQ(rects[0].x, 5.f);   // exit
    EXPECT_FLOAT_EQ(rects[1].x, 300.f); // rate us
    EXPECT_FLOAT_EQ(rects[2].x, 640.f); // back
    // Rate us twice: the store page opens twice and the prompt stays. Pointer y is from the bottom.
    ScriptedInput taps = ScriptedInput::parse("f5 tap 320 210\nf8 tap 320 210\nf11 tap 660 210\n");
    f.e->setInputSource(&taps);
    f.e.run(12);
    const auto& opened = f.e->service<Application>().openedUrls();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], storePageUrl(f.e->settings()));
    EXPECT_EQ(opened[0].find("https://"), 0u);
    EXPECT_NE(opened[0].find("/store/apps/details?id="), std::string::npos);
    EXPECT_FALSE(corvalith_engine::is_show_prompt); // back
    EXPECT_TRUE(corvalith_engine::is_active_menu);
    EXPECT_FALSE(f.e->quitRequested());
    corvalith_engine::is_show_prompt = true;
    // Script frames count from the start of the engine. 2 + 12 = 14 have run by now, so frame 20
    // falls within the next ten.
    ScriptedInput exitTap = ScriptedInput::parse("f20 tap 20 210\n");
    f.e->setInputSource(&exitTap);
    f.e.run(10);
    EXPECT_TRUE(f.e->quitRequested());
    // exitTap is destroyed before f, so the engine goes back to the fixture's own input.
    f.e->setInputSource(&f.input);
}

TEST(Overlay, AFailingSignInIsLoggedAndConsentAndTheGameFollow) {
    for (const char* failing : {"isLogin", "onSignInButtonClicked"}) {
        SCOPED_TRACE(failing);
        const std::string data = sktest::freshTempDir("failing-bridge");
        // Both rounds use one folder: the second finds consent still pending from the first and
        // has to ask again instead of taking it as given.
        for (const bool laterLaunch : {false, true}) {
            SCOPED_TRACE(laterLaunch ? "a later launch, consent still pending" : "the first launch");
            OverlayFixture f(450, 800, data.c_str());
            f.activity().signOut();
            // Set before a frame runs, so that whichever of the two bridge calls is under test
            // fails from its first use.
            f.activity().failMethod(failing);
            f.e.run(2);
            EXPECT_EQ(callsOf(f.activity(), "isLogin"), 0) << "no sign-in before consent";
            EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(PrefsKeys::store(*f.e)), PrefsKeys::PrivacyPending);
            EXPECT_TRUE(f.dialog->activeSelf()) << "consent is asked";
            f.e.run(60 * 4);
            EXPECT_EQ(f.e->activeSceneName(), "Splash") << "the game waits for the answer";
            EXPECT_EQ(callsOf(f.activity(), "hideSplashView"), 1) << "the native splash view goes";
        }
        // The sign-in on acceptance fails: logged, and the game follows.
        OverlayFixture f(450, 800, data.c_str());
        f.activity().signOut();
        f.activity().failMethod(failing);
        f.e.run(1);
        f.overlay().accept_privacy();
        // The failure must not escape accept_privacy: it ends up in the log with the name of the
        // failing call, and the consent still counts.
        EXPECT_TRUE(f.e->log().contains("handler sign-in"));
        EXPECT_TRUE(f.e->log().contains(failing));
        f.e.run(1);
        EXPECT_EQ(f.e->activeSceneName(), "Tarrowind");
        // Consent given: a later launch with the same failure goes straight to the game.
        OverlayFixture later(450, 800, data.c_str());
        later.activity().signOut();
        later.activity().failMethod(failing);
        later.e.run(2);
        // Nobody calls accept_privacy here: once consent is stored, the launch tries the sign-in
        // by itself, so the failure shows up in this log too.
        EXPECT_TRUE(later.e->log().contains("handler sign-in"));
        EXPECT_EQ(later.e->activeSceneName(), "Tarrowind");
    }
}
