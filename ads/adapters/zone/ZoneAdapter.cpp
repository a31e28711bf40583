#include "ads/adapters/zone/ZoneAdapter.h"

#include "ads/adapters/zone/Constants.h"
#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

namespace sk {

namespace {

/// Wraps a handler so that it runs on the engine that configured ZoneSdk last, and not at all while
/// that engine is gone.
template <class Fn> auto onEngine(std::shared_ptr<ZoneAdapter> adapter, Fn fn) {
    return [adapter = std::move(adapter), fn](const auto&... args) {
        if (AdEngine* e = adapter->engine()) {
            fn(*adapter, *e, args...);
        }
    };
}

constexpr auto ignore = [](const auto&...) {};

} // namespace

ZoneAppOptions ZoneAdapter::appOptions(bool consent) {
    // Only what the app knows for certain: no user id, no demographic record, no test values. The
    // consent string follows the player's answer to the privacy policy.
    ZoneAppOptions options;
    options.orientation = ZoneAdOrientation::All;
    options.gdprRequired = true;
    options.gdprConsentString = consent ? "1" : "0";
    return options;
}

AdEngine* ZoneAdapter::engine() const {
    return m_engine.tryGet();
}

void ZoneAdapter::subscribe() {
    ZoneSdkEvents& ev = m_sdk->events;
    auto self = shared_from_this();
    ev.configured.add(
        onEngine(self, [](ZoneAdapter& a, AdEngine& e, const auto& zones) { a.OnZoneConfigured(e, zones); }));
    ev.interstitialReceived.add(
        onEngine(self, [](ZoneAdapter& a, AdEngine& e, const auto& ad) { a.OnZoneAdReceived(e, ad); }));
    ev.interstitialFailed.add(onEngine(
        self, [](ZoneAdapter& a, AdEngine& e, const auto& zoneId) { a.OnZoneRequestFailed(e, zoneId); }));
    ev.adOpened.add(ignore);
    ev.adClosed.add(ignore);
    ev.adExpiring.add(ignore);
    ev.purchaseOffer.add(ignore);
    ev.rewardGranted.add(onEngine(
        self, [](ZoneAdapter& a, AdEngine& e, const auto& zoneId, const auto& success, const auto& name,
                 const auto& amount) { a.OnZoneRewardGranted(e, zoneId, success, name, amount); }));
    ev.customMessage.add(ignore);
    ev.adViewOpened.add(ignore);
    ev.adViewLoaded.add(
        onEngine(self, [](ZoneAdapter& a, AdEngine& e, const auto& view) { a.OnZoneAdViewLoaded(e, view); }));
    ev.adViewFailed.add(
        onEngine(self, [](ZoneAdapter& a, AdEngine& e, const auto& view) { a.OnZoneAdViewFailed(e, view); }));
    ev.adViewClosed.add(ignore);
    ev.adViewClicked.add(ignore);
    ev.adViewLeftApplication.add(ignore);
    // One step per report: the bridge runs it, not a subscription.
    m_sdk->setUnmatchedAdViewStep(onEngine(
        self, [](ZoneAdapter& a, AdEngine& e, const std::string&) { a.OnUnmatchedAdViewReport(e); }));
}

void ZoneAdapter::ConfigureAds(AdEngine& engine) {
    // The handlers are installed once, whatever the number of configurations, so each event reaches
    // its handler once; they act on the engine that configured last.
    m_engine = Ref<AdEngine>(engine);
    if (!m_subscribed) {
        m_subscribed = true;
        subscribe();
    }
    m_sdk->configure(Constants::AppID, appOptions(engine.hasConsent()),
                     {Constants::InterstitialZoneID, Constants::AdViewZoneID, Constants::CurrencyZoneID});
}

void ZoneAdapter::OnZoneConfigured(AdEngine& engine,
                                   const std::shared_ptr<const std::vector<ZoneInfo>>& zones) {
    if (!zones || zones->empty()) {
        return;
    }
    if (AdEngine::is_zone_configured) {
        return;
    }
    AdEngine::is_zone_configured = true;
    // A banner asked for while ZoneSdk was not ready comes now (at the bottom edge).
    if (engine.is_banner) {
        engine.UnHideAds();
    }
}

void ZoneAdapter::RequestFullad(AdEngine& engine) {
    engine.zoneReqFail = false;
    m_sdk->requestInterstitial(Constants::InterstitialZoneID, std::nullopt);
}

void ZoneAdapter::RequestvideoAd(AdEngine& engine) {
    engine.zoneReqFail = false;
    m_sdk->requestInterstitial(Constants::CurrencyZoneID, ZoneAdOptions{});
}

void ZoneAdapter::OnZoneAdReceived(AdEngine& engine, const std::shared_ptr<ZoneAd>& ad) {
    if (!ad) {
        return;
    }
    if (ad->zoneId() == Constants::CurrencyZoneID) {
        AdTrace::heard(SdkId::ZoneSdk, AdFormat::Rewarded, "ad received", AdTrace::News::Loaded);
        engine.Ad = ad;
        engine.loadAnswered(AdFormat::Rewarded, true);
    } else if (ad->zoneId() == Constants::InterstitialZoneID) {
        AdTrace::heard(SdkId::ZoneSdk, AdFormat::Interstitial, "ad received", AdTrace::News::Loaded);
        engine.Ad_interstitial = ad;
        engine.loadAnswered(AdFormat::Interstitial, true);
    }
}

void ZoneAdapter::OnZoneRequestFailed(AdEngine& engine, const std::string& zoneId) {
    AdTrace::heard(SdkId::ZoneSdk,
                   zoneId == Constants::CurrencyZoneID ? AdFormat::Rewarded : AdFormat::Interstitial,
                   "request failed", AdTrace::News::LoadFailed, "no fill for zone " + zoneId);
    if (engine.zoneReqFail) {
        return;
    }
    // Set before the fallback runs: the fallback may request ZoneSdk again (a list naming it twice),
    // and that request clears the flag for its own answer.
    engine.zoneReqFail = true;
    if (zoneId == Constants::CurrencyZoneID) {
        engine.loadAnswered(AdFormat::Rewarded, false);
    }
    if (zoneId == Constants::InterstitialZoneID) {
        engine.loadAnswered(AdFormat::Interstitial, false);
    }
}

void ZoneAdapter::OnZoneRewardGranted(AdEngine& engine, const std::string& zoneId, bool success,
                                      const std::string&, int) {
    // Only a granted reward of the rewarded zone pays: the network reports success false for a video
    // that was not watched to the end.
    if (!success || zoneId != Constants::CurrencyZoneID) {
        return;
    }
    if (engine.rewardedAd) {
        AdEngine::rewardPending = true;
        engine.rewardedAd = false;
    }
}

void ZoneAdapter::RequestBannerAd(AdEngine&, bool top) {
    m_sdk->requestAdView(Constants::AdViewZoneID, ZoneAdSize::banner(),
                         top ? ZoneAdViewEdge::Top : ZoneAdViewEdge::Bottom, ZoneAdOptions{});
}

void ZoneAdapter::OnZoneAdViewLoaded(AdEngine& engine, const std::shared_ptr<ZoneAdView>& adView) {
    AdTrace::heard(SdkId::ZoneSdk, AdFormat::Banner, "ad view loaded", AdTrace::News::Loaded);
    // ZoneSdk puts a loaded view on screen by itself: one that arrives while banners are hidden (a run
    // started meanwhile) goes at once.
    if (!engine.bannerWantedFrom(SdkId::ZoneSdk)) {
        if (adView) {
            m_sdk->destroy(*adView);
        }
        return;
    }
    engine.arrayList.push_back(adView);
}

void ZoneAdapter::OnZoneAdViewFailed(AdEngine& engine, const std::shared_ptr<ZoneAdView>&) {
    AdTrace::heard(SdkId::ZoneSdk, AdFormat::Banner, "ad view failed", AdTrace::News::LoadFailed,
                   "the ad view failed to load");
    engine.bannerId = engine.change_bannerPriority();
    engine.init_banner(static_cast<int>(engine.bannerId));
}

void ZoneAdapter::OnUnmatchedAdViewReport(AdEngine& engine) {
    engine.bannerId = engine.change_bannerPriority();
    engine.init_banner(static_cast<int>(engine.bannerId));
}

void ZoneAdapter::Destroy_adview(AdEngine& engine) {
    for (const std::shared_ptr<ZoneAdView>& view : engine.arrayList) {
        if (view) {
            m_sdk->destroy(*view);
        }
    }
    engine.arrayList.clear();
}

void ZoneAdapter::InitializeAds(AdEngine& engine) {
    if (!AdEngine::is_zone_configured) {
        ConfigureAds(engine);
    }
}

void ZoneAdapter::ShowBanner(AdEngine& engine, BannerPos pos) {
    // Before the configuration completes the wish (`is_banner`) is kept and served by OnZoneConfigured.
    if (AdEngine::is_zone_configured) {
        RequestBannerAd(engine, pos == BannerPos::Top_Center);
    }
}

void ZoneAdapter::HideBanner(AdEngine& engine) {
    if (!engine.arrayList.empty()) {
        Destroy_adview(engine);
    }
}

void ZoneAdapter::LoadInterstitial(AdEngine& engine) {
    RequestFullad(engine);
}

void ZoneAdapter::ShowInterstitial(AdEngine& engine) {
    showHeld(engine, engine.Ad_interstitial, AdFormat::Interstitial);
}

void ZoneAdapter::LoadRewarded(AdEngine& engine) {
    RequestvideoAd(engine);
}

void ZoneAdapter::ShowRewarded(AdEngine& engine) {
    showHeld(engine, engine.Ad, AdFormat::Rewarded);
}

void ZoneAdapter::showHeld(AdEngine& engine, std::shared_ptr<ZoneAd>& held, AdFormat format) {
    // No held ad, or one ZoneSdk will not show (expired, shown already): answered as a failed show.
    const bool shown = held && m_sdk->show(*held);
    held.reset();
    if (!shown) {
        engine.showFailed(format);
    }
}

void ZoneAdapter::PlayAd(AdEngine& engine) {
    if (engine.Ad) {
        m_sdk->show(*engine.Ad);
        engine.Ad.reset();
    }
}

void ZoneAdapter::Fullad_adc(AdEngine& engine) {
    if (engine.Ad_interstitial) {
        m_sdk->show(*engine.Ad_interstitial);
        engine.Ad_interstitial.reset();
    }
}

AdSdkStatus ZoneAdapter::status(const AdEngine&) const {
    return {AdEngine::is_zone_configured, !m_sdk->adViewsOnScreen().empty()};
}

std::shared_ptr<ZoneAdapter> installZoneAdapter(Runtime& rt) {
    ZoneSdk* sdk = rt.findSystem<ZoneSdk>();
    if (!sdk) {
        sdk = &rt.addSystem<ZoneSdk>(rt);
    }
    Constants::load(rt.settings(), rt.log());
    return std::make_shared<ZoneAdapter>(*sdk);
}

AdSdkDescription zoneSdkDescription() {
    return {.id = SdkId::ZoneSdk,
            .name = "ZoneSdk",
            .settingsPrefix = "zonesdk",
            .slot = "zone",
            .slotKeys = ZoneSdk::slotKeys(),
            .sdkSettings = ZoneSdk::sdkSettings(),
            .formats = {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded},
            .developmentOnly = true,
            .install = [](Runtime& rt) -> std::shared_ptr<AdSdkAdapter> { return installZoneAdapter(rt); }};
}

} // namespace sk
