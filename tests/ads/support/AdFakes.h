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

struct FakeUnit : sk::UnitSdkAdapter {
    explicit FakeUnit(Trace& t) : trace(t) {}
    Trace& trace;
    bool initialized = false;
    void InitializeAds() override { trace.push_back("unit:InitializeAds"); }
    bool isInitializeAds() const override { return initialized; }
    void ShowBanner(sk::BannerPos p) override {
        trace.push_back(p == sk::BannerPos::Top_Center ? "unit:ShowBanner(top)" : "unit:ShowBanner(bottom)");
    }
    void HideBanner() override { trace.push_back("unit:HideBanner"); }
    void LoadInterstitial() override { trace.push_back("unit:LoadInterstitial"); }
    void ShowInterstitial() override { trace.push_back("unit:ShowInterstitial"); }
    void LoadRewarded() override { trace.push_back("unit:LoadRewarded"); }
    void ShowRewarded() override { trace.push_back("unit:ShowRewarded"); }
};

struct FakeZone : sk::ZoneSdkAdapter {
    explicit FakeZone(Trace& t) : trace(t) {}
    Trace& trace;
    void ConfigureAds(sk::AdEngine&) override { trace.push_back("zone:ConfigureAds"); }
    void RequestFullad(sk::AdEngine&) override { trace.push_back("zone:RequestFullad"); }
    void RequestvideoAd(sk::AdEngine&) override { trace.push_back("zone:RequestvideoAd"); }
    void RequestBannerAd(sk::AdEngine&, bool top) override {
        trace.push_back(top ? "zone:RequestBannerAd(top)" : "zone:RequestBannerAd(bottom)");
    }
    void Destroy_adview(sk::AdEngine& e) override {
        trace.push_back("zone:Destroy_adview");
        e.arrayList.clear();
    }
    void show(sk::AdEngine&, sk::ZoneAd&) override { trace.push_back("zone:show"); }
};

struct FakePlacement : sk::PlacementSdkAdapter {
    explicit FakePlacement(Trace& t) : trace(t) {}
    Trace& trace;
    bool initialized = false;
    bool isInitialized() const override { return initialized; }
    void initialize(sk::AdEngine&) override { trace.push_back("placement:initialize"); }
    void LoadBanner(sk::AdEngine&, int position) override {
        trace.push_back("placement:LoadBanner(" + std::to_string(position) + ")");
    }
    void LoadPlacementInterstitial(sk::AdEngine&) override { trace.push_back("placement:LoadInterstitial"); }
    void ShowPlacementInterstitial(sk::AdEngine&) override { trace.push_back("placement:ShowInterstitial"); }
    void LoadRewardedVideo(sk::AdEngine&) override { trace.push_back("placement:LoadRewardedVideo"); }
    void ShowRewardedVideo(sk::AdEngine&) override { trace.push_back("placement:ShowRewardedVideo"); }
    void release(const std::shared_ptr<sk::PlacementAdView>&) override {
        trace.push_back("placement:release(adView)");
    }
    void release(const std::shared_ptr<sk::PlacementInterstitialAd>&) override {
        trace.push_back("placement:release(interstitial)");
    }
    void release(const std::shared_ptr<sk::PlacementRewardedVideoAd>&) override {
        trace.push_back("placement:release(rewarded)");
    }
};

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
