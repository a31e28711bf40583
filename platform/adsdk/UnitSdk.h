#pragma once
// UnitSdk: the ad SDK that identifies the app by a game id and each ad slot by an ad unit id. This is
// its sandbox, which behaves as the SDK does in test mode: it serves test ads drawn over the game (a
// banner strip at the chosen edge, a full-screen interstitial with a close button, a rewarded "video"
// with a count-down that completes or can be skipped).
//
// Every notification is queued and delivered on the main thread at the start of a later frame
// (FrameStage::Input), never from inside the call that caused it. While a full-screen ad is up the
// runtime is paused; it resumes when the ad closes. Listeners are held weakly: one that is gone when its
// notification is due is skipped.
//
// Behaviour per ad unit comes from settings, "unitsdk.unit.<ad unit id>.<key>", falling back to
// "unitsdk.<key>" and then to the default:
//   fill      true     the unit fills (false: load fails with NoFill; for the banner: error callback)
//   latency   0.5      seconds from load (or from initialisation completing) to the result
//   show      watch    watch: the player closes the interstitial / watches or skips the video;
//                      completed, skipped, unknown: the ad closes by itself after `duration` with that
//                      state; failed: show fails
//   duration  5        seconds of the rewarded count-down, or before an automatic close
//   format    (by id)  interstitial or rewarded; ids containing "reward" (any case) are rewarded
// and for the SDK itself: "unitsdk.init-delay" (0.5 s), "unitsdk.init-fail" (false).

#include "platform/adsdk/AdSandbox.h"
#include "platform/core/Math.h"
#include "platform/core/SettingRegistry.h"
#include "platform/scene/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sk {

enum class UnitInitializationError { Unknown, InternalError, InvalidArgument };
enum class UnitLoadError { Unknown, Initialization, NoFill, InvalidArgument, InternalError };
enum class UnitShowError { NotInitialized, NotReady, AlreadyShowing, InternalError };
enum class UnitShowCompletionState { Skipped, Completed, Unknown };
enum class UnitBannerPosition { TopCenter, BottomCenter };

class UnitInitializationListener {
public:
    virtual ~UnitInitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(UnitInitializationError error, const std::string& message) = 0;
};

class UnitLoadListener {
public:
    virtual ~UnitLoadListener() = default;
    virtual void OnUnitAdLoaded(const std::string& adUnitId) = 0;
    virtual void OnUnitAdFailedToLoad(const std::string& adUnitId, UnitLoadError error,
                                      const std::string& message) = 0;
};

class UnitShowListener {
public:
    virtual ~UnitShowListener() = default;
    virtual void OnUnitAdShowFailure(const std::string& adUnitId, UnitShowError error,
                                     const std::string& message) = 0;
    virtual void OnUnitAdShowStart(const std::string& adUnitId) = 0;
    virtual void OnUnitAdShowClick(const std::string& adUnitId) = 0;
    virtual void OnUnitAdShowComplete(const std::string& adUnitId, UnitShowCompletionState state) = 0;
};

struct UnitBannerLoadOptions {
    std::function<void()> loadCallback;
    std::function<void(const std::string& message)> errorCallback;
};

struct UnitBannerOptions {
    std::function<void()> showCallback;
    std::function<void()> hideCallback;
    std::function<void()> clickCallback;
};

class UnitSdk : public AdSandboxSystem {
public:
    /// The settings the sandbox reads, as UnitSdk.cpp declares them: the keys of its test ads, each for
    /// every unit ("unitsdk.<key>") and for one ("unitsdk.unit.<id>.<key>"), and its other settings by
    /// their full names. The SDK's description is made from these.
    static std::span<const SettingDecl> slotKeys();
    static std::span<const SettingDecl> sdkSettings();

    enum class FullScreenFormat { Interstitial, Rewarded };

    /// What a full-screen ad on screen looks like, in pixels with the origin bottom-left.
    struct FullScreenView {
        std::string adUnitId;
        FullScreenFormat format = FullScreenFormat::Interstitial;
        bool waitsForPlayer = true; ///< false when it closes by itself (automatic show modes)
        double remaining = 0;       ///< seconds left of the count-down or before the automatic close
        Rect closeButton;           ///< "X" of the interstitial, "Skip" of the rewarded video
    };

    explicit UnitSdk(Runtime& rt);
    ~UnitSdk() override;
    UnitSdk(const UnitSdk&) = delete;
    UnitSdk& operator=(const UnitSdk&) = delete;

    // The SDK's operations ---------------------------------------------------------------------------
    void initialize(const std::string& gameId, bool testMode, bool enablePerPlacementLoad,
                    std::weak_ptr<UnitInitializationListener> listener);
    bool isInitialized() const { return m_init == InitState::Done; }
    void load(const std::string& adUnitId, std::weak_ptr<UnitLoadListener> listener);
    void show(const std::string& adUnitId, std::weak_ptr<UnitShowListener> listener);
    void bannerLoad(const std::string& adUnitId, UnitBannerLoadOptions options);
    void bannerShow(const std::string& adUnitId, UnitBannerOptions options);
    void bannerHide(bool destroy);
    void bannerSetPosition(UnitBannerPosition position);
    bool bannerIsLoaded() const { return m_banner.loaded; }

    // What is on screen (drawing, tests) -------------------------------------------------------------
    bool bannerVisible() const { return m_banner.visible; }
    UnitBannerPosition bannerPosition() const { return m_banner.position; }
    const std::string& bannerUnit() const { return m_banner.adUnitId; }
    /// The banner strip at its anchor (full width, height scaled to the screen).
    Rect bannerRect() const;
    std::optional<FullScreenView> fullScreen() const;
    /// Every call made to the SDK, in order, as short texts ("load Interstitial_Android", "bannerHide
    /// destroy", ...); account ids are not recorded.
    const std::vector<std::string>& calls() const { return m_calls; }
    const std::string& gameId() const { return m_gameId; }
    bool testMode() const { return m_testMode; }
    size_t pendingNotifications() const { return m_queue.size(); }

private:
    enum class InitState { None, Initializing, Done, Failed };
    struct Notification {
        double due;
        uint64_t seq;
        std::function<void()> deliver;
    };
    struct PendingLoad {
        std::string adUnitId;
        std::weak_ptr<UnitLoadListener> listener;
    };
    struct Showing {
        std::string adUnitId;
        std::weak_ptr<UnitShowListener> listener;
        FullScreenFormat format;
        std::string mode;
        double remaining;
    };
    struct Banner {
        bool loaded = false;
        bool visible = false;
        UnitBannerPosition position = UnitBannerPosition::BottomCenter;
        std::string adUnitId;
        UnitBannerOptions showOptions;
        uint64_t generation = 0; ///< bumped by every load and destroy; a stale load result is dropped
    };

    std::string unitSetting(const std::string& adUnitId, const std::string& key,
                            const std::string& fallback) const;
    bool unitFills(const std::string& adUnitId) const;
    double unitLatency(const std::string& adUnitId) const;
    FullScreenFormat unitFormat(const std::string& adUnitId) const;
    void post(double delay, std::function<void()> deliver);
    void scheduleLoad(const PendingLoad& load);
    void closeFullScreen(UnitShowCompletionState state);
    void tick() override;
    void deliverDue() override;
    bool drawFullScreen() override;
    void drawBanners() override;
    Rect closeButtonRect() const;
    /// The showing ad as the sandbox painter draws it (there must be one); copies no text, as it is
    /// made for every frame of the ad.
    AdSandboxFullScreen::View sandboxView() const;

    double m_clock = 0;
    uint64_t m_seq = 0;
    std::vector<Notification> m_queue;
    InitState m_init = InitState::None;
    std::string m_gameId;
    bool m_testMode = false;
    std::vector<std::weak_ptr<UnitInitializationListener>> m_initListeners;
    std::vector<PendingLoad> m_loadsAwaitingInit;
    std::vector<std::string> m_loaded; ///< full-screen units loaded and not yet shown
    std::optional<Showing> m_showing;
    Banner m_banner;
    std::vector<std::string> m_calls;
};

} // namespace sk
