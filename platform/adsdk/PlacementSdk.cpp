/*
 * Acts as an ad SDK within the app: it creates ads for placements, loads them after a set delay,
 * shows them as banners or as one full-screen ad, and reports to each ad's listener. Ad objects
 * pass load, show and release on to PlacementSdk, which keeps the state and records the calls.
 * Listener calls go through m_queue and run in deliverDue(), not inside the call that caused them.
 * An ad must be loaded before it can be shown, and a load succeeds only if initialize() succeeded
 * before it was requested. Releasing an ad is final.
 */
#include "platform/adsdk/PlacementSdk.h"

#include "platform/core/SettingRegistry.h"

#include <algorithm>
#include <utility>

namespace {
// The sandbox's test ads: for every placement ("placementsdk.fill") and for one
// ("placementsdk.placement.<id>.fill").
const sk::SettingDecl kPlacementKeys[] = {
    sk::settingBool("fill", true, "the sandbox has an ad to give").fromAddress(),
    sk::settingDecimal("latency", "0.5", 0, 3600, "seconds a load takes").fromAddress(),
    sk::settingText("show", "watch",
                    "how a shown ad ends: watch (the player closes it), completed or skipped")
        .fromAddress(),
    sk::settingDecimal("duration", "5", 0, 3600, "seconds a shown ad lasts").fromAddress(),
    sk::settingText("teardown", "close", "whether a shown ad closes: close or no-close").fromAddress(),
    sk::settingText("reward", "confirmed", "whether a watched rewarded ad is confirmed: confirmed or refused")
        .fromAddress(),
};
SK_DECLARE_SETTINGS_PER_ID("placementsdk.", "placement.", kPlacementKeys);
const sk::SettingDecl kSettings[] = {
    sk::settingBool("placementsdk.init-fail", false, "the sandbox's initialisation fails").fromAddress(),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

std::span<const SettingDecl> PlacementSdk::slotKeys() {
    return kPlacementKeys;
}

std::span<const SettingDecl> PlacementSdk::sdkSettings() {
    return kSettings;
}

namespace {
const char* positionName(PlacementAdPosition p) {
    switch (p) {
    case PlacementAdPosition::Top:
        return "top";
    case PlacementAdPosition::Bottom:
        return "bottom";
    case PlacementAdPosition::Custom:
        break;
    }
    return "custom";
}

std::string coordinate(float y) {
    std::string s = std::to_string(y);
    // std::to_string writes six decimals, so 12.5 arrives as 12.500000 and is cut to 12.5. For 100
    // the cut stops at the decimal point, which protects the zeros of the whole part; the point
    // itself goes next.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    return s;
}

template <class F, class... A> void call(const F& f, A&&... args) {
    // Calling an empty std::function throws, so handlers the app left unset are skipped.
    if (f) {
        f(std::forward<A>(args)...);
    }
}
} // namespace

// Ad objects ----------------------------------------------------------------------------------------

PlacementAd::PlacementAd(PlacementSdk& sdk, std::weak_ptr<void> sdkAlive, std::string placementId)
    : m_sdk(&sdk), m_sdkAlive(std::move(sdkAlive)), m_placementId(std::move(placementId)) {}

void PlacementAd::registerWith(SceneObject& object) {
    m_registered = true;
    // From here on the ad's notifications depend on this object being alive. An ad that was never
    // registered is notified regardless.
    m_registeredObject = ObjectRef(object);
    if (PlacementSdk* s = sdk()) {
        s->m_calls.push_back("register " + m_placementId);
    }
}

bool PlacementAd::mayNotify() const {
    return !m_registered || m_registeredObject.alive();
}

void PlacementAd::load() {
    if (PlacementSdk* s = sdk()) {
        s->load(*this);
    }
}

void PlacementAd::release() {
    if (PlacementSdk* s = sdk()) {
        s->release(*this);
    } else {
        // With no SDK to do the bookkeeping, the ad counts the call and marks itself released.
        ++m_releaseCalls;
        m_state = State::Released;
    }
}

void PlacementAdView::show(PlacementAdPosition position) {
    place(position, 0);
}

void PlacementAdView::show(float y) {
    place(PlacementAdPosition::Custom, y);
}

void PlacementAdView::place(PlacementAdPosition position, float y) {
    PlacementSdk* s = sdk();
    if (!s) {
        return;
    }
    // The call is recorded before the state check, so refused calls appear in m_calls too.
    s->m_calls.push_back(
        "show-ad-view " + placementId() + " " +
        (position == PlacementAdPosition::Custom ? "y=" + coordinate(y) : positionName(position)));
    // A refused call leaves position and visibility as they were. On a loaded view, showing again
    // simply moves it.
    if (state() != State::Loaded) {
        s->m_rt.log().write(released() ? "PlacementSdk: show: the ad view was released"
                                       : "PlacementSdk: show: the ad view has not loaded");
        return;
    }
    m_position = position;
    m_y = y;
    m_visible = true;
    // The impression is reported once for the view's life: moving it or loading it again does not
    // clear the flag.
    if (!m_impressionLogged) {
        m_impressionLogged = true;
        auto self = std::static_pointer_cast<PlacementAdView>(shared_from_this());
        s->notify(self, 0, [self] { call(self->m_listener.impressionLogged); });
    }
}

void PlacementAdView::deliverLoaded() {
    call(m_listener.loaded);
}
void PlacementAdView::deliverFailed(const std::string& error) {
    call(m_listener.failed, error);
}

bool PlacementInterstitialAd::show() {
    PlacementSdk* s = sdk();
    return s && s->showFullScreen(*this, AdSandboxFullScreen::Kind::Interstitial);
}
void PlacementInterstitialAd::deliverLoaded() {
    call(m_listener.loaded);
}
void PlacementInterstitialAd::deliverFailed(const std::string& error) {
    call(m_listener.failed, error);
}

bool PlacementRewardedVideoAd::show() {
    PlacementSdk* s = sdk();
    return s && s->showFullScreen(*this, AdSandboxFullScreen::Kind::Rewarded);
}
void PlacementRewardedVideoAd::deliverLoaded() {
    call(m_listener.loaded);
}
void PlacementRewardedVideoAd::deliverFailed(const std::string& error) {
    call(m_listener.failed, error);
}

// The SDK -------------------------------------------------------------------------------------------

PlacementSdk::PlacementSdk(Runtime& rt) : AdSandboxSystem(rt, false) {}

PlacementSdk::~PlacementSdk() {
    // An ad still on screen holds the runtime paused, and nothing would resume it once the SDK is
    // gone.
    m_screen.end(m_rt);
}

std::string PlacementSdk::placementSetting(const std::string& placementId, const std::string& key,
                                           const std::string& fallback) const {
    const Settings& s = m_rt.settings();
    // The placement's own key wins over the general one. With placementsdk.fill false and
    // placementsdk.placement.abc.fill true, only abc gets ads. The fallbacks that callers pass
    // repeat the defaults in kPlacementKeys, so change both together.
    if (auto v = s.given("placementsdk.placement." + placementId + "." + key)) {
        return *v;
    }
    return s.given("placementsdk." + key).value_or(fallback);
}

double PlacementSdk::placementNumber(const std::string& placementId, const std::string& key,
                                     double fallback) const {
    // A value that cannot be read as a number yields the fallback, and a negative one becomes 0.
    return std::max(0.0, Settings::readDouble(placementSetting(placementId, key, "")).value_or(fallback));
}

void PlacementSdk::initialize() {
    m_calls.push_back("initialize");
    // The flag is read when a load is requested. A load requested earlier reports failure and is
    // not retried by a later initialize().
    m_initialized = !m_rt.settings().getBool("placementsdk.init-fail");
}

std::shared_ptr<PlacementAdView> PlacementSdk::createAdView(const std::string& placementId,
                                                            PlacementAdSize size) {
    m_calls.push_back("create-ad-view " + placementId);
    std::shared_ptr<PlacementAdView> ad(new PlacementAdView(*this, m_alive, placementId, size));
    // m_live owns the ad until release(), so it survives even if the app drops its pointer.
    // m_views holds weak references in creation order, which decides which banner is drawn on top
    // and which takes a tap.
    m_live.push_back(ad);
    m_views.push_back(ad);
    return ad;
}

std::shared_ptr<PlacementInterstitialAd> PlacementSdk::createInterstitial(const std::string& placementId) {
    m_calls.push_back("create-interstitial " + placementId);
    std::shared_ptr<PlacementInterstitialAd> ad(new PlacementInterstitialAd(*this, m_alive, placementId));
    m_live.push_back(ad);
    return ad;
}

std::shared_ptr<PlacementRewardedVideoAd>
PlacementSdk::createRewardedVideo(const std::string& placementId, std::optional<std::string> rewardData) {
    m_calls.push_back("create-rewarded-video " + placementId);
    std::shared_ptr<PlacementRewardedVideoAd> ad(
        new PlacementRewardedVideoAd(*this, m_alive, placementId, std::move(rewardData)));
    m_live.push_back(ad);
    return ad;
}

void PlacementSdk::notify(const std::shared_ptr<PlacementAd>& ad, double delay,
                          std::function<void()> deliver) {
    // The captured pointer keeps the ad alive until delivery. mayNotify() is asked at delivery,
    // not at posting, so an ad whose registered object died in between stays silent.
    m_queue.post(delay, [ad, deliver = std::move(deliver)] {
        if (ad->mayNotify()) {
            deliver();
        }
    });
}

void PlacementSdk::load(PlacementAd& ad) {
    const std::string& id = ad.placementId();
    m_calls.push_back("load " + id);
    if (ad.released()) {
        m_rt.log().write("PlacementSdk: load: the ad was released");
        return;
    }
    if (ad.m_state == PlacementAd::State::Showing) {
        m_rt.log().write("PlacementSdk: load: the ad is on screen");
        return;
    }
    // Loading a loaded ad again takes it back to Loading, so a full-screen ad cannot be shown
    // until the new result arrives.
    ad.m_state = PlacementAd::State::Loading;
    // The result remembers the number of its load. If load() runs twice and gets 1 and then 2, the
    // first result finds 2 in the ad and is dropped.
    const uint64_t generation = ++ad.m_generation;
    std::shared_ptr<PlacementAd> self = ad.shared_from_this();
    // A load result counts only for the latest load of an ad that was not released meanwhile.
    auto result = [self, generation](bool loaded, std::string error) {
        if (self->m_generation != generation || self->released()) {
            return;
        }
        // The state changes before the listener is told, so a loaded handler can call show()
        // straight away.
        self->m_state = loaded ? PlacementAd::State::Loaded : PlacementAd::State::Failed;
        if (loaded) {
            self->deliverLoaded();
        } else {
            self->deliverFailed(error);
        }
    };
    if (!m_initialized) {
        // Even this immediate failure is queued, so the app's handler does not run while load() is
        // still on the stack.
        notify(self, 0, [result] { result(false, "PlacementSdk is not initialized"); });
        return;
    }
    const std::string fill = placementSetting(id, "fill", "true");
    // The setting is read as text here, and these four words mean no ad; other text counts as a
    // fill. The answer is fixed at the request, so changing the setting during the latency has no
    // effect on this load.
    const bool fills = !(fill == "false" || fill == "0" || fill == "no" || fill == "off");
    notify(self, placementNumber(id, "latency", 0.5),
           [result, fills] { result(fills, fills ? std::string() : "no fill for this placement"); });
}

void PlacementSdk::release(PlacementAd& ad) {
    // Both counters take in repeated calls, which are counted once more in m_repeatedReleases and
    // otherwise change nothing.
    ++m_releaseCalls;
    ++ad.m_releaseCalls;
    m_calls.push_back("release " + ad.placementId());
    if (ad.released()) {
        ++m_repeatedReleases;
        return;
    }
    ad.m_state = PlacementAd::State::Released;
    // Raising the number makes the result of a load still under way out of date.
    ++ad.m_generation;
    if (auto* view = dynamic_cast<PlacementAdView*>(&ad)) {
        view->m_visible = false;
    }
    // Releasing the ad on screen takes it down and resumes the runtime without going through
    // closeFullScreen(), so no reward or closed notification follows.
    if (m_showing.get() == &ad) {
        m_showing.reset();
        m_screen.end(m_rt);
    }
    // This has to come last: m_live may hold the final reference, so ad must not be touched
    // afterwards.
    std::erase_if(m_live, [&](const std::shared_ptr<PlacementAd>& a) { return a.get() == &ad; });
}

bool PlacementSdk::showFullScreen(PlacementAd& ad, AdSandboxFullScreen::Kind kind) {
    const std::string& id = ad.placementId();
    m_calls.push_back("show " + id);
    if (ad.m_state != PlacementAd::State::Loaded) {
        m_rt.log().write(ad.released() ? "PlacementSdk: show: the ad was released"
                                       : "PlacementSdk: show: the ad has not loaded");
        return false;
    }
    const std::string mode = placementSetting(id, "show", "watch");
    // This mode throws where the other refusals return false, so callers of show() must be ready
    // for both. The ad stays Loaded.
    if (mode == "failed") {
        throw PlacementSdkError("PlacementSdk: the ad could not be shown");
    }
    if (!m_screen.begin(m_rt, kind, AdSandboxFullScreen::modeOf(mode), placementNumber(id, "duration", 5),
                        id)) {
        m_rt.log().write("PlacementSdk: show: another full-screen ad is up");
        return false;
    }
    // The state changes only once the screen has accepted the ad. One refused because another is
    // up stays Loaded and can be shown later.
    ad.m_state = PlacementAd::State::Showing;
    // This reference keeps the ad alive while it is on screen and tells tick() whose clicks and
    // outcome to report.
    m_showing = ad.shared_from_this();
    notify(m_showing, 0, [ad = m_showing] {
        // Each kind of ad has its own listener type, so the concrete class must be found before
        // calling it.
        if (auto* i = dynamic_cast<PlacementInterstitialAd*>(ad.get())) {
            call(i->m_listener.impressionLogged);
        } else if (auto* r = dynamic_cast<PlacementRewardedVideoAd*>(ad.get())) {
            call(r->m_listener.impressionLogged);
        }
    });
    return true;
}

void PlacementSdk::closeFullScreen(AdSandboxFullScreen::Outcome outcome) {
    std::shared_ptr<PlacementAd> ad = std::exchange(m_showing, nullptr);
    if (!ad) {
        return;
    }
    // A shown ad is used up: show() refuses it until it has been loaded again.
    ad->m_state = PlacementAd::State::Shown;
    const std::string& id = ad->placementId();
    const bool closes = placementSetting(id, "teardown", "close") != "no-close";
    // What the closing screen reports is delivered even if the app releases the ad on the way.
    if (auto r = std::dynamic_pointer_cast<PlacementRewardedVideoAd>(ad)) {
        // The notifications share one due time and therefore arrive in posting order: reward,
        // closed, activityDestroyed. A skipped video gets no reward notification, neither
        // confirmed nor refused.
        if (outcome == AdSandboxFullScreen::Outcome::Completed) {
            const bool confirmed = placementSetting(id, "reward", "confirmed") != "refused";
            notify(ad, 0, [r, confirmed] {
                call(confirmed ? r->m_listener.rewardConfirmed : r->m_listener.rewardRefused);
            });
        }
        // With no-close the closed notification is left out, but activityDestroyed still arrives.
        if (closes) {
            notify(ad, 0, [r] { call(r->m_listener.closed); });
        }
        notify(ad, 0, [r] { call(r->m_listener.activityDestroyed); });
    } else if (auto i = std::dynamic_pointer_cast<PlacementInterstitialAd>(ad)) {
        if (closes) {
            notify(ad, 0, [i] { call(i->m_listener.closed); });
        }
        notify(ad, 0, [i] { call(i->m_listener.activityDestroyed); });
    }
}

std::optional<AdSandboxFullScreen::View> PlacementSdk::fullScreen() const {
    return m_screen.view(m_rt.screenSize());
}

std::string PlacementSdk::fullScreenPlacement() const {
    return m_showing && m_screen.active() ? m_showing->placementId() : std::string();
}

Rect PlacementSdk::rectOf(const PlacementAdView& view) const {
    const Vec2 screen = m_rt.screenSize();
    // The number behind the size enumerator is the banner's height in units.
    const auto height = static_cast<float>(static_cast<int>(view.size()));
    if (view.position() == PlacementAdPosition::Custom) {
        return sandboxBannerRectAt(screen, height, view.customY());
    }
    return sandboxBannerRect(screen, height, view.position() == PlacementAdPosition::Top);
}

std::vector<PlacementSdk::AdViewOnScreen> PlacementSdk::adViewsOnScreen() const {
    std::vector<AdViewOnScreen> out;
    for (const auto& weak : m_views) {
        if (auto v = weak.lock(); v && v->visible()) {
            out.push_back({v->placementId(), v->position(), v->customY(), rectOf(*v)});
        }
    }
    return out;
}

// Frame ---------------------------------------------------------------------------------------------

void PlacementSdk::tick() {
    const double dt = m_rt.time().unscaledDeltaTime;
    // The clock moves before taps and the ad are handled, so what they post with zero delay is due
    // in this frame's deliverDue(). A latency of 0.5 runs from the clock's value when load() was
    // called.
    m_queue.advance(dt);
    std::erase_if(m_views, [](const std::weak_ptr<PlacementAdView>& w) { return w.expired(); });
    if (m_screen.active()) {
        // The screen takes itself down on Completed or Skipped. closeFullScreen() then only
        // updates the ad and posts its notifications, while a click leaves the ad up.
        const auto outcome = m_screen.tick(m_rt, dt);
        if (outcome == AdSandboxFullScreen::Outcome::Clicked && m_showing) {
            notify(m_showing, 0, [ad = m_showing] {
                if (auto* i = dynamic_cast<PlacementInterstitialAd*>(ad.get())) {
                    call(i->m_listener.clicked);
                } else if (auto* r = dynamic_cast<PlacementRewardedVideoAd*>(ad.get())) {
                    call(r->m_listener.clicked);
                }
            });
        } else if (outcome == AdSandboxFullScreen::Outcome::Completed ||
                   outcome == AdSandboxFullScreen::Outcome::Skipped) {
            closeFullScreen(outcome);
        }
        // A tap made while the full-screen ad is up, even the one that closes it, must not reach a
        // banner beneath.
        return;
    }
    const InputState& in = m_rt.input();
    if (!in.pointerPressed()) {
        return;
    }
    // The latest visible ad view under the pointer takes the tap.
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
        auto v = it->lock();
        if (v && v->visible() && rectOf(*v).contains(in.pointerPosition)) {
            notify(v, 0, [v] { call(v->m_listener.clicked); });
            break;
        }
    }
}

void PlacementSdk::deliverDue() {
    m_queue.deliverDue(m_rt, "PlacementSdk notification");
}

bool PlacementSdk::drawFullScreen() {
    // No view means no ad is up, and returning false lets AdSandboxSystem go on to the banners.
    if (auto view = fullScreen()) {
        drawSandboxFullScreen(m_rt, *view, "PlacementSdk", fullScreenPlacement());
        return true;
    }
    return false;
}

void PlacementSdk::drawBanners() {
    for (const AdViewOnScreen& v : adViewsOnScreen()) {
        drawSandboxBanner(m_rt, v.rect, "Test Ad", "PlacementSdk " + v.placementId);
    }
}

} // namespace sk
