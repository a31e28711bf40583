#pragma once
// ZoneSdk: the ad SDK that is configured once with an app id, a set of app options and the zones the
// app may use (a zone is an ad slot set up at the ad network). After configuration the app requests a
// full-screen ad for a zone and hears back through events: an ad object for that zone arrives, which
// the app holds and shows later, or a failure names the zone. Banners are ad views, requested for a
// zone with a size and a screen edge.
//
// This is its sandbox. It has two halves, as the SDK has on a phone:
// - the native side, which serves test ads drawn over the game (ad views at their edge, full-screen
//   interstitials with a close button, rewarded videos with a count-down that completes or can be
//   skipped) and sends its reports as JSON texts;
// - the bridge, which reads each report, makes or finds the ad object or ad view it names and raises
//   the matching event. A report that cannot be read is logged and dropped. An ad-view-loaded or
//   ad-view-failed report that names no known ad view cannot be turned into an event: the bridge runs
//   the app's own step for it (setUnmatchedAdViewStep) and then logs an error line with the report.
//
// Reports are queued and handed to the bridge on the main thread at the start of a later frame
// (FrameStage::Input), never from inside the call that caused them. While a full-screen ad is up the
// runtime is paused; it resumes when the ad closes. Event handlers are never removed; a handler added n
// times runs n times per event, each run guarded by the runtime.
//
// Behaviour per zone comes from settings, "zonesdk.zone.<zone id>.<key>", falling back to
// "zonesdk.<key>" and then to the default:
//   fill            true    requests fill (false: interstitial request failed, ad view failed to load)
//   latency         0.5     seconds from a request to its answer
//   show            watch   watch: the player closes the interstitial / watches or skips the video;
//                           completed, skipped: the ad closes by itself after `duration`
//   duration        5       seconds of the rewarded count-down, or before an automatic close
//   expire          0       seconds after which an unshown ad expires (0: never)
//   rewarded        (see below) the zone serves rewarded videos
//   reward-success  true    the success flag of the reward report after a video watched to the end
//   reward-name     coins   and reward-amount 10: the reward the zone grants
//   adview-report   normal  normal; no-identity: ad view reports carry no ad view identity;
//                           unreadable: they cannot be read
// Without a "rewarded" setting a zone is rewarded when it is the test currency zone below or the zone
// that "zonesdk.currency-zone-id" names (the app's rewarded zone, set up as such at the network).
// For configuration: "zonesdk.configure-delay" (0.5 s) and "zonesdk.configure" = zones (every zone
// asked for), no-zones (a report with an empty list) or absent (a report without a list).

#include "platform/adsdk/AdSandbox.h"
#include "platform/core/Math.h"
#include "platform/core/SettingRegistry.h"
#include "platform/scene/Runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sk {

/// The sandbox's test account, which the development set-up uses unless settings name other ids.
struct ZoneSdkTestIds {
    static constexpr const char* appId = "app5a4db0c0de0000a001";
    static constexpr const char* interstitialZone = "vz5a4db0c0de0000a101";
    static constexpr const char* adViewZone = "vz5a4db0c0de0000a102";
    static constexpr const char* currencyZone = "vz5a4db0c0de0000a103";
};

enum class ZoneAdOrientation { Portrait, Landscape, All };
enum class ZoneAdViewEdge { Top, Bottom };

/// An ad view size in density-independent units.
struct ZoneAdSize {
    int width = 320;
    int height = 50;
    /// The SDK's standard banner.
    static constexpr ZoneAdSize banner() { return {320, 50}; }
    constexpr bool operator==(const ZoneAdSize&) const = default;
};

/// What the app tells the network about its user.
struct ZoneUserMetadata {
    int age = 0;
    std::string gender;
    std::vector<std::string> interests;
    double latitude = 0;
    double longitude = 0;
    std::string zipCode;
    int householdIncome = 0;
    std::string maritalStatus;
    std::string educationLevel;
    std::map<std::string, std::string> custom;
};

/// Options given at configuration.
struct ZoneAppOptions {
    ZoneAdOrientation orientation = ZoneAdOrientation::All;
    bool gdprRequired = false;
    std::string gdprConsentString;
    std::string userId;
    std::map<std::string, std::string> custom;
    std::optional<ZoneUserMetadata> userMetadata;
};

/// Options of one request.
struct ZoneAdOptions {
    bool prePopup = false;  ///< ask before a rewarded video
    bool postPopup = false; ///< confirm the reward after it
};

/// A zone as the configuration report describes it.
struct ZoneInfo {
    std::string id;
    bool valid = true;
    bool rewarded = false;
    std::string rewardName;
    int rewardAmount = 0;
};

/// A full-screen ad received for a zone.
class ZoneAd {
public:
    ZoneAd(std::string zoneId, std::string id) : m_zoneId(std::move(zoneId)), m_id(std::move(id)) {}
    /// The zone the ad was requested for.
    const std::string& zoneId() const { return m_zoneId; }
    /// The native side's name for this ad.
    const std::string& id() const { return m_id; }

private:
    std::string m_zoneId;
    std::string m_id;
};

/// A banner ad view.
class ZoneAdView {
public:
    ZoneAdView(std::string zoneId, std::string id, ZoneAdSize size, ZoneAdViewEdge edge)
        : m_zoneId(std::move(zoneId)), m_id(std::move(id)), m_size(size), m_edge(edge) {}
    const std::string& zoneId() const { return m_zoneId; }
    const std::string& id() const { return m_id; }
    ZoneAdSize size() const { return m_size; }
    ZoneAdViewEdge edge() const { return m_edge; }

private:
    std::string m_zoneId;
    std::string m_id;
    ZoneAdSize m_size;
    ZoneAdViewEdge m_edge;
};

class ZoneSdk;

/// One ZoneSdk event: handlers are added and never removed; each one added runs once per event.
template <class... Args> class ZoneEvent {
public:
    using Handler = std::function<void(Args...)>;
    void add(Handler handler) { m_handlers.push_back(std::move(handler)); }
    size_t handlerCount() const { return m_handlers.size(); }

private:
    friend class ZoneSdk;
    /// Runs the handlers there are now, in the order they were added; one that fails is logged and
    /// the next still runs.
    void raise(Runtime& rt, std::string_view name, const Args&... args) {
        const std::vector<Handler> snapshot = m_handlers;
        for (const Handler& h : snapshot) {
            rt.guard(nullptr, name, [&] { h(args...); });
        }
    }
    std::vector<Handler> m_handlers;
};

/// The events the SDK raises. A configuration report may come without a zone list (null).
struct ZoneSdkEvents {
    ZoneEvent<std::shared_ptr<const std::vector<ZoneInfo>>> configured;
    ZoneEvent<std::shared_ptr<ZoneAd>> interstitialReceived;
    ZoneEvent<std::string> interstitialFailed; ///< the zone id
    ZoneEvent<std::shared_ptr<ZoneAd>> adOpened;
    ZoneEvent<std::shared_ptr<ZoneAd>> adClosed;
    ZoneEvent<std::shared_ptr<ZoneAd>> adExpiring;
    ZoneEvent<std::shared_ptr<ZoneAd>, std::string, int> purchaseOffer; ///< ad, product id, engagement
    ZoneEvent<std::string, bool, std::string, int> rewardGranted;       ///< zone id, success, name, amount
    ZoneEvent<std::string, std::string> customMessage;                  ///< type, message
    ZoneEvent<std::shared_ptr<ZoneAdView>> adViewOpened;
    ZoneEvent<std::shared_ptr<ZoneAdView>> adViewLoaded;
    ZoneEvent<std::shared_ptr<ZoneAdView>> adViewFailed;
    ZoneEvent<std::shared_ptr<ZoneAdView>> adViewClosed;
    ZoneEvent<std::shared_ptr<ZoneAdView>> adViewClicked;
    ZoneEvent<std::shared_ptr<ZoneAdView>> adViewLeftApplication;
};

class ZoneSdk : public AdSandboxSystem {
public:
    /// The settings the sandbox reads, as ZoneSdk.cpp declares them: the keys of its test ads, each for
    /// every zone ("zonesdk.<key>") and for one ("zonesdk.zone.<id>.<key>"), and its other settings by
    /// their full names. The SDK's description is made from these.
    static std::span<const SettingDecl> slotKeys();
    static std::span<const SettingDecl> sdkSettings();

    /// An ad view on screen.
    struct AdViewOnScreen {
        std::string id;
        std::string zoneId;
        ZoneAdViewEdge edge;
        Rect rect; ///< pixels, origin bottom-left
    };

    explicit ZoneSdk(Runtime& rt);
    ~ZoneSdk() override;
    ZoneSdk(const ZoneSdk&) = delete;
    ZoneSdk& operator=(const ZoneSdk&) = delete;

    // The SDK's operations ---------------------------------------------------------------------------
    void configure(const std::string& appId, const ZoneAppOptions& options,
                   const std::vector<std::string>& zoneIds);
    /// No options (nullopt) and default options are both accepted.
    void requestInterstitial(const std::string& zoneId, const std::optional<ZoneAdOptions>& options);
    void requestAdView(const std::string& zoneId, ZoneAdSize size, ZoneAdViewEdge edge,
                       const ZoneAdOptions& options);
    /// Shows a received ad; true when it went up. An ad that was shown already, has expired or is
    /// unknown is logged and not shown (false); so is any ad while another full-screen ad is up.
    bool show(ZoneAd& ad);
    /// Takes an ad view off the screen for good. Destroying one again does nothing (it is counted).
    void destroy(ZoneAdView& adView);
    ZoneSdkEvents events;

    // The bridge -------------------------------------------------------------------------------------
    /// The app's step for an ad-view-loaded or ad-view-failed report that names no known ad view; it
    /// gets the report text and runs before the bridge logs its error line.
    void setUnmatchedAdViewStep(std::function<void(const std::string& report)> step);
    /// Hands one native report to the bridge now. The native side does this from its queue.
    void bridgeReport(const std::string& report);

    // What the sandbox knows (drawing, tests) --------------------------------------------------------
    /// A configuration report with zones has come in.
    bool isConfigured() const { return m_configured; }
    /// The app id and options of the latest configure call.
    const std::string& appId() const { return m_appId; }
    const std::optional<ZoneAppOptions>& appOptions() const { return m_options; }
    const std::vector<std::string>& requestedZones() const { return m_requestedZones; }
    const std::vector<AdViewOnScreen>& adViewsOnScreen() const { return m_onScreen; }
    std::optional<AdSandboxFullScreen::View> fullScreen() const;
    /// The zone of the full-screen ad that is up, or empty.
    std::string fullScreenZone() const;
    /// Every destroy call, and those of them that named an ad view destroyed already.
    size_t destroyCalls() const { return m_destroyCalls; }
    size_t repeatedDestroys() const { return m_repeatedDestroys; }
    /// Every call made to the SDK, in order, as short texts ("configure 3 zones", "request-interstitial
    /// <zone>", "request-ad-view <zone> bottom", "show <zone>", "destroy <ad view id>").
    const std::vector<std::string>& calls() const { return m_calls; }
    size_t pendingReports() const { return m_queue.size(); }

private:
    enum class AdState { Ready, Shown, Expired };
    struct NativeAd {
        std::string zoneId;
        AdState state = AdState::Ready;
    };
    struct NativeAdView {
        std::string zoneId;
        ZoneAdSize size;
        ZoneAdViewEdge edge;
        bool destroyed = false;
    };

    std::string zoneSetting(const std::string& zoneId, const std::string& key,
                            const std::string& fallback) const;
    bool zoneFlag(const std::string& zoneId, const std::string& key, bool fallback) const;
    double zoneNumber(const std::string& zoneId, const std::string& key, double fallback) const;
    bool zoneRewarded(const std::string& zoneId) const;
    bool zoneKnown(const std::string& zoneId) const;
    void send(double delay, std::string report);
    std::string adViewReport(const char* event, const std::string& zoneId, const std::string& adViewId) const;
    void closeFullScreen(AdSandboxFullScreen::Outcome outcome);
    void tick() override;
    void deliverDue() override;
    bool drawFullScreen() override;
    void drawBanners() override;

    // Bridge
    struct Report;
    void bridgeAdViewReport(const Report& r, const std::string& text);

    AdSandboxQueue m_queue;
    std::vector<std::string> m_calls;

    // Native side
    bool m_configured = false;
    std::string m_appId;
    std::optional<ZoneAppOptions> m_options;
    std::vector<std::string> m_requestedZones;
    std::map<std::string, ZoneInfo> m_zones;
    uint64_t m_nextId = 1;
    std::map<std::string, NativeAd> m_nativeAds;
    std::map<std::string, NativeAdView> m_nativeAdViews;
    std::vector<AdViewOnScreen> m_onScreen;
    AdSandboxFullScreen m_screen;
    std::string m_showingAd;
    size_t m_destroyCalls = 0;
    size_t m_repeatedDestroys = 0;

    // Bridge
    std::function<void(const std::string&)> m_unmatchedAdViewStep;
    std::map<std::string, std::shared_ptr<ZoneAd>> m_ads;
    std::map<std::string, std::shared_ptr<ZoneAdView>> m_adViews;
};

} // namespace sk
