#include "ads/engine/AdEngine.h"

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"
#include "platform/services/Screen.h"
#include "platform/services/SocialService.h"

#include <algorithm>
#include <exception>

namespace sk {

AdEvent<AdEngine::LoadingAd> AdEngine::OnLoadingAd{"OnLoadingAd"};
AdEvent<AdEngine::AdComplete> AdEngine::OnAdLoaded{"OnAdLoaded"};
AdEvent<AdEngine::AdComplete> AdEngine::OnSorryPrompt{"OnSorryPrompt"};
AdEvent<AdEngine::InterLoadingAd> AdEngine::OnInterLoadingAd{"OnInterLoadingAd"};
AdEvent<AdEngine::InterAdComplete> AdEngine::OnInterAdLoaded{"OnInterAdLoaded"};
bool AdEngine::is_zone_configured = false;
Ref<AdEngine> AdEngine::_instance;
bool AdEngine::rewardPending = false;
AdSdkTable AdEngine::sdkAdapters;

namespace {
/// The engine `_instance` refers to, so that a freed engine can drop the reference to itself.
const AdEngine* g_instanceEngine = nullptr;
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
    // Development: with "ads.dev-all-sdks" ZoneSdk and PlacementSdk survive the list filter as well.
    if (settings().getBool("ads.dev-all-sdks", false)) {
        for (std::vector<SdkId>* set : {&BannersdkArray, &FullsdkArray, &RewardedsdkArray}) {
            for (SdkId id : {SdkId::ZoneSdk, SdkId::PlacementSdk}) {
                if (std::find(set->begin(), set->end(), id) == set->end()) {
                    set->push_back(id);
                }
            }
        }
    }
    // Each step is guarded on its own, so a missing platform piece costs only that step.
    Runtime& rt = runtime();
    rt.guard(this, "TestUrl", [&] { startRoutine(TestUrl()); });
    _instance = Ref<AdEngine>(*this);
    g_instanceEngine = this;
    Configure_play_service();
    getAndroidId();
}

void AdEngine::start() {
    Runtime& rt = runtime();
    rt.guard(this, "start: sleep time-out", [&] { rt.service<Screen>().sleepTimeout = Screen::NeverSleep; });
    FetchBannerDetail();
    FetchIntertetialDetail();
    FetchVideoAddDetail();
}

void AdEngine::update() {
    AdCoVideoAdCalling::is_reward_btn = true;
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
