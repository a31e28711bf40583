// Choice of SDK and the fallback down the interstitial and rewarded priority lists.

#include "ads/engine/AdEngine.h"

#include "platform/services/Application.h"

#include <algorithm>
#include <exception>

namespace sk {

namespace {
std::int32_t length(const std::vector<SdkId>& list) {
    return static_cast<std::int32_t>(list.size());
}
bool contains(const std::vector<SdkId>& list, SdkId id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}
bool reachable(const Runtime& rt) {
    return rt.service<Application>().internetReachability() != NetworkReachability::NotReachable;
}
} // namespace

void AdEngine::removeUnsupported(std::vector<SdkId>& list, const std::vector<SdkId>& supported) {
    size_t i = 0;
    while (i < list.size()) {
        RemoveItem = !contains(supported, list[i]);
        if (RemoveItem) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i)); // the next entry moved into place i
        } else {
            ++i;
        }
    }
}

void AdEngine::removeExtraBanId() {
    removeUnsupported(bannerPriority, BannersdkArray);
}
void AdEngine::removeExtraFullId() {
    removeUnsupported(fulladPriority, FullsdkArray);
}
void AdEngine::removeExtraVideoId() {
    removeUnsupported(videoadPriority, RewardedsdkArray);
}

void AdEngine::initializeList(std::vector<SdkId>& list, const std::vector<SdkId>& supported, SdkId& currentId,
                              std::int32_t position) {
    removeUnsupported(list, supported);
    zoneAd = contains(list, SdkId::ZoneSdk);
    placementAd = contains(list, SdkId::PlacementSdk);
    unitAd = contains(list, SdkId::UnitSdk);
    if (zoneAd && !is_zone_configured) {
        ConfigureAds();
    }
    if (placementAd) {
        if (PlacementSdkAdapter* p = sdkAdapters.placement.get(); p && !p->isInitialized()) {
            p->initialize(*this);
        }
    }
    if (unitAd) {
        if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
            u->InitializeAds();
        }
    }
    if (position >= 0 && position < length(list)) {
        currentId = list[static_cast<size_t>(position)];
    }
}

void AdEngine::initializefulladSdk() {
    if (fulladPriority.empty()) {
        fullAdId = SdkId::UnitSdk;
        return;
    }
    initializeList(fulladPriority, FullsdkArray, fullAdId, fullAdPriorityIndex);
}

void AdEngine::initializevideoadSdk() {
    if (videoadPriority.empty()) {
        rewardAdId = SdkId::UnitSdk;
        return;
    }
    initializeList(videoadPriority, RewardedsdkArray, rewardAdId, videoAdPriorityIndex);
}

// Interstitials ----------------------------------------------------------------------------------------

void AdEngine::fullAd() {
    if (!reachable(runtime())) {
        return;
    }
    OnInterLoadingAd.fire();
    fullAd_Inter();
}

void AdEngine::fullAd_Inter() {
    if (fulladType == 2 && !fulladPriority.empty()) {
        rewardedAd = false;
        intertetialvideoAd();
    } else if (fulladType == 1 && !fulladPriority.empty()) {
        showIntertetialAd();
    }
}

void AdEngine::showIntertetialAd() {
    rewardedAd = false;
    fullAdId = fulladPriority.front();
    fullAdPriorityIndex = 0;
    CheckRequestFullad();
}

void AdEngine::CheckRequestFullad() {
    switch (fullAdId) {
    case SdkId::UnitSdk:
        if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
            u->LoadInterstitial();
        }
        break;
    case SdkId::ZoneSdk:
        RequestFullad();
        break;
    case SdkId::PlacementSdk:
        LoadPlacementInterstitial();
        break;
    default:
        break;
    }
}

void AdEngine::showAfterResponse(bool show) {
    if (show) {
        OnInterAdLoaded.fire();
        switch (fullAdId) {
        case SdkId::UnitSdk:
            if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
                u->ShowInterstitial();
            }
            break;
        case SdkId::PlacementSdk:
            ShowPlacementInterstitial();
            break;
        case SdkId::ZoneSdk:
            if (Ad_interstitial) {
                if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
                    z->show(*this, *Ad_interstitial);
                }
                Ad_interstitial.reset();
            }
            break;
        default:
            break;
        }
        return;
    }
    if (fullAdPriorityIndex < length(fulladPriority) - 1) {
        ++fullAdPriorityIndex;
        fullAdId = fulladPriority[static_cast<size_t>(fullAdPriorityIndex)];
        if (fullAdId != SdkId::ReservedSdk5) {
            CheckRequestFullad();
        }
    } else {
        OnInterAdLoaded.fire();
    }
}

// Rewarded videos --------------------------------------------------------------------------------------

void AdEngine::videoAd() {
    // Two stages, each absorbing its own failures: a failing reachability query does not stop the
    // request, a failure while starting the request ends it.
    try {
        if (!reachable(runtime())) {
            OnSorryPrompt.fire();
            return;
        }
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: videoAd: reachability check failed: ") + e.what());
    }
    try {
        if (videoadPriority.empty()) {
            return;
        }
        rewardedAd = true;
        rewardAdId = videoadPriority.front();
        videoAdPriorityIndex = 0;
        OnLoadingAd.fire();
        CheckRequestVideoad();
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: videoAd: request failed: ") + e.what());
    }
}

void AdEngine::intertetialvideoAd() {
    try {
        if (!reachable(runtime())) {
            return;
        }
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: intertetialvideoAd: reachability check failed: ") + e.what());
    }
    try {
        if (videoadPriority.size() < 2) {
            return;
        }
        rewardedAd = false;
        rewardAdId = videoadPriority.front();
        videoAdPriorityIndex = 0;
        OnLoadingAd.fire();
        CheckfulladRequestVideoad();
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: intertetialvideoAd: request failed: ") + e.what());
    }
}

void AdEngine::loadVideoFor(SdkId id) {
    switch (id) {
    case SdkId::UnitSdk:
        if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
            u->LoadRewarded();
        }
        break;
    case SdkId::ZoneSdk:
        RequestvideoAd();
        break;
    case SdkId::PlacementSdk:
        LoadRewardedVideo();
        break;
    default:
        break;
    }
}

void AdEngine::CheckRequestVideoad() {
    loadVideoFor(rewardAdId);
}

void AdEngine::CheckfulladRequestVideoad() {
    loadVideoFor(rewardAdId);
}

void AdEngine::showVideoAfterResponse(bool show) {
    if (show) {
        OnAdLoaded.fire();
        switch (rewardAdId) {
        case SdkId::UnitSdk:
            if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
                u->ShowRewarded();
            }
            break;
        case SdkId::PlacementSdk:
            ShowRewardedVideo();
            break;
        case SdkId::ZoneSdk:
            if (Ad) {
                if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
                    z->show(*this, *Ad);
                }
                Ad.reset();
            }
            break;
        default:
            break;
        }
        return;
    }
    if (videoAdPriorityIndex >= length(videoadPriority)) {
        return;
    }
    if (videoAdPriorityIndex < length(videoadPriority) - 1) {
        ++videoAdPriorityIndex;
        rewardAdId = videoadPriority[static_cast<size_t>(videoAdPriorityIndex)];
        CheckRequestVideoad();
    } else {
        OnAdLoaded.fire();
        OnSorryPrompt.fire();
    }
}

// ZoneSdk and PlacementSdk operations -------------------------------------------------------------------

void AdEngine::ConfigureAds() {
    if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
        z->ConfigureAds(*this);
    }
}
void AdEngine::RequestFullad() {
    if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
        z->RequestFullad(*this);
    }
}
void AdEngine::RequestvideoAd() {
    if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
        z->RequestvideoAd(*this);
    }
}
void AdEngine::RequestBannerAd(bool top) {
    if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
        z->RequestBannerAd(*this, top);
    }
}
void AdEngine::Destroy_adview() {
    if (ZoneSdkAdapter* z = sdkAdapters.zone.get()) {
        z->Destroy_adview(*this);
    }
}
void AdEngine::LoadBanner(int adPosition) {
    if (PlacementSdkAdapter* p = sdkAdapters.placement.get()) {
        p->LoadBanner(*this, adPosition);
    }
}
void AdEngine::LoadPlacementInterstitial() {
    if (PlacementSdkAdapter* p = sdkAdapters.placement.get()) {
        p->LoadPlacementInterstitial(*this);
    }
}
void AdEngine::ShowPlacementInterstitial() {
    if (PlacementSdkAdapter* p = sdkAdapters.placement.get()) {
        p->ShowPlacementInterstitial(*this);
    }
}
void AdEngine::LoadRewardedVideo() {
    if (PlacementSdkAdapter* p = sdkAdapters.placement.get()) {
        p->LoadRewardedVideo(*this);
    }
}
void AdEngine::ShowRewardedVideo() {
    if (PlacementSdkAdapter* p = sdkAdapters.placement.get()) {
        p->ShowRewardedVideo(*this);
    }
}

} // namespace sk
