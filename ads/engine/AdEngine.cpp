#include "ads/engine/AdEngine.h"

#include "ads/engine/AdSdkDescription.h"
#include "ads/engine/AdTrace.h"

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "platform/core/SettingRegistry.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "platform/services/SocialService.h"
#include "shell/PrefsKeys.h"

#include <algorithm>
#include <exception>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingText("adconfig.base-url", "http://127.0.0.1:8077", "the ad configuration server's address"),
    sk::settingText("adconfig.test-url", "",
                    "one address all three configuration requests are posted to (development)"),
    sk::settingText("adconfig.devpage-url", "",
                    "the development page the configuration requests are also posted to"),
    sk::settingDecimal("ads.request-timeout", "15", 0, 3600,
                       "seconds a rewarded video (and any ad request) is waited for"),
    sk::settingDecimal("ads.interstitial.wait", "3", 0, 3600,
                       "seconds the game over waits for a late interstitial"),
    sk::settingBool("ads.preload", true,
                    "load the next interstitial and rewarded video ahead of their break"),
    sk::settingBool("ads.dev-all-sdks", false,
                    "the ZoneSdk and PlacementSdk adapters take part too (development)"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

thread_local AdEvent<AdEngine::LoadingAd> AdEngine::OnLoadingAd{"OnLoadingAd"};
thread_local AdEvent<AdEngine::AdComplete> AdEngine::OnAdLoaded{"OnAdLoaded"};
thread_local AdEvent<AdEngine::AdComplete> AdEngine::OnSorryPrompt{"OnSorryPrompt"};
thread_local AdEvent<AdEngine::InterLoadingAd> AdEngine::OnInterLoadingAd{"OnInterLoadingAd"};
thread_local AdEvent<AdEngine::InterAdComplete> AdEngine::OnInterAdLoaded{"OnInterAdLoaded"};
thread_local bool AdEngine::is_zone_configured = false;
thread_local Ref<AdEngine> AdEngine::_instance;
thread_local bool AdEngine::rewardPending = false;
thread_local AdSdkTable AdEngine::sdkAdapters;

namespace {
/// The engine `_instance` refers to, so that a freed engine can drop the reference to itself.
thread_local const AdEngine* g_instanceEngine = nullptr;
} // namespace

SK_STATIC_RESET([] {
    AdEngine::OnLoadingAd.clear();
    AdEngine::OnAdLoaded.clear();
    AdEngine::OnSorryPrompt.clear();
    AdEngine::OnInterLoadingAd.clear();
    AdEngine::OnInterAdLoaded.clear();
    AdEngine::is_zone_configured = false;
    AdEngine::_instance = {};
    AdEngine::rewardPending = false;
    AdEngine::sdkAdapters.clear();
    g_instanceEngine = nullptr;
});

AdEngine::~AdEngine() {
    // `_instance` is never cleared while the engine lives, but a freed engine must not stay reachable:
    // through the checked reference a later use then raises MissingReferenceError.
    if (g_instanceEngine == this) {
        _instance = {};
        g_instanceEngine = nullptr;
    }
}

void AdEngine::awake() {
    // Development: with "ads.dev-all-sdks" the development SDKs (ZoneSdk, PlacementSdk) survive the list
    // filter as well, for the formats they serve.
    if (settings().getBool("ads.dev-all-sdks")) {
        for (AdFormat format : kAdFormats) {
            std::vector<SdkId>& set = format == AdFormat::Banner         ? BannersdkArray
                                      : format == AdFormat::Interstitial ? FullsdkArray
                                                                         : RewardedsdkArray;
            for (const AdSdkDescription& sdk : AdSdks::all()) {
                const bool serves =
                    std::find(sdk.formats.begin(), sdk.formats.end(), format) != sdk.formats.end();
                if (sdk.developmentOnly && serves && std::find(set.begin(), set.end(), sdk.id) == set.end()) {
                    set.push_back(sdk.id);
                }
            }
        }
    }
    _instance = Ref<AdEngine>(*this);
    g_instanceEngine = this;
    // Only a consent stored by an earlier launch counts; without a preference store there is none.
    PreferenceStore* prefs = runtime().findService<PreferenceStore>();
    m_consent = prefs && PrefsKeys::isPrivacyPolicy.get(*prefs) == PrefsKeys::PrivacyGiven;
    if (m_consent) {
        runConsentedSteps();
    }
}

void AdEngine::runConsentedSteps() {
    // Creation's steps in their order (start-up test, sign-in, identity), then start's posts when the
    // engine has started. Each is guarded on its own, so a missing platform piece costs only that step.
    Runtime& rt = runtime();
    rt.guard(this, "TestUrl", [&] { startRoutine(TestUrl()); });
    Configure_play_service();
    getAndroidId();
    if (m_started) {
        FetchBannerDetail();
        FetchIntertetialDetail();
        FetchVideoAddDetail();
    }
}

void AdEngine::consentGiven() {
    if (m_consent || m_withdrawn) {
        return; // a withdrawn consent is asked for again at the next launch
    }
    m_consent = true;
    runConsentedSteps();
}

void AdEngine::consentWithdrawn() {
    HideAds();
    m_consent = false;
    m_withdrawn = true;
    log().write("ad engine: consent withdrawn; no more posts or ads until it is given again");
}

void AdEngine::start() {
    Runtime& rt = runtime();
    rt.guard(this, "start: sleep time-out", [&] { rt.service<Screen>().sleepTimeout = Screen::NeverSleep; });
    m_started = true;
    if (!m_consent) {
        return;
    }
    FetchBannerDetail();
    FetchIntertetialDetail();
    FetchVideoAddDetail();
}

void AdEngine::update() {
    checkDeadlines();
    AdCoVideoAdCalling::is_reward_btn = canRequestVideo();
}

void AdEngine::onDestroy() {
    sdkAdapters.forEach([&](AdSdkAdapter& a) { a.onEngineDestroyed(*this); });
}

void AdEngine::Configure_play_service() {
    try {
        Ref<AdEngine> self(*this);
        runtime().service<SocialService>().authenticate([self](bool success) {
            if (AdEngine* e = self.tryGet(); e && success) {
                e->is_login = true;
            }
        });
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: sign-in request failed: ") + e.what());
    }
}

bool AdEngine::Login() {
    try {
        Ref<AdEngine> self(*this);
        runtime().service<SocialService>().authenticate([self](bool success) {
            if (AdEngine* e = self.tryGet()) {
                e->is_login = success;
            }
        });
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: sign-in request failed: ") + e.what());
    }
    return is_login;
}

} // namespace sk
