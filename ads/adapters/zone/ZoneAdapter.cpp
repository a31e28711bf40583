#include "ads/adapters/zone/ZoneAdapter.h"

#include "ads/adapters/zone/Constants.h"
#include "ads/engine/AdEngine.h"

namespace sk {

namespace {

/// Wraps a handler so that it runs on the engine that subscribed it, and not at all once it is gone.
template <class Fn> auto onEngine(std::shared_ptr<ZoneAdapter> adapter, AdEngine& engine, Fn fn) {
    return [adapter = std::move(adapter), ref = Ref<AdEngine>(engine), fn](const auto&... args) {
        if (AdEngine* e = ref.tryGet()) {
            fn(*adapter, *e, args...);
        }
    };
}

constexpr auto ignore = [](const auto&...) {};

} // namespace

ZoneAppOptions ZoneAdapter::appOptions() {
    ZoneUserMetadata meta;
    meta.age = 35;
    meta.gender = "Male";
    meta.interests = {"gaming", "hiking"};
    meta.latitude = 47.6469425;
    meta.longitude = -122.2004281;
    meta.zipCode = "98033";
    meta.householdIncome = 75000;
    meta.maritalStatus = "Single";
    meta.educationLevel = "Bachelors";
    meta.custom["test_key_02"] = "Happy Meta Time?";

    ZoneAppOptions options;
    options.orientation = ZoneAdOrientation::All;
    options.gdprRequired = true;
    options.gdprConsentString = "1";
    options.userId = "foo";
    options.custom["test_key"] = "Happy Fun Time!";
    options.userMetadata = std::move(meta);
    return options;
}

void ZoneAdapter::ConfigureAds(AdEngine& engine) {
    ZoneSdkEvents& ev = m_sdk->events;
    auto self = shared_from_this();
    ev.configured.add(onEngine(
        self, engine, [](ZoneAdapter& a, AdEngine& e, const auto& zones) { a.OnZoneConfigured(e, zones); }));
    ev.interstitialReceived.add(onEngine(
        self, engine, [](ZoneAdapter& a, AdEngine& e, const auto& ad) { a.OnZoneAdReceived(e, ad); }));
    ev.interstitialFailed.add(onEngine(self, engine, [](ZoneAdapter& a, AdEngine& e, const auto& zoneId) {
        a.OnZoneRequestFailed(e, zoneId);
    }));
    ev.adOpened.add(ignore);
    ev.adClosed.add(ignore);
    ev.adExpiring.add(ignore);
    ev.purchaseOffer.add(ignore);
    ev.rewardGranted.add(ignore);
    ev.customMessage.add(ignore);
    ev.adViewOpened.add(ignore);
    ev.adViewLoaded.add(onEngine(
        self, engine, [](ZoneAdapter& a, AdEngine& e, const auto& view) { a.OnZoneAdViewLoaded(e, view); }));
    ev.adViewFailed.add(onEngine(
        self, engine, [](ZoneAdapter& a, AdEngine& e, const auto& view) { a.OnZoneAdViewFailed(e, view); }));
    ev.adViewClosed.add(ignore);
    ev.adViewClicked.add(ignore);
    ev.adViewLeftApplication.add(ignore);
    // One step per report, whichever engine configured last: the bridge runs it, not a subscription.
    m_sdk->setUnmatchedAdViewStep(onEngine(
        self, engine, [](ZoneAdapter& a, AdEngine& e, const std::string&) { a.OnUnmatchedAdViewReport(e); }));

    m_sdk->configure(Constants::AppID, appOptions(),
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
    auto self = shared_from_this();
    m_sdk->events.rewardGranted.add(
        onEngine(self, engine,
                 [](ZoneAdapter& a, AdEngine& e, const auto& zoneId, const auto& success, const auto& name,
                    const auto& amount) { a.OnZoneRewardGranted(e, zoneId, success, name, amount); }));
    m_sdk->events.adOpened.add(ignore);
}

void ZoneAdapter::OnZoneAdReceived(AdEngine& engine, const std::shared_ptr<ZoneAd>& ad) {
    if (!ad) {
        return;
    }
    if (ad->zoneId() == Constants::CurrencyZoneID) {
        engine.Ad = ad;
        engine.showVideoAfterResponse(true);
    } else if (ad->zoneId() == Constants::InterstitialZoneID) {
        engine.Ad_interstitial = ad;
        engine.showAfterResponse(true);
    }
}

void ZoneAdapter::OnZoneRequestFailed(AdEngine& engine, const std::string& zoneId) {
    if (engine.zoneReqFail) {
        return;
    }
    if (zoneId == Constants::CurrencyZoneID) {
        engine.showVideoAfterResponse(false);
    }
    if (zoneId == Constants::InterstitialZoneID) {
        engine.showAfterResponse(false);
    }
    // Set after the fallback has run, so the repeats of this one report (one per subscription) find it.
    engine.zoneReqFail = true;
}

void ZoneAdapter::OnZoneRewardGranted(AdEngine& engine, const std::string&, bool, const std::string&, int) {
    // Any reward report counts, whatever its zone and success flag.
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
    engine.arrayList.push_back(adView);
}

void ZoneAdapter::OnZoneAdViewFailed(AdEngine& engine, const std::shared_ptr<ZoneAdView>&) {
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
    Fullad_adc(engine);
}

void ZoneAdapter::LoadRewarded(AdEngine& engine) {
    RequestvideoAd(engine);
}

void ZoneAdapter::ShowRewarded(AdEngine& engine) {
    PlayAd(engine);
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

} // namespace sk
