#pragma once
// The ad engine: the one component through which the game reaches advertising. It owns the three
// priority lists of SdkId (banner, interstitial, rewarded video) fetched from the ad configuration
// server at every start, the position reached in each, the device and app identity sent to that
// server, the ad objects that the SDK adapters hand over, and five class-wide events that tell the
// on-screen prompts how a request is going.
//
// Everything else reaches it through `AdEngine::_instance` (a checked reference: using it when no
// engine is alive raises MissingReferenceError instead of touching a destroyed engine):
//
//   AdEngine::_instance->HideAds();      // a run starts
//   AdEngine::_instance->UnHideAds();    // menus, game over
//   AdEngine::_instance->fullAd();       // game over
//   AdEngine::_instance->videoAd();      // the rewarded-video offer
//
// Before a format's configuration reply has been handled its list is empty and its requests do
// nothing, so the game never depends on an ad being served. A banner asked for meanwhile is kept
// (`is_banner`) and shown when the banner list arrives, unless it was hidden again before.
//
// Consent first: until the privacy policy has been accepted ("isPrivacyPolicy" = 2, or consentGiven()),
// the engine makes no start-up test, no sign-in request, gathers no identity and posts nothing; on
// consent it does all of it at once, in that order.
//
// A full-screen ad is shown only at its break. fullAd() (game over) and videoAd() (the offer) open a
// break; HideAds() (a run starts, the exit prompt, a new scene), leaveBreak() (the back key on a loading
// prompt) and the request's time-out end it: "ads.interstitial.wait" (3 s) at game over, where the
// player waits to play again, "ads.request-timeout" (15 s, the loading prompt's time) for a rewarded
// video the player asked for. An ad that loads after its break is
// kept by its SDK and shown at the next break of its kind, without a wait; one that then cannot be
// shown falls back to the next SDK like a failed load. A loading prompt opens only when a load will
// answer it, and every end of a request closes the prompts it opened; at the end of a rewarded list the
// sorry prompt opens. With "ads.preload" (on by default; false loads on demand at the break) the next
// interstitial and rewarded video are loaded ahead of their break: once the lists are in and after each
// show, so the game over's ad is normally ready when the run ends.
//
// Settings: "adconfig.base-url" (the configuration server, default http://127.0.0.1:8077),
// "adconfig.devpage-url" (the developer page address the start-up test compares with) and
// "adconfig.test-url" (overrides `url`). The development setting "ads.dev-all-sdks" (off by default)
// adds the development SDKs of AdSdks (ZoneSdk, PlacementSdk) to the supported sets of the formats they
// serve when the engine is created.

#include "ads/engine/AdEvent.h"
#include "ads/engine/AdSdkAdapter.h"
#include "platform/scene/Component.h"
#include "platform/scene/Routine.h"
#include "platform/scene/SceneObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sk {

class HttpRequest;

/// The id of an ad SDK, as the configuration server sends it and the priority lists hold it. Any
/// 32-bit value may arrive; the named ones are the SDKs the engine knows.
enum class SdkId : std::int32_t {
    UnitSdk = 3,
    ZoneSdk = 4,
    ReservedSdk5 = 5, ///< no adapter; reaching it in the interstitial fallback ends the request
    PlacementSdk = 6,
    ReservedSdk7 = 7, ///< no adapter
};

class AdEngine : public Component {
    SK_COMPONENT(AdEngine)

    // Notification types of the five events; each is a subscriber: one operation on one component.
    struct LoadingAd : AdSubscriber<LoadingAd> {};
    struct AdComplete : AdSubscriber<AdComplete> {};
    struct InterLoadingAd : AdSubscriber<InterLoadingAd> {};
    struct InterAdComplete : AdSubscriber<InterAdComplete> {};

    /// A rewarded-format request started.
    static thread_local AdEvent<LoadingAd> OnLoadingAd;
    /// A rewarded-format ad is about to be shown, or the rewarded list is used up.
    static thread_local AdEvent<AdComplete> OnAdLoaded;
    /// No rewarded video can be had: no network, or the rewarded list is used up.
    static thread_local AdEvent<AdComplete> OnSorryPrompt;
    /// An interstitial was requested while the network is reachable.
    static thread_local AdEvent<InterLoadingAd> OnInterLoadingAd;
    /// An interstitial is about to be shown, or the interstitial list is used up.
    static thread_local AdEvent<InterAdComplete> OnInterAdLoaded;

    // Fields, in the design's order ------------------------------------------------------------------
    std::shared_ptr<PlacementAdView> adView;
    int currentAdViewPosition = 0;
    std::shared_ptr<PlacementInterstitialAd> interstitialAd;
    std::shared_ptr<PlacementRewardedVideoAd> rewardedVideoAd;
    bool didClosevideo = false;
    std::vector<std::shared_ptr<ZoneAdView>> arrayList;
    static thread_local bool is_zone_configured;
    bool is_banner = false;
    bool zoneAd = false;
    bool placementAd = false;
    bool unitAd = false;
    SdkId bannerId = SdkId::UnitSdk;
    SdkId fullAdId = SdkId::UnitSdk;
    SdkId rewardAdId = SdkId::UnitSdk;
    std::int32_t fulladType = 1;
    std::int32_t bannerPriorityIndex = 0;
    std::int32_t fullAdPriorityIndex = 0;
    std::int32_t videoAdPriorityIndex = 0;
    std::vector<SdkId> bannerPriority;
    std::vector<SdkId> fulladPriority;
    std::vector<SdkId> videoadPriority;
    std::vector<SdkId> BannersdkArray{SdkId::UnitSdk};
    std::vector<SdkId> FullsdkArray{SdkId::UnitSdk};
    std::vector<SdkId> RewardedsdkArray{SdkId::UnitSdk};
    std::string android_id;
    std::string packageName;
    std::string versionName;
    std::string language;
    std::string osVersion;
    std::string model;
    std::string deviceId;
    std::string appname;
    std::string appid = "7856";
    bool RemoveItem = false;
    static thread_local Ref<AdEngine> _instance;
    bool is_login = false;
    bool rewardedAd = false;
    bool nativeAdBlank = false;
    std::shared_ptr<ZoneAd> Ad;
    std::shared_ptr<ZoneAd> Ad_interstitial;
    bool zoneReqFail = false;
    /// Address of the start-up test: a path on the configuration server, or a whole http(s) address.
    std::string url = "/android/jsads1.aspx";
    static thread_local bool rewardPending;

    /// The SDK adapters by SdkId, which every engine dispatches to (class-wide; see AdSdkAdapter.h).
    static thread_local AdSdkTable sdkAdapters;

    AdEngine() = default;
    AdEngine(const AdEngine&) = default;
    /// Not reused once destroyed: freeing it lets go of the single instance.
    AdEngine& operator=(const AdEngine&) = delete;
    ~AdEngine() override;

    // Lifecycle --------------------------------------------------------------------------------------
    /// Creation: start-up address test, `_instance`, sign-in request, identity.
    void awake() override;
    /// Never sleep; post the three configuration requests.
    void start() override;
    /// Shows the rewarded-video offer button.
    void update() override;
    /// Lets every adapter release what it holds for this engine (the PlacementSdk interstitial, then
    /// its rewarded video).
    void onDestroy() override;

    // Requests from the game -------------------------------------------------------------------------
    void HideAds();
    void UnHideAds();
    /// Shows the banner at the top when `Top` is true, else at the bottom.
    void UnHideAds(bool Top);
    void fullAd();
    void videoAd();
    /// Asks the social service again to sign in; returns `is_login` as it is now.
    bool Login();
    /// The player accepted the privacy policy: the steps held back until then run now.
    void consentGiven();
    /// Whether the player has accepted the privacy policy.
    bool hasConsent() const { return m_consent; }
    /// The player withdrew the consent (the privacy panel): from now on the engine posts nothing, asks
    /// for no ad and hides the banner; the next launch asks for consent again.
    void consentWithdrawn();
    bool consentWasWithdrawn() const { return m_withdrawn; }
    /// Whether a rewarded request can follow now (the offer button is shown only then): the rewarded
    /// list names an SDK that can load, or a video is loading or loaded, and the network is reachable.
    bool canRequestVideo() const;
    /// Whether a break is waiting for its ad to load (a loading prompt is up).
    bool waitingForAd() const;
    /// The player turned away from the wait (the back key on a loading prompt): the break ends as with
    /// HideAds, without touching the banner; what still loads is kept for the next break of its kind.
    void leaveBreak();

    // Adapter reports --------------------------------------------------------------------------------
    /// The full-screen load of `format` that the engine asked for loaded (true) or failed (false).
    void loadAnswered(AdFormat format, bool loaded);
    /// The full-screen ad of `format` handed to the adapter to show could not be shown: the next SDK of
    /// the list is tried, as after a failed load.
    void showFailed(AdFormat format);
    /// loadAnswered for the interstitial and the rewarded video, by the design's names.
    void showAfterResponse(bool show) { loadAnswered(AdFormat::Interstitial, show); }
    void showVideoAfterResponse(bool show) { loadAnswered(AdFormat::Rewarded, show); }
    /// showFailed for the interstitial and the rewarded video.
    void interstitialShowFailed() { showFailed(AdFormat::Interstitial); }
    void videoShowFailed() { showFailed(AdFormat::Rewarded); }
    void Banner_load_failed();
    /// Whether a banner is wanted now and `id` serves it: a banner was asked for and not hidden again,
    /// the banner list is in (a banner is shown only through it) and `bannerId` is `id`. An adapter whose
    /// banner loads when this is false hides or releases it.
    bool bannerWantedFrom(SdkId id) const { return is_banner && !bannerPriority.empty() && bannerId == id; }

    // Banner control ---------------------------------------------------------------------------------
    void initializebannerSdk();
    void init_banner(int id);
    SdkId change_bannerPriority();

    // SDK selection and fallback ---------------------------------------------------------------------
    void initializefulladSdk();
    void initializevideoadSdk();
    void removeExtraBanId();
    void removeExtraFullId();
    void removeExtraVideoId();
    void fullAd_Inter();
    void showIntertetialAd();
    void CheckRequestFullad();
    void intertetialvideoAd();
    void CheckRequestVideoad();
    void CheckfulladRequestVideoad();

    // Configuration protocol -------------------------------------------------------------------------
    void FetchBannerDetail();
    void FetchIntertetialDetail();
    void FetchVideoAddDetail();
    Routine WaitForRequestBanner(std::shared_ptr<HttpRequest> request);
    Routine WaitForRequestIntertetial(std::shared_ptr<HttpRequest> request);
    Routine WaitForRequestVideo(std::shared_ptr<HttpRequest> request);
    Routine TestUrl();
    /// The three identical form bodies' fields: id, AppId, appver, osver, model, appname, language.
    std::vector<std::pair<std::string, std::string>> configurationForm() const;
    /// Base address + path, or `url` itself when it is a whole address.
    std::string serverAddress(const std::string& pathOrUrl) const;

    // Identity and sign-in ---------------------------------------------------------------------------
    void getAndroidId();
    void Configure_play_service();

private:
    /// Where the full-screen request of one format stands. Reports are applied only to a load that is
    /// waiting, so a repeated or stray report changes nothing.
    struct FullScreenRequest {
        enum class Stage {
            Idle,    ///< nothing loading or loaded
            Loading, ///< a load was asked for and is not answered yet
            Ready,   ///< loaded after its break; kept for the next one
            Shown,   ///< handed to the SDK to show
        };
        Stage stage = Stage::Idle;
        bool due = false;      ///< its break is on: a loaded ad is shown at once
        double deadline = 0;   ///< game time after which a due load gives up its break
        bool standsIn = false; ///< (rewarded format) a video in place of the game-over interstitial
    };

    /// One full-screen format as the request machine sees it: its request state and the design's fields
    /// that hold its list, its position in the list and the SDK at that position.
    struct FullScreenView {
        AdFormat format;
        FullScreenRequest& request;
        std::vector<SdkId>& list;
        std::int32_t& index;
        SdkId& id;
    };
    FullScreenView view(AdFormat format);
    const FullScreenRequest& requestOf(AdFormat format) const;
    const std::vector<SdkId>& listOf(AdFormat format) const;

    double requestTimeout() const;
    double interstitialWait() const;
    /// How long a due load of `request` may keep its break waiting.
    double waitFor(const FullScreenRequest& request) const;
    bool preloadEnabled() const;
    void beginRequest(FullScreenRequest& request, bool due);
    /// The first position from `from` on whose SDK can load: for interstitials reaching 5 ends the
    /// walk; ids without an adapter are passed over. -1 when there is none.
    std::int32_t nextIndex(AdFormat format, std::int32_t from) const;
    /// Whether a request of `format` would be answered: a load is under way or loaded, or an SDK of the
    /// list can load.
    bool canAnswer(AdFormat format) const;
    /// A request at its break: joins a load under way, shows a loaded ad, or starts down the list.
    /// `standsIn` (rewarded format) marks a video in place of the game-over interstitial.
    void startRequest(AdFormat format, bool standsIn);
    /// Asks the adapter of the current SDK of `format` for a load.
    void loadCurrent(AdFormat format);
    /// The next SDK of the list loads; at the end of the list the request ends without an ad.
    void fallback(AdFormat format);
    /// The request's prompts close: the format's own, the game-over one for a video standing in, and
    /// (with `sorry`) the sorry prompt for a rewarded video the player asked for.
    void closePrompts(const FullScreenView& v, bool sorry);
    void preload(AdFormat format);
    bool interstitialCanFollow() const;
    /// HideAds: the current break is over.
    void endBreak();
    void checkDeadlines();
    /// With "ads.preload": starts loading what the next break will need.
    void preload();
    /// The creation and start steps that wait for consent.
    void runConsentedSteps();

    /// The list filter: keeps, in order, the entries that some element of `supported` equals.
    void removeUnsupported(std::vector<SdkId>& list, const std::vector<SdkId>& supported);
    /// Steps 2 to 7 of the interstitial and rewarded initialisations.
    void initializeList(std::vector<SdkId>& list, const std::vector<SdkId>& supported, SdkId& currentId,
                        std::int32_t position);
    /// The adapter of `id`, or null when none is registered for it.
    AdSdkAdapter* adapter(SdkId id) const { return sdkAdapters.find(id); }
    /// The configuration request of one format: the post, its waiting routine and the reply's reading.
    void fetchConfiguration(AdFormat format, const char* step);
    Routine waitForConfiguration(AdFormat format, std::shared_ptr<HttpRequest> request);
    void handleReply(AdFormat format, const std::shared_ptr<HttpRequest>& request);
    std::vector<SdkId>& priorityList(AdFormat format);

    std::shared_ptr<HttpRequest> m_testRequest;
    FullScreenRequest m_inter;
    FullScreenRequest m_video;
    bool m_consent = false;
    bool m_withdrawn = false; ///< consentWithdrawn(): nothing more is posted or asked for
    bool m_started = false;
    bool m_bannerTop = false; ///< where the banner last asked for goes (UnHideAds' `Top`)
};

} // namespace sk
