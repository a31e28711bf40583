// Banner control: pick the banner SDK once the reply is in, show through it, hide every SDK's banner,
// and rotate through the banner list (wrapping) when a banner fails.

#include "ads/engine/AdEngine.h"

namespace sk {

void AdEngine::initializebannerSdk() {
    if (bannerPriority.empty()) {
        bannerId = SdkId::UnitSdk;
        return;
    }
    removeExtraBanId();
    if (bannerPriorityIndex >= 0 && bannerPriorityIndex < static_cast<std::int32_t>(bannerPriority.size())) {
        bannerId = bannerPriority[static_cast<size_t>(bannerPriorityIndex)];
    }
    // Runs even when the filter emptied the list, with the id that was current.
    init_banner(static_cast<int>(bannerId));
}

void AdEngine::init_banner(int id) {
    switch (static_cast<SdkId>(id)) {
    case SdkId::UnitSdk:
        if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
            u->InitializeAds();
        }
        break;
    case SdkId::PlacementSdk:
        if (PlacementSdkAdapter* p = sdkAdapters.placement.get(); p && !p->isInitialized()) {
            p->initialize(*this);
        }
        break;
    case SdkId::ZoneSdk:
        if (!is_zone_configured) {
            ConfigureAds();
        }
        break;
    default:
        break;
    }
}

SdkId AdEngine::change_bannerPriority() {
    const auto n = static_cast<std::int32_t>(bannerPriority.size());
    if (bannerPriorityIndex < n - 1) {
        ++bannerPriorityIndex;
    } else {
        bannerPriorityIndex = 0;
    }
    // An empty list has no entry to move to: the current SDK stays.
    if (n > 0) {
        bannerId = bannerPriority[static_cast<size_t>(bannerPriorityIndex)];
    }
    return bannerId;
}

void AdEngine::Banner_load_failed() {
    bannerId = change_bannerPriority();
    init_banner(static_cast<int>(bannerId));
}

void AdEngine::UnHideAds() {
    if (bannerPriority.empty()) {
        return;
    }
    is_banner = true;
    switch (bannerId) {
    case SdkId::UnitSdk:
        if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
            u->ShowBanner(BannerPos::Bottom_Center);
        }
        break;
    case SdkId::PlacementSdk:
        LoadBanner(2);
        break;
    case SdkId::ZoneSdk:
        if (is_zone_configured) {
            RequestBannerAd(false);
        }
        break;
    default:
        break;
    }
}

void AdEngine::UnHideAds(bool Top) {
    if (bannerPriority.empty()) {
        return;
    }
    is_banner = true;
    switch (bannerId) {
    case SdkId::UnitSdk:
        if (UnitSdkAdapter* u = sdkAdapters.unit.get()) {
            u->ShowBanner(BannerPos::Top_Center);
        }
        break;
    case SdkId::PlacementSdk:
        LoadBanner(1);
        break;
    case SdkId::ZoneSdk:
        if (is_zone_configured) {
            RequestBannerAd(Top);
        }
        break;
    default:
        break;
    }
}

void AdEngine::HideAds() {
    is_banner = false;
    if (!arrayList.empty()) {
        Destroy_adview();
    }
    if (adView) {
        if (PlacementSdkAdapter* p = sdkAdapters.placement.get()) {
            p->release(adView);
        }
    }
    if (UnitSdkAdapter* u = sdkAdapters.unit.get(); u && u->isInitializeAds()) {
        u->HideBanner();
    }
}

} // namespace sk
