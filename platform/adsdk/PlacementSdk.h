#pragma once
// PlacementSdk: the ad SDK that works with one ad object per request. The app creates an ad object for
// a placement id (a banner ad view, an interstitial or a rewarded video), registers it with a scene
// object, sets the notifications it wants and tells it to load; the object then reports loaded or
// failed, and later shown, closed and so on. The app releases the object when it is done with it.
//
// This is its sandbox. It serves test ads drawn over the game: ad views at the top or bottom edge or at
// a vertical coordinate, full-screen interstitials with a close button, rewarded videos with a
// count-down that completes or can be skipped. When a full-screen ad closes, its screen is torn down
// and the ad reports "activity destroyed"; a screen can also be torn down without a close.
//
// Notifications are queued and delivered on the main thread at the start of a later frame
// (FrameStage::Input), never from inside the call that caused them. While a full-screen ad is up the
// runtime is paused; it resumes when the ad closes. The sandbox keeps every ad object alive until it is
// released, as the SDK does. An ad registered with a scene object stops notifying once that object is
// gone.
//
// Releasing: a release ends the ad (its pending load result is dropped, an ad view leaves the screen,
// a full-screen ad still up is taken down silently). Notifications its screen has already sent, such as
// the tear-down that follows a close, are still delivered. Releasing an ad that was released already
// does nothing and is counted (repeatedReleases), so a caller may release the same object more than
// once without harm.
//
// Behaviour per placement comes from settings, "placementsdk.placement.<placement id>.<key>", falling
// back to "placementsdk.<key>" and then to the default:
//   fill      true     the placement fills (false: the load fails)
//   latency   0.5      seconds from load to its result
//   show      watch    watch: the player closes the interstitial / watches or skips the video;
//                      completed, skipped: the ad closes by itself after `duration`;
//                      failed: show raises PlacementSdkError
//   duration  5        seconds of the rewarded count-down, or before an automatic close
//   teardown  close    close: the ad reports closed, then activity destroyed; no-close: the screen is
//                      torn down without a close (only activity destroyed)
//   reward    confirmed  the server's answer after a video watched to the end (refused: the server
//                      refuses the reward)
// and "placementsdk.init-fail" (false): initialisation fails and every load reports not initialised.

#include "platform/adsdk/AdSandbox.h"
#include "platform/core/Error.h"
#include "platform/core/Math.h"
#include "platform/core/SettingRegistry.h"
#include "platform/scene/Handle.h"
#include "platform/scene/Runtime.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sk {

/// The sandbox's test account: 16 digits of app id, an underscore and 16 digits of placement.
struct PlacementSdkTestIds {
    static constexpr const char* banner = "1000000000005702_1000000000000001";
    static constexpr const char* interstitial = "1000000000005702_1000000000000002";
    static constexpr const char* rewarded = "1000000000005702_1000000000000003";
};

/// Where an ad view is shown, with the SDK's own codes.
enum class PlacementAdPosition : int { Custom = 0, Top = 1, Bottom = 2 };

/// Ad view sizes; the numbers are heights in density-independent units.
enum class PlacementAdSize : int { BannerHeight50 = 50, BannerHeight90 = 90, RectangleHeight250 = 250 };

/// A show that PlacementSdk could not carry out.
class PlacementSdkError : public EngineError {
public:
    using EngineError::EngineError;
};

struct PlacementAdViewListener {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failed;
    std::function<void()> impressionLogged;
    std::function<void()> clicked;
};

struct PlacementInterstitialListener {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failed;
    std::function<void()> impressionLogged;
    std::function<void()> clicked;
    std::function<void()> closed;
    std::function<void()> activityDestroyed;
};

struct PlacementRewardedListener {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failed;
    std::function<void()> impressionLogged;
    std::function<void()> clicked;
    std::function<void()> rewardConfirmed; ///< the server confirmed the reward
    std::function<void()> rewardRefused;   ///< the server refused it
    std::function<void()> closed;
    std::function<void()> activityDestroyed;
};

class PlacementSdk;

/// What every ad object can do.
class PlacementAd : public std::enable_shared_from_this<PlacementAd> {
public:
    enum class State { Created, Loading, Loaded, Failed, Showing, Shown, Released };

    virtual ~PlacementAd() = default;
    PlacementAd(const PlacementAd&) = delete;
    PlacementAd& operator=(const PlacementAd&) = delete;

    const std::string& placementId() const { return m_placementId; }
    /// Ties the ad to a scene object: once the object is gone the ad notifies no more.
    void registerWith(SceneObject& object);
    void load();
    /// Ends the ad; a repeated release does nothing more.
    void release();

    State state() const { return m_state; }
    bool released() const { return m_state == State::Released; }
    /// Every release call made on this object, the repeated ones included.
    size_t releaseCalls() const { return m_releaseCalls; }

protected:
    PlacementAd(PlacementSdk& sdk, std::weak_ptr<void> sdkAlive, std::string placementId);
    /// The sandbox, or nullptr once it is gone.
    PlacementSdk* sdk() const { return m_sdkAlive.expired() ? nullptr : m_sdk; }
    /// Whether a notification may be delivered now: the registered object (if any) still lives.
    bool mayNotify() const;
    virtual void deliverLoaded() = 0;
    virtual void deliverFailed(const std::string& error) = 0;

private:
    friend class PlacementSdk;
    PlacementSdk* m_sdk;
    std::weak_ptr<void> m_sdkAlive;
    std::string m_placementId;
    State m_state = State::Created;
    uint64_t m_generation = 0; ///< bumped by every load and by the release; stale load results drop
    bool m_registered = false;
    ObjectRef m_registeredObject;
    size_t m_releaseCalls = 0;
};

class PlacementAdView : public PlacementAd {
public:
    void setListener(PlacementAdViewListener listener) { m_listener = std::move(listener); }
    /// Shows the loaded view at an edge (Custom puts it at the top of the screen).
    void show(PlacementAdPosition position);
    /// Shows the loaded view with its top edge `y` units below the top of the screen.
    void show(float y);
    PlacementAdSize size() const { return m_size; }
    bool visible() const { return m_visible; }
    PlacementAdPosition position() const { return m_position; }
    float customY() const { return m_y; }

private:
    friend class PlacementSdk;
    PlacementAdView(PlacementSdk& sdk, std::weak_ptr<void> alive, std::string id, PlacementAdSize size)
        : PlacementAd(sdk, std::move(alive), std::move(id)), m_size(size) {}
    void place(PlacementAdPosition position, float y);
    void deliverLoaded() override;
    void deliverFailed(const std::string& error) override;
    PlacementAdViewListener m_listener;
    PlacementAdSize m_size;
    bool m_visible = false;
    bool m_impressionLogged = false;
    PlacementAdPosition m_position = PlacementAdPosition::Bottom;
    float m_y = 0;
};

class PlacementInterstitialAd : public PlacementAd {
public:
    void setListener(PlacementInterstitialListener listener) { m_listener = std::move(listener); }
    /// Puts the loaded ad up. False when it is not loaded or another full-screen ad is up; raises
    /// PlacementSdkError when the placement's show fails.
    bool show();

private:
    friend class PlacementSdk;
    using PlacementAd::PlacementAd;
    void deliverLoaded() override;
    void deliverFailed(const std::string& error) override;
    PlacementInterstitialListener m_listener;
};

class PlacementRewardedVideoAd : public PlacementAd {
public:
    void setListener(PlacementRewardedListener listener) { m_listener = std::move(listener); }
    /// As PlacementInterstitialAd::show.
    bool show();
    const std::optional<std::string>& rewardData() const { return m_rewardData; }

private:
    friend class PlacementSdk;
    PlacementRewardedVideoAd(PlacementSdk& sdk, std::weak_ptr<void> alive, std::string id,
                             std::optional<std::string> rewardData)
        : PlacementAd(sdk, std::move(alive), std::move(id)), m_rewardData(std::move(rewardData)) {}
    void deliverLoaded() override;
    void deliverFailed(const std::string& error) override;
    PlacementRewardedListener m_listener;
    std::optional<std::string> m_rewardData;
};

class PlacementSdk : public AdSandboxSystem {
public:
    /// The settings the sandbox reads, as PlacementSdk.cpp declares them: the keys of its test ads, each for
    /// every placement ("placementsdk.<key>") and for one ("placementsdk.placement.<id>.<key>"), and its
    /// other settings by their full names. The SDK's description is made from these.
    static std::span<const SettingDecl> slotKeys();
    static std::span<const SettingDecl> sdkSettings();

    /// An ad view on screen.
    struct AdViewOnScreen {
        std::string placementId;
        PlacementAdPosition position;
        float y;   ///< the coordinate of a custom placement
        Rect rect; ///< pixels, origin bottom-left
    };

    explicit PlacementSdk(Runtime& rt);
    ~PlacementSdk() override;
    PlacementSdk(const PlacementSdk&) = delete;
    PlacementSdk& operator=(const PlacementSdk&) = delete;

    // The SDK's operations ---------------------------------------------------------------------------
    bool isInitialized() const { return m_initialized; }
    void initialize();
    std::shared_ptr<PlacementAdView> createAdView(const std::string& placementId, PlacementAdSize size);
    std::shared_ptr<PlacementInterstitialAd> createInterstitial(const std::string& placementId);
    std::shared_ptr<PlacementRewardedVideoAd> createRewardedVideo(const std::string& placementId,
                                                                  std::optional<std::string> rewardData);

    // What the sandbox knows (drawing, tests) --------------------------------------------------------
    std::vector<AdViewOnScreen> adViewsOnScreen() const;
    std::optional<AdSandboxFullScreen::View> fullScreen() const;
    /// The placement of the full-screen ad that is up, or empty.
    std::string fullScreenPlacement() const;
    /// Every release call, and those of them on an ad released already.
    size_t releaseCalls() const { return m_releaseCalls; }
    size_t repeatedReleases() const { return m_repeatedReleases; }
    /// Ad objects created and not yet released.
    size_t liveAds() const { return m_live.size(); }
    /// Every call made to the SDK, in order, as short texts ("create-ad-view <placement>", "load
    /// <placement>", "show-ad-view <placement> bottom", "show-ad-view <placement> y=100", "show
    /// <placement>", "release <placement>").
    const std::vector<std::string>& calls() const { return m_calls; }
    size_t pendingNotifications() const { return m_queue.size(); }

private:
    friend class PlacementAd;
    friend class PlacementAdView;
    friend class PlacementInterstitialAd;
    friend class PlacementRewardedVideoAd;

    std::string placementSetting(const std::string& placementId, const std::string& key,
                                 const std::string& fallback) const;
    double placementNumber(const std::string& placementId, const std::string& key, double fallback) const;
    void load(PlacementAd& ad);
    void release(PlacementAd& ad);
    /// Posts `deliver` for an ad, dropped when the ad may no longer notify.
    void notify(const std::shared_ptr<PlacementAd>& ad, double delay, std::function<void()> deliver);
    bool showFullScreen(PlacementAd& ad, AdSandboxFullScreen::Kind kind);
    void closeFullScreen(AdSandboxFullScreen::Outcome outcome);
    Rect rectOf(const PlacementAdView& view) const;
    void tick() override;
    void deliverDue() override;
    bool drawFullScreen() override;
    void drawBanners() override;

    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    AdSandboxQueue m_queue;
    std::vector<std::string> m_calls;
    bool m_initialized = false;
    std::vector<std::shared_ptr<PlacementAd>> m_live;
    std::vector<std::weak_ptr<PlacementAdView>> m_views;
    AdSandboxFullScreen m_screen;
    std::shared_ptr<PlacementAd> m_showing;
    size_t m_releaseCalls = 0;
    size_t m_repeatedReleases = 0;
};

} // namespace sk
