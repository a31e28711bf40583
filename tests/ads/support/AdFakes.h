#pragma once
// Test doubles for the ad engine: scripted SDK adapters that record every call into one trace, and a
// component that subscribes to the five events and records each firing into the same trace, so a test
// reads one sequence of events and SDK calls.

#include "ads/engine/AdEngine.h"
#include "platform/scene/Runtime.h"

#include <memory>
#include <string>
#include <vector>

namespace sktest {

using Trace = std::vector<std::string>;

inline std::string joined(const Trace& t) {
    std::string s;
    for (auto& e : t) {
        s += (s.empty() ? "" : " ") + e;
    }
    return s;
}

// The three fakes record what the real adapter would ask its SDK for, with the real adapter's
// conditions (UnitSdk hides only once initialised, ZoneSdk configures only while unconfigured, ...), so
// a trace reads as the SDK calls of the running game.

struct FakeUnit : sk::AdSdkAdapter {
    explicit FakeUnit(Trace& t) : trace(t) {}
    Trace& trace;
    bool initialized = false;
    void InitializeAds(sk::AdEngine&) override { trace.push_back("unit:InitializeAds"); }
    void ShowBanner(sk::AdEngine&, sk::BannerPos p) override {
        trace.push_back(p == sk::BannerPos::Top_Center ? "unit:ShowBanner(top)" : "unit:ShowBanner(bottom)");
    }
    void HideBanner(sk::AdEngine&) override {
        if (initialized) {
            trace.push_back("unit:HideBanner");
        }
    }
    void LoadInterstitial(sk::AdEngine&) override { trace.push_back("unit:LoadInterstitial"); }
    void ShowInterstitial(sk::AdEngine&) override { trace.push_back("unit:ShowInterstitial"); }
    void LoadRewarded(sk::AdEngine&) override { trace.push_back("unit:LoadRewarded"); }
    void ShowRewarded(sk::AdEngine&) override { trace.push_back("unit:ShowRewarded"); }
};

struct FakeZone : sk::AdSdkAdapter {
    explicit FakeZone(Trace& t) : trace(t) {}
    Trace& trace;
    void InitializeAds(sk::AdEngine&) override {
        if (!sk::AdEngine::is_zone_configured) {
            trace.push_back("zone:ConfigureAds");
        }
    }
    void ShowBanner(sk::AdEngine&, sk::BannerPos p) override {
        if (sk::AdEngine::is_zone_configured) {
            trace.push_back(p == sk::BannerPos::Top_Center ? "zone:RequestBannerAd(top)"
                                                           : "zone:RequestBannerAd(bottom)");
        }
    }
    void HideBanner(sk::AdEngine& e) override {
        if (!e.arrayList.empty()) {
            trace.push_back("zone:Destroy_adview");
            e.arrayList.clear();
        }
    }
    void LoadInterstitial(sk::AdEngine&) override { trace.push_back("zone:RequestFullad"); }
    void ShowInterstitial(sk::AdEngine& e) override {
        if (e.Ad_interstitial) {
            trace.push_back("zone:show");
            e.Ad_interstitial.reset();
        }
    }
    void LoadRewarded(sk::AdEngine&) override { trace.push_back("zone:RequestvideoAd"); }
    void ShowRewarded(sk::AdEngine& e) override {
        if (e.Ad) {
            trace.push_back("zone:show");
            e.Ad.reset();
        }
    }
};

struct FakePlacement : sk::AdSdkAdapter {
    explicit FakePlacement(Trace& t) : trace(t) {}
    Trace& trace;
    bool initialized = false;
    void InitializeAds(sk::AdEngine&) override {
        if (!initialized) {
            trace.push_back("placement:initialize");
        }
    }
    void ShowBanner(sk::AdEngine&, sk::BannerPos p) override {
        trace.push_back(p == sk::BannerPos::Top_Center ? "placement:LoadBanner(1)"
                                                       : "placement:LoadBanner(2)");
    }
    void HideBanner(sk::AdEngine& e) override {
        if (e.adView) {
            trace.push_back("placement:release(adView)");
        }
    }
    void LoadInterstitial(sk::AdEngine&) override { trace.push_back("placement:LoadInterstitial"); }
    void ShowInterstitial(sk::AdEngine&) override { trace.push_back("placement:ShowInterstitial"); }
    void LoadRewarded(sk::AdEngine&) override { trace.push_back("placement:LoadRewardedVideo"); }
    void ShowRewarded(sk::AdEngine&) override { trace.push_back("placement:ShowRewardedVideo"); }
    void onEngineDestroyed(sk::AdEngine& e) override {
        if (e.interstitialAd) {
            trace.push_back("placement:release(interstitial)");
        }
        if (e.rewardedVideoAd) {
            trace.push_back("placement:release(rewarded)");
        }
    }
};

/// Registers the three fakes under their ids, in the game's order.
inline void registerFakes(const std::shared_ptr<FakeUnit>& unit, const std::shared_ptr<FakeZone>& zone,
                          const std::shared_ptr<FakePlacement>& placement) {
    sk::AdEngine::sdkAdapters.clear();
    sk::AdEngine::sdkAdapters.add(sk::SdkId::UnitSdk, unit);
    sk::AdEngine::sdkAdapters.add(sk::SdkId::ZoneSdk, zone);
    sk::AdEngine::sdkAdapters.add(sk::SdkId::PlacementSdk, placement);
}

inline std::vector<sk::SdkId> ids(std::initializer_list<int> values) {
    std::vector<sk::SdkId> out;
    for (int v : values) {
        out.push_back(static_cast<sk::SdkId>(v));
    }
    return out;
}

/// A held SDK object of a type the engine only keeps: a non-null handle that is never dereferenced.
template <class T> std::shared_ptr<T> heldObject() {
    static int token = 0;
    return std::shared_ptr<T>(std::make_shared<int>(0), reinterpret_cast<T*>(&token));
}

/// Records the five events by name.
class EventProbe : public sk::Component {
    SK_COMPONENT(EventProbe)
    Trace* trace = nullptr;
    void onLoading() { add("OnLoadingAd"); }
    void onAdLoaded() { add("OnAdLoaded"); }
    void onSorry() { add("OnSorryPrompt"); }
    void onInterLoading() { add("OnInterLoadingAd"); }
    void onInterLoaded() { add("OnInterAdLoaded"); }
    void add(const char* what) {
        if (trace) {
            trace->push_back(what);
        }
    }
    void subscribeAll() {
        using sk::AdEngine;
        AdEngine::OnLoadingAd.subscribe(AdEngine::LoadingAd::of<&EventProbe::onLoading>(*this));
        AdEngine::OnAdLoaded.subscribe(AdEngine::AdComplete::of<&EventProbe::onAdLoaded>(*this));
        AdEngine::OnSorryPrompt.subscribe(AdEngine::AdComplete::of<&EventProbe::onSorry>(*this));
        AdEngine::OnInterLoadingAd.subscribe(
            AdEngine::InterLoadingAd::of<&EventProbe::onInterLoading>(*this));
        AdEngine::OnInterAdLoaded.subscribe(AdEngine::InterAdComplete::of<&EventProbe::onInterLoaded>(*this));
    }
};

} // namespace sktest
