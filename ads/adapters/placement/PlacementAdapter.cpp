/*
 * Carries an AdEngine's requests to PlacementSdk and turns the SDK's notifications back into
 * engine calls. A load creates an ad object, stores it in an engine field, attaches a listener and
 * only then starts loading; the listener's handlers later run against the same engine through
 * onEngine. Interstitial and rewarded handlers also hold a weak pointer to the ad they were made
 * for, so a late event acts on that ad even when the engine's field already holds a newer one.
 * Shows of those two formats go through showHeld, which gives every failure the same answer.
 */
#include "ads/adapters/placement/PlacementAdapter.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "platform/core/SettingRegistry.h"

#include <algorithm>
#include <exception>

namespace {
// The names are repeated as literals in PlacementIds::load and must match there. The defaults are
// the same constants that initialise the PlacementIds fields.
const sk::SettingDecl kSettings[] = {
    sk::settingText("placementsdk.banner-placement-id", sk::PlacementSdkTestIds::banner,
                    "the banner placement's id"),
    sk::settingText("placementsdk.interstitial-placement-id", sk::PlacementSdkTestIds::interstitial,
                    "the interstitial placement's id"),
    sk::settingText("placementsdk.rewarded-placement-id", sk::PlacementSdkTestIds::rewarded,
                    "the rewarded placement's id"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

namespace {

/// Wraps a handler so that it runs on the engine whose ad it was, and not at all once it is gone.
template <class Fn> auto onEngine(std::shared_ptr<PlacementAdapter> adapter, AdEngine& engine, Fn fn) {
    // The shared pointer keeps the adapter alive for as long as a listener holds this handler,
    // while the engine is held only through a Ref and looked up again on each event. The variadic
    // arguments let one wrapper serve events that carry nothing and events that carry an error
    // text.
    return [adapter = std::move(adapter), ref = Ref<AdEngine>(engine), fn](const auto&... args) {
        if (AdEngine* e = ref.tryGet()) {
            fn(*adapter, *e, args...);
        }
    };
}

// Takes whatever arguments an event passes, so the one object fits each listener slot that needs
// no action.
constexpr auto ignore = [](const auto&...) {};

// True for an empty view as well, so callers must check the length themselves.
bool digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Placement ids -------------------------------------------------------------------------------------

bool PlacementIds::wellFormed(std::string_view id) {
    // The length test comes first because it makes the rest valid: id[16] and substr(17) need a
    // string that long. The 33 characters are digits at 0 to 15, the underscore at 16 and digits
    // at 17 to 32.
    return id.size() == 33 && id[16] == '_' && digits(id.substr(0, 16)) && digits(id.substr(17));
}

// Ids are checked but never rejected: the caller gets a full set whatever the log says.
PlacementIds PlacementIds::load(const Settings& settings, DeviceLog& log) {
    PlacementIds ids;
    auto read = [&](std::string& field, const char* name) {
        // The field still holds its compiled default here, so a setting that was not given leaves
        // that default in place.
        field = settings.given(name).value_or(field);
        if (!wellFormed(field)) {
            // Only the length is reported: a value of "123" is logged as having 3 characters,
            // without the text itself.
            log.write(std::string("PlacementSdk: setting ") + name +
                      " is malformed: it must be 16 decimal digits, an underscore and 16 more decimal digits "
                      "(33 characters); it has " +
                      std::to_string(field.size()) + " characters; it is used as given.");
        }
    };
    read(ids.banner, "placementsdk.banner-placement-id");
    read(ids.interstitial, "placementsdk.interstitial-placement-id");
    read(ids.rewarded, "placementsdk.rewarded-placement-id");
    auto app = [](const std::string& id) { return id.substr(0, 16); };
    // App ids are compared only when all three ids are well formed, since the first 16 characters
    // of a malformed one mean nothing; that case has had its own log line already. Two comparisons
    // against the banner's id are enough to prove all three equal.
    if (wellFormed(ids.banner) && wellFormed(ids.interstitial) && wellFormed(ids.rewarded) &&
        !(app(ids.banner) == app(ids.interstitial) && app(ids.banner) == app(ids.rewarded))) {
        log.write(
            "PlacementSdk: the three placement ids do not start with the same 16-digit app id; they are "
            "used as given.");
    }
    return ids;
}

// Initialisation ------------------------------------------------------------------------------------

bool PlacementAdapter::isInitialized() const {
    return m_sdk->isInitialized();
}

void PlacementAdapter::InitializeAds(AdEngine&) {
    // The SDK's own state is asked rather than a flag kept here, so an SDK that was initialised
    // elsewhere is not initialised a second time.
    if (!m_sdk->isInitialized()) {
        m_sdk->initialize();
    }
}

// The engine's operations ---------------------------------------------------------------------------

void PlacementAdapter::ShowBanner(AdEngine& engine, BannerPos pos) {
    // Each show request is a fresh load; the banner appears later, from OnPlacementBannerLoaded.
    // Top_Center becomes code 1 and any other position becomes code 2.
    LoadBanner(engine, pos == BannerPos::Top_Center ? 1 : 2);
}

void PlacementAdapter::HideBanner(AdEngine& engine) {
    // The field keeps its reference; a repeated release is harmless.
    if (engine.adView) {
        release(engine.adView);
    }
}

void PlacementAdapter::LoadInterstitial(AdEngine& engine) {
    LoadPlacementInterstitial(engine);
}

void PlacementAdapter::ShowInterstitial(AdEngine& engine) {
    ShowPlacementInterstitial(engine);
}

void PlacementAdapter::LoadRewarded(AdEngine& engine) {
    LoadRewardedVideo(engine);
}

void PlacementAdapter::ShowRewarded(AdEngine& engine) {
    ShowRewardedVideo(engine);
}

void PlacementAdapter::onEngineDestroyed(AdEngine& engine) {
    if (engine.interstitialAd) {
        release(engine.interstitialAd);
    }
    if (engine.rewardedVideoAd) {
        release(engine.rewardedVideoAd);
    }
}

// Banner --------------------------------------------------------------------------------------------

void PlacementAdapter::LoadBanner(AdEngine& engine, int adPosition) {
    // Released before the field is overwritten, because the assignment below drops the engine's
    // reference to the old view.
    if (engine.adView) {
        release(engine.adView);
    }
    engine.adView = m_sdk->createAdView(m_ids.banner, PlacementAdSize::BannerHeight50);
    engine.adView->registerWith(engine.object());
    engine.currentAdViewPosition = adPosition;
    // shared_from_this needs the adapter to be owned by a shared_ptr already, which
    // installPlacementAdapter ensures with make_shared.
    auto self = shared_from_this();
    PlacementAdViewListener l;
    // The position travels with this load, whatever later loads ask for.
    l.loaded = onEngine(self, engine, [adPosition](PlacementAdapter& a, AdEngine& e) {
        a.OnPlacementBannerLoaded(e, adPosition);
    });
    l.failed = onEngine(self, engine, [](PlacementAdapter& a, AdEngine& e, const std::string& error) {
        a.OnPlacementBannerFailed(e, error);
    });
    l.impressionLogged = ignore;
    l.clicked = ignore;
    // The listener is attached before load so that no outcome can arrive while nobody is
    // listening.
    engine.adView->setListener(std::move(l));
    engine.adView->load();
}

void PlacementAdapter::OnPlacementBannerLoaded(AdEngine& engine, int adPosition) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Banner, "ad view loaded", AdTrace::News::Loaded);
    // The field can be empty here, since OnPlacementBannerFailed resets it.
    if (!engine.adView) {
        return;
    }
    // A banner that loads while banners are hidden (a run started meanwhile) is released, not shown.
    if (!engine.bannerWantedFrom(SdkId::PlacementSdk)) {
        release(engine.adView);
        return;
    }
    // ShowBanner passes only 1 or 2; code 0 is there for direct callers of LoadBanner. An unknown
    // code leaves the loaded view unshown.
    switch (adPosition) {
    case 0:
        engine.adView->show(PlacementAdPosition::Custom);
        break;
    case 1:
        engine.adView->show(PlacementAdPosition::Top);
        break;
    case 2:
        engine.adView->show(PlacementAdPosition::Bottom);
        break;
    default:
        break;
    }
}

void PlacementAdapter::OnPlacementBannerFailed(AdEngine& engine, const std::string& error) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Banner, "ad view failed", AdTrace::News::LoadFailed, error);
    // The failed view is released before the field lets go of it.
    release(engine.adView);
    // Emptied before the rotation below, so that if init_banner leads back to LoadBanner there is
    // no failed view left to release.
    engine.adView.reset();
    // The engine chooses the next banner SDK; the choice is stored in bannerId first and then
    // passed to init_banner as a plain number.
    engine.bannerId = engine.change_bannerPriority();
    engine.init_banner(static_cast<int>(engine.bannerId));
}

void PlacementAdapter::SetAdViewPosition(AdEngine& engine, int adPosition) {
    // Rejected before anything changes, so currentAdViewPosition never takes an out-of-range code
    // from here.
    if (adPosition < 0 || adPosition > 2) {
        return;
    }
    if (engine.adView) {
        if (adPosition == 0) {
            engine.adView->show(100.0f);
        } else {
            engine.adView->show(adPosition == 1 ? PlacementAdPosition::Top : PlacementAdPosition::Bottom);
        }
    }
    // Recorded even when no view is held, so ChangePosition continues from this code.
    engine.currentAdViewPosition = adPosition;
}

void PlacementAdapter::ChangePosition(AdEngine& engine) {
    // SetAdViewPosition stores the new code, so nothing is written here. Starting from 2, one call
    // shows the banner at coordinate 100.0 and stores 0, the next moves it to the top and stores
    // 1, and a third brings it back to the bottom with 2.
    switch (engine.currentAdViewPosition) {
    case 0:
        SetAdViewPosition(engine, 1);
        break;
    case 1:
        SetAdViewPosition(engine, 2);
        break;
    case 2:
        SetAdViewPosition(engine, 0);
        break;
    default:
        break;
    }
}

// Interstitial --------------------------------------------------------------------------------------

void PlacementAdapter::LoadPlacementInterstitial(AdEngine& engine) {
    // A held interstitial that is not on screen is superseded: released before the new one is made.
    // One on screen is released by its own close.
    if (engine.interstitialAd && !engine.interstitialAd->released() &&
        engine.interstitialAd->state() != PlacementAd::State::Showing) {
        release(engine.interstitialAd);
    }
    std::shared_ptr<PlacementInterstitialAd> ad = m_sdk->createInterstitial(m_ids.interstitial);
    engine.interstitialAd = ad;
    ad->registerWith(engine.object());
    auto self = shared_from_this();
    // The handlers capture a weak pointer because the ad holds its own listener: a strong one
    // would make the ad keep itself alive. It also ties each event to the ad that raised it,
    // whatever the engine's field holds by then.
    std::weak_ptr<PlacementInterstitialAd> weak = ad;
    PlacementInterstitialListener l;
    l.loaded =
        onEngine(self, engine, [](PlacementAdapter& a, AdEngine& e) { a.OnPlacementInterstitialLoaded(e); });
    l.failed = onEngine(self, engine, [weak](PlacementAdapter& a, AdEngine& e, const std::string& error) {
        // The failed ad is released before the engine hears of the failure, so a new load started
        // from loadAnswered finds it already finished. An expired pointer locks to null, which
        // release accepts.
        a.release(weak.lock());
        a.OnPlacementInterstitialFailed(e, error);
    });
    l.impressionLogged = ignore;
    l.clicked = ignore;
    l.closed = onEngine(self, engine, [weak](PlacementAdapter& a, AdEngine& e) {
        a.OnPlacementInterstitialClosed(e, weak.lock());
    });
    // A screen torn down without a close still ends the ad.
    l.activityDestroyed = onEngine(self, engine, [weak](PlacementAdapter& a, AdEngine&) {
        // The released check leaves alone an ad that its close, or a newer load, has already
        // ended.
        if (auto closed = weak.lock(); closed && !closed->released()) {
            a.release(closed);
        }
    });
    ad->setListener(std::move(l));
    ad->load();
}

void PlacementAdapter::OnPlacementInterstitialLoaded(AdEngine& engine) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Interstitial, "interstitial loaded", AdTrace::News::Loaded);
    engine.loadAnswered(AdFormat::Interstitial, true);
}

void PlacementAdapter::OnPlacementInterstitialFailed(AdEngine& engine, const std::string& error) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Interstitial, "interstitial failed",
                   AdTrace::News::LoadFailed, error);
    engine.loadAnswered(AdFormat::Interstitial, false);
}

// Needs no check of its own: showHeld treats an empty field as a failed show.
void PlacementAdapter::ShowPlacementInterstitial(AdEngine& engine) {
    showHeld(engine, engine.interstitialAd, AdFormat::Interstitial, "the interstitial could not be shown");
}

// Defined here rather than in the header because its callers, the interstitial and rewarded shows,
// are both in this file.
template <class Ad>
void PlacementAdapter::showHeld(AdEngine& engine, const std::shared_ptr<Ad>& ad, AdFormat format,
                                const char* failure) {
    // A failure raised by the show is absorbed here and answered as a failed show.
    bool shown = false;
    try {
        // With nothing held the test stops before the call, so a missing ad, a refused show and a
        // thrown std::exception all end with shown false and reach the engine as one showFailed.
        shown = ad && ad->show();
    } catch (const std::exception&) {
        shown = false;
    }
    if (!shown) {
        AdTrace::heard(SdkId::PlacementSdk, format, "show", AdTrace::News::ShowFailed, failure);
        engine.showFailed(format);
    }
}

void PlacementAdapter::OnPlacementInterstitialClosed(AdEngine&,
                                                     const std::shared_ptr<PlacementInterstitialAd>& ad) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Interstitial, "interstitial closed",
                   AdTrace::News::ShowEnded, "closed");
    // Releases the ad that closed rather than the one in the engine's field, which a load made
    // during the show may have replaced.
    release(ad);
}

// Rewarded video ------------------------------------------------------------------------------------

void PlacementAdapter::LoadRewardedVideo(AdEngine& engine) {
    // The same rule as for the interstitial: a video on screen is left to its own close or
    // tear-down, even though the field moves on to the new ad.
    if (engine.rewardedVideoAd && !engine.rewardedVideoAd->released() &&
        engine.rewardedVideoAd->state() != PlacementAd::State::Showing) {
        release(engine.rewardedVideoAd);
    }
    std::shared_ptr<PlacementRewardedVideoAd> ad = m_sdk->createRewardedVideo(m_ids.rewarded, std::nullopt);
    engine.rewardedVideoAd = ad;
    ad->registerWith(engine.object());
    auto self = shared_from_this();
    std::weak_ptr<PlacementRewardedVideoAd> weak = ad;
    PlacementRewardedListener l;
    l.loaded =
        onEngine(self, engine, [](PlacementAdapter& a, AdEngine& e) { a.OnPlacementRewardedLoaded(e); });
    l.failed = onEngine(self, engine, [weak](PlacementAdapter& a, AdEngine& e, const std::string& error) {
        // Released before the engine is told, as for a failed interstitial.
        a.release(weak.lock());
        a.OnPlacementRewardedFailed(e, error);
    });
    l.impressionLogged = ignore;
    l.clicked = ignore;
    // The reward hangs on this event alone; the closed and activityDestroyed handlers never touch
    // it.
    l.rewardConfirmed =
        onEngine(self, engine, [](PlacementAdapter& a, AdEngine& e) { a.OnPlacementRewardConfirmed(e); });
    l.rewardRefused = ignore;
    l.closed = onEngine(self, engine, [weak](PlacementAdapter& a, AdEngine& e) {
        a.OnPlacementRewardedClosed(e, weak.lock());
    });
    l.activityDestroyed = onEngine(self, engine, [weak](PlacementAdapter& a, AdEngine& e) {
        a.OnPlacementRewardedActivityDestroyed(e, weak.lock());
    });
    ad->setListener(std::move(l));
    ad->load();
}

void PlacementAdapter::OnPlacementRewardedLoaded(AdEngine& engine) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Rewarded, "rewarded video loaded", AdTrace::News::Loaded);
    // Starts the cycle of this flag: false once a video has loaded, true once one closes.
    // OnPlacementRewardedActivityDestroyed reads it to tell a tear-down after a close from one
    // without.
    engine.didClosevideo = false;
    engine.loadAnswered(AdFormat::Rewarded, true);
}

void PlacementAdapter::OnPlacementRewardedFailed(AdEngine& engine, const std::string& error) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Rewarded, "rewarded video failed",
                   AdTrace::News::LoadFailed, error);
    engine.loadAnswered(AdFormat::Rewarded, false);
}

void PlacementAdapter::ShowRewardedVideo(AdEngine& engine) {
    showHeld(engine, engine.rewardedVideoAd, AdFormat::Rewarded, "the rewarded video could not be shown");
}

void PlacementAdapter::OnPlacementRewardConfirmed(AdEngine& engine) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Rewarded, "reward confirmed", AdTrace::News::Other);
    // The server confirms only a video watched to the end; a skip sends nothing and a refusal is
    // refused. Closing or tearing down the screen plays no part.
    if (engine.rewardedAd) {
        engine.rewardedAd = false;
        AdEngine::rewardPending = true;
    }
}

void PlacementAdapter::OnPlacementRewardedClosed(AdEngine& engine,
                                                 const std::shared_ptr<PlacementRewardedVideoAd>& ad) {
    AdTrace::heard(SdkId::PlacementSdk, AdFormat::Rewarded, "rewarded video closed", AdTrace::News::ShowEnded,
                   "closed");
    // Set before the release, so a tear-down reported afterwards already counts as following a
    // close.
    engine.didClosevideo = true;
    release(ad);
}

void PlacementAdapter::OnPlacementRewardedActivityDestroyed(
    AdEngine& engine, const std::shared_ptr<PlacementRewardedVideoAd>& ad) {
    // Torn down without a close: the video still ends here. A reward already earned stays.
    if (!engine.didClosevideo && ad && !ad->released()) {
        release(ad);
    }
}

// Release -------------------------------------------------------------------------------------------

void PlacementAdapter::release(const std::shared_ptr<PlacementAdView>& ad) {
    if (ad) {
        ad->release();
    }
}

void PlacementAdapter::release(const std::shared_ptr<PlacementInterstitialAd>& ad) {
    if (ad) {
        ad->release();
    }
}

void PlacementAdapter::release(const std::shared_ptr<PlacementRewardedVideoAd>& ad) {
    if (ad) {
        ad->release();
    }
}

AdSdkStatus PlacementAdapter::status(const AdEngine&) const {
    // Visibility comes from the SDK's list of views on screen, not from engine.adView, because a
    // released view stays in that field.
    return {m_sdk->isInitialized(), !m_sdk->adViewsOnScreen().empty()};
}

std::shared_ptr<PlacementAdapter> installPlacementAdapter(Runtime& rt) {
    // An SDK that is already in the runtime is reused, so a second one is never added beside it.
    PlacementSdk* sdk = rt.findSystem<PlacementSdk>();
    if (!sdk) {
        sdk = &rt.addSystem<PlacementSdk>(rt);
    }
    // The adapter keeps a plain pointer to the SDK, so the runtime's PlacementSdk must outlive it.
    // The ids are read once here; settings changed later have no effect on this adapter.
    return std::make_shared<PlacementAdapter>(*sdk, PlacementIds::load(rt.settings(), rt.log()));
}

// Building the description installs nothing: the SDK and the adapter come into being only when the
// install function is called with a runtime.
AdSdkDescription placementSdkDescription() {
    return {
        .id = SdkId::PlacementSdk,
        .name = "PlacementSdk",
        .settingsPrefix = "placementsdk",
        .slot = "placement",
        .slotKeys = PlacementSdk::slotKeys(),
        .sdkSettings = PlacementSdk::sdkSettings(),
        .formats = {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded},
        .developmentOnly = true,
        .install = [](Runtime& rt) -> std::shared_ptr<AdSdkAdapter> { return installPlacementAdapter(rt); }};
}

} // namespace sk
