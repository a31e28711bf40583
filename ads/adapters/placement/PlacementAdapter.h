#pragma once
// The PlacementSdk adapter (SdkId 6). It creates, loads, shows and releases PlacementSdk's three kinds
// of ad object (a banner ad view, an interstitial, a rewarded video), each registered with the scene
// object that carries the AdEngine, and reports the outcomes to the engine: loadAnswered and
// showFailed by format, the banner rotation change_bannerPriority with init_banner, and the earned
// reward through AdEngine::rewardPending. The ad objects live in the engine's fields (`adView`,
// `interstitialAd`, `rewardedVideoAd`), with `currentAdViewPosition` and `didClosevideo`.
//
// Every ad object is released when it is done: on close, on a tear-down without a close, on a failed
// load, and when a newer request supersedes it. A rewarded video pays on the server's confirmation,
// which comes only for a video watched to the end.
//
// The engine reaches it through its AdSdkAdapter operations: InitializeAds initialises PlacementSdk
// unless it reports itself initialised, ShowBanner is LoadBanner (bottom code 2, top code 1),
// HideBanner releases the held ad view, the loads and shows are the design's interstitial and rewarded
// steps, and onEngineDestroyed releases the held interstitial, then the rewarded video. Released objects stay
// in their fields and may be released again (by the next LoadBanner, a further HideAds, or the engine's
// destruction); PlacementSdk's release tolerates a repeat, so every release is passed on to it.
//
// Placement ids are settings of the form 16 digits, "_", 16 digits, the first 16 (the app's id) the
// same in all three: "placementsdk.banner-placement-id", "placementsdk.interstitial-placement-id",
// "placementsdk.rewarded-placement-id". The compiled defaults are the sandbox's test placements.

#include "ads/engine/AdSdkAdapter.h"
#include "ads/engine/AdSdkDescription.h"
#include "platform/adsdk/PlacementSdk.h"

#include <memory>
#include <string>
#include <string_view>

namespace sk {

class DeviceLog;
class Settings;

/// The three placement ids.
struct PlacementIds {
    std::string banner = PlacementSdkTestIds::banner;
    std::string interstitial = PlacementSdkTestIds::interstitial;
    std::string rewarded = PlacementSdkTestIds::rewarded;

    /// Reads the three settings; each malformed one, and app ids that differ, get a log line (the
    /// values themselves are not logged). Malformed ids are used as given.
    static PlacementIds load(const Settings& settings, DeviceLog& log);
    /// 16 decimal digits, an underscore and 16 more.
    static bool wellFormed(std::string_view id);
};

class PlacementAdapter : public AdSdkAdapter, public std::enable_shared_from_this<PlacementAdapter> {
public:
    PlacementAdapter(PlacementSdk& sdk, PlacementIds ids) : m_sdk(&sdk), m_ids(std::move(ids)) {}

    // The engine's operations ------------------------------------------------------------------------
    void InitializeAds(AdEngine& engine) override;
    void ShowBanner(AdEngine& engine, BannerPos pos) override;
    void HideBanner(AdEngine& engine) override;
    void LoadInterstitial(AdEngine& engine) override;
    void ShowInterstitial(AdEngine& engine) override;
    void LoadRewarded(AdEngine& engine) override;
    void ShowRewarded(AdEngine& engine) override;
    void onEngineDestroyed(AdEngine& engine) override;
    AdSdkStatus status(const AdEngine& engine) const override;

    // PlacementSdk steps -----------------------------------------------------------------------------
    bool isInitialized() const;
    /// Releases the held ad view, creates a height-50 banner, registers it, records the position and
    /// loads it; once loaded it is shown at that position (1 top edge, 2 bottom edge, 0 custom).
    void LoadBanner(AdEngine& engine, int adPosition);
    void LoadPlacementInterstitial(AdEngine& engine);
    void ShowPlacementInterstitial(AdEngine& engine);
    void LoadRewardedVideo(AdEngine& engine);
    /// Shows the held rewarded video; a failure raised by the show is dropped.
    void ShowRewardedVideo(AdEngine& engine);
    void release(const std::shared_ptr<PlacementAdView>& ad);
    void release(const std::shared_ptr<PlacementInterstitialAd>& ad);
    void release(const std::shared_ptr<PlacementRewardedVideoAd>& ad);

    /// Code 0 puts the banner at vertical coordinate 100.0, 1 at the top edge, 2 at the bottom edge,
    /// and records the code; any other code does nothing.
    void SetAdViewPosition(AdEngine& engine, int adPosition);
    /// Moves the banner on: 0 to 1, 1 to 2, 2 to 0. No game code calls it.
    void ChangePosition(AdEngine& engine);

    // PlacementSdk notification handlers -------------------------------------------------------------
    /// Shows the held ad view at the position its load was asked for.
    void OnPlacementBannerLoaded(AdEngine& engine, int adPosition);
    /// Drops the ad view (without releasing it) and moves the banner to the next SDK.
    void OnPlacementBannerFailed(AdEngine& engine, const std::string& error);
    void OnPlacementInterstitialLoaded(AdEngine& engine);
    void OnPlacementInterstitialFailed(AdEngine& engine, const std::string& error);
    /// Releases the interstitial that closed.
    void OnPlacementInterstitialClosed(AdEngine& engine, const std::shared_ptr<PlacementInterstitialAd>& ad);
    void OnPlacementRewardedLoaded(AdEngine& engine);
    void OnPlacementRewardedFailed(AdEngine& engine, const std::string& error);
    /// The reward: the server confirmed a video watched to the end; pays a request from the offer.
    void OnPlacementRewardConfirmed(AdEngine& engine);
    /// Records the close and releases the video that closed.
    void OnPlacementRewardedClosed(AdEngine& engine, const std::shared_ptr<PlacementRewardedVideoAd>& ad);
    /// A screen torn down without a close releases its video; the reward is not touched.
    void OnPlacementRewardedActivityDestroyed(AdEngine& engine,
                                              const std::shared_ptr<PlacementRewardedVideoAd>& ad);

    const PlacementIds& ids() const { return m_ids; }
    PlacementSdk& sdk() const { return *m_sdk; }

private:
    /// Shows the held ad of `format`; a show that does not happen (nothing held, refused, raised) is
    /// reported with `failure` as the reason.
    template <class Ad>
    void showHeld(AdEngine& engine, const std::shared_ptr<Ad>& ad, AdFormat format, const char* failure);

    PlacementSdk* m_sdk;
    PlacementIds m_ids;
};

/// Adds the PlacementSdk sandbox when the front-end has not added a PlacementSdk, reads the placement
/// ids and makes the adapter (registered with the engine by the caller).
std::shared_ptr<PlacementAdapter> installPlacementAdapter(Runtime& rt);

/// PlacementSdk as the ad layer knows it (id 6, its sandbox settings, installPlacementAdapter).
AdSdkDescription placementSdkDescription();

} // namespace sk
