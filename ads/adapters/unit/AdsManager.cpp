/*
 * Connects the AdEngine to UnitSdk through a scene component, AdsManager, that holds the ids, the
 * banner state and the SDK callbacks. The engine calls UnitAdapter, which finds the registered
 * manager, tells it which engine it serves and forwards the request. Banners are handled here in
 * steps driven by callbacks: initialise, load, then show, with ShowBanner entered again after each
 * step while the engine still wants a banner. Interstitials and rewarded videos are passed on to
 * two helper objects made in awake, so awake must run before any request.
 */
#include "ads/adapters/unit/AdsManager.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "platform/core/SettingRegistry.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"
#include "platform/services/Application.h"
#include "shell/AnalyticsHooks.h"

namespace {
// The ids: a value given here, else the scene's field, else the declared default.
const sk::SettingDecl kSettings[] = {
    sk::settingText("unitsdk.android-game-id", "sandbox-android", "the UnitSdk game id on Android"),
    sk::settingText("unitsdk.ios-game-id", "sandbox-ios", "the UnitSdk game id on iOS"),
    sk::settingText("unitsdk.android-banner-unit", "Banner_Android", "the banner ad unit on Android"),
    sk::settingText("unitsdk.ios-banner-unit", "Banner_iOS", "the banner ad unit on iOS"),
    sk::settingText("unitsdk.android-interstitial-unit", "Interstitial_Android",
                    "the interstitial ad unit on Android"),
    sk::settingText("unitsdk.ios-interstitial-unit", "Interstitial_iOS", "the interstitial ad unit on iOS"),
    sk::settingText("unitsdk.android-rewarded-unit", "Rewarded_Android", "the rewarded ad unit on Android"),
    sk::settingText("unitsdk.ios-rewarded-unit", "Rewarded_iOS", "the rewarded ad unit on iOS"),
    {"unitsdk.test-mode", sk::SettingType::Bool, "", 0, 0, false,
     "the SDK's test mode (default: the scene's)"},
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

// Thread-local, so each thread that runs a game has its own flag and its own registered manager.
thread_local bool AdsManager::isInitializeAds = false;
thread_local Ref<AdsManager> AdsManager::instance;

// Both values are static and would otherwise outlast the objects they describe. A flag left true
// would make InitializeAds return without ever calling the SDK.
SK_STATIC_RESET([] {
    AdsManager::isInitializeAds = false;
    AdsManager::instance = {};
});

namespace {

// Without an Application service the answer is false, so the Android ids are used.
bool onIos(const Runtime& rt) {
    const Application* app = rt.findService<Application>();
    return app && app->platform() == RuntimePlatform::IOS;
}

} // namespace

/// Forwards UnitSdk's initialisation notifications to the AdsManager while it lives.
class AdsManager::InitListener : public UnitInitializationListener {
public:
    explicit InitListener(AdsManager& owner) : m_owner(owner) {}
    void OnInitializationComplete() override {
        if (AdsManager* m = m_owner.tryGet()) {
            m->OnInitializationComplete();
        }
    }
    void OnInitializationFailed(UnitInitializationError error, const std::string& message) override {
        if (AdsManager* m = m_owner.tryGet()) {
            m->OnInitializationFailed(error, message);
        }
    }

private:
    // Held as a Ref because the SDK is given a shared listener that may outlive the manager; a
    // notification after that is dropped.
    Ref<AdsManager> m_owner;
};

void AdsManager::awake() {
    // The first living manager stays registered; a later one takes over only when that one is
    // gone.
    if (!instance.alive()) {
        instance = Ref<AdsManager>(*this);
    }

    const Settings& s = settings();
    // For an empty game id field with nothing given, the result is the declared "sandbox-android".
    // A field the scene filled in stays as it is, and a given value replaces either.
    auto setting = [&](std::string& field, const char* name) {
        if (auto v = s.given(name)) {
            field = *v;
        } else if (field.empty()) {
            field = s.get(name);
        }
    };
    setting(_androidGameId, "unitsdk.android-game-id");
    setting(_iOsGameId, "unitsdk.ios-game-id");
    setting(_androidBannerUnitId, "unitsdk.android-banner-unit");
    setting(_iOsBannerUnitId, "unitsdk.ios-banner-unit");
    setting(_androidInterUnitId, "unitsdk.android-interstitial-unit");
    setting(_iOsInterUnitId, "unitsdk.ios-interstitial-unit");
    setting(_androidRewardUnitId, "unitsdk.android-rewarded-unit");
    setting(_iOsRewardUnitId, "unitsdk.ios-rewarded-unit");
    if (auto v = s.given("unitsdk.test-mode")) {
        // A given text that does not read as a boolean leaves the scene's test mode unchanged.
        _testMode = Settings::readBool(*v).value_or(_testMode);
    }

    // Chosen after the settings are read, because these copies are what the helpers below and the
    // banner calls use; a later change to a platform field would not reach them.
    if (onIos(runtime())) {
        _bannerId = _iOsBannerUnitId;
        _interstitialId = _iOsInterUnitId;
        _rewardedId = _iOsRewardUnitId;
    } else {
        _bannerId = _androidBannerUnitId;
        _interstitialId = _androidInterUnitId;
        _rewardedId = _androidRewardUnitId;
    }

    unitInterstitial = std::make_shared<UnitInterstitial>(*this);
    unitRewarded = std::make_shared<UnitRewarded>(*this);
    unitInterstitial->_interstitialId = _interstitialId;
    unitInterstitial->_rewardedId = _rewardedId;
    unitRewarded->_rewardedId = _rewardedId;
    unitRewarded->_interstitialId = _interstitialId;
    m_initListener = std::make_shared<InitListener>(*this);
}

UnitSdk& AdsManager::sdk() const {
    return runtime().system<UnitSdk>();
}

AdEngine& AdsManager::engine() const {
    return m_engine.get();
}

AdEngine* AdsManager::engineIfAlive() const {
    return m_engine.tryGet();
}

// Called through managerFor on each forwarded request, so callbacks that arrive later report to
// the engine that asked last.
void AdsManager::serve(AdEngine& engine) {
    m_engine = Ref<AdEngine>(engine);
}

void AdsManager::reportAd(const std::string& text) {
    runtime().guard(this, "Ads_ANDROID", [&] { AnalyticsHooks::instance->Ads_ANDROID(text); });
}

void AdsManager::InitializeAds() {
    // The flag turns true only in OnInitializationComplete, so a start that failed does not block
    // another attempt.
    if (isInitializeAds) {
        return;
    }
    _gameId = onIos(runtime()) ? _iOsGameId : _androidGameId;
    sdk().initialize(_gameId, _testMode, _enablePerPlacementMode, m_initListener);
}

namespace {
/// Whether the engine wants a banner from UnitSdk now.
bool bannerWanted(const AdsManager& manager) {
    // With no living engine the answer is no, so a late callback neither loads nor shows a banner.
    const AdEngine* e = manager.engineIfAlive();
    return e && e->bannerWantedFrom(SdkId::UnitSdk);
}
} // namespace

void AdsManager::OnInitializationComplete() {
    // Set before ShowBanner is called, which would otherwise see an uninitialised SDK, start the
    // initialisation again and return.
    isInitializeAds = true;
    // A banner asked for before UnitSdk was ready is loaded now rather than at the next request.
    if (bannerWanted(*this)) {
        ShowBanner(banner_pos);
    }
}

// isInitializeAds stays false, so the next InitializeAds or ShowBanner tries again.
void AdsManager::OnInitializationFailed(UnitInitializationError, const std::string&) {}

// One call takes one step: start the SDK if it is not ready, load if there is no banner for this
// position, or show the one that is loaded. OnInitializationComplete and OnBannerLoaded call it
// again to take the next step.
void AdsManager::ShowBanner(BannerPos bannerPos) {
    if (!isInitializeAds) {
        InitializeAds();
        return;
    }
    // The callbacks capture a Ref instead of this, so they do nothing once the manager is gone.
    Ref<AdsManager> self(*this);
    UnitBannerOptions options;
    options.showCallback = [self] {
        if (AdsManager* m = self.tryGet()) {
            m->OnBannerShown();
        }
    };
    options.hideCallback = [self] {
        if (AdsManager* m = self.tryGet()) {
            m->OnBannerHidden();
        }
    };
    options.clickCallback = [self] {
        if (AdsManager* m = self.tryGet()) {
            m->OnBannerClicked();
        }
    };
    UnitSdk& unit = sdk();
    // A new position means a new load. Asking for the top while banner_pos is the bottom stores
    // the top, hides the loaded banner and loads again; OnBannerLoaded then calls back with the
    // stored position, this test no longer matches and the banner is shown.
    if (bannerPos != banner_pos) {
        banner_pos = bannerPos;
        if (unit.bannerIsLoaded()) {
            unit.bannerHide(true);
        }
        LoadBanner();
        return;
    }
    if (unit.bannerIsLoaded()) {
        unit.bannerShow(_bannerId, std::move(options));
        return;
    }
    LoadBanner();
}

void AdsManager::LoadBanner() {
    Ref<AdsManager> self(*this);
    UnitBannerLoadOptions options;
    options.loadCallback = [self] {
        if (AdsManager* m = self.tryGet()) {
            m->OnBannerLoaded();
        }
    };
    options.errorCallback = [self](const std::string& message) {
        if (AdsManager* m = self.tryGet()) {
            m->OnBannerError(message);
        }
    };
    // The position is handed to the SDK before the load that is to use it.
    SetBannerPosition(banner_pos);
    sdk().bannerLoad(_bannerId, std::move(options));
}

void AdsManager::SetBannerPosition(BannerPos bannerPos) {
    switch (bannerPos) {
    case BannerPos::Top_Center:
        _bannerPosition = UnitBannerPosition::TopCenter;
        break;
    case BannerPos::Bottom_Center:
        _bannerPosition = UnitBannerPosition::BottomCenter;
        break;
    }
    sdk().bannerSetPosition(_bannerPosition);
}

void AdsManager::HideBanner() {
    UnitSdk& unit = sdk();
    // Hidden with false, unlike the change of position in ShowBanner, which passes true. If the
    // SDK still reports the banner loaded, the next ShowBanner at the same position shows it
    // without a new load.
    if (unit.bannerIsLoaded()) {
        unit.bannerHide(false);
    }
}

void AdsManager::OnBannerLoaded() {
    AdTrace::heard(SdkId::UnitSdk, AdFormat::Banner, "OnBannerLoaded", AdTrace::News::Loaded);
    // Shown as soon as it is in while a banner is wanted; otherwise it waits, loaded and hidden.
    if (bannerWanted(*this)) {
        ShowBanner(banner_pos);
    }
}

void AdsManager::OnBannerError(const std::string& message) {
    AdTrace::heard(SdkId::UnitSdk, AdFormat::Banner, "OnBannerError", AdTrace::News::LoadFailed, message);
    // What follows a failed banner is the engine's decision; nothing is retried here. This needs
    // an engine set through serve.
    engine().Banner_load_failed();
}

void AdsManager::OnBannerShown() {}
void AdsManager::OnBannerHidden() {}
void AdsManager::OnBannerClicked() {}

void AdsManager::LoadInterstitial() {
    unitInterstitial->LoadInterstitial();
}
void AdsManager::ShowInterstitial() {
    unitInterstitial->ShowInterstitial();
}
void AdsManager::LoadRewarded() {
    unitRewarded->LoadRewarded();
}
void AdsManager::ShowRewarded() {
    unitRewarded->ShowRewarded();
}

// The engine's adapter --------------------------------------------------------------------------------

namespace {
/// The registered AdsManager, told which engine it serves.
AdsManager& managerFor(AdEngine& engine) {
    // Requires a registered manager, which installUnitAdapter provides by adding the component.
    AdsManager& m = *AdsManager::instance;
    m.serve(engine);
    return m;
}
} // namespace

void UnitAdapter::InitializeAds(AdEngine& engine) {
    managerFor(engine).InitializeAds();
}
void UnitAdapter::ShowBanner(AdEngine& engine, BannerPos pos) {
    managerFor(engine).ShowBanner(pos);
}
void UnitAdapter::HideBanner(AdEngine& engine) {
    // Before initialisation there can be no banner on screen from this manager, so the request
    // ends here.
    if (AdsManager::isInitializeAds) {
        managerFor(engine).HideBanner();
    }
}
void UnitAdapter::LoadInterstitial(AdEngine& engine) {
    managerFor(engine).LoadInterstitial();
}
void UnitAdapter::ShowInterstitial(AdEngine& engine) {
    managerFor(engine).ShowInterstitial();
}
void UnitAdapter::LoadRewarded(AdEngine& engine) {
    managerFor(engine).LoadRewarded();
}
void UnitAdapter::ShowRewarded(AdEngine& engine) {
    managerFor(engine).ShowRewarded();
}

AdSdkStatus UnitAdapter::status(const AdEngine&) const {
    // Uses tryGet, unlike managerFor, so the status can be asked with no manager alive; the banner
    // then counts as not visible.
    const AdsManager* m = AdsManager::instance.tryGet();
    return {AdsManager::isInitializeAds, m && m->sdk().bannerVisible()};
}

std::shared_ptr<UnitAdapter> installUnitAdapter(Runtime& rt) {
    if (!rt.findSystem<UnitSdk>()) {
        rt.addSystem<UnitSdk>(rt);
    }
    SceneObject& manager = rt.createObject("AdsManager");
    manager.addComponent<AdsManager>();
    // The manager has to survive scene changes, because UnitAdapter holds no state and reaches it
    // through the static instance on each request.
    rt.dontDestroyOnLoad(manager);
    return std::make_shared<UnitAdapter>();
}

AdSdkDescription unitSdkDescription() {
    return {.id = SdkId::UnitSdk,
            .name = "UnitSdk",
            .settingsPrefix = "unitsdk",
            .slot = "unit",
            .slotKeys = UnitSdk::slotKeys(),
            .sdkSettings = UnitSdk::sdkSettings(),
            .formats = {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded},
            .developmentOnly = false,
            .install = [](Runtime& rt) -> std::shared_ptr<AdSdkAdapter> { return installUnitAdapter(rt); }};
}

} // namespace sk
