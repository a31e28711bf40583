// The PlacementSdk adapter against the PlacementSdk sandbox, driven through an ad engine whose
// supported sets admit UnitSdk, ZoneSdk and PlacementSdk. UnitSdk is a recording fake, so its calls
// show up in the same trace as the engine's events.

#include "ads/adapters/placement/PlacementAdapter.h"
#include "ads/engine/AdEngine.h"
#include "ads/support/AdapterFixture.h"
#include "platform/services/Application.h"

#include "support/TapSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace sk;
using sktest::TapSource;
using namespace sktest;

namespace {

const std::string kBanner = PlacementSdkTestIds::banner;
const std::string kInter = PlacementSdkTestIds::interstitial;
const std::string kVideo = PlacementSdkTestIds::rewarded;

class PlacementAdapterTest : public AdapterFixture<PlacementSdk> {
protected:
    // The adapter is installed before the engine starts because the engine is started with it.
    // With latency 0 a load is answered in the next frame, which is why the tests step one frame
    // after each request.
    PlacementAdapterTest()
        : AdapterFixture("placement", {{"placementsdk.latency", "0"}, {"placementsdk.duration", "1"}}) {
        adapter = installPlacementAdapter(rt);
        sdk = &adapter->sdk();
        startEngineWithFakeUnit(SdkId::PlacementSdk, adapter);
    }

    /// The banner SDK is PlacementSdk, initialised.
    void bannerReady(std::initializer_list<int> list = {6}) {
        // The list must begin with 6, PlacementSdk's number, or the assertion below fails. Both
        // records are emptied at the end, so a test sees only the calls and events it causes
        // itself.
        engine->bannerPriority = ids(list);
        engine->initializebannerSdk();
        ASSERT_TRUE(sdk->isInitialized());
        sdkCalls();
        trace.clear();
    }
    std::shared_ptr<PlacementAdapter> adapter;
};

TEST_F(PlacementAdapterTest, PlacementIdsAreSettingsCheckedAtStart) {
    EXPECT_TRUE(PlacementIds::wellFormed(kBanner));
    // Each string breaks the format in its own way: a hyphen in place of the underscore, the
    // underscore one place early although the length is still 33, a letter as the last digit, and
    // one digit too many, 34 characters in all.
    EXPECT_FALSE(PlacementIds::wellFormed("1000000000005702-1000000000000001"));
    EXPECT_FALSE(PlacementIds::wellFormed("100000000000570_21000000000000001"));
    EXPECT_FALSE(PlacementIds::wellFormed("1000000000005702_100000000000000a"));
    EXPECT_FALSE(PlacementIds::wellFormed("1000000000005702_10000000000000011"));

    rt.log().clear();
    rt.settings().set("placementsdk.banner-placement-id", "2000000000000001_3000000000000001");
    rt.settings().set("placementsdk.interstitial-placement-id", "2000000000000001_3000000000000002");
    // All three ids are well formed, so the single line logged is about their first halves: this
    // one ends in 9, the other two in 1.
    rt.settings().set("placementsdk.rewarded-placement-id", "2000000000000009_3000000000000003");
    auto other = installPlacementAdapter(rt);
    EXPECT_EQ(other->ids().banner, "2000000000000001_3000000000000001");
    EXPECT_EQ(other->ids().rewarded, "2000000000000009_3000000000000003");
    EXPECT_EQ(rt.log().lines().size(), 1u);
    EXPECT_TRUE(rt.log().contains(
        "PlacementSdk: the three placement ids do not start with the same 16-digit app id"));

    rt.log().clear();
    rt.settings().set("placementsdk.interstitial-placement-id", "12345");
    installPlacementAdapter(rt);
    // The banner and rewarded ids still differ in their first halves, yet one line is expected:
    // with a malformed id among the three, the comparison is not reported.
    ASSERT_EQ(rt.log().lines().size(), 1u);
    EXPECT_EQ(rt.log().lines()[0],
              "PlacementSdk: setting placementsdk.interstitial-placement-id is malformed: it must "
              "be 16 decimal digits, an underscore and 16 more decimal digits (33 characters); "
              "it has 5 characters; it is used as given.");
}

TEST_F(PlacementAdapterTest, LoadBannerShowsAtTheRequestedEdgeOnceLoaded) {
    bannerReady();
    EXPECT_EQ(sdkCalls(), "");
    engine->UnHideAds();
    // Creating, registering and loading happen inside the call. Showing does not: even at latency
    // 0 the answer waits for the next frame, so no view is on screen yet.
    EXPECT_EQ(sdkCalls(), "create-ad-view " + kBanner + ", register " + kBanner + ", load " + kBanner);
    EXPECT_EQ(engine->currentAdViewPosition, 2);
    ASSERT_TRUE(engine->adView);
    EXPECT_EQ(engine->adView->size(), PlacementAdSize::BannerHeight50);
    EXPECT_TRUE(sdk->adViewsOnScreen().empty());
    frames(1);
    EXPECT_EQ(sdkCalls(), "show-ad-view " + kBanner + " bottom");
    ASSERT_EQ(sdk->adViewsOnScreen().size(), 1u);
    EXPECT_EQ(sdk->adViewsOnScreen()[0].position, PlacementAdPosition::Bottom);

    // Each load keeps the position it was asked for.
    rt.settings().set("placementsdk.latency", "0.2");
    // The argument true asks for the top edge, code 1. The view at the bottom is replaced, so one
    // view is left once the longer latency has passed.
    engine->UnHideAds(true);
    EXPECT_EQ(engine->currentAdViewPosition, 1);
    frames(3);
    ASSERT_EQ(sdk->adViewsOnScreen().size(), 1u);
    EXPECT_EQ(sdk->adViewsOnScreen()[0].position, PlacementAdPosition::Top);
}

TEST_F(PlacementAdapterTest, LoadBannerReleasesTheHeldViewFirstAndRepeatedReleasesAreHarmless) {
    bannerReady();
    engine->UnHideAds();
    frames(1);
    // This copy keeps the first view alive, so that it can still be examined after the engine has
    // replaced it.
    auto first = engine->adView;
    sdkCalls();
    engine->UnHideAds();
    EXPECT_EQ(sdkCalls(), "release " + kBanner + ", create-ad-view " + kBanner + ", register " + kBanner +
                              ", load " + kBanner);
    EXPECT_TRUE(first->released());
    EXPECT_NE(engine->adView, first);
    frames(1);

    // Hiding releases the view and keeps the field; a second hide and the next load release it again.
    auto second = engine->adView;
    engine->HideAds();
    EXPECT_EQ(engine->adView, second);
    EXPECT_TRUE(second->released());
    EXPECT_TRUE(sdk->adViewsOnScreen().empty());
    engine->HideAds();
    engine->UnHideAds();
    // The second view is released by both hides and by the load after them, 3 times. With the one
    // release of the first view the SDK counts 4, and 2 of these hit a view already released.
    EXPECT_EQ(second->releaseCalls(), 3u);
    EXPECT_EQ(sdk->releaseCalls(), 4u);
    EXPECT_EQ(sdk->repeatedReleases(), 2u);
    frames(1);
    EXPECT_EQ(sdk->adViewsOnScreen().size(), 1u); // the new view is unharmed
    EXPECT_EQ(sdk->liveAds(), 1u);
}

TEST_F(PlacementAdapterTest, AFailedBannerIsDroppedAndTheBannerMovesOnWrapping) {
    bannerReady({6, 3});
    rt.settings().set("placementsdk.fill", "false");
    engine->UnHideAds();
    auto failed = engine->adView;
    // The failure arrives in this frame. It moves the index from 0 to 1, where the list holds 3,
    // UnitSdk, and initialises that SDK without loading a banner from it; the next UnHideAds()
    // does that.
    frames(1);
    EXPECT_FALSE(engine->adView);
    EXPECT_TRUE(failed->released()); // released, then dropped
    EXPECT_EQ(sdk->releaseCalls(), 1u);
    EXPECT_EQ(engine->bannerPriorityIndex, 1);
    EXPECT_EQ(engine->bannerId, SdkId::UnitSdk);
    EXPECT_EQ(take(), "unit:InitializeAds");

    engine->UnHideAds();
    EXPECT_EQ(take(), "unit:ShowBanner(bottom)");
    // The fake only records, so the test reports UnitSdk's failure itself. Index 1 is the last of
    // two entries, hence the step back to 0.
    engine->Banner_load_failed(); // UnitSdk fails too: back to the first entry
    EXPECT_EQ(engine->bannerPriorityIndex, 0);
    EXPECT_EQ(engine->bannerId, SdkId::PlacementSdk);
    // The SDK calls have not been read since bannerReady(), so this covers the whole run: coming
    // back to PlacementSdk must not initialise it a second time.
    EXPECT_EQ(sdkCalls().find("initialize"), std::string::npos); // initialised already
    engine->HideAds();                                           // no ad view held: nothing to release
    EXPECT_EQ(sdk->releaseCalls(), 1u);
}

TEST_F(PlacementAdapterTest, AdViewPositions) {
    bannerReady();
    engine->UnHideAds();
    frames(1);
    sdkCalls();
    // A null call means that nothing may reach the SDK. The rows build on each other: codes 5 and
    // -1 are refused and expect 2 because the row before them stored 2.
    struct Case {
        int code;
        const char* call;
        int stored;
    };
    const Case cases[] = {
        {1, "top", 1}, {0, "y=100", 0}, {2, "bottom", 2}, {5, nullptr, 2}, {-1, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        adapter->SetAdViewPosition(*engine, c.code);
        EXPECT_EQ(sdkCalls(), c.call ? "show-ad-view " + kBanner + " " + c.call : "");
        EXPECT_EQ(engine->currentAdViewPosition, c.stored);
    }

    // From the bottom edge to coordinate 100.0, then round again.
    adapter->ChangePosition(*engine);
    EXPECT_EQ(sdkCalls(), "show-ad-view " + kBanner + " y=100");
    EXPECT_EQ(engine->currentAdViewPosition, 0);
    ASSERT_EQ(sdk->adViewsOnScreen().size(), 1u);
    EXPECT_EQ(sdk->adViewsOnScreen()[0].position, PlacementAdPosition::Custom);
    EXPECT_FLOAT_EQ(sdk->adViewsOnScreen()[0].y, 100.0f);
    // These two steps go from 0 to 1 and from 1 to 2, which completes the round 2, 0, 1, 2.
    adapter->ChangePosition(*engine);
    adapter->ChangePosition(*engine);
    EXPECT_EQ(sdkCalls(), "show-ad-view " + kBanner + " top, show-ad-view " + kBanner + " bottom");
    // A stored code outside 0 to 2 has no successor, so nothing is shown and the value stays as it
    // is.
    engine->currentAdViewPosition = 7;
    adapter->ChangePosition(*engine);
    EXPECT_EQ(sdkCalls(), "");
    EXPECT_EQ(engine->currentAdViewPosition, 7);
}

TEST_F(PlacementAdapterTest, InterstitialLoadsShowsAndIsReleasedOnClose) {
    engine->fulladPriority = ids({6});
    engine->initializefulladSdk();
    EXPECT_EQ(sdkCalls(), "initialize");
    engine->initializefulladSdk(); // initialised already: not again
    EXPECT_EQ(sdkCalls(), "");
    engine->fullAd();
    EXPECT_EQ(sdkCalls(), "create-interstitial " + kInter + ", register " + kInter + ", load " + kInter);
    frames(1);
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(sdkCalls(), "show " + kInter);
    EXPECT_TRUE(rt.paused());
    // Held here because the next request puts a new object into the engine's field, and the
    // release count of this one is checked after that.
    auto inter = engine->interstitialAd;
    tapClose();
    EXPECT_FALSE(rt.paused());
    EXPECT_TRUE(inter->released());
    EXPECT_EQ(engine->interstitialAd, inter); // the field stays set

    // A failed load ends the single-entry list; the earlier interstitial is not released again here.
    rt.settings().set("placementsdk.fill", "false");
    engine->fullAd();
    frames(1);
    // OnInterAdLoaded comes after a failed load too, once the list is used up: it tells listeners
    // that the waiting is over, not that an ad is on screen.
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(inter->releaseCalls(), 1u);
    EXPECT_NE(engine->interstitialAd, inter);
}

/// What pays: the server's confirmation of a video watched to the end, for a request from the offer.
TEST_F(PlacementAdapterTest, TheRewardTable) {
    engine->videoadPriority = ids({6});
    engine->initializevideoadSdk();
    // The three texts go into the sandbox settings set in the loop. pendingBefore is the reward
    // flag ahead of the request and paid is its value at the end, so the last row expects true
    // without earning anything itself.
    struct Case {
        const char* name;
        bool fromOffer;
        const char* show;
        const char* teardown;
        const char* reward;
        bool pendingBefore;
        bool paid;
    };
    // The first row pays. Changing the server's answer, the end of the video or the origin of the
    // request takes the payment away; leaving out the close does not.
    const Case cases[] = {
        {"watched, closed, confirmed", true, "completed", "close", "confirmed", false, true},
        {"watched, torn down without a close, confirmed", true, "completed", "no-close", "confirmed", false,
         true},
        {"watched, the server refuses", true, "completed", "close", "refused", false, false},
        {"skipped", true, "skipped", "close", "confirmed", false, false},
        {"in place of an interstitial", false, "completed", "close", "confirmed", false, false},
        {"an earlier reward stays through a tear-down", true, "skipped", "no-close", "confirmed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt.settings().set("placementsdk.show", c.show);
        rt.settings().set("placementsdk.teardown", c.teardown);
        rt.settings().set("placementsdk.reward", c.reward);
        AdEngine::rewardPending = c.pendingBefore;
        engine->videoAd();
        // Written after the request but before the frame that answers it, so the video is shown
        // with the row's value in place.
        engine->rewardedAd = c.fromOffer;
        frames(1);
        // An earlier row that ended with a close left this true, so the check also proves that a
        // new request starts with the flag cleared.
        EXPECT_FALSE(engine->didClosevideo);
        EXPECT_EQ(take(), "OnLoadingAd OnAdLoaded");
        ASSERT_TRUE(rt.paused());
        // Eleven frames outlast the video's duration of 1 set in the constructor, so no tap is
        // needed.
        frames(11); // the video ends by itself
        EXPECT_FALSE(rt.paused());
        // Only a close sets the flag. The end of the pause and the release of the video are
        // expected in both cases, so neither may depend on it.
        EXPECT_EQ(engine->didClosevideo, std::string(c.teardown) == "close");
        EXPECT_TRUE(engine->rewardedVideoAd->released()) << "closed or torn down, the video is released";
        EXPECT_EQ(AdEngine::rewardPending, c.paid);
    }
}

TEST_F(PlacementAdapterTest, AShowFailureFallsBackLikeAFailedLoad) {
    engine->videoadPriority = ids({6, 3});
    engine->initializevideoadSdk();
    trace.clear();
    rt.settings().set("placementsdk.show", "failed");
    engine->videoAd();
    frames(1);
    // The load itself succeeds, so OnAdLoaded is sent before the show fails and the request moves
    // on to entry 3, UnitSdk.
    EXPECT_EQ(take(), "OnLoadingAd OnAdLoaded unit:LoadRewarded");
    EXPECT_FALSE(rt.paused());
    engine->showVideoAfterResponse(false); // UnitSdk fails too: the sorry prompt
    EXPECT_EQ(take(), "OnAdLoaded OnSorryPrompt");

    rt.settings().set("placementsdk.fill", "false");
    engine->videoAd();
    auto failed = engine->rewardedVideoAd;
    frames(1);
    // The new request starts at the head of the list again, although the last one ended at
    // UnitSdk. This time the load fails, so OnAdLoaded is missing before the move to the next
    // entry.
    EXPECT_EQ(take(), "OnLoadingAd unit:LoadRewarded");
    EXPECT_EQ(engine->rewardAdId, SdkId::UnitSdk);
    EXPECT_TRUE(failed->released()) << "a failed request's ad object is released";
}

TEST_F(PlacementAdapterTest, DestroyingTheEngineReleasesTheHeldAdsInterstitialFirst) {
    engine->fulladPriority = ids({6});
    engine->videoadPriority = ids({6});
    engine->initializefulladSdk();
    rt.settings().set("placementsdk.latency", "5"); // held, still loading
    engine->fullAd();
    engine->videoAd();
    frames(1);
    auto inter = engine->interstitialAd;
    auto video = engine->rewardedVideoAd;
    inter->release(); // released once already, as after a close
    sdkCalls();
    rt.destroy(engine->object());
    frames(1);
    EXPECT_EQ(sdkCalls(), "release " + kInter + ", release " + kVideo);
    // The engine releases what it holds without asking whether that was done before: the
    // interstitial reaches 2, the video 1, and the SDK counts one repeated release.
    EXPECT_EQ(inter->releaseCalls(), 2u);
    EXPECT_EQ(video->releaseCalls(), 1u);
    EXPECT_EQ(sdk->repeatedReleases(), 1u);

    // An engine holding neither releases nothing.
    AdEngine& bare = rt.createObject("AdEngine").addComponent<AdEngine>();
    frames(1);
    rt.destroy(bare.object());
    frames(1);
    EXPECT_EQ(sdkCalls(), "");
}

} // namespace
