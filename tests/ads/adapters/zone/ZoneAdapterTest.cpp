// The ZoneSdk adapter against the ZoneSdk sandbox, driven through an ad engine whose supported sets
// admit UnitSdk, ZoneSdk and PlacementSdk. UnitSdk is a recording fake, so its calls show up in the
// same trace as the engine's events.

#include "ads/adapters/zone/ZoneAdapter.h"
#include "ads/adapters/zone/Constants.h"
#include "ads/engine/AdEngine.h"
#include "ads/support/AdapterFixture.h"
#include "platform/services/Application.h"

#include "support/TapSource.h"

#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace sk;
using sktest::TapSource;
using namespace sktest;

namespace {

class ZoneAdapterTest : public AdapterFixture<ZoneSdk> {
protected:
    ZoneAdapterTest()
        : AdapterFixture(
              "zone",
              {{"zonesdk.configure-delay", "0"}, {"zonesdk.latency", "0"}, {"zonesdk.duration", "1"}}) {
        consentGiven();
        adapter = installZoneAdapter(rt);
        sdk = &adapter->sdk();
        startEngineWithFakeUnit(SdkId::ZoneSdk, adapter);
    }

    /// Configured through the banner initialisation with ZoneSdk as the only banner SDK.
    void configured(std::initializer_list<int> banner = {4}) {
        engine->bannerPriority = ids(banner);
        engine->initializebannerSdk();
        frames(1);
        ASSERT_TRUE(AdEngine::is_zone_configured);
        sdkCalls();
        trace.clear();
    }
    std::shared_ptr<ZoneAdapter> adapter;
};

const std::string kInter = ZoneSdkTestIds::interstitialZone;
const std::string kView = ZoneSdkTestIds::adViewZone;
const std::string kCoins = ZoneSdkTestIds::currencyZone;

TEST_F(ZoneAdapterTest, ConfigureAdsSubscribesAndHandsOverTheAppOptions) {
    engine->init_banner(4);
    const ZoneSdkEvents& e = sdk->events;
    for (size_t count :
         {e.configured.handlerCount(), e.interstitialReceived.handlerCount(),
          e.interstitialFailed.handlerCount(), e.adOpened.handlerCount(), e.adClosed.handlerCount(),
          e.adExpiring.handlerCount(), e.purchaseOffer.handlerCount(), e.rewardGranted.handlerCount(),
          e.customMessage.handlerCount(), e.adViewOpened.handlerCount(), e.adViewLoaded.handlerCount(),
          e.adViewFailed.handlerCount(), e.adViewClosed.handlerCount(), e.adViewClicked.handlerCount(),
          e.adViewLeftApplication.handlerCount()}) {
        EXPECT_EQ(count, 1u);
    }
    EXPECT_EQ(sdkCalls(), "configure 3 zones");
    EXPECT_EQ(sdk->appId(), ZoneSdkTestIds::appId);
    EXPECT_EQ(sdk->requestedZones(), (std::vector<std::string>{kInter, kView, kCoins}));

    ASSERT_TRUE(sdk->appOptions());
    const ZoneAppOptions& o = *sdk->appOptions();
    EXPECT_EQ(o.orientation, ZoneAdOrientation::All);
    EXPECT_TRUE(o.gdprRequired);
    EXPECT_EQ(o.gdprConsentString, "1") << "the stored consent";
    // No user data that the app does not have.
    EXPECT_EQ(o.userId, "");
    EXPECT_TRUE(o.custom.empty());
    EXPECT_FALSE(o.userMetadata);
    EXPECT_EQ(ZoneAdapter::appOptions(false).gdprConsentString, "0");

    // Configuring again (another list naming ZoneSdk) installs no second set of handlers.
    adapter->ConfigureAds(*engine);
    EXPECT_EQ(e.interstitialReceived.handlerCount(), 1u);
    EXPECT_EQ(e.rewardGranted.handlerCount(), 1u);
}

TEST_F(ZoneAdapterTest, IdentifiersAreSettingsCheckedAtStart) {
    EXPECT_TRUE(Constants::isAppId(ZoneSdkTestIds::appId));
    for (const char* zone :
         {ZoneSdkTestIds::interstitialZone, ZoneSdkTestIds::adViewZone, ZoneSdkTestIds::currencyZone}) {
        EXPECT_TRUE(Constants::isZoneId(zone));
    }
    EXPECT_FALSE(Constants::isAppId("app5a4db0c0de0000a00"));  // 17 digits
    EXPECT_FALSE(Constants::isAppId("vz5a4db0c0de0000a0011")); // wrong prefix
    EXPECT_FALSE(Constants::isZoneId("vz5A4DB0C0DE0000A101")); // upper case
    EXPECT_FALSE(Constants::isZoneId("vz5a4db0c0de0000a1g1")); // not hexadecimal

    rt.log().clear();
    rt.settings().set("zonesdk.app-id", "app0123456789abcdef01");
    rt.settings().set("zonesdk.interstitial-zone-id", "vz0123456789abcdef0a");
    rt.settings().set("zonesdk.adview-zone-id", "VZ0123456789ABCDEF0B");
    rt.settings().set("zonesdk.currency-zone-id", "vz-short");
    installZoneAdapter(rt);
    EXPECT_EQ(Constants::AppID, "app0123456789abcdef01");
    EXPECT_EQ(Constants::InterstitialZoneID, "vz0123456789abcdef0a");
    EXPECT_EQ(Constants::AdViewZoneID, "VZ0123456789ABCDEF0B"); // used as given
    EXPECT_EQ(Constants::CurrencyZoneID, "vz-short");
    ASSERT_EQ(rt.log().lines().size(), 2u);
    EXPECT_EQ(
        rt.log().lines()[0],
        "ZoneSdk: setting zonesdk.adview-zone-id is malformed: it must be \"vz\" followed by 18 lower-case "
        "hexadecimal digits (20 characters); it has 20 characters; it is used as given.");
    EXPECT_TRUE(rt.log().lines()[1].starts_with("ZoneSdk: setting zonesdk.currency-zone-id is malformed"));
    EXPECT_FALSE(rt.log().contains("vz-short")); // account ids are not logged
}

TEST_F(ZoneAdapterTest, ConfigurationCompletingWhileABannerIsWantedRequestsABottomBanner) {
    engine->bannerPriority = ids({4});
    engine->initializebannerSdk();
    EXPECT_EQ(sdkCalls(), "configure 3 zones");
    engine->UnHideAds(true); // a top banner, asked for before ZoneSdk is ready
    EXPECT_TRUE(engine->is_banner);
    EXPECT_EQ(sdkCalls(), "");
    frames(1);
    EXPECT_TRUE(AdEngine::is_zone_configured);
    EXPECT_EQ(sdkCalls(), "request-ad-view " + kView + " bottom");
    frames(1);
    EXPECT_EQ(engine->arrayList.size(), 1u);

    // A second configuration report changes nothing.
    adapter->ConfigureAds(*engine);
    EXPECT_EQ(sdkCalls(), "configure 3 zones");
    frames(1);
    EXPECT_EQ(sdkCalls(), "");
    EXPECT_EQ(engine->arrayList.size(), 1u);

    // Configuration completing while no banner is wanted requests none.
    engine->HideAds();
    EXPECT_EQ(sdkCalls(), "destroy view-1");
    AdEngine::is_zone_configured = false;
    adapter->OnZoneConfigured(*engine, std::make_shared<const std::vector<ZoneInfo>>(1));
    EXPECT_TRUE(AdEngine::is_zone_configured);
    EXPECT_EQ(sdkCalls(), "");
}

TEST_F(ZoneAdapterTest, AConfigurationWithoutZonesIsIgnored) {
    engine->bannerPriority = ids({4});
    engine->UnHideAds();
    for (const char* mode : {"no-zones", "absent"}) {
        SCOPED_TRACE(mode);
        rt.settings().set("zonesdk.configure", mode);
        engine->initializebannerSdk(); // not configured: configures again
        frames(1);
        EXPECT_FALSE(AdEngine::is_zone_configured);
        EXPECT_EQ(sdkCalls(), "configure 3 zones"); // and no banner request
    }
    rt.settings().set("zonesdk.configure", "zones");
    engine->initializebannerSdk();
    frames(2);
    EXPECT_TRUE(AdEngine::is_zone_configured);
    // Three runs, one set of handlers: the loaded ad view arrives once.
    EXPECT_EQ(sdkCalls(), "configure 3 zones, request-ad-view " + kView + " bottom");
    EXPECT_EQ(engine->arrayList.size(), 1u);
}

TEST_F(ZoneAdapterTest, OneSetOfHandlersAndAListNamingZoneSdkTwiceFallsThroughBoth) {
    engine->fulladPriority = ids({4, 4, 3});
    engine->videoadPriority = ids({4, 3});
    engine->bannerPriority = ids({4});
    engine->initializebannerSdk();
    engine->initializefulladSdk();
    engine->initializevideoadSdk();
    EXPECT_EQ(sdkCalls(), "configure 3 zones, configure 3 zones, configure 3 zones");
    EXPECT_EQ(take(), "unit:InitializeAds unit:InitializeAds");
    EXPECT_EQ(sdk->events.interstitialFailed.handlerCount(), 1u);
    frames(1);
    trace.clear();

    rt.settings().set("zonesdk.fill", "false");
    engine->fullAd();
    frames(2); // both ZoneSdk entries fail, one after the other: UnitSdk is asked
    EXPECT_EQ(take(), "OnInterLoadingAd unit:LoadInterstitial");
    EXPECT_EQ(sdkCalls(), "request-interstitial " + kInter + ", request-interstitial " + kInter);
    EXPECT_EQ(engine->fullAdId, SdkId::UnitSdk);
    engine->showAfterResponse(false); // UnitSdk fails too: the list is used up
    EXPECT_EQ(take(), "OnInterAdLoaded");

    // One fill: one show.
    rt.settings().set("zonesdk.fill", "true");
    engine->fullAd();
    frames(1);
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(sdkCalls(), "request-interstitial " + kInter + ", show " + kInter);
    EXPECT_FALSE(rt.log().contains("ZoneSdk: show: the ad was shown already"));
    EXPECT_EQ(sdk->fullScreenZone(), kInter);
    EXPECT_FALSE(engine->Ad_interstitial);
}

TEST_F(ZoneAdapterTest, InterstitialIsHeldThenShownByTheEngine) {
    configured();
    engine->fulladPriority = ids({4});
    engine->initializefulladSdk();
    engine->fullAd();
    EXPECT_FALSE(engine->zoneReqFail);
    EXPECT_EQ(sdkCalls(), "request-interstitial " + kInter);
    frames(1);
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(sdkCalls(), "show " + kInter);
    EXPECT_FALSE(engine->Ad_interstitial); // shown and let go of
    EXPECT_TRUE(rt.paused());
    tapClose();
    EXPECT_FALSE(rt.paused());

    // A failure of the single entry ends the request.
    rt.settings().set("zonesdk.fill", "false");
    engine->fullAd();
    frames(1);
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_TRUE(engine->zoneReqFail);
    // A second report for the same request is ignored.
    sdk->bridgeReport(R"({"event":"interstitial_failed","zone_id":")" + kInter + "\"}");
    EXPECT_EQ(take(), "");
}

TEST_F(ZoneAdapterTest, RewardedVideoPaysOnlyOnAGrantedRewardOfItsZone) {
    configured();
    engine->videoadPriority = ids({4});
    engine->initializevideoadSdk();
    struct Case {
        const char* name;
        const char* success;
        bool paid;
    };
    for (const Case& c :
         {Case{"success true pays", "true", true}, Case{"success false pays nothing", "false", false}}) {
        SCOPED_TRACE(c.name);
        rt.settings().set("zonesdk.reward-success", c.success);
        AdEngine::rewardPending = false;
        engine->videoAd();
        EXPECT_TRUE(engine->rewardedAd);
        frames(1);
        EXPECT_EQ(take(), "OnLoadingAd OnAdLoaded");
        EXPECT_FALSE(engine->Ad);
        ASSERT_EQ(sdk->fullScreenZone(), kCoins);
        frames(11); // the count-down ends
        EXPECT_FALSE(rt.paused());
        EXPECT_EQ(AdEngine::rewardPending, c.paid);
        EXPECT_EQ(engine->rewardedAd, !c.paid);
    }
    // Requests add no handlers.
    EXPECT_EQ(sdk->events.rewardGranted.handlerCount(), 1u);
    EXPECT_EQ(sdk->events.adOpened.handlerCount(), 1u);

    // A skipped video brings no reward report; a report for another zone or while rewardedAd is clear
    // pays nothing.
    AdEngine::rewardPending = false;
    engine->videoAd();
    frames(2);
    tapClose();
    EXPECT_FALSE(AdEngine::rewardPending);
    engine->rewardedAd = true;
    sdk->bridgeReport(R"({"event":"reward_granted","zone_id":"any","success":true,"name":"x","amount":1})");
    EXPECT_FALSE(AdEngine::rewardPending);
    engine->rewardedAd = false;
    sdk->bridgeReport(R"({"event":"reward_granted","zone_id":")" + kCoins +
                      R"(","success":true,"name":"x","amount":1})");
    EXPECT_FALSE(AdEngine::rewardPending);
}

TEST_F(ZoneAdapterTest, AdsForOtherZonesAreIgnoredAndHeldAdsWaitForPlayAd) {
    configured();
    sdk->bridgeReport(
        R"({"event":"interstitial_received","zone_id":"vz000000000000000999","ad_id":"ad-77"})");
    EXPECT_FALSE(engine->Ad);
    EXPECT_FALSE(engine->Ad_interstitial);
    EXPECT_EQ(take(), "");

    adapter->PlayAd(*engine); // nothing held: nothing happens
    adapter->Fullad_adc(*engine);
    EXPECT_EQ(sdkCalls(), "");

    // A rewarded ad that arrives while no request of the engine waits stays held, and nothing is
    // shown. PlayAd then shows it.
    engine->rewardAdId = SdkId::UnitSdk;
    sdk->requestInterstitial(kCoins, ZoneAdOptions{});
    frames(1);
    EXPECT_EQ(take(), "");
    ASSERT_TRUE(engine->Ad);
    adapter->PlayAd(*engine);
    EXPECT_FALSE(engine->Ad);
    EXPECT_EQ(sdkCalls(), "request-interstitial " + kCoins + ", show " + kCoins);
    EXPECT_TRUE(rt.paused());
    tapClose();

    engine->fullAdId = SdkId::UnitSdk;
    sdk->requestInterstitial(kInter, std::nullopt);
    frames(1);
    EXPECT_EQ(take(), "");
    ASSERT_TRUE(engine->Ad_interstitial);
    adapter->Fullad_adc(*engine);
    EXPECT_FALSE(engine->Ad_interstitial);
    EXPECT_EQ(sdk->fullScreenZone(), kInter);
}

TEST_F(ZoneAdapterTest, AnAdViewThatLoadsAfterHidingGoesAtOnce) {
    configured();
    rt.settings().set("zonesdk.latency", "0.5");
    engine->UnHideAds();
    engine->HideAds(); // a run starts before the view is in
    frames(10);
    EXPECT_TRUE(engine->arrayList.empty());
    EXPECT_TRUE(sdk->adViewsOnScreen().empty());
    EXPECT_EQ(sdk->destroyCalls(), 1u);
}

TEST_F(ZoneAdapterTest, ALateAdIsHeldForTheNextGameOverAndFallsBackIfItExpiredMeanwhile) {
    configured();
    engine->fulladPriority = ids({4, 3});
    rt.settings().set("ads.interstitial.wait", "0.25");
    rt.settings().set("zonesdk.latency", "0.5");
    rt.settings().set("zonesdk.expire", "1");
    engine->fullAd();
    frames(3); // the prompt's time is up before the ad is in: it closes, nothing is shown
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    frames(3); // the ad arrives: held, not shown
    EXPECT_TRUE(engine->Ad_interstitial);
    EXPECT_FALSE(sdk->fullScreen());
    EXPECT_EQ(take(), "");

    // The next game over shows it at once.
    engine->fullAd();
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded");
    EXPECT_EQ(sdk->fullScreenZone(), kInter);
    tapClose();

    // Held again, but expired by the next game over: the show fails and the next SDK loads.
    engine->fullAd();
    frames(3);
    take();
    frames(3);
    ASSERT_TRUE(engine->Ad_interstitial);
    frames(12);
    engine->fullAd();
    EXPECT_EQ(take(), "OnInterLoadingAd OnInterAdLoaded unit:LoadInterstitial");
    EXPECT_FALSE(rt.paused());
}

TEST_F(ZoneAdapterTest, HidingDestroysEveryAdView) {
    configured();
    for (int i = 0; i < 3; ++i) {
        engine->UnHideAds();
        frames(1);
    }
    EXPECT_EQ(engine->arrayList.size(), 3u);
    EXPECT_EQ(sdk->adViewsOnScreen().size(), 3u);
    engine->HideAds();
    EXPECT_TRUE(engine->arrayList.empty());
    EXPECT_TRUE(sdk->adViewsOnScreen().empty());
    EXPECT_EQ(sdk->destroyCalls(), 3u);
    EXPECT_EQ(sdk->repeatedDestroys(), 0u);
    engine->HideAds(); // nothing left to destroy
    EXPECT_EQ(sdk->destroyCalls(), 3u);

    engine->UnHideAds(true);
    EXPECT_EQ(sdkCalls(), "request-ad-view " + kView + " bottom, request-ad-view " + kView +
                              " bottom, request-ad-view " + kView +
                              " bottom, destroy view-1, destroy view-2, destroy view-3, request-ad-view " +
                              kView + " top");
}

TEST_F(ZoneAdapterTest, AFailedAdViewOrAReportWithoutAnAdViewMovesTheBannerOn) {
    configured({4, 3});
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool errorLine;
    };
    const Case cases[] = {
        {"failed to load", "zonesdk.zone.%.fill", "false", false},
        {"loaded, but the report has no ad view", "zonesdk.adview-report", "no-identity", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string key = c.key;
        if (auto p = key.find('%'); p != std::string::npos) {
            key.replace(p, 1, kView);
        }
        rt.settings().set(key, c.value);
        engine->bannerPriorityIndex = 0;
        engine->bannerId = SdkId::ZoneSdk;
        rt.log().clear();
        engine->UnHideAds();
        frames(1);
        EXPECT_EQ(engine->bannerPriorityIndex, 1);
        EXPECT_EQ(engine->bannerId, SdkId::UnitSdk);
        EXPECT_EQ(take(), "unit:InitializeAds");
        EXPECT_TRUE(engine->arrayList.empty());
        EXPECT_EQ(rt.log().contains("ZoneSdk bridge: error: ad view report names no known ad view"),
                  c.errorLine);
        rt.settings().set(key, key.ends_with("fill") ? "true" : "normal");
    }
    // The rotation wraps: from UnitSdk back to ZoneSdk, which is configured already.
    engine->Banner_load_failed();
    EXPECT_EQ(engine->bannerId, SdkId::ZoneSdk);
    EXPECT_EQ(sdkCalls().find("configure"), std::string::npos);
}

TEST_F(ZoneAdapterTest, ReportsForAGoneEngineAreDropped) {
    configured();
    engine->fulladPriority = ids({4});
    rt.settings().set("zonesdk.latency", "0.1");
    engine->fullAd();
    rt.destroy(engine->object());
    rt.step(0.f); // the engine goes at the end of this frame; its request's answer comes in the next
    trace.clear();
    frames(1);
    EXPECT_EQ(take(), "");
    EXPECT_FALSE(sdk->fullScreen());
}

} // namespace
