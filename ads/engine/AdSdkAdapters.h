#pragma once
// The three ad SDK adapters as the ad engine sees them. The engine picks an SDK by its id and calls the
// operation that its dispatch tables name; the adapter behind each interface is plugged in by the
// adapter's own library (the UnitSdk adapter registers itself when its AdsManager is created). An SDK
// whose adapter is not plugged in is treated like an id without operations: nothing happens.

#include <memory>

namespace sk {

class AdEngine;

// Ad objects of ZoneSdk and PlacementSdk that the engine holds for their adapters. Their SDKs define
// them; the engine only keeps and hands them back.
class ZoneAd;
class ZoneAdView;
class PlacementAdView;
class PlacementInterstitialAd;
class PlacementRewardedVideoAd;

/// Banner position of UnitSdk.
enum class BannerPos : int { Top_Center = 0, Bottom_Center = 1 };

/// SdkId 3. Every call goes to the registered AdsManager.
class UnitSdkAdapter {
public:
    virtual ~UnitSdkAdapter() = default;
    virtual void InitializeAds() = 0;
    /// UnitSdk has reported that its initialisation completed.
    virtual bool isInitializeAds() const = 0;
    virtual void ShowBanner(BannerPos bannerPos) = 0;
    virtual void HideBanner() = 0;
    virtual void LoadInterstitial() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void LoadRewarded() = 0;
    virtual void ShowRewarded() = 0;
};

/// SdkId 4. Its operations work on the engine's fields (`Ad`, `Ad_interstitial`, `arrayList`, ...).
class ZoneSdkAdapter {
public:
    virtual ~ZoneSdkAdapter() = default;
    virtual void ConfigureAds(AdEngine& engine) = 0;
    virtual void RequestFullad(AdEngine& engine) = 0;
    virtual void RequestvideoAd(AdEngine& engine) = 0;
    virtual void RequestBannerAd(AdEngine& engine, bool top) = 0;
    virtual void Destroy_adview(AdEngine& engine) = 0;
    /// The ZoneSdk show operation on a held ad object.
    virtual void show(AdEngine& engine, ZoneAd& ad) = 0;
};

/// SdkId 6. Its operations work on the engine's fields (`adView`, `interstitialAd`, ...).
class PlacementSdkAdapter {
public:
    virtual ~PlacementSdkAdapter() = default;
    virtual bool isInitialized() const = 0;
    virtual void initialize(AdEngine& engine) = 0;
    /// Position codes: 0 custom, 1 top edge, 2 bottom edge.
    virtual void LoadBanner(AdEngine& engine, int adPosition) = 0;
    virtual void LoadPlacementInterstitial(AdEngine& engine) = 0;
    virtual void ShowPlacementInterstitial(AdEngine& engine) = 0;
    virtual void LoadRewardedVideo(AdEngine& engine) = 0;
    virtual void ShowRewardedVideo(AdEngine& engine) = 0;
    virtual void release(const std::shared_ptr<PlacementAdView>& ad) = 0;
    virtual void release(const std::shared_ptr<PlacementInterstitialAd>& ad) = 0;
    virtual void release(const std::shared_ptr<PlacementRewardedVideoAd>& ad) = 0;
};

/// The adapters the engine dispatches to; class-wide, emptied for each new runtime.
struct AdSdkAdapters {
    std::shared_ptr<UnitSdkAdapter> unit;
    std::shared_ptr<ZoneSdkAdapter> zone;
    std::shared_ptr<PlacementSdkAdapter> placement;
};

} // namespace sk
