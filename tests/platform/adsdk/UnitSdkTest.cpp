/*
 * Steps a UnitSdk sandbox through frames of 0.1 s and checks which callbacks it makes, in which
 * frame and in what order. The fixture tests write `unitsdk.*` settings, call the SDK, step the
 * runtime and compare the text gathered by the listeners; a setting stays in force until the end
 * of its test, since each test gets a fresh fixture. Initialisation comes first, then a load, then
 * a show, and a full-screen ad pauses the runtime while it is up. The drawing test at the end
 * builds its own runtime with a render system and compares pixels instead.
 */
#include "platform/adsdk/UnitSdk.h"

#include "SandboxTest.h"
#include "support/TapSource.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::centre;
using sktest::TapSource;

namespace {

// One object takes all three listener roles, so `got` holds the notifications of initialisation,
// loads and shows in the single order in which they arrived.
struct Recorder : UnitInitializationListener, UnitLoadListener, UnitShowListener {
    std::vector<std::string> got;
    void OnInitializationComplete() override { got.push_back("init complete"); }
    void OnInitializationFailed(UnitInitializationError, const std::string& m) override {
        got.push_back("init failed: " + m);
    }
    void OnUnitAdLoaded(const std::string& id) override { got.push_back("loaded " + id); }
    void OnUnitAdFailedToLoad(const std::string& id, UnitLoadError e, const std::string&) override {
        // Only NoFill gets a suffix. Any other load error gives the bare line, so the expected
        // strings tell a missing fill from, for example, a load made before initialisation.
        got.push_back("load failed " + id + (e == UnitLoadError::NoFill ? " (no fill)" : ""));
    }
    void OnUnitAdShowFailure(const std::string& id, UnitShowError e, const std::string&) override {
        // The same scheme for shows: "(not ready)" means no loaded ad was there, while the bare
        // line stands for any other reason, such as another ad being up.
        got.push_back("show failed " + id + (e == UnitShowError::NotReady ? " (not ready)" : ""));
    }
    void OnUnitAdShowStart(const std::string& id) override { got.push_back("start " + id); }
    void OnUnitAdShowClick(const std::string& id) override { got.push_back("click " + id); }
    void OnUnitAdShowComplete(const std::string& id, UnitShowCompletionState s) override {
        got.push_back("complete " + id +
                      (s == UnitShowCompletionState::Completed ? " completed"
                       : s == UnitShowCompletionState::Skipped ? " skipped"
                                                               : " unknown"));
    }
    std::string take() { return sktest::takeAll(got); }
};

class Sandbox : public sktest::SandboxTest<UnitSdk> {
protected:
    Sandbox() { rec = std::make_shared<Recorder>(); }
    // Brings the SDK to the initialised state in one frame. The delay has to be set before
    // initialize, and the last line drops the "init complete" that would otherwise head the next
    // take. The delay of 0 stays set for the rest of the test.
    void initialised() {
        rt.settings().set("unitsdk.init-delay", "0");
        sdk.initialize("game-1", true, true, rec);
        frames(1);
        rec->got.clear();
    }

    std::shared_ptr<Recorder> rec;
};

TEST_F(Sandbox, NotificationsComeInALaterFrameNeverFromTheCall) {
    sdk.initialize("game-1", true, true, rec);
    EXPECT_EQ(rec->take(), "");
    frames(4); // 0.4 s of the 0.5 s default
    EXPECT_EQ(rec->take(), "");
    EXPECT_FALSE(sdk.isInitialized());
    // Two more frames make 0.6 s in all, which is past the 0.5 s delay.
    frames(2);
    EXPECT_EQ(rec->take(), "init complete");
    EXPECT_TRUE(sdk.isInitialized());
    EXPECT_EQ(sdk.gameId(), "game-1");
    EXPECT_TRUE(sdk.testMode());

    // A listener that starts a load from inside its notification hears back in a later frame.
    struct Chain : UnitInitializationListener {
        UnitSdk* sdk;
        std::shared_ptr<Recorder> rec;
        void OnInitializationComplete() override { sdk->load("Interstitial_Android", rec); }
        void OnInitializationFailed(UnitInitializationError, const std::string&) override {}
    };
    auto chain = std::make_shared<Chain>();
    chain->sdk = &sdk;
    chain->rec = rec;
    // Without latency the load would be due in the very frame that starts it. The result still has
    // to wait one frame: the first frame below runs the chain's callback and its load, the second
    // delivers "loaded". `rec` hears nothing of the initialisation, because `chain` is its
    // listener here.
    rt.settings().set("unitsdk.latency", "0");
    sdk.initialize("game-1", true, true, chain);
    frames(1);
    EXPECT_EQ(rec->take(), "");
    frames(1);
    EXPECT_EQ(rec->take(), "loaded Interstitial_Android");
}

TEST_F(Sandbox, InitialisationFailureAndRetry) {
    rt.settings().set("unitsdk.init-fail", "true");
    rt.settings().set("unitsdk.init-delay", "0");
    sdk.initialize("game-1", true, true, rec);
    sdk.load("Rewarded_Android", rec); // waits for the initialisation
    frames(2);
    // The waiting load is settled by the failed initialisation and reported after it. Its line has
    // no "(no fill)", so the error is a different one from an unfilled ad unit.
    EXPECT_EQ(rec->take(), "init failed: initialisation failed, load failed Rewarded_Android");
    rt.settings().set("unitsdk.init-fail", "false");
    sdk.initialize("game-1", true, true, rec);
    frames(1);
    EXPECT_EQ(rec->take(), "init complete");
    sdk.initialize("", true, true, rec); // already initialised: completes again
    frames(1);
    EXPECT_EQ(rec->take(), "init complete");
}

TEST_F(Sandbox, LoadsPerAdUnitFromSettings) {
    sdk.load("Interstitial_Android", rec);
    frames(1);
    EXPECT_EQ(rec->take(), "load failed Interstitial_Android"); // not initialised
    initialised();
    rt.settings().set("unitsdk.unit.Rewarded_Android.fill", "false");
    rt.settings().set("unitsdk.unit.Interstitial_Android.latency", "1");
    sdk.load("Interstitial_Android", rec);
    sdk.load("Rewarded_Android", rec);
    // Rewarded_Android keeps the default latency and reports within 0.6 s. Interstitial_Android
    // has its own latency of 1 s and is still open then; the next five frames take the time to 1.1
    // s. Results therefore come in the order they fall due, not in the order of the calls.
    frames(6);
    EXPECT_EQ(rec->take(), "load failed Rewarded_Android (no fill)");
    frames(5);
    EXPECT_EQ(rec->take(), "loaded Interstitial_Android");

    std::weak_ptr<Recorder> gone;
    {
        // The SDK must not keep a listener alive: `temporary` is the only owner, so the weak
        // pointer has expired once the block ends unless the SDK holds a share. Twelve frames are
        // 1.2 s, past the 1 s latency still set for this unit, so the result has come due and left
        // the queue.
        auto temporary = std::make_shared<Recorder>();
        gone = temporary;
        sdk.load("Interstitial_Android", temporary);
    }
    frames(12); // the listener is gone when its result is due: nothing happens
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(sdk.pendingNotifications(), 0u);
}

TEST_F(Sandbox, InterstitialPausesTheGameUntilClosed) {
    initialised();
    rt.settings().set("unitsdk.latency", "0");
    sdk.show("Interstitial_Android", rec);
    frames(1);
    EXPECT_EQ(rec->take(), "show failed Interstitial_Android (not ready)");
    sdk.load("Interstitial_Android", rec);
    frames(1);
    sdk.show("Interstitial_Android", rec);
    // The pause takes hold inside the show call, before any frame is stepped, while "start" is
    // only told in the next frame.
    EXPECT_TRUE(rt.paused());
    frames(1);
    EXPECT_EQ(rec->take(), "loaded Interstitial_Android, start Interstitial_Android");
    auto view = sdk.fullScreen();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->format, UnitSdk::FullScreenFormat::Interstitial);
    EXPECT_TRUE(view->waitsForPlayer);

    // The refused show leaves the running ad alone and reports without "(not ready)", which sets
    // it apart from a show with nothing loaded.
    sdk.show("Interstitial_Android", rec); // one at a time
    input.tapAt = Vec2{10, 10};            // on the ad, not on its close button
    // Two seconds pass and the interstitial stays up, since it waits for the player and has no end
    // of its own. The one tap gives one click, not one for every frame.
    frames(20);
    EXPECT_TRUE(rt.paused());
    EXPECT_EQ(rec->take(), "show failed Interstitial_Android, click Interstitial_Android");

    input.tapAt = centre(view->closeButton);
    frames(1);
    EXPECT_FALSE(rt.paused());
    EXPECT_FALSE(sdk.fullScreen());
    // Closing an interstitial by its button counts as completed, whereas the same tap on a running
    // rewarded ad counts as skipped.
    EXPECT_EQ(rec->take(), "complete Interstitial_Android completed");
    // The ad was used up by showing it.
    sdk.show("Interstitial_Android", rec);
    frames(1);
    EXPECT_EQ(rec->take(), "show failed Interstitial_Android (not ready)");
}

TEST_F(Sandbox, RewardedCountDownCompletesOrIsSkipped) {
    initialised();
    rt.settings().set("unitsdk.latency", "0");
    rt.settings().set("unitsdk.duration", "1");
    // Each show needs its own load, because showing uses the ad up. The frame after show delivers
    // "start", which is then cleared, so a test sees only how the ad ends. That frame already
    // counts 0.1 s towards the duration.
    auto showOnce = [&] {
        sdk.load("Rewarded_Android", rec);
        frames(1);
        sdk.show("Rewarded_Android", rec);
        frames(1);
        rec->got.clear();
    };
    showOnce();
    ASSERT_TRUE(sdk.fullScreen());
    EXPECT_EQ(sdk.fullScreen()->format, UnitSdk::FullScreenFormat::Rewarded);
    // With the frame inside showOnce this makes 0.9 s of the 1 s duration, so the ad is still up;
    // two more frames reach 1.1 s and end it.
    frames(8);
    EXPECT_TRUE(rt.paused());
    EXPECT_EQ(rec->take(), "");
    frames(2);
    EXPECT_FALSE(rt.paused());
    EXPECT_EQ(rec->take(), "complete Rewarded_Android completed");

    showOnce();
    input.tapAt = centre(sdk.fullScreen()->closeButton);
    frames(1);
    EXPECT_EQ(rec->take(), "complete Rewarded_Android skipped");
    EXPECT_FALSE(rt.paused());
}

TEST_F(Sandbox, AutomaticShowModes) {
    initialised();
    rt.settings().set("unitsdk.latency", "0");
    rt.settings().set("unitsdk.duration", "0.2");
    const std::pair<const char*, const char*> modes[] = {
        {"completed", "complete Interstitial_Android completed"},
        {"skipped", "complete Interstitial_Android skipped"},
        {"unknown", "complete Interstitial_Android unknown"},
        {"failed", "show failed Interstitial_Android"},
    };
    // With `unitsdk.show` set, the ad ends without a tap. Its duration is 0.2 s and four frames
    // give 0.4 s, so each round is over, and the pause lifted, before the next one loads.
    for (auto [mode, expected] : modes) {
        rt.settings().set("unitsdk.show", mode);
        sdk.load("Interstitial_Android", rec);
        frames(1);
        sdk.show("Interstitial_Android", rec);
        frames(4);
        // Only the outcome is compared: the lines about loading and starting are taken out, so the
        // check does not depend on whether a failed show reports a start.
        rec->got.erase(std::remove_if(rec->got.begin(), rec->got.end(),
                                      [](const std::string& s) {
                                          return s.starts_with("loaded") || s.starts_with("start");
                                      }),
                       rec->got.end());
        EXPECT_EQ(rec->take(), expected) << mode;
        EXPECT_FALSE(rt.paused());
    }
}

TEST_F(Sandbox, BannerLoadShowHideAndAnchor) {
    // Banners report through callbacks in their options rather than through a listener, so this
    // test collects its own lines. The local `got` hides the fixture's member of the same name.
    std::vector<std::string> got;
    UnitBannerLoadOptions load{[&] { got.push_back("loaded"); },
                               [&](const std::string& m) { got.push_back("error " + m); }};
    UnitBannerOptions show{[&] { got.push_back("shown"); }, [&] { got.push_back("hidden"); },
                           [&] { got.push_back("clicked"); }};
    sdk.bannerLoad("Banner_Android", load);
    frames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"error UnitSdk is not initialized"}));
    got.clear();
    initialised();

    sdk.bannerSetPosition(UnitBannerPosition::TopCenter);
    sdk.bannerLoad("Banner_Android", load);
    sdk.bannerShow("Banner_Android", show); // not loaded yet: nothing
    frames(6);
    EXPECT_TRUE(sdk.bannerIsLoaded());
    // The early show was dropped, not kept for later: the banner is loaded now but stays hidden
    // until it is shown again.
    EXPECT_FALSE(sdk.bannerVisible());
    sdk.bannerShow("Banner_Android", show);
    frames(1);
    EXPECT_TRUE(sdk.bannerVisible());
    const Rect r = sdk.bannerRect();
    // The origin is at the bottom left, so the upper side of the strip, y plus height, has to
    // equal the screen height.
    EXPECT_EQ(r.y + r.height, rt.screenSize().y); // at the top edge
    EXPECT_EQ(r.width, rt.screenSize().x);
    input.tapAt = centre(r);
    frames(1);
    // False only hides the banner and keeps it loaded. True, used further down, also throws the
    // loaded ad away, and does so within the call.
    sdk.bannerHide(false);
    frames(1);
    EXPECT_TRUE(sdk.bannerIsLoaded());
    EXPECT_EQ(got, (std::vector<std::string>{"loaded", "shown", "clicked", "hidden"}));
    got.clear();

    // Destroying while a load is under way drops that load.
    sdk.bannerHide(true);
    EXPECT_FALSE(sdk.bannerIsLoaded());
    sdk.bannerLoad("Banner_Android", load);
    sdk.bannerHide(true);
    frames(10);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(sdk.bannerIsLoaded());

    rt.settings().set("unitsdk.unit.Banner_Android.fill", "false");
    sdk.bannerLoad("Banner_Android", load);
    frames(6);
    EXPECT_EQ(got, (std::vector<std::string>{"error no fill for this ad unit"}));
    EXPECT_EQ(sdk.calls().back(), "bannerLoad Banner_Android");
}

} // namespace

#include "platform/render/RenderSystem.h"

namespace {

TEST(SandboxDrawing, TestAdsAreDrawnOverTheGame) {
    Runtime rt({.screenWidth = 360, .screenHeight = 640, .echoLog = false});
    rt.settings().useEnvironment(false);
    RenderSystem& render = rt.addSystem<RenderSystem>(rt);
    UnitSdk& sdk = rt.addSystem<UnitSdk>(rt);
    rt.settings().set("unitsdk.init-delay", "0");
    rt.settings().set("unitsdk.latency", "0");
    auto rec = std::make_shared<Recorder>();
    sdk.initialize("game-1", true, true, rec);
    rt.step(0.1f);
    sdk.bannerLoad("Banner_Android", {});
    rt.step(0.1f);
    sdk.bannerShow("Banner_Android", {});
    rt.step(0.1f);
    const Framebuffer& fb = render.framebuffer();
    const Rect banner = sdk.bannerRect();
    // Banner coordinates count upwards and framebuffer rows count downwards, so the row is
    // flipped. For a strip 50 high at y 0 on this screen it would be 640 - 50 = 590.
    const int bannerTopRow = fb.height() - static_cast<int>(banner.y + banner.height);
    EXPECT_EQ(fb.pixel(2, bannerTopRow + 8), Color::rgb8(24, 28, 44)); // the strip, at the bottom edge
    EXPECT_NE(fb.pixel(2, 10), Color::rgb8(24, 28, 44));
    sktest::keepShot(fb, "unitsdk-banner.png");

    // Three seconds keep the ad up well beyond the single frame stepped before the check. `fb`
    // refers to the renderer's own buffer, so it shows the new frame without being fetched again.
    rt.settings().set("unitsdk.duration", "3");
    sdk.load("Rewarded_Android", rec);
    rt.step(0.1f);
    sdk.show("Rewarded_Android", rec);
    rt.step(0.1f); // a paused frame: only the sandbox draws
    ASSERT_TRUE(rt.paused());
    sktest::expectFullScreenAdDrawn(fb, sdk.fullScreen()->closeButton);
    sktest::keepShot(fb, "unitsdk-rewarded.png");
}

} // namespace
