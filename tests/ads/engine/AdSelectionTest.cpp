/*
 * Checks how the engine chooses an ad SDK: it filters the configured lists by the supported sets,
 * initialises what is left and then walks along a list as loads fail. The tests write lists and
 * sets straight into the engine's fields, so no configuration request takes part, and they play
 * the SDK's side by calling showAfterResponse() and showVideoAfterResponse(). Events and SDK calls
 * land in one trace in the order they happen; take() returns it and empties it for the next check.
 * Ids 3, 4 and 6 are UnitSdk, ZoneSdk and PlacementSdk.
 */
#include "ads/support/EngineFixture.h"

#include <functional>

using namespace sk;
using namespace sktest;
using sk::SdkId;

namespace {

class Selection : public EngineFixture {};

TEST_F(Selection, FilterKeepsSupportedEntriesInOrderWithDuplicates) {
    struct Case {
        std::vector<SdkId> list, supported, expected;
    };
    // Only membership in the supported set counts. Values without a named SDK, such as -3 or
    // 2147483647, are dropped like any other unsupported id and cause no error.
    const Case cases[] = {
        {ids({6, 3, 3, 4, 3}), ids({3}), ids({3, 3, 3})},
        {ids({4, 4, 3}), ids({3}), ids({3})}, // two removals in a row: the walk resumes at the moved entry
        {ids({3, 5, 6, 5, 7}), ids({3, 5, 6}), ids({3, 5, 6, 5})},
        {ids({4, 6}), ids({3}), ids({})},
        {ids({}), ids({3}), ids({})},
        {ids({-3, 3, 2147483647}), ids({3}), ids({3})},
    };
    for (const Case& c : cases) {
        engine->fulladPriority = c.list;
        engine->FullsdkArray = c.supported;
        engine->removeExtraFullId();
        EXPECT_EQ(engine->fulladPriority, c.expected);
    }
}

TEST_F(Selection, FilterTakesALongListInOnePass) {
    // 200,000 ids, every other one unsupported: removing them one at a time would move the tail each time.
    std::vector<SdkId> list;
    // Even positions hold UnitSdk and odd ones ReservedSdk7, so 100,000 ids survive and the very
    // last one, at 199,999, is removed.
    for (int i = 0; i < 200000; ++i) {
        list.push_back(i % 2 ? SdkId::ReservedSdk7 : SdkId::UnitSdk);
    }
    engine->fulladPriority = list;
    engine->removeExtraFullId();
    EXPECT_EQ(engine->fulladPriority, std::vector<SdkId>(100000, SdkId::UnitSdk));
    EXPECT_TRUE(engine->RemoveItem); // the last id looked at was removed
}

TEST_F(Selection, InitialisationFlagsAndCurrentId) {
    engine->fulladPriority = ids({4, 3, 6});
    // Starts from an id that is not in the list, so the change to UnitSdk shows that the first
    // surviving entry becomes the current one. The 4 and the 6 are filtered out before
    // initialisation and so leave their flags false.
    engine->fullAdId = SdkId::ReservedSdk7;
    engine->initializefulladSdk();
    EXPECT_EQ(engine->fulladPriority, ids({3}));
    EXPECT_TRUE(engine->unitAd);
    EXPECT_FALSE(engine->zoneAd);
    EXPECT_FALSE(engine->placementAd);
    EXPECT_EQ(engine->fullAdId, SdkId::UnitSdk);
    EXPECT_EQ(take(), "unit:InitializeAds");

    // 4#6 with the built-in sets: nothing survives, nothing is initialised, the id stays.
    engine->videoadPriority = ids({4, 6});
    engine->rewardAdId = SdkId::ReservedSdk7;
    engine->initializevideoadSdk();
    EXPECT_TRUE(engine->videoadPriority.empty());
    EXPECT_FALSE(engine->unitAd || engine->zoneAd || engine->placementAd);
    EXPECT_EQ(engine->rewardAdId, SdkId::ReservedSdk7);
    EXPECT_EQ(take(), "");

    // An empty reply: the id becomes 3 and nothing is initialised.
    engine->fulladPriority.clear();
    // ZoneSdk is set to make the change visible. A list that is empty from the start resets the
    // id, whereas the rewarded list above, emptied by the filter, left its id alone.
    engine->fullAdId = SdkId::ZoneSdk;
    engine->initializefulladSdk();
    EXPECT_EQ(engine->fullAdId, SdkId::UnitSdk);
    EXPECT_EQ(take(), "");

    // Every supported SDK named by the list is initialised once, in list order; ZoneSdk only while
    // not configured.
    engine->RewardedsdkArray = ids({3, 4, 6});
    // The second 6 brings no second initialisation, so the order is 6, 4, 3, and the current id is
    // the first entry, 6.
    engine->videoadPriority = ids({6, 4, 6, 3});
    engine->initializevideoadSdk();
    EXPECT_EQ(take(), "placement:initialize zone:ConfigureAds unit:InitializeAds");
    EXPECT_EQ(engine->rewardAdId, SdkId::PlacementSdk);
    // With both marked as set up, zone and placement are passed over. Unit has no such check
    // across calls and is initialised again.
    AdEngine::is_zone_configured = true;
    placement->initialized = true;
    engine->initializevideoadSdk();
    EXPECT_EQ(take(), "unit:InitializeAds");
}

/// Every row: the lists and mode, then a script of requests and adapter reports, and the trace of
/// events and SDK calls it must give.
TEST_F(Selection, EventsPerOutcome) {
    // The supported ids fill both the interstitial and the rewarded set. The type decides what a
    // game over asks for: 1 loads an interstitial, 2 plays a rewarded video in its place, and an
    // unknown value such as 3 requests nothing.
    struct Case {
        const char* name;
        std::vector<int> full, video, supported;
        int fulladType;
        bool online;
        std::function<void(AdEngine&)> script;
        const char* expected;
    };
    // OnInterAdLoaded and OnAdLoaded close the prompts that the two loading events open. They are
    // raised after a success and also when a list is used up, so they appear in rows where no ad
    // was shown.
    const Case cases[] = {
        {"interstitial loaded",
         {3},
         {},
         {3},
         1,
         true,
         [](AdEngine& e) {
             e.fullAd();
             e.showAfterResponse(true);
         },
         "OnInterLoadingAd unit:LoadInterstitial OnInterAdLoaded unit:ShowInterstitial"},
        {"interstitial list of one failing entry",
         {3},
         {},
         {3},
         1,
         true,
         [](AdEngine& e) {
             // One failure uses up a list of one, and the prompt closes with nothing shown.
             // OnSorryPrompt does not follow; in this table it comes only from videoAd() requests.
             e.fullAd();
             e.showAfterResponse(false);
         },
         "OnInterLoadingAd unit:LoadInterstitial OnInterAdLoaded"},
        {"interstitial offline", {3}, {3}, {3}, 1, false, [](AdEngine& e) { e.fullAd(); }, ""},
        {"interstitial before its reply", {}, {}, {3}, 1, true, [](AdEngine& e) { e.fullAd(); }, ""},
        {"unknown interstitial mode", {3}, {3, 3}, {3}, 3, true, [](AdEngine& e) { e.fullAd(); }, ""},
        {"fallback reaches 5: the request ends and its prompt closes",
         {3, 5, 6},
         {},
         {3, 5, 6},
         1,
         true,
         [](AdEngine& e) {
             // Id 5 is supported but has no adapter. When 3 fails, the interstitial request ends
             // at 5 and never tries the 6 behind it, whereas the rewarded walk further down steps
             // over 5.
             e.fullAd();
             e.showAfterResponse(false);
         },
         "OnInterLoadingAd unit:LoadInterstitial OnInterAdLoaded"},
        {"interstitial list starting with 5: no request, no prompt",
         {5, 3},
         {},
         {3, 5},
         1,
         true,
         [](AdEngine& e) { e.fullAd(); },
         ""},
        {"interstitial falls back to the next SDK",
         {3, 6},
         {},
         {3, 6},
         1,
         true,
         [](AdEngine& e) {
             // When 3 fails, 6 is loaded without raising OnInterLoadingAd again, so a single
             // prompt spans the whole walk.
             e.fullAd();
             e.showAfterResponse(false);
             e.showAfterResponse(true);
         },
         "OnInterLoadingAd unit:LoadInterstitial placement:LoadInterstitial OnInterAdLoaded "
         "placement:ShowInterstitial"},
        {"late reports after the ad was shown change nothing",
         {3, 3},
         {},
         {3},
         1,
         true,
         [](AdEngine& e) {
             // The first report ends the request. The later failure therefore does not move on to
             // the second 3, and the later success does not show the ad again.
             e.fullAd();
             e.showAfterResponse(true);
             e.showAfterResponse(false);
             e.showAfterResponse(true);
         },
         "OnInterLoadingAd unit:LoadInterstitial OnInterAdLoaded unit:ShowInterstitial"},
        {"zone interstitial loaded with no ad held",
         {4},
         {},
         {4},
         1,
         true,
         [](AdEngine& e) {
             // The report closes the prompt, but Ad_interstitial is empty, so no show call
             // follows. The case with a held ad has its own test below.
             e.fullAd();
             e.showAfterResponse(true);
         },
         "OnInterLoadingAd zone:RequestFullad OnInterAdLoaded"},
        {"fulladType 2 with one rewarded entry: no request, no prompt",
         {3},
         {3},
         {3},
         2,
         true,
         [](AdEngine& e) { e.fullAd(); },
         ""},
        {"fulladType 2: the game-over prompt closes with the video shown in its place",
         {3},
         {3, 3},
         {3},
         2,
         true,
         [](AdEngine& e) {
             // Two rewarded entries are enough for type 2, while the single one in the row above
             // gave no request. Both loading events are raised, because the video request runs
             // inside the one for the game over, and both prompts close before the video is shown.
             e.fullAd();
             e.showVideoAfterResponse(true);
         },
         "OnInterLoadingAd OnLoadingAd unit:LoadRewarded OnAdLoaded OnInterAdLoaded unit:ShowRewarded"},
        {"fulladType 2 with two rewarded entries, all failing: both prompts close, no sorry prompt",
         {3},
         {3, 3},
         {3},
         2,
         true,
         [](AdEngine& e) {
             e.fullAd();
             // The flag stays false for a video started by a game over and is true after
             // videoAd(), so it tells the two kinds of request apart.
             EXPECT_FALSE(e.rewardedAd);
             e.showVideoAfterResponse(false);
             e.showVideoAfterResponse(false);
         },
         "OnInterLoadingAd OnLoadingAd unit:LoadRewarded unit:LoadRewarded OnAdLoaded OnInterAdLoaded"},
        {"leaving the game over while the interstitial loads: kept, shown at once at the next game over",
         {3},
         {},
         {3},
         1,
         true,
         [](AdEngine& e) {
             e.fullAd();
             e.HideAds();               // PLAY AGAIN: the break is over, the prompt closes
             e.showAfterResponse(true); // loaded during the run: kept
             e.fullAd();                // the next game over: shown without a load
         },
         "OnInterLoadingAd unit:LoadInterstitial OnInterAdLoaded OnInterLoadingAd OnInterAdLoaded "
         "unit:ShowInterstitial"},
        {"leaving the menu while the video loads: its prompt closes without the sorry prompt",
         {},
         {3},
         {3},
         1,
         true,
         [](AdEngine& e) {
             e.videoAd();
             e.HideAds();
             // HideAds() has already closed the prompt, so this report raises no event. The video
             // is kept, and the next videoAd() shows it without a second LoadRewarded.
             e.showVideoAfterResponse(true);
             EXPECT_TRUE(e.rewardedAd);
             e.videoAd();
         },
         "OnLoadingAd unit:LoadRewarded OnAdLoaded OnLoadingAd OnAdLoaded unit:ShowRewarded"},
        {"rewarded loaded",
         {},
         {3},
         {3},
         1,
         true,
         [](AdEngine& e) {
             e.videoAd();
             EXPECT_TRUE(e.rewardedAd);
             e.showVideoAfterResponse(true);
         },
         "OnLoadingAd unit:LoadRewarded OnAdLoaded unit:ShowRewarded"},
        {"rewarded list of one failing entry",
         {},
         {3},
         {3},
         1,
         true,
         [](AdEngine& e) {
             // The order matters: the loading prompt is closed first, and only then does
             // OnSorryPrompt open the next one.
             e.videoAd();
             e.showVideoAfterResponse(false);
         },
         "OnLoadingAd unit:LoadRewarded OnAdLoaded OnSorryPrompt"},
        {"rewarded offline", {}, {3}, {3}, 1, false, [](AdEngine& e) { e.videoAd(); }, "OnSorryPrompt"},
        {"rewarded before its reply", {}, {}, {3}, 1, true, [](AdEngine& e) { e.videoAd(); }, ""},
        {"rewarded fallback passes over 5, which has no adapter",
         {},
         {3, 5, 6},
         {3, 5, 6},
         1,
         true,
         [](AdEngine& e) {
             // After 3 fails, the walk steps over 5 and loads 6. That load is still waiting when
             // the script ends, so no closing event is expected.
             e.videoAd();
             e.showVideoAfterResponse(false);
             EXPECT_EQ(e.rewardAdId, SdkId::PlacementSdk);
         },
         "OnLoadingAd unit:LoadRewarded placement:LoadRewardedVideo"},
        {"rewarded reports with no load waiting change nothing",
         {},
         {3, 3},
         {3},
         1,
         true,
         [](AdEngine& e) {
             // No load is waiting yet, so this success must not be kept; the request below still
             // has to make a load of its own.
             e.showVideoAfterResponse(true);
             e.videoAd();
             e.showVideoAfterResponse(true);
             e.showVideoAfterResponse(false);
             e.showVideoAfterResponse(true);
         },
         "OnLoadingAd unit:LoadRewarded OnAdLoaded unit:ShowRewarded"},
        {"videoAd twice: the second waits for the load the first started",
         {},
         {3, 6},
         {3, 6},
         1,
         true,
         [](AdEngine& e) {
             e.videoAd();
             e.showVideoAfterResponse(false); // the first request moves on to 6
             e.videoAd();                     // 6 is still loading: no second load
             // Index 1 is the 6 in 3#6. The second videoAd() raises OnLoadingAd again but does not
             // go back to 3, so one more failure uses up the list.
             EXPECT_EQ(e.videoAdPriorityIndex, 1);
             e.showVideoAfterResponse(false); // 6 failed: the list is used up
         },
         "OnLoadingAd unit:LoadRewarded placement:LoadRewardedVideo OnLoadingAd OnAdLoaded OnSorryPrompt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = &rt.createObject("AdEngine").addComponent<AdEngine>(); // no request left over
        engine->fulladPriority = ids({});
        engine->videoadPriority = ids({});
        for (int v : c.full) {
            engine->fulladPriority.push_back(static_cast<SdkId>(v));
        }
        for (int v : c.video) {
            engine->videoadPriority.push_back(static_cast<SdkId>(v));
        }
        engine->FullsdkArray = engine->RewardedsdkArray = ids({});
        for (int v : c.supported) {
            engine->FullsdkArray.push_back(static_cast<SdkId>(v));
        }
        // Both sets are the same in every row, so a row can mix interstitial and rewarded requests
        // with one list of supported ids.
        engine->RewardedsdkArray = engine->FullsdkArray;
        engine->fulladType = c.fulladType;
        app->setReachability(c.online ? NetworkReachability::ViaLocalAreaNetwork
                                      : NetworkReachability::NotReachable);
        // Cleared after the set-up, so that the comparison sees only what the script caused.
        trace.clear();
        c.script(*engine);
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(Selection, HeldZoneAdIsShownOnceAndReleased) {
    engine->fulladPriority = ids({4});
    engine->videoadPriority = ids({4});
    engine->FullsdkArray = engine->RewardedsdkArray = ids({4});
    engine->Ad_interstitial = heldObject<ZoneAd>();
    engine->fullAd();
    engine->showAfterResponse(true);
    // Showing the ad gives up the engine's reference, so the same object cannot be shown twice.
    // The rewarded side follows the same rule with its own field.
    EXPECT_FALSE(engine->Ad_interstitial);
    engine->Ad = heldObject<ZoneAd>();
    engine->videoAd();
    engine->showVideoAfterResponse(true);
    EXPECT_FALSE(engine->Ad);
    EXPECT_EQ(take(),
              "OnInterLoadingAd zone:RequestFullad OnInterAdLoaded zone:show OnLoadingAd zone:RequestvideoAd "
              "OnAdLoaded zone:show");
}

TEST_F(Selection, RewardedRequestAbsorbsAFailingLoad) {
    struct ThrowingUnit : FakeUnit {
        using FakeUnit::FakeUnit;
        void LoadRewarded(AdEngine&) override { throw std::runtime_error("load refused"); }
    };
    AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<ThrowingUnit>(trace));
    engine->videoadPriority = ids({3});
    EXPECT_NO_THROW(engine->videoAd());
    // The load throws after OnLoadingAd was raised, so that event is the only entry in the trace;
    // the error's text goes to the log.
    EXPECT_EQ(take(), "OnLoadingAd");
    EXPECT_TRUE(rt.log().contains("load refused"));
    // The interstitial request does not absorb it: the runtime's handler guard does.
    struct ThrowingInter : FakeUnit {
        using FakeUnit::FakeUnit;
        void LoadInterstitial(AdEngine&) override { throw std::runtime_error("no"); }
    };
    // Takes the place of the adapter registered above, whose interstitial load does not throw.
    AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<ThrowingInter>(trace));
    engine->fulladPriority = ids({3});
    EXPECT_THROW(engine->fullAd(), std::runtime_error);
}

} // namespace

namespace {

TEST_F(Selection, AnSdkRegisteredUnderANewIdIsServedLikeTheOthers) {
    // A fourth SDK: an adapter registered under its id and admitted by the supported sets.
    const auto fourth = static_cast<SdkId>(8);
    // This fake writes the same marks as the one under id 3, so the trace cannot name the id; only
    // the number and position of the marks tell them apart.
    AdEngine::sdkAdapters.add(fourth, std::make_shared<FakeUnit>(trace));
    engine->FullsdkArray = ids({3, 8});
    engine->RewardedsdkArray = ids({8});
    engine->BannersdkArray = ids({8});
    engine->fulladPriority = ids({8, 3});
    engine->videoadPriority = ids({8});
    engine->bannerPriority = ids({8});
    engine->initializefulladSdk();
    engine->initializevideoadSdk();
    engine->initializebannerSdk();
    // The interstitial list 8#3 accounts for two of these calls, and the rewarded and banner
    // lists, with 8 alone, for one each.
    EXPECT_EQ(take(), "unit:InitializeAds unit:InitializeAds unit:InitializeAds unit:InitializeAds");
    engine->fullAd();
    // The failure of 8 moves the request on to 3, which gives the second LoadInterstitial. That
    // load stays unanswered, so OnInterAdLoaded is missing below, and it does not hold up the
    // rewarded request or the banner.
    engine->showAfterResponse(false);
    engine->videoAd();
    engine->showVideoAfterResponse(true);
    engine->UnHideAds();
    EXPECT_EQ(take(),
              "OnInterLoadingAd unit:LoadInterstitial unit:LoadInterstitial OnLoadingAd unit:LoadRewarded "
              "OnAdLoaded unit:ShowRewarded unit:ShowBanner(bottom)");
}

} // namespace
