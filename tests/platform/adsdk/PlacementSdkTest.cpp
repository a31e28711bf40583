/*
 * Drives the PlacementSdk sandbox through banners, interstitials and rewarded videos, and checks
 * both what listeners hear and what the runtime shows. Each test sets "placementsdk." settings to
 * choose an outcome, creates an ad, attaches a listener and then advances simulated time with
 * frames() at 0.1 s a frame. Listeners append short words to a shared log, and take() returns them
 * joined by commas and empties it, so an expected string covers just what happened since the last
 * take(). Results arrive while frames run, so a load must be followed by at least one frame before
 * its ad can be shown.
 */
#include "platform/adsdk/PlacementSdk.h"
#include "platform/render/RenderSystem.h"

#include "SandboxTest.h"
#include "support/TapSource.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::centre;
using sktest::TapSource;

namespace {

// The listener builders below capture this, so a listener must not be called after the fixture is
// gone.
class PlacementSandbox : public sktest::SandboxTest<PlacementSdk> {
protected:
    /// Initialised, answering without latency.
    void ready() {
        // Zero latency still does not make a load report at once: the tests that call ready() run
        // a frame after load() before they expect "loaded".
        rt.settings().set("placementsdk.latency", "0");
        sdk.initialize();
    }

    // The name is copied into each callback and put before its word, which tells the reports of a
    // view apart from those of other ads in the same log.
    PlacementAdViewListener viewListener(const std::string& name) {
        return {[this, name] { add(name + " loaded"); },
                [this, name](const std::string& e) { add(name + " failed: " + e); },
                [this, name] { add(name + " impression"); }, [this, name] { add(name + " clicked"); }};
    }
    // Callbacks are matched by position: loaded, failed, impression, clicked, closed, destroyed.
    // Several share one signature, so swapping two would still compile but log the wrong word.
    PlacementInterstitialListener interListener() {
        return {[this] { add("loaded"); },     [this](const std::string& e) { add("failed: " + e); },
                [this] { add("impression"); }, [this] { add("clicked"); },
                [this] { add("closed"); },     [this] { add("destroyed"); }};
    }
    PlacementRewardedListener rewardedListener() {
        // The two reward outcomes sit between clicked and closed; the order matters here as it
        // does for the interstitial.
        return {[this] { add("loaded"); },     [this](const std::string& e) { add("failed: " + e); },
                [this] { add("impression"); }, [this] { add("clicked"); },
                [this] { add("confirmed"); },  [this] { add("refused"); },
                [this] { add("closed"); },     [this] { add("destroyed"); }};
    }
};

TEST_F(PlacementSandbox, LoadResultsComeLaterAndOnlyForTheLatestLoad) {
    auto inter = sdk.createInterstitial("p_inter");
    inter->setListener(interListener());
    inter->load(); // not initialised
    // Even a load that is bound to fail reports nothing from inside load(); the failure comes with
    // the next frame.
    EXPECT_EQ(take(), "");
    frames(1);
    EXPECT_EQ(take(), "failed: PlacementSdk is not initialized");

    sdk.initialize();
    EXPECT_TRUE(sdk.isInitialized());
    inter->load();
    frames(4); // 0.4 s of the 0.5 s default
    EXPECT_EQ(take(), "");
    inter->load(); // starts over: the first load's result is dropped
    // By now 0.8 s have passed since the first load, beyond its 0.5 s, so an empty log shows that
    // its result was dropped. The second load is at 0.4 s and needs one more frame.
    frames(4);
    EXPECT_EQ(take(), "");
    frames(1);
    EXPECT_EQ(take(), "loaded");
    EXPECT_EQ(inter->state(), PlacementAd::State::Loaded);

    rt.settings().set("placementsdk.placement.p_inter.fill", "false");
    inter->load();
    frames(6);
    EXPECT_EQ(take(), "failed: no fill for this placement");

    // A failed second initialize() also takes away the initialised state gained earlier. The load
    // after it fails within one frame, without waiting out the 0.5 s latency.
    rt.settings().set("placementsdk.init-fail", "true");
    sdk.initialize();
    EXPECT_FALSE(sdk.isInitialized());
    inter->load();
    frames(1);
    EXPECT_EQ(take(), "failed: PlacementSdk is not initialized");
}

TEST_F(PlacementSandbox, AdViewsShowAtAnEdgeOrAtACoordinate) {
    ready();
    auto view = sdk.createAdView("p_banner", PlacementAdSize::BannerHeight50);
    view->setListener(viewListener("view"));
    view->show(PlacementAdPosition::Top); // not loaded yet
    EXPECT_TRUE(rt.log().contains("PlacementSdk: show: the ad view has not loaded"));
    view->load();
    frames(1);
    EXPECT_EQ(take(), "view loaded");
    EXPECT_TRUE(sdk.adViewsOnScreen().empty()); // loaded, not shown

    const Vec2 screen = rt.screenSize();
    // Sizes are given for a screen 320 units wide and scaled to the real width, then rounded. At
    // 450 pixels wide, a height of 50 becomes 70.3, so 70, and an offset of 100 becomes 140.6, so
    // 141.
    const float h = std::round(50.f * screen.x / 320.f);
    view->show(PlacementAdPosition::Bottom);
    ASSERT_EQ(sdk.adViewsOnScreen().size(), 1u);
    EXPECT_EQ(sdk.adViewsOnScreen()[0].rect, (Rect{0, 0, screen.x, h}));
    view->show(PlacementAdPosition::Top);
    // Rectangles have their origin at the bottom left, so an offset from the top is subtracted
    // from the screen height, together with the banner's own height.
    EXPECT_EQ(sdk.adViewsOnScreen()[0].rect, (Rect{0, screen.y - h, screen.x, h}));
    view->show(100.0f);
    const float below = std::round(100.f * screen.x / 320.f);
    EXPECT_EQ(sdk.adViewsOnScreen()[0].position, PlacementAdPosition::Custom);
    EXPECT_EQ(sdk.adViewsOnScreen()[0].rect, (Rect{0, screen.y - below - h, screen.x, h}));
    input.tapAt = centre(sdk.adViewsOnScreen()[0].rect);
    frames(1);
    EXPECT_EQ(take(), "view impression, view clicked"); // one impression for the three shows
    EXPECT_EQ(sdk.calls().back(), "show-ad-view p_banner y=100");
}

TEST_F(PlacementSandbox, FullScreenAdsPauseAndTearDownTheirScreen) {
    ready();
    auto inter = sdk.createInterstitial("p_inter");
    inter->setListener(interListener());
    EXPECT_FALSE(inter->show()); // not loaded
    inter->load();
    frames(1);
    got.clear();
    ASSERT_TRUE(inter->show());
    EXPECT_TRUE(rt.paused());
    EXPECT_EQ(sdk.fullScreenPlacement(), "p_inter");
    // A tap away from the close button counts as a click on the ad and leaves it up, which is why
    // "clicked" comes before "closed".
    input.tapAt = Vec2{10, 10};
    frames(2);
    input.tapAt = centre(sdk.fullScreen()->closeButton);
    frames(1);
    EXPECT_EQ(take(), "impression, clicked, closed, destroyed");
    EXPECT_FALSE(rt.paused());
    EXPECT_FALSE(inter->show()); // shown already

    // A screen torn down without a close, and a show that fails.
    rt.settings().set("placementsdk.teardown", "no-close");
    rt.settings().set("placementsdk.show", "completed");
    rt.settings().set("placementsdk.duration", "1");
    // Loading again makes the same object showable once more after its earlier show was used up.
    inter->load();
    frames(1);
    got.clear();
    ASSERT_TRUE(inter->show());
    // The ad lasts 1 s, or ten frames; the eleventh leaves room for the tear-down.
    frames(11);
    EXPECT_EQ(take(), "impression, destroyed");
    rt.settings().set("placementsdk.show", "failed");
    inter->load();
    frames(1);
    // A failing show throws instead of returning false, and it must leave the game unpaused, as no
    // closing report will follow to resume it.
    EXPECT_THROW(inter->show(), PlacementSdkError);
    EXPECT_FALSE(rt.paused());
}

TEST_F(PlacementSandbox, RewardedVideoOutcomes) {
    ready();
    rt.settings().set("placementsdk.duration", "1");
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool skip;
        const char* reports;
    };
    // Rows share one runtime and settings are not reset between them, so their order matters: the
    // refusal set by the second row is still in force in the last one, which expects "refused".
    const Case cases[] = {
        {"watched to the end", "", "", false, "impression, confirmed, closed, destroyed"},
        {"server refuses", "placementsdk.reward", "refused", false, "impression, refused, closed, destroyed"},
        {"skipped", "", "", true, "impression, closed, destroyed"},
        {"torn down without a close", "placementsdk.teardown", "no-close", false,
         "impression, refused, destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.key) {
            rt.settings().set(c.key, c.value);
        }
        auto video = sdk.createRewardedVideo("p_video", std::nullopt);
        video->setListener(rewardedListener());
        video->load();
        frames(1);
        EXPECT_EQ(take(), "loaded");
        ASSERT_TRUE(video->show());
        EXPECT_EQ(sdk.fullScreen()->kind, AdSandboxFullScreen::Kind::Rewarded);
        if (c.skip) {
            // Closing at 0.3 s of the 1 s video ends it early, so neither "confirmed" nor
            // "refused" is expected.
            frames(3);
            input.tapAt = centre(sdk.fullScreen()->closeButton);
        }
        // Twelve frames outlast the 1 s video, which then ends without a tap on its close button.
        frames(12);
        EXPECT_EQ(take(), c.reports);
        EXPECT_FALSE(rt.paused());
        video->release();
    }
}

TEST_F(PlacementSandbox, ReleasingTwiceIsHarmlessAndCounted) {
    ready();
    auto view = sdk.createAdView("p_banner", PlacementAdSize::BannerHeight50);
    auto video = sdk.createRewardedVideo("p_video", std::string("data"));
    view->setListener(viewListener("view"));
    EXPECT_EQ(video->rewardData(), "data");
    EXPECT_EQ(sdk.liveAds(), 2u);

    // Released while loading: the result is dropped.
    rt.settings().set("placementsdk.latency", "0.3");
    view->load();
    view->release();
    frames(5);
    EXPECT_EQ(take(), "");
    view->release();
    view->release();
    // Of three releases the first counts as real and the other two as repeated; the live count
    // drops just once, from 2 to 1.
    EXPECT_EQ(view->releaseCalls(), 3u);
    EXPECT_EQ(sdk.releaseCalls(), 3u);
    EXPECT_EQ(sdk.repeatedReleases(), 2u);
    EXPECT_EQ(sdk.liveAds(), 1u);
    // Loading and showing a released view are accepted without an exception but have no effect: no
    // report comes and nothing appears on screen.
    view->load();
    view->show(PlacementAdPosition::Bottom);
    frames(5);
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(sdk.adViewsOnScreen().empty());

    // A video released from its closed notification still reports its screen's tear-down; one released
    // while up is taken down silently.
    rt.settings().set("placementsdk.latency", "0");
    auto listener = rewardedListener();
    // Replaces the plain callback with one that releases the video while the SDK is still
    // notifying it. It refers to the local video, so it must not run after this test ends.
    listener.closed = [&] {
        add("closed");
        video->release();
    };
    video->setListener(listener);
    video->load();
    frames(1);
    ASSERT_TRUE(video->show());
    input.tapAt = centre(sdk.fullScreen()->closeButton);
    frames(2);
    EXPECT_EQ(take(), "loaded, impression, closed, destroyed");
    EXPECT_TRUE(video->released());
    video->release();
    EXPECT_EQ(sdk.repeatedReleases(), 3u);

    auto inter = sdk.createInterstitial("p_inter");
    inter->setListener(interListener());
    inter->load();
    frames(1);
    ASSERT_TRUE(inter->show());
    inter->release();
    // The pause is lifted inside release() itself, before another frame runs. The frames after it
    // check that no late "closed" or "destroyed" arrives.
    EXPECT_FALSE(rt.paused());
    EXPECT_FALSE(sdk.fullScreen());
    frames(3);
    EXPECT_EQ(take(), "loaded, impression");
    EXPECT_EQ(sdk.liveAds(), 0u);
}

TEST_F(PlacementSandbox, AnAdRegisteredWithAGoneObjectStopsNotifying) {
    ready();
    SceneObject& owner = rt.createObject("AdEngine");
    auto inter = sdk.createInterstitial("p_inter");
    inter->registerWith(owner);
    inter->setListener(interListener());
    inter->load();
    frames(1);
    EXPECT_EQ(take(), "loaded");
    // The delay leaves the second load pending when its owner is destroyed. Three frames then pass
    // the 0.2 s mark, so silence means the result was withheld, not that it was still to come.
    rt.settings().set("placementsdk.latency", "0.2");
    inter->load();
    rt.destroy(owner);
    frames(3);
    EXPECT_EQ(take(), "");
}

TEST(PlacementSandboxDrawing, AnAdViewAtACoordinateIsDrawn) {
    // At 320 pixels wide the scale is 1, so the banner's offset of 100 and height of 50 are also
    // pixel rows.
    Runtime rt({.screenWidth = 320, .screenHeight = 640, .echoLog = false});
    rt.settings().useEnvironment(false);
    RenderSystem& render = rt.addSystem<RenderSystem>(rt);
    PlacementSdk& sdk = rt.addSystem<PlacementSdk>(rt);
    rt.settings().set("placementsdk.latency", "0");
    sdk.initialize();
    auto view = sdk.createAdView(PlacementSdkTestIds::banner, PlacementAdSize::BannerHeight50);
    view->load();
    rt.step(0.1f);
    view->show(100.0f);
    rt.step(0.1f);
    const Framebuffer& fb = render.framebuffer();
    // Row 110 lies inside the banner, while rows 90 and 160 lie above and below it, so the three
    // checks pin down both position and height.
    EXPECT_EQ(fb.pixel(2, 110), Color::rgb8(24, 28, 44)); // rows 100 to 149 from the top
    EXPECT_NE(fb.pixel(2, 90), Color::rgb8(24, 28, 44));
    EXPECT_NE(fb.pixel(2, 160), Color::rgb8(24, 28, 44));
    sktest::keepShot(fb, "placementsdk-banner.png");

    // While another SDK's full-screen ad has the game paused, the banner stays under it.
    render.framebuffer().clear(Color::black());
    // Paused directly, with no full-screen ad of this SDK up. The framebuffer was just cleared to
    // black and fb refers to that same buffer, so a banner drawn in the next step would show at
    // row 110.
    rt.setPaused(true);
    rt.step(0.1f);
    EXPECT_EQ(fb.pixel(2, 110), Color::black());
}

} // namespace
