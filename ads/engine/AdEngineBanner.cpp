// Banner control: pick the banner SDK once the reply is in, show through it, hide every SDK's banner,
// and rotate through the banner list (wrapping) when a banner fails.

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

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
    // A banner asked for before the list was in (a slow configuration server, the list arriving while
    // the game-over screen is up) comes now. One hidden again meanwhile (a run started) does not.
    if (is_banner) {
        UnHideAds(m_bannerTop);
    }
}

void AdEngine::init_banner(int id) {
    if (AdSdkAdapter* a = adapter(static_cast<SdkId>(id))) {
        a->InitializeAds(*this);
    }
}

SdkId AdEngine::change_bannerPriority() {
    const SdkId failed = bannerId;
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
    if (AdTrace* t = AdTrace::active()) {
        t->bannerRotated(failed, bannerId, bannerPriorityIndex);
    }
    return bannerId;
}

void AdEngine::Banner_load_failed() {
    bannerId = change_bannerPriority();
    init_banner(static_cast<int>(bannerId));
}

void AdEngine::UnHideAds() {
    UnHideAds(false);
}

void AdEngine::UnHideAds(bool Top) {
    if (m_withdrawn) {
        return;
    }
    // The wish is kept before the banner list is in, so the banner comes with the list; until then
    // there is no SDK to ask.
    is_banner = true;
    m_bannerTop = Top;
    if (bannerPriority.empty()) {
        return;
    }
    if (AdSdkAdapter* a = adapter(bannerId)) {
        a->ShowBanner(*this, Top ? BannerPos::Top_Center : BannerPos::Bottom_Center);
    }
}

void AdEngine::HideAds() {
    is_banner = false;
    endBreak();
    // Every SDK's banner goes, whichever serves banners now: a banner of an SDK the rotation has left
    // behind may still be on screen.
    sdkAdapters.forEach([&](AdSdkAdapter& a) { a.HideBanner(*this); });
}

} // namespace sk
