/*
 * Simulates a full-screen and banner ad SDK for tests, driven by settings and a clock of its own.
 * Public calls log themselves, change state and post their answers to one queue; deliverDue() runs
 * the entries that have come due, so a listener is not called from inside the call that caused it.
 * tick() advances the clock, counts down the ad on screen and turns taps into closes or clicks.
 * Full-screen use runs in the order initialize, load, show, and one load pays for one show. The
 * banner is a single slot whose generation number tells current load results from stale ones.
 */
#include "platform/adsdk/UnitSdk.h"

#include "platform/adsdk/AdSandbox.h"
#include "platform/core/SettingRegistry.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
// The sandbox's test ads: for every ad unit ("unitsdk.fill") and for one ("unitsdk.unit.<id>.fill").
const sk::SettingDecl kUnitKeys[] = {
    sk::settingBool("fill", true, "the sandbox has an ad to give").fromAddress(),
    sk::settingDecimal("latency", "0.5", 0, 3600, "seconds a load takes").fromAddress(),
    sk::settingText("show", "watch",
                    "how a shown ad ends: watch (the player closes it), completed, skipped or failed")
        .fromAddress(),
    sk::settingDecimal("duration", "5", 0, 3600, "seconds a shown ad lasts").fromAddress(),
    sk::settingText("format", "", "interstitial or rewarded (default: rewarded when the id says reward)")
        .fromAddress(),
};
SK_DECLARE_SETTINGS_PER_ID("unitsdk.", "unit.", kUnitKeys);
const sk::SettingDecl kSettings[] = {
    sk::settingDecimal("unitsdk.init-delay", "0.5", 0, 3600, "seconds the sandbox takes to initialise")
        .fromAddress(),
    sk::settingBool("unitsdk.init-fail", false, "the sandbox's initialisation fails").fromAddress(),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

// The span looks into a static array, so it stays valid for the whole run. The per-unit readers
// below pass their own fallbacks, which repeat the defaults declared there (fill true, latency
// 0.5, show watch, duration 5); change both together.
std::span<const SettingDecl> UnitSdk::slotKeys() {
    return kUnitKeys;
}

std::span<const SettingDecl> UnitSdk::sdkSettings() {
    return kSettings;
}

namespace {
// Slack in seconds for times built by adding up frame deltas: a sum that rounding leaves a hair
// short of its target still counts as reached, instead of costing one more frame.
constexpr double kDueEpsilon = 1e-6;

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
bool containsNoCase(const std::string& text, const std::string& word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// Maps the show setting to the result of an ad that closes by itself. Text that matches neither
// name, "completed" included, ends as Completed. The "watch" mode does not come through here,
// since tick() picks its result.
UnitShowCompletionState stateOfMode(const std::string& mode) {
    if (mode == "skipped") {
        return UnitShowCompletionState::Skipped;
    }
    if (mode == "unknown") {
        return UnitShowCompletionState::Unknown;
    }
    return UnitShowCompletionState::Completed;
}
} // namespace

UnitSdk::UnitSdk(Runtime& rt) : AdSandboxSystem(rt, true) {}

UnitSdk::~UnitSdk() = default;

// Settings ------------------------------------------------------------------------------------------

std::string UnitSdk::unitSetting(const std::string& adUnitId, const std::string& key,
                                 const std::string& fallback) const {
    const Settings& s = m_rt.settings();
    // The setting for this one unit wins over the one for every unit, and the caller's fallback
    // applies only when neither is given.
    if (auto v = s.given("unitsdk.unit." + adUnitId + "." + key)) {
        return *v;
    }
    return s.given("unitsdk." + key).value_or(fallback);
}

bool UnitSdk::unitFills(const std::string& adUnitId) const {
    const std::string v = unitSetting(adUnitId, "fill", "true");
    // Only these four exact spellings stop the fill; any other text counts as having an ad.
    return !(v == "false" || v == "0" || v == "no" || v == "off");
}

double UnitSdk::unitLatency(const std::string& adUnitId) const {
    // Text that is not a number gives 0.5, and a negative number is raised to 0, so a result is
    // not due before its load.
    return std::max(0.0, Settings::readDouble(unitSetting(adUnitId, "latency", "0.5")).value_or(0.5));
}

// The id decides only when no format is set: "Rewarded_Android" gives rewarded, "level_end" gives
// interstitial. A format that is set overrides the id, and any text other than "rewarded" then
// means interstitial.
UnitSdk::FullScreenFormat UnitSdk::unitFormat(const std::string& adUnitId) const {
    const std::string byName = containsNoCase(adUnitId, "reward") ? "rewarded" : "interstitial";
    return unitSetting(adUnitId, "format", byName) == "rewarded" ? FullScreenFormat::Rewarded
                                                                 : FullScreenFormat::Interstitial;
}

// Queue ---------------------------------------------------------------------------------------------

void UnitSdk::post(double delay, std::function<void()> deliver) {
    // The sequence number records posting order, which deliverDue() uses to order entries that
    // share a due time.
    m_queue.push_back({m_clock + delay, m_seq++, std::move(deliver)});
}

void UnitSdk::deliverDue() {
    // Due entries leave the queue before any of them runs, because a listener may call load() or
    // show() and so push to m_queue, which would upset a loop still walking it.
    std::vector<Notification> due;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->due <= m_clock + kDueEpsilon) {
            due.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    // Earliest first, then posting order. An ad shown and closed at the same clock value therefore
    // still reports its start before its completion.
    std::sort(due.begin(), due.end(), [](const Notification& a, const Notification& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // Whatever a listener starts now is queued for a later frame: the snapshot above is all that runs.
    for (auto& n : due) {
        m_rt.guard(nullptr, "UnitSdk notification", [&] { n.deliver(); });
    }
}

// Initialisation ------------------------------------------------------------------------------------

void UnitSdk::initialize(const std::string& gameId, bool testMode, bool enablePerPlacementLoad,
                         std::weak_ptr<UnitInitializationListener> listener) {
    (void)enablePerPlacementLoad; // every load is per ad unit in the sandbox
    m_calls.push_back(std::string("initialize") + (testMode ? " test" : ""));
    m_gameId = gameId;
    m_testMode = testMode;
    // Already initialised: the new listener still gets its answer, but through the queue and
    // without a second initialisation. After a failure the code goes past this check and starts
    // again, so a failed initialisation can be retried.
    if (m_init == InitState::Done) {
        post(0, [listener] {
            if (auto l = listener.lock()) {
                l->OnInitializationComplete();
            }
        });
        return;
    }
    // Listeners that arrive while initialisation is running join the list and share its one
    // result; the early return below keeps a second timer from being posted.
    m_initListeners.push_back(std::move(listener));
    if (m_init == InitState::Initializing) {
        return;
    }
    m_init = InitState::Initializing;
    const double delay = std::max(0.0, m_rt.settings().getDouble("unitsdk.init-delay"));
    post(delay, [this] {
        // Read when the delay has passed, not when initialize() was called, so a setting or game
        // id changed in between decides the outcome. An empty game id fails whatever the setting
        // says.
        const bool fail = m_rt.settings().getBool("unitsdk.init-fail") || m_gameId.empty();
        // Both lists are emptied and the new state is set before any listener runs. A listener
        // that calls load() from its completion callback then finds Done and is scheduled at once,
        // rather than being added to a list that has already been handled.
        auto listeners = std::move(m_initListeners);
        m_initListeners.clear();
        auto loads = std::move(m_loadsAwaitingInit);
        m_loadsAwaitingInit.clear();
        m_init = fail ? InitState::Failed : InitState::Done;
        for (auto& load : loads) {
            if (fail) {
                post(0, [load] {
                    if (auto l = load.listener.lock()) {
                        l->OnUnitAdFailedToLoad(load.adUnitId, UnitLoadError::Initialization,
                                                "UnitSdk initialisation failed");
                    }
                });
            } else {
                // Latency starts counting here, not at the load() call. With the default 0.5 s
                // delay and 0.5 s latency, a load made right after initialize() is answered about
                // 1 s later.
                scheduleLoad(load);
            }
        }
        for (auto& weak : listeners) {
            if (auto l = weak.lock()) {
                if (fail) {
                    l->OnInitializationFailed(m_gameId.empty() ? UnitInitializationError::InvalidArgument
                                                               : UnitInitializationError::InternalError,
                                              m_gameId.empty() ? "no game id" : "initialisation failed");
                } else {
                    l->OnInitializationComplete();
                }
            }
        }
    });
}

// Full-screen ads -----------------------------------------------------------------------------------

void UnitSdk::load(const std::string& adUnitId, std::weak_ptr<UnitLoadListener> listener) {
    m_calls.push_back("load " + adUnitId);
    PendingLoad load{adUnitId, std::move(listener)};
    // A load made during initialisation waits for its outcome; one made before initialize() or
    // after a failure is refused through the queue and is not kept for a later retry.
    switch (m_init) {
    case InitState::Done:
        scheduleLoad(load);
        break;
    case InitState::Initializing:
        m_loadsAwaitingInit.push_back(std::move(load));
        break;
    case InitState::None:
    case InitState::Failed:
        post(0, [load] {
            if (auto l = load.listener.lock()) {
                l->OnUnitAdFailedToLoad(load.adUnitId, UnitLoadError::Initialization,
                                        "UnitSdk is not initialized");
            }
        });
        break;
    }
}

void UnitSdk::scheduleLoad(const PendingLoad& load) {
    // Whether the unit fills is fixed now and carried along, so a setting changed during the
    // latency does not affect this load.
    const bool fills = unitFills(load.adUnitId);
    post(unitLatency(load.adUnitId), [this, load, fills] {
        if (fills) {
            // An id is held once however often it loads: two loads in a row notify both listeners
            // but allow a single show. The id is recorded even when the listener has gone.
            if (std::find(m_loaded.begin(), m_loaded.end(), load.adUnitId) == m_loaded.end()) {
                m_loaded.push_back(load.adUnitId);
            }
        }
        if (auto l = load.listener.lock()) {
            if (fills) {
                l->OnUnitAdLoaded(load.adUnitId);
            } else {
                l->OnUnitAdFailedToLoad(load.adUnitId, UnitLoadError::NoFill, "no fill for this ad unit");
            }
        }
    });
}

void UnitSdk::show(const std::string& adUnitId, std::weak_ptr<UnitShowListener> listener) {
    m_calls.push_back("show " + adUnitId);
    // The outer captures are references, which is fine because this helper is only called within
    // show(). The posted closure outlives the call and so copies what it needs.
    auto fail = [&](UnitShowError error, std::string message) {
        post(0, [listener, adUnitId, error, message] {
            if (auto l = listener.lock()) {
                l->OnUnitAdShowFailure(adUnitId, error, message);
            }
        });
    };
    if (m_init != InitState::Done) {
        fail(UnitShowError::NotInitialized, "UnitSdk is not initialized");
        return;
    }
    if (m_showing) {
        fail(UnitShowError::AlreadyShowing, "another ad is showing");
        return;
    }
    auto it = std::find(m_loaded.begin(), m_loaded.end(), adUnitId);
    if (it == m_loaded.end()) {
        fail(UnitShowError::NotReady, "the ad unit is not loaded");
        return;
    }
    // The load is used up before the mode is looked at, so a show that fails with InternalError
    // also needs a new load; showing again without one gives NotReady.
    m_loaded.erase(it);
    const std::string mode = unitSetting(adUnitId, "show", "watch");
    if (mode == "failed") {
        fail(UnitShowError::InternalError, "the ad could not be shown");
        return;
    }
    const double duration =
        std::max(0.0, Settings::readDouble(unitSetting(adUnitId, "duration", "5")).value_or(5.0));
    // The duration becomes the remaining time that tick() counts down. The runtime stays paused
    // from here until closeFullScreen() resumes it.
    m_showing = Showing{adUnitId, listener, unitFormat(adUnitId), mode, duration};
    m_rt.setPaused(true);
    post(0, [listener, adUnitId] {
        if (auto l = listener.lock()) {
            l->OnUnitAdShowStart(adUnitId);
        }
    });
}

void UnitSdk::closeFullScreen(UnitShowCompletionState state) {
    if (!m_showing) {
        return;
    }
    // The state is moved out and cleared first, as the posted closure needs the listener and id
    // after m_showing is empty. Clearing it also lets another show() through before the completion
    // has been delivered.
    Showing s = std::move(*m_showing);
    m_showing.reset();
    m_rt.setPaused(false);
    post(0, [s, state] {
        if (auto l = s.listener.lock()) {
            l->OnUnitAdShowComplete(s.adUnitId, state);
        }
    });
}

std::optional<UnitSdk::FullScreenView> UnitSdk::fullScreen() const {
    if (!m_showing) {
        return std::nullopt;
    }
    const AdSandboxFullScreen::View drawn = sandboxView();
    FullScreenView v;
    v.adUnitId = m_showing->adUnitId;
    v.format = m_showing->format;
    v.waitsForPlayer = drawn.waitsForPlayer;
    v.remaining = drawn.remaining;
    v.closeButton = drawn.closeButton;
    return v;
}

// Requires an ad to be showing, since m_showing is read unchecked; fullScreen() and
// drawFullScreen() both test it first. Remaining time is cut off at 0 for display.
AdSandboxFullScreen::View UnitSdk::sandboxView() const {
    AdSandboxFullScreen::View view;
    view.kind = m_showing->format == FullScreenFormat::Rewarded ? AdSandboxFullScreen::Kind::Rewarded
                                                                : AdSandboxFullScreen::Kind::Interstitial;
    view.waitsForPlayer = m_showing->mode == "watch";
    view.remaining = std::max(0.0, m_showing->remaining);
    view.closeButton = closeButtonRect();
    return view;
}

// Banner --------------------------------------------------------------------------------------------

void UnitSdk::bannerLoad(const std::string& adUnitId, UnitBannerLoadOptions options) {
    m_calls.push_back("bannerLoad " + adUnitId);
    // Each load takes a new number, and a result is used only if its number is still current. If A
    // loads as 1 and B as 2 before A is answered, A's result is dropped without either callback.
    // The old banner also leaves the screen at once, with no hideCallback.
    const uint64_t generation = ++m_banner.generation;
    m_banner.loaded = false;
    m_banner.visible = false;
    // Unlike load(), a banner load made during initialisation does not wait; it gets the error
    // callback.
    if (m_init != InitState::Done) {
        post(0, [this, generation, options] {
            if (generation == m_banner.generation && options.errorCallback) {
                options.errorCallback("UnitSdk is not initialized");
            }
        });
        return;
    }
    const bool fills = unitFills(adUnitId);
    post(unitLatency(adUnitId), [this, generation, options, fills, adUnitId] {
        if (generation != m_banner.generation) {
            return; // destroyed or replaced by a newer load meanwhile
        }
        if (fills) {
            // The slot is filled in before the callback runs, so loadCallback may call
            // bannerShow() directly.
            m_banner.loaded = true;
            m_banner.adUnitId = adUnitId;
            if (options.loadCallback) {
                options.loadCallback();
            }
        } else if (options.errorCallback) {
            options.errorCallback("no fill for this ad unit");
        }
    });
}

void UnitSdk::bannerShow(const std::string& adUnitId, UnitBannerOptions options) {
    m_calls.push_back("bannerShow " + adUnitId);
    // Without a finished load nothing appears and no callback is posted.
    if (!m_banner.loaded) {
        return;
    }
    m_banner.visible = true;
    // The options are kept because the hide and click callbacks in them are needed later.
    m_banner.showOptions = std::move(options);
    if (auto cb = m_banner.showOptions.showCallback) {
        post(0, cb);
    }
}

void UnitSdk::bannerHide(bool destroy) {
    m_calls.push_back(destroy ? "bannerHide destroy" : "bannerHide");
    // hideCallback is posted only when a banner was visible, so hiding twice reports once.
    if (m_banner.visible) {
        m_banner.visible = false;
        if (auto cb = m_banner.showOptions.hideCallback) {
            post(0, cb);
        }
    }
    // A plain hide keeps the banner loaded, and bannerShow() can bring it back. Destroying it
    // requires a new load, and the raised generation also drops a load still on its way.
    if (destroy) {
        m_banner.loaded = false;
        ++m_banner.generation;
    }
}

void UnitSdk::bannerSetPosition(UnitBannerPosition position) {
    m_calls.push_back(position == UnitBannerPosition::TopCenter ? "bannerSetPosition top"
                                                                : "bannerSetPosition bottom");
    // bannerRect() reads the position each time it is called, so a visible banner moves at once
    // and its tap area moves with it.
    m_banner.position = position;
}

// Layout --------------------------------------------------------------------------------------------

Rect UnitSdk::bannerRect() const {
    return sandboxBannerRect(m_rt.screenSize(), 50.f, m_banner.position == UnitBannerPosition::TopCenter);
}

Rect UnitSdk::closeButtonRect() const {
    const Vec2 screen = m_rt.screenSize();
    // The button is 12% of the screen width but at least 48, with a quarter of its size as margin.
    // A width of 1080 gives size 130, margin 33 and x = 917; a width of 320 gives 48 and 12.
    // Drawing and tap testing share this rectangle.
    const float size = std::max(48.f, std::round(screen.x * 0.12f));
    const float margin = std::round(size / 4.f);
    return {screen.x - size - margin, screen.y - size - margin, size, size};
}

// Frame ---------------------------------------------------------------------------------------------

void UnitSdk::tick() {
    // Unscaled time keeps latencies and count-downs independent of the game's time scale.
    const double dt = m_rt.time().unscaledDeltaTime;
    m_clock += dt;
    const InputState& in = m_rt.input();
    if (m_showing) {
        const bool tapped = in.pointerPressed();
        const bool onClose = tapped && closeButtonRect().contains(in.pointerPosition);
        // In watch mode an interstitial has no count-down and waits for its close button. A
        // rewarded ad ends as Skipped through the button or as Completed when time runs out; the
        // button is tested first, so a tap on the last frame counts as Skipped.
        if (m_showing->mode == "watch") {
            if (onClose) {
                closeFullScreen(m_showing->format == FullScreenFormat::Rewarded
                                    ? UnitShowCompletionState::Skipped
                                    : UnitShowCompletionState::Completed);
                // closeFullScreen() has emptied m_showing, so the code below must not touch it.
                return;
            }
            if (m_showing->format == FullScreenFormat::Rewarded) {
                m_showing->remaining -= dt;
                if (m_showing->remaining <= kDueEpsilon) {
                    closeFullScreen(UnitShowCompletionState::Completed);
                    return;
                }
            }
        } else {
            // The other modes end by the timer alone, and the close button does nothing in them:
            // with 5 s and 0.5 s frames the ad closes on the tenth tick.
            m_showing->remaining -= dt;
            if (m_showing->remaining <= kDueEpsilon) {
                closeFullScreen(stateOfMode(m_showing->mode));
                return;
            }
        }
        // A tap outside the close button is a click on the ad, whatever the mode.
        if (tapped && !onClose) {
            post(0, [l = m_showing->listener, id = m_showing->adUnitId] {
                if (auto listener = l.lock()) {
                    listener->OnUnitAdShowClick(id);
                }
            });
        }
        // A full-screen ad takes all taps, so a banner underneath cannot be clicked.
        return;
    }
    if (m_banner.visible && in.pointerPressed() && bannerRect().contains(in.pointerPosition)) {
        if (auto cb = m_banner.showOptions.clickCallback) {
            post(0, cb);
        }
    }
}

// Drawing -------------------------------------------------------------------------------------------

bool UnitSdk::drawFullScreen() {
    if (!m_showing) {
        return false;
    }
    drawSandboxFullScreen(m_rt, sandboxView(), "UnitSdk", m_showing->adUnitId);
    return true;
}

void UnitSdk::drawBanners() {
    if (m_banner.visible) {
        drawSandboxBanner(m_rt, bannerRect(), "Test Ad", m_banner.adUnitId);
    }
}

} // namespace sk
