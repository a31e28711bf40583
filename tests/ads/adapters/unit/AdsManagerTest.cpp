/*
 * Runs AdsManager, its two ad listeners and the AdEngine against the UnitSdk sandbox and compares
 * what comes out at three points: the calls the sandbox received, the engine events in trace, and
 * the callback texts written to the analytics file. A request goes from the engine to the manager
 * and on to the SDK; the answer comes back in a later frame through the listeners, which report it
 * to analytics and pass it to the engine. Tests therefore alternate a request with frames(n)
 * before looking at the result. The later tests swap adapters in AdEngine::sdkAdapters for
 * recording fakes and call the listeners directly, so that one notification can be judged on its
 * own.
 */
#include "ads/adapters/unit/AdsManager.h"
#include "ads/engine/AdEngine.h"
#include "ads/support/AdapterFixture.h"
#include "platform/core/Error.h"
#include "platform/services/Analytics.h"
#include "platform/services/Application.h"
#include "shell/AnalyticsHooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace sk;
using namespace sktest;

namespace {

// The sandbox delays are set to zero, which still means an answer comes in a following frame and
// not inside the requesting call. A test can thus check the state between request and answer.
class AdsManagerTest : public AdapterFixture<UnitSdk> {
protected:
    AdsManagerTest() : AdapterFixture("unit", {{"unitsdk.init-delay", "0"}, {"unitsdk.latency", "0"}}) {
        const std::filesystem::path dir = rt.settings().get("app.data-dir");
        std::filesystem::create_directories(dir);
        analyticsPath = (dir / "analytics.jsonl").string();
        // reports() reads the file from its beginning, so lines left by an earlier run would be
        // counted as callbacks of this test.
        std::filesystem::remove(analyticsPath);
        rt.setService<Analytics>(std::make_shared<Analytics>(rt, analyticsPath));
        sdk = &rt.addSystem<UnitSdk>(rt);
        rt.createObject("AnalyticsHooks").addComponent<AnalyticsHooks>();
        manager = &rt.createObject("AdsManager").addComponent<AdsManager>();
        // Everything starts; the engine's posts fail without an HTTP client.
        startEngine({{SdkId::UnitSdk, std::make_shared<sk::UnitAdapter>()}}, {}, 0.016f);
        manager->serve(*engine); // the listeners' answers go to this engine even where a fake stands in
        reportsSeen = 0;
    }

    // Initialises UnitSdk directly, without going through an engine list. The ASSERT needs a void
    // function and leaves just this helper when it fails; the calling test carries on.
    void initialise() {
        manager->InitializeAds();
        frames(1);
        ASSERT_TRUE(AdsManager::isInitializeAds);
    }
    /// The ad-callback texts sent since the last call.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        std::ifstream in(analyticsPath);
        std::string line;
        size_t n = 0;
        while (std::getline(in, line)) {
            auto j = nlohmann::json::parse(line);
            // The name test must stand first: n++ then runs for callback lines alone, and other
            // analytics events do not shift the cursor.
            if (j["name"] == "Quenby Ads Callback" && n++ >= reportsSeen) {
                out.push_back(j["params"]["AdUnitID_ANDROID"].get<std::string>());
            }
        }
        reportsSeen = n;
        return out;
    }
    // Returns copies of the calls recorded from index from onwards and moves from to the current
    // end, so consecutive uses see disjoint stretches. The caller owns the cursor; a call whose
    // result is dropped simply skips what has happened so far.
    std::vector<std::string> sdkCallsSince(size_t& from) {
        std::vector<std::string> out(sdk->calls().begin() + static_cast<std::ptrdiff_t>(from),
                                     sdk->calls().end());
        from = sdk->calls().size();
        return out;
    }

    std::string analyticsPath;
    // Belongs to its object in rt, not to the fixture. After a test destroys that object, the
    // pointer must not be used again.
    AdsManager* manager = nullptr;
    size_t reportsSeen = 0;
};

using Calls = std::vector<std::string>;

TEST_F(AdsManagerTest, CreationRegistersAndChoosesThePlatformIds) {
    EXPECT_EQ(AdsManager::instance.tryGet(), manager);
    AdsManager& second = rt.createObject("AdsManager2").addComponent<AdsManager>();
    EXPECT_EQ(AdsManager::instance.tryGet(), manager); // the first one stays registered
    EXPECT_EQ(second._interstitialId, "Interstitial_Android");
    EXPECT_EQ(manager->_bannerId, "Banner_Android");
    // Each listener carries both unit ids, because either one may be notified about either unit.
    // The four checks also catch the two ids being swapped.
    EXPECT_EQ(manager->unitInterstitial->_interstitialId, "Interstitial_Android");
    EXPECT_EQ(manager->unitInterstitial->_rewardedId, "Rewarded_Android");
    EXPECT_EQ(manager->unitRewarded->_rewardedId, "Rewarded_Android");
    EXPECT_EQ(manager->unitRewarded->_interstitialId, "Interstitial_Android");
    EXPECT_FALSE(sdk->isInitialized()); // creation does not initialise

    rt.settings().set("unitsdk.android-interstitial-unit", "Inter_Scene");
    rt.settings().set("unitsdk.android-game-id", "7001234");
    // The settings changed above affect just managers created from now on. Destruction needs the
    // following step to take effect; without it the old manager could still hold the registration
    // when the third one is created.
    rt.destroy(manager->object());
    rt.step(0.016f);
    AdsManager& third = rt.createObject("AdsManager3").addComponent<AdsManager>();
    // The second manager is still alive here but did not move up when the first went: registration
    // happens at creation, if the place is free.
    EXPECT_EQ(AdsManager::instance.tryGet(), &third); // the registered one was destroyed
    EXPECT_EQ(third._interstitialId, "Inter_Scene");
    third.InitializeAds();
    EXPECT_EQ(sdk->gameId(), "7001234");
}

TEST_F(AdsManagerTest, BannerSequenceAndPositionChange) {
    size_t from = 0;
    // In the priority lists 3 selects UnitSdk and 6 selects PlacementSdk.
    engine->bannerPriority = ids({3});
    engine->UnHideAds(); // before initialisation: initialises
    EXPECT_EQ(sdkCallsSince(from), (Calls{"initialize test"}));
    frames(1); // initialised while the banner is wanted: it loads at once, at the bottom
    EXPECT_EQ(sdkCallsSince(from), (Calls{"bannerSetPosition bottom", "bannerLoad Banner_Android"}));
    EXPECT_FALSE(sdk->bannerVisible());
    frames(1); // loaded while wanted: shown at once
    EXPECT_TRUE(sdk->bannerVisible());
    EXPECT_EQ(sdk->bannerPosition(), UnitBannerPosition::BottomCenter);
    // Hiding keeps the loaded banner, which is why the next UnHideAds can show it without a load
    // or a frame in between.
    engine->HideAds();
    EXPECT_FALSE(sdk->bannerVisible());
    EXPECT_TRUE(sdk->bannerIsLoaded());
    EXPECT_EQ(sdkCallsSince(from), (Calls{"bannerShow Banner_Android", "bannerHide"}));
    engine->UnHideAds(); // loaded and hidden: shown again at once
    EXPECT_TRUE(sdk->bannerVisible());
    engine->HideAds();

    // Top centre while a bottom banner is loaded: destroy it, load at the top, show once loaded.
    sdkCallsSince(from);
    // A change of position cannot reuse the loaded banner, so it is hidden with destroy first, and
    // nothing is visible until the new load is answered one frame later.
    engine->UnHideAds(true);
    EXPECT_EQ(manager->banner_pos, BannerPos::Top_Center);
    EXPECT_EQ(sdkCallsSince(from),
              (Calls{"bannerHide destroy", "bannerSetPosition top", "bannerLoad Banner_Android"}));
    EXPECT_FALSE(sdk->bannerVisible());
    frames(1);
    EXPECT_TRUE(sdk->bannerVisible());
    EXPECT_EQ(sdk->bannerPosition(), UnitBannerPosition::TopCenter);

    // A banner that finishes loading after a run started stays hidden.
    engine->HideAds();
    // This latency applies to the banner unit alone and opens a gap between the load request and
    // its answer, in which HideAds can come. The ten frames below have to outlast the 0.5.
    rt.settings().set("unitsdk.unit.Banner_Android.latency", "0.5");
    engine->UnHideAds(false); // moves to the bottom: a new load
    engine->HideAds();
    frames(10);
    EXPECT_TRUE(sdk->bannerIsLoaded());
    EXPECT_FALSE(sdk->bannerVisible());
    EXPECT_TRUE(reports().empty()); // banners are not reported
}

// The game over asks for the banner before the banner list is in. UnitSdk initialised for another
// format shows none without the list; the list's arrival brings it.
TEST_F(AdsManagerTest, ABannerWantedBeforeItsListComesWithTheList) {
    size_t from = 0;
    // The banner list is still empty, so the engine can do no more than remember that a banner is
    // wanted.
    engine->UnHideAds();
    initialise(); // as the interstitial list would
    frames(2);
    EXPECT_EQ(sdkCallsSince(from), (Calls{"initialize test"})) << "no banner without its list";
    EXPECT_FALSE(sdk->bannerIsLoaded());

    engine->bannerPriority = ids({3});
    // Filling the list does nothing by itself; this call acts on it. UnitSdk is initialised
    // already, so the load is requested within the call and no second "initialize test" appears.
    engine->initializebannerSdk();
    EXPECT_EQ(sdkCallsSince(from), (Calls{"bannerSetPosition bottom", "bannerLoad Banner_Android"}));
    frames(1);
    EXPECT_TRUE(sdk->bannerVisible());
    EXPECT_EQ(sdk->bannerPosition(), UnitBannerPosition::BottomCenter);
    engine->HideAds();
    EXPECT_FALSE(sdk->bannerVisible());
}

TEST_F(AdsManagerTest, HideWithoutALoadedBannerDoesNothing) {
    initialise();
    // The cursor starts behind the initialisation call, so an empty result means that HideBanner
    // did not reach the SDK at all.
    size_t from = sdk->calls().size();
    manager->HideBanner();
    EXPECT_TRUE(sdkCallsSince(from).empty());
}

TEST_F(AdsManagerTest, BannerErrorMovesTheEngineToTheNextSdk) {
    AdEngine::sdkAdapters.add(SdkId::PlacementSdk, std::make_shared<FakePlacement>(trace));
    engine->BannersdkArray = ids({3, 6});
    engine->bannerPriority = ids({3, 6});
    initialise();
    // Fill is refused for the banner unit alone. The failed load moves the index from 0 to 1, and
    // the engine initialises the SDK it finds there, which is the single entry in the trace.
    rt.settings().set("unitsdk.unit.Banner_Android.fill", "false");
    engine->UnHideAds();
    frames(1);
    EXPECT_EQ(engine->bannerId, SdkId::PlacementSdk);
    EXPECT_EQ(engine->bannerPriorityIndex, 1);
    EXPECT_EQ(joined(trace), "placement:initialize");
}

TEST_F(AdsManagerTest, InterstitialFromRequestToClose) {
    engine->fulladPriority = ids({3});
    engine->FullsdkArray = ids({3});
    initialise();
    rt.settings().set("unitsdk.show", "completed");
    rt.settings().set("unitsdk.duration", "0.3");
    // The load is answered in the next frame, so the trace holds just the loading event at this
    // point.
    engine->fullAd();
    EXPECT_EQ(joined(trace), "OnInterLoadingAd");
    frames(1); // loaded: the engine closes the prompt and shows the ad, which pauses the game
    EXPECT_EQ(joined(trace), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_TRUE(rt.paused());
    frames(5);
    EXPECT_FALSE(rt.paused());
    EXPECT_EQ(reports(), (Calls{"Interstitial_Android :Load ", "Interstitial_Android :OnQuenbyAdsAdLoaded ",
                                "Interstitial_Android :Show ", "Interstitial_Android :OnQuenbyAdsShowStart ",
                                "Interstitial_Android :OnQuenbyAdsShowComplete "}));
    // A completed show of the interstitial unit must not set the reward flag.
    EXPECT_FALSE(AdEngine::rewardPending);
}

TEST_F(AdsManagerTest, FailedInterstitialAndRewardedLoadsEndTheirLists) {
    engine->fulladPriority = ids({3});
    engine->videoadPriority = ids({3});
    initialise();
    rt.settings().set("unitsdk.fill", "false");
    engine->fullAd();
    frames(1);
    // OnInterAdLoaded also comes when the list is used up, since it is what closes the loading
    // prompt; it does not prove that an ad was loaded. A rewarded request that fails gets
    // OnSorryPrompt in addition.
    EXPECT_EQ(joined(trace), "OnInterLoadingAd OnInterAdLoaded");
    trace.clear();
    engine->videoAd();
    frames(1);
    EXPECT_EQ(joined(trace), "OnLoadingAd OnAdLoaded OnSorryPrompt");
    EXPECT_EQ(reports(),
              (Calls{"Interstitial_Android :Load ", "Interstitial_Android :OnQuenbyAdsFailedToLoad ",
                     "Rewarded_Android :Load ", "Rewarded_Android :OnQuenbyAdsFailedToLoad "}));
}

TEST_F(AdsManagerTest, AShowFailureMovesToTheNextSdkAndTheEndOfTheListIsAnswered) {
    AdEngine::sdkAdapters.add(SdkId::PlacementSdk, std::make_shared<FakePlacement>(trace));
    engine->fulladPriority = ids({3, 6});
    engine->videoadPriority = ids({3});
    initialise();
    rt.settings().set("unitsdk.show", "failed");
    engine->fullAd();
    frames(2); // loaded, shown, the show failed: the next SDK of the list loads
    EXPECT_EQ(joined(trace), "OnInterLoadingAd OnInterAdLoaded placement:LoadInterstitial");
    // A show that failed must not leave the game paused.
    EXPECT_FALSE(rt.paused());
    trace.clear();
    engine->videoAd();
    frames(2); // the rewarded list ends with the failed show: the sorry prompt opens
    // The first OnAdLoaded answers the successful load, the second closes the request when the
    // failed show has used up the one-entry list.
    EXPECT_EQ(joined(trace), "OnLoadingAd OnAdLoaded OnAdLoaded OnSorryPrompt");
    EXPECT_FALSE(engine->rewardedAd && AdEngine::rewardPending);
    auto r = reports();
    EXPECT_EQ(r.back(), "Rewarded_Android :OnQuenbyAdsShowFailure ");
}

TEST_F(AdsManagerTest, WatchedRewardedVideoEarnsTheRewardOnce) {
    engine->videoadPriority = ids({3});
    initialise();
    rt.settings().set("unitsdk.show", "completed");
    rt.settings().set("unitsdk.duration", "0.2");
    engine->videoAd();
    frames(5);
    // The completion turns rewardedAd, the mark of a video that may earn, into rewardPending.
    // Clearing the first is what keeps a repeated completion from paying again.
    EXPECT_TRUE(AdEngine::rewardPending);
    EXPECT_FALSE(engine->rewardedAd);

    // A second completion report for the rewarded unit: reported, but the flag was already used.
    AdEngine::rewardPending = false;
    manager->unitRewarded->OnUnitAdShowComplete("Rewarded_Android", UnitShowCompletionState::Completed);
    EXPECT_FALSE(AdEngine::rewardPending);
    auto r = reports();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[r.size() - 2], "Rewarded_Android :OnQuenbyAdsShowComplete ");
    EXPECT_EQ(r.back(), "Rewarded_Android :OnQuenbyAdsShowComplete ");
}

TEST_F(AdsManagerTest, SkippedVideoAndVideoInPlaceOfAnInterstitialEarnNothing) {
    engine->videoadPriority = ids({3, 3});
    engine->fulladPriority = ids({3});
    engine->fulladType = 2;
    initialise();
    rt.settings().set("unitsdk.show", "skipped");
    rt.settings().set("unitsdk.duration", "0.2");
    engine->videoAd();
    frames(5);
    EXPECT_FALSE(AdEngine::rewardPending);
    // The skip leaves rewardedAd set, so the interstitial request below must not inherit it: a
    // completed show on the rewarded unit would otherwise earn a reward.
    EXPECT_TRUE(engine->rewardedAd);
    auto r = reports();
    EXPECT_EQ(r.back(), "Rewarded_Android :OnQuenbyAdsShowStart "); // the skip itself is not reported

    rt.settings().set("unitsdk.show", "completed");
    // With fulladType at 2, fullAd goes to the rewarded unit, as the unit id in the last report
    // shows.
    engine->fullAd(); // a rewarded-format ad without reward
    frames(5);
    EXPECT_FALSE(AdEngine::rewardPending);
    EXPECT_EQ(reports().back(), "Rewarded_Android :OnQuenbyAdsShowComplete ");
}

/// Each listener notification: what is reported and what the engine hears.
TEST_F(AdsManagerTest, NotificationTable) {
    // The fake records the engine's load and show requests in trace instead of passing them to the
    // sandbox, so nothing but the notification under test produces reports.
    AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<FakeUnit>(trace));
    engine->fulladPriority = ids({3});
    engine->videoadPriority = ids({3});
    struct Case {
        const char* name;
        std::function<void(UnitLoadListener&, UnitShowListener&)> notify;
        const char* report; ///< nullptr: nothing reported
        const char* engine; ///< events and SDK calls that follow
    };
    // Completion is reported for the Completed state, not for Unknown, and ids matching neither
    // unit are dropped. The show failure row expects silence from the engine because its requests
    // are still waiting for their loads; during a show the same notification moves the list on.
    const Case cases[] = {
        {"loaded interstitial", [](auto& l, auto&) { l.OnUnitAdLoaded("Interstitial_Android"); },
         "Interstitial_Android :OnQuenbyAdsAdLoaded ", "OnInterAdLoaded unit:ShowInterstitial"},
        {"loaded rewarded", [](auto& l, auto&) { l.OnUnitAdLoaded("Rewarded_Android"); },
         "Rewarded_Android :OnQuenbyAdsAdLoaded ", "OnAdLoaded unit:ShowRewarded"},
        {"interstitial failed",
         [](auto& l, auto&) { l.OnUnitAdFailedToLoad("Interstitial_Android", UnitLoadError::NoFill, "x"); },
         "Interstitial_Android :OnQuenbyAdsFailedToLoad ", "OnInterAdLoaded"},
        {"rewarded failed",
         [](auto& l, auto&) { l.OnUnitAdFailedToLoad("Rewarded_Android", UnitLoadError::NoFill, "x"); },
         "Rewarded_Android :OnQuenbyAdsFailedToLoad ", "OnAdLoaded OnSorryPrompt"},
        {"show failure",
         [](auto&, auto& s) { s.OnUnitAdShowFailure("Rewarded_Android", UnitShowError::NotReady, "x"); },
         "Rewarded_Android :OnQuenbyAdsShowFailure ", ""},
        {"show start", [](auto&, auto& s) { s.OnUnitAdShowStart("Interstitial_Android"); },
         "Interstitial_Android :OnQuenbyAdsShowStart ", ""},
        {"show click", [](auto&, auto& s) { s.OnUnitAdShowClick("Rewarded_Android"); },
         "Rewarded_Android :OnQuenbyAdsShowClick ", ""},
        {"interstitial completed",
         [](auto&, auto& s) {
             s.OnUnitAdShowComplete("Interstitial_Android", UnitShowCompletionState::Completed);
         },
         "Interstitial_Android :OnQuenbyAdsShowComplete ", ""},
        {"rewarded undetermined",
         [](auto&, auto& s) { s.OnUnitAdShowComplete("Rewarded_Android", UnitShowCompletionState::Unknown); },
         nullptr, ""},
        {"unknown unit loaded", [](auto& l, auto&) { l.OnUnitAdLoaded("Banner_Android"); }, nullptr, ""},
        {"unknown unit failed",
         [](auto& l, auto&) { l.OnUnitAdFailedToLoad("Other", UnitLoadError::NoFill, "x"); }, nullptr, ""},
        {"unknown unit shown", [](auto&, auto& s) { s.OnUnitAdShowStart("Other"); }, nullptr, ""},
        {"unknown unit completed",
         [](auto&, auto& s) { s.OnUnitAdShowComplete("Other", UnitShowCompletionState::Completed); }, nullptr,
         ""},
    };
    for (const Case& c : cases) {
        // Both listeners must treat a notification alike, since the unit id and not the receiving
        // object decides its meaning while the two ids differ.
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(std::string(c.name) + (which == 0 ? " (UnitInterstitial)" : " (UnitRewarded)"));
            // The two listener classes are different types, so both branches are cast to the
            // shared interface to give the conditional one type.
            UnitLoadListener& load = which == 0 ? static_cast<UnitLoadListener&>(*manager->unitInterstitial)
                                                : static_cast<UnitLoadListener&>(*manager->unitRewarded);
            UnitShowListener& show = which == 0 ? static_cast<UnitShowListener&>(*manager->unitInterstitial)
                                                : static_cast<UnitShowListener&>(*manager->unitRewarded);
            // A fresh engine with an interstitial and a video request waiting for their loads.
            engine = &rt.createObject("AdEngine").addComponent<AdEngine>();
            // Engines from earlier rounds are not destroyed here; serve redirects the listeners'
            // answers to the new one, whose two requests are untouched by previous cases.
            manager->serve(*engine);
            engine->fulladPriority = ids({3});
            engine->videoadPriority = ids({3});
            engine->fullAd();
            engine->videoAd();
            trace.clear();
            // Called for its side effect: it moves the cursor past reports from earlier rounds.
            reports();
            c.notify(load, show);
            EXPECT_EQ(reports(), c.report ? Calls{c.report} : Calls{});
            EXPECT_EQ(joined(trace), c.engine);
        }
    }
}

TEST_F(AdsManagerTest, WithOneIdForBothUnitsTheListenerDecides) {
    AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<FakeUnit>(trace));
    // With equal ids the unit id can no longer tell the formats apart, so a loaded notification
    // has to follow the listener it arrives at.
    manager->unitInterstitial->_rewardedId = "Same";
    manager->unitInterstitial->_interstitialId = "Same";
    manager->unitRewarded->_rewardedId = "Same";
    manager->unitRewarded->_interstitialId = "Same";
    engine->fulladPriority = ids({3});
    engine->videoadPriority = ids({3});
    engine->fullAd();
    engine->videoAd();
    trace.clear();
    manager->unitInterstitial->OnUnitAdLoaded("Same");
    manager->unitRewarded->OnUnitAdLoaded("Same");
    EXPECT_EQ(joined(trace), "OnInterAdLoaded unit:ShowInterstitial OnAdLoaded unit:ShowRewarded");
    // Show-complete tests the rewarded id first in both.
    engine->rewardedAd = true;
    // Even the interstitial listener takes this completion as a rewarded one, and with rewardedAd
    // set it earns the reward.
    manager->unitInterstitial->OnUnitAdShowComplete("Same", UnitShowCompletionState::Completed);
    EXPECT_TRUE(AdEngine::rewardPending);
}

TEST_F(AdsManagerTest, MissingAnalyticsHookIsLoggedAndTheEngineStillHears) {
    AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<FakeUnit>(trace));
    engine->fulladPriority = ids({3});
    engine->fullAd();
    // The hook goes after the request was made, so the notification finds a waiting engine but no
    // analytics handler. The failed report is logged and must not stop the engine from being told.
    rt.destroy(AnalyticsHooks::instance->object());
    rt.step(0.016f);
    trace.clear();
    manager->unitInterstitial->OnUnitAdLoaded("Interstitial_Android");
    EXPECT_EQ(joined(trace), "OnInterAdLoaded unit:ShowInterstitial");
    EXPECT_TRUE(rt.log().contains("handler Ads_ANDROID"));
}

TEST_F(AdsManagerTest, ReportWithoutAnEngineEndsTheNotification) {
    rt.destroy(engine->object());
    rt.step(0.016f);
    // Unlike a missing analytics hook, a destroyed engine is not tolerated: the error leaves the
    // listener and reaches whoever delivered the notification.
    EXPECT_THROW(manager->unitInterstitial->OnUnitAdLoaded("Interstitial_Android"), MissingReferenceError);
}

} // namespace
