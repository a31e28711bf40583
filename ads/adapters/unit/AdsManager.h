#pragma once
// The UnitSdk adapter (SdkId 3): the scene component AdsManager, reached through AdsManager::instance,
// and its two listener objects UnitInterstitial and UnitRewarded. It initialises UnitSdk, carries out
// the engine's banner, interstitial and rewarded requests, and turns UnitSdk's notifications into the
// engine's reports (loadAnswered by format, Banner_load_failed) and the reward flag
// AdEngine::rewardPending. Loads, shows and listener notifications are reported to
// AnalyticsHooks::Ads_ANDROID.
//
// The ids are scene fields; the settings "unitsdk.android-game-id", "unitsdk.ios-game-id",
// "unitsdk.android-banner-unit", "unitsdk.ios-banner-unit", "unitsdk.android-interstitial-unit",
// "unitsdk.ios-interstitial-unit", "unitsdk.android-rewarded-unit", "unitsdk.ios-rewarded-unit" and
// "unitsdk.test-mode" override them when the AdsManager is created.
//
// The engine reaches it through UnitAdapter, which installUnitAdapter() makes; every call goes to the
// registered AdsManager.

#include "ads/adapters/unit/UnitListeners.h"
#include "ads/engine/AdSdkAdapter.h"
#include "ads/engine/AdSdkDescription.h"
#include "platform/adsdk/UnitSdk.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <memory>
#include <string>

namespace sk {

class AdEngine;

class AdsManager : public Component {
    SK_COMPONENT(AdsManager)

    std::string _androidGameId;
    std::string _iOsGameId;
    bool _testMode = true;
    bool _enablePerPlacementMode = true;
    std::string _gameId;
    std::string _androidBannerUnitId = "Banner_Android";
    std::string _iOsBannerUnitId = "Banner_iOS";
    std::string _androidInterUnitId = "Interstitial_Android";
    std::string _iOsInterUnitId = "Interstitial_iOS";
    std::string _androidRewardUnitId = "Rewarded_Android";
    std::string _iOsRewardUnitId = "Rewarded_iOS";
    UnitBannerPosition _bannerPosition = UnitBannerPosition::BottomCenter;
    BannerPos banner_pos = BannerPos::Bottom_Center;
    std::string _rewardedId;
    std::string _interstitialId;
    std::string _bannerId;
    /// UnitSdk has reported that initialisation completed; never cleared.
    static thread_local bool isInitializeAds;
    std::shared_ptr<UnitInterstitial> unitInterstitial;
    std::shared_ptr<UnitRewarded> unitRewarded;
    /// The registered AdsManager: the first one created while none is alive.
    static thread_local Ref<AdsManager> instance;

    /// Creation: register, choose the running platform's ids, make the two listeners.
    void awake() override;

    // Called by the engine -------------------------------------------------------------------------
    void InitializeAds();
    void ShowBanner(BannerPos bannerPos);
    void HideBanner();
    void LoadInterstitial();
    void ShowInterstitial();
    void LoadRewarded();
    void ShowRewarded();

    // UnitSdk notifications ------------------------------------------------------------------------
    /// Records the completion; a banner wanted meanwhile is loaded now.
    void OnInitializationComplete();
    void OnInitializationFailed(UnitInitializationError error, const std::string& message);
    /// Shows the banner at once while one is wanted.
    void OnBannerLoaded();
    void OnBannerError(const std::string& message);
    void OnBannerShown();
    void OnBannerHidden();
    void OnBannerClicked();

    /// The UnitSdk sandbox of this runtime.
    UnitSdk& sdk() const;
    /// The engine whose requests this adapter carries out (the one that last called it): the listeners'
    /// answers go to it. Using it when that engine is gone raises MissingReferenceError.
    AdEngine& engine() const;
    /// The engine that last called, or null when it is gone.
    AdEngine* engineIfAlive() const;
    void serve(AdEngine& engine);
    /// Sends `text` to the analytics hook; a missing hook is logged and the caller goes on.
    void reportAd(const std::string& text);

private:
    void LoadBanner();
    void SetBannerPosition(BannerPos bannerPos);

    class InitListener;
    std::shared_ptr<InitListener> m_initListener;
    Ref<AdEngine> m_engine;
};

/// The engine's view of UnitSdk: each operation is the registered AdsManager's operation of that name.
/// HideBanner asks UnitSdk only once its initialisation has completed.
class UnitAdapter : public AdSdkAdapter {
public:
    void InitializeAds(AdEngine& engine) override;
    void ShowBanner(AdEngine& engine, BannerPos pos) override;
    void HideBanner(AdEngine& engine) override;
    void LoadInterstitial(AdEngine& engine) override;
    void ShowInterstitial(AdEngine& engine) override;
    void LoadRewarded(AdEngine& engine) override;
    void ShowRewarded(AdEngine& engine) override;
    AdSdkStatus status(const AdEngine& engine) const override;
};

/// Adds the UnitSdk sandbox when the front-end has not added an UnitSdk and creates the persistent
/// object "AdsManager" with its component (call it inside a scene build). Returns the adapter.
std::shared_ptr<UnitAdapter> installUnitAdapter(Runtime& rt);

/// UnitSdk as the ad layer knows it (id 3, its sandbox settings, installUnitAdapter).
AdSdkDescription unitSdkDescription();

} // namespace sk
