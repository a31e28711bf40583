// The three adapters together, as the running game has them: the ad objects of addAdObjects on the
// whole engine, the three sandboxes, and the priority lists fetched from the development configuration
// server, with "ads.dev-all-sdks" letting ZoneSdk and PlacementSdk through the filter.

#include "ads/adapters/placement/PlacementAdapter.h"
#include "ads/adapters/zone/ZoneAdapter.h"
#include "ads/engine/AdEngine.h"
#include "ads/scene/AdSceneSetup.h"
#include "ads/support/AdFakes.h"
#include "platform/adsdk/UnitSdk.h"
#include "support/TestEngine.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace sk;
using namespace sktest;

namespace {

class MixedLists : public ::testing::Test {
protected:
    ~MixedLists() override {
        // The runtime first: its HTTP client closes the kept-alive connections, so the server stops at once.
        te.reset();
        if (server) {
            server->stop();
        }
    }

    /// The game's ad objects with the configuration server answering these replies.
    void start(const std::string& banner, const std::string& inter, const std::string& reward,
               bool allSdks = true) {
        AdConfigOptions o;
        o.host = "127.0.0.1";
        o.port = 0;
        o.banner = banner;
        o.inter = inter;
        o.reward = reward;
        server = std::make_unique<AdConfigServer>(o, [](const std::string&) {});
        ASSERT_GT(server->start(), 0);
        te = std::make_unique<TestEngine>();
        Settings& s = (*te)->settings();
        s.set("adconfig.base-url", server->baseUrl());
        s.set("ads.dev-all-sdks", allSdks ? "true" : "false");
        s.set("ads.preload", "false"); // each request followed from its break on, loading on demand
        for (const char* name : {"unitsdk.init-delay", "unitsdk.latency", "zonesdk.configure-delay",
                                 "zonesdk.latency", "placementsdk.latency"}) {
            s.set(name, "0");
        }
        // Consent given at an earlier launch.
        PrefsKeys::isPrivacyPolicy.set((*te)->service<PreferenceStore>(), PrefsKeys::PrivacyGiven);
        addAdObjects(**te);
        (*te)
            ->createObject("Probe")
            .addComponent<EventProbe>([&](EventProbe& p) { p.trace = &trace; })
            .subscribeAll();
        ASSERT_TRUE(runUntilHandled());
        te->run(3); // the SDKs finish initialising
        trace.clear();
    }

    /// Steps frames until the engine's three replies have been handled (its routines are over).
    bool runUntilHandled() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int frames = 1; std::chrono::steady_clock::now() < deadline; ++frames) {
            te->run(1);
            if (frames > 1 && (*te)->routineCount() == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    AdEngine& engine() { return *AdEngine::_instance; }
    UnitSdk& unit() { return (*te)->system<UnitSdk>(); }
    ZoneSdk& zone() { return (*te)->system<ZoneSdk>(); }
    PlacementSdk& placement() { return (*te)->system<PlacementSdk>(); }
    std::string take() {
        std::string s = joined(trace);
        trace.clear();
        return s;
    }

    std::unique_ptr<AdConfigServer> server;
    std::unique_ptr<TestEngine> te;
    Trace trace;
};

TEST_F(MixedLists, WithoutTheDevelopmentSettingOnlyUnitSdkSurvives) {
    start("6#3", "4#6#3~1", "4#3", false);
    EXPECT_EQ(engine().bannerPriority, ids({3}));
    EXPECT_EQ(engine().fulladPriority, ids({3}));
    EXPECT_EQ(engine().videoadPriority, ids({3}));
    EXPECT_TRUE(zone().calls().empty());
    EXPECT_TRUE(placement().calls().empty());
}

TEST_F(MixedLists, InterstitialFallsFromZoneSdkThroughPlacementSdkToUnitSdk) {
    start("3", "4#6#3~1", "3");
    ASSERT_EQ(engine().fulladPriority, ids({4, 6, 3}));
    EXPECT_TRUE(AdEngine::is_zone_configured);
    EXPECT_TRUE(placement().isInitialized());
    Settings& s = (*te)->settings();
    s.set("zonesdk.fill", "false");
    s.set("placementsdk.fill", "false");

    engine().fullAd();
    te->run(5);
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(zone().calls().back(), std::string("request-interstitial ") + ZoneSdkTestIds::interstitialZone);
    // PlacementSdk failed: its ad object was released.
    EXPECT_EQ(placement().calls().back(), std::string("release ") + PlacementSdkTestIds::interstitial);
    EXPECT_EQ(placement().liveAds(), 0u);
    EXPECT_EQ(engine().fullAdId, SdkId::UnitSdk);
    EXPECT_EQ(engine().fullAdPriorityIndex, 2);
    ASSERT_TRUE(unit().fullScreen());
    EXPECT_EQ(unit().fullScreen()->adUnitId, "Interstitial_Android");
    EXPECT_TRUE((*te)->paused());

    // The next request starts at the head of the list again: ZoneSdk serves it now.
    const Rect close = unit().fullScreen()->closeButton;
    s.set("zonesdk.fill", "true");
    struct Tap : InputSource {
        Vec2 at;
        int frame = 0;
        void sample(InputState& state, int64_t, double, Vec2) override {
            state.beginFrame();
            state.setPointer(frame++ == 0, at);
        }
    } tap;
    tap.at = {close.x + close.width / 2, close.y + close.height / 2};
    (*te)->setInputSource(&tap);
    te->run(2);
    (*te)->setInputSource(nullptr);
    ASSERT_FALSE((*te)->paused());
    trace.clear();
    engine().fullAd();
    te->run(3);
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(zone().fullScreenZone(), ZoneSdkTestIds::interstitialZone);
    EXPECT_EQ(engine().fullAdPriorityIndex, 0);
}

TEST_F(MixedLists, BannerRotatesBetweenPlacementSdkAndUnitSdkAndWraps) {
    start("6#3", "3~1", "3");
    ASSERT_EQ(engine().bannerPriority, ids({6, 3}));
    EXPECT_EQ(engine().bannerId, SdkId::PlacementSdk);
    EXPECT_TRUE(placement().isInitialized());
    Settings& s = (*te)->settings();
    s.set("placementsdk.fill", "false");
    s.set("unitsdk.unit.Banner_Android.fill", "false");

    engine().UnHideAds(); // PlacementSdk's banner fails: on to UnitSdk
    te->run(2);
    EXPECT_FALSE(engine().adView);
    EXPECT_EQ(engine().bannerPriorityIndex, 1);
    EXPECT_EQ(engine().bannerId, SdkId::UnitSdk);
    te->run(2);           // UnitSdk initialises
    engine().UnHideAds(); // UnitSdk's banner fails too: back to the first entry
    te->run(2);
    EXPECT_EQ(engine().bannerPriorityIndex, 0);
    EXPECT_EQ(engine().bannerId, SdkId::PlacementSdk);
    EXPECT_FALSE(unit().bannerIsLoaded());

    s.set("placementsdk.fill", "true");
    engine().UnHideAds();
    te->run(2);
    ASSERT_EQ(placement().adViewsOnScreen().size(), 1u);
    EXPECT_EQ(placement().adViewsOnScreen()[0].position, PlacementAdPosition::Bottom);
    engine().HideAds();
    EXPECT_TRUE(placement().adViewsOnScreen().empty());
}

TEST_F(MixedLists, RewardedVideoFromZoneSdkSetsTheRewardFlag) {
    start("3", "3~1", "6#4");
    ASSERT_EQ(engine().videoadPriority, ids({6, 4}));
    (*te)->settings().set("placementsdk.fill", "false");
    (*te)->settings().set("zonesdk.duration", "0.5");
    engine().videoAd();
    te->run(3);
    EXPECT_EQ(take(), "OnLoadingAd OnAdLoaded");
    EXPECT_EQ(zone().fullScreenZone(), ZoneSdkTestIds::currencyZone);
    te->run(40); // the count-down ends and the reward is reported
    EXPECT_FALSE((*te)->paused());
    EXPECT_TRUE(AdEngine::rewardPending);
    EXPECT_FALSE(engine().rewardedAd);
}

} // namespace
