#pragma once
// The ZoneSdk adapter (SdkId 4). It configures ZoneSdk, requests interstitials from the interstitial
// zone and rewarded videos from the currency zone, requests and destroys banner ad views, and turns
// ZoneSdk's events into the engine's reports (loadAnswered and showFailed by format, the banner
// rotation change_bannerPriority with init_banner, UnHideAds once configured) and the reward flag
// AdEngine::rewardPending. Everything it remembers lives in the engine's fields (`Ad`,
// `Ad_interstitial`, `zoneReqFail`, `arrayList`, `is_zone_configured`); the ids are Constants.
//
// The engine reaches it through its AdSdkAdapter operations, each of which carries out the design's
// ZoneSdk step of that moment: InitializeAds is ConfigureAds (while ZoneSdk is not configured),
// ShowBanner is RequestBannerAd (once configured), HideBanner is Destroy_adview (when ad views are
// held), LoadInterstitial is RequestFullad, LoadRewarded is RequestvideoAd, and the two shows show the
// held ad object (`Ad_interstitial`, `Ad`) and let go of it.
//
// The event handlers are added once, at the first ConfigureAds, and act on the engine that configured
// last (nothing while it is gone), so each event reaches its handler once however often ZoneSdk is
// configured or asked for a video. ZoneSdk gets no user data: its app options carry the orientation and
// the consent string of the player's answer, nothing else.

#include "ads/engine/AdSdkAdapter.h"
#include "ads/engine/AdSdkDescription.h"
#include "platform/adsdk/ZoneSdk.h"
#include "platform/scene/SceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace sk {

class ZoneAdapter : public AdSdkAdapter, public std::enable_shared_from_this<ZoneAdapter> {
public:
    explicit ZoneAdapter(ZoneSdk& sdk) : m_sdk(&sdk) {}

    // The engine's operations ------------------------------------------------------------------------
    void InitializeAds(AdEngine& engine) override;
    void ShowBanner(AdEngine& engine, BannerPos pos) override;
    void HideBanner(AdEngine& engine) override;
    void LoadInterstitial(AdEngine& engine) override;
    void ShowInterstitial(AdEngine& engine) override;
    void LoadRewarded(AdEngine& engine) override;
    void ShowRewarded(AdEngine& engine) override;
    AdSdkStatus status(const AdEngine& engine) const override;

    // ZoneSdk steps ----------------------------------------------------------------------------------
    /// Subscribes the handlers, builds the app options with the user metadata and configures ZoneSdk
    /// with the three zones.
    void ConfigureAds(AdEngine& engine);
    /// Clears `zoneReqFail` and requests an interstitial for the interstitial zone (no ad options).
    void RequestFullad(AdEngine& engine);
    /// Clears `zoneReqFail`, requests a rewarded ad for the currency zone and adds the reward handler.
    void RequestvideoAd(AdEngine& engine);
    /// Requests a standard banner ad view for the ad-view zone at the top or bottom edge.
    void RequestBannerAd(AdEngine& engine, bool top);
    /// Destroys every ad view in `arrayList` and empties it.
    void Destroy_adview(AdEngine& engine);

    /// Shows the held rewarded ad and lets go of it; nothing when none is held. No game code calls it.
    void PlayAd(AdEngine& engine);
    /// The same for the held interstitial.
    void Fullad_adc(AdEngine& engine);

    // ZoneSdk event handlers -------------------------------------------------------------------------
    void OnZoneConfigured(AdEngine& engine, const std::shared_ptr<const std::vector<ZoneInfo>>& zones);
    void OnZoneAdReceived(AdEngine& engine, const std::shared_ptr<ZoneAd>& ad);
    void OnZoneRequestFailed(AdEngine& engine, const std::string& zoneId);
    void OnZoneRewardGranted(AdEngine& engine, const std::string& zoneId, bool success,
                             const std::string& name, int amount);
    void OnZoneAdViewLoaded(AdEngine& engine, const std::shared_ptr<ZoneAdView>& adView);
    void OnZoneAdViewFailed(AdEngine& engine, const std::shared_ptr<ZoneAdView>& adView);
    /// The bridge's own step for an ad-view report that names no known ad view: the banner moves to
    /// the next SDK of the banner list, as after a failure.
    void OnUnmatchedAdViewReport(AdEngine& engine);

    /// The app options handed over at configuration; `consent` is the player's answer.
    static ZoneAppOptions appOptions(bool consent);
    /// The engine the handlers act on, or null.
    AdEngine* engine() const;

    ZoneSdk& sdk() const { return *m_sdk; }

private:
    void subscribe();
    /// Shows the held ad of `format` and lets go of it; a show that does not happen is reported.
    void showHeld(AdEngine& engine, std::shared_ptr<ZoneAd>& held, AdFormat format);

    ZoneSdk* m_sdk;
    Ref<AdEngine> m_engine;
    bool m_subscribed = false;
};

/// Adds the ZoneSdk sandbox when the front-end has not added a ZoneSdk, reads Constants from the
/// settings and makes the adapter (registered with the engine by the caller).
std::shared_ptr<ZoneAdapter> installZoneAdapter(Runtime& rt);

/// ZoneSdk as the ad layer knows it (id 4, its sandbox settings, installZoneAdapter).
AdSdkDescription zoneSdkDescription();

} // namespace sk
