// Choice of SDK and the fallback down the interstitial and rewarded priority lists.

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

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
    // One pass that keeps the order of the kept ids: a long hostile list costs time linear in its length.
    std::erase_if(list, [&](SdkId id) {
        RemoveItem = !contains(supported, id);
        return RemoveItem;
    });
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
    // Every SDK the list names is initialised once, in the order the list first names it; each adapter
    // skips an initialisation that has already completed.
    std::vector<SdkId> seen;
    for (SdkId id : list) {
        if (contains(seen, id)) {
            continue;
        }
        seen.push_back(id);
        if (AdSdkAdapter* a = adapter(id)) {
            a->InitializeAds(*this);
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
    preload();
}

void AdEngine::initializevideoadSdk() {
    if (videoadPriority.empty()) {
        rewardAdId = SdkId::UnitSdk;
        return;
    }
    initializeList(videoadPriority, RewardedsdkArray, rewardAdId, videoAdPriorityIndex);
    preload();
}

// Request state ---------------------------------------------------------------------------------------

double AdEngine::requestTimeout() const {
    return std::max(0.0, settings().getDouble("ads.request-timeout", 15.0));
}

double AdEngine::interstitialWait() const {
    return std::max(0.0, settings().getDouble("ads.interstitial.wait", 3.0));
}

double AdEngine::waitFor(const FullScreenRequest& request) const {
    // The game over's ad keeps the player from playing again: it is waited for only briefly. A
    // rewarded video, which the player asked for, is waited for longer.
    const bool gameOver = &request == &m_inter || request.standsIn;
    return gameOver ? interstitialWait() : requestTimeout();
}

bool AdEngine::preloadEnabled() const {
    return settings().getBool("ads.preload", true);
}

void AdEngine::beginRequest(FullScreenRequest& request, bool due) {
    request.stage = FullScreenRequest::Stage::Loading;
    request.due = due;
    request.deadline = time().time + waitFor(request);
}

bool AdEngine::waitingForAd() const {
    using Stage = FullScreenRequest::Stage;
    return (m_inter.due && m_inter.stage == Stage::Loading) ||
           (m_video.due && m_video.stage == Stage::Loading);
}

void AdEngine::leaveBreak() {
    if (waitingForAd()) {
        log().write("ad engine: the player left the wait for an ad; a late ad is kept for the next break");
    }
    endBreak();
}

std::int32_t AdEngine::nextInterstitialIndex(std::int32_t from) const {
    for (std::int32_t i = std::max(from, 0); i < length(fulladPriority); ++i) {
        const SdkId id = fulladPriority[static_cast<size_t>(i)];
        if (id == SdkId::ReservedSdk5) {
            return -1; // reaching 5 ends an interstitial request
        }
        if (adapter(id)) {
            return i;
        }
    }
    return -1;
}

std::int32_t AdEngine::nextVideoIndex(std::int32_t from) const {
    for (std::int32_t i = std::max(from, 0); i < length(videoadPriority); ++i) {
        if (adapter(videoadPriority[static_cast<size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

bool AdEngine::interstitialCanFollow() const {
    if (fulladPriority.empty()) {
        return false;
    }
    if (fulladType == 2) {
        return videoadPriority.size() >= 2 &&
               (m_video.stage == FullScreenRequest::Stage::Loading ||
                m_video.stage == FullScreenRequest::Stage::Ready || nextVideoIndex(0) >= 0);
    }
    if (fulladType == 1) {
        return m_inter.stage == FullScreenRequest::Stage::Loading ||
               m_inter.stage == FullScreenRequest::Stage::Ready || nextInterstitialIndex(0) >= 0;
    }
    return false;
}

bool AdEngine::canRequestVideo() const {
    if (videoadPriority.empty() || m_withdrawn) {
        return false;
    }
    try {
        if (!reachable(runtime())) {
            return false;
        }
    } catch (const std::exception&) {
        // Without a reachability answer the request would still be tried.
    }
    return m_video.stage == FullScreenRequest::Stage::Loading ||
           m_video.stage == FullScreenRequest::Stage::Ready || nextVideoIndex(0) >= 0;
}

void AdEngine::endBreak() {
    // The player left the menu or the game-over screen: what is still loading for that break is kept
    // (and shown at the next break of its kind) but never shown now, and its prompts close.
    if (m_inter.due) {
        m_inter.due = false;
        if (m_inter.stage == FullScreenRequest::Stage::Loading) {
            OnInterAdLoaded.fire();
        }
    }
    if (m_video.due) {
        m_video.due = false;
        if (m_video.stage == FullScreenRequest::Stage::Loading) {
            OnAdLoaded.fire();
            if (m_video.standsIn) {
                OnInterAdLoaded.fire();
            }
        }
    }
}

void AdEngine::checkDeadlines() {
    const double now = time().time;
    if (m_inter.due && m_inter.stage == FullScreenRequest::Stage::Loading && now >= m_inter.deadline) {
        log().write("ad engine: the interstitial did not load in time; it is kept for the next game over");
        m_inter.due = false;
        OnInterAdLoaded.fire();
    }
    if (m_video.due && m_video.stage == FullScreenRequest::Stage::Loading && now >= m_video.deadline) {
        log().write("ad engine: the video did not load in time; it is kept for the next request");
        m_video.due = false;
        OnAdLoaded.fire();
        if (m_video.standsIn) {
            OnInterAdLoaded.fire();
        } else {
            OnSorryPrompt.fire();
        }
    }
}

void AdEngine::preload() {
    if (!preloadEnabled() || m_withdrawn) {
        return;
    }
    try {
        if (!reachable(runtime())) {
            return;
        }
    } catch (const std::exception&) {
        return;
    }
    using Stage = FullScreenRequest::Stage;
    if (m_inter.stage == Stage::Idle || m_inter.stage == Stage::Shown) {
        if (const std::int32_t i = nextInterstitialIndex(0); i >= 0 && fulladType == 1) {
            fullAdPriorityIndex = i;
            fullAdId = fulladPriority[static_cast<size_t>(i)];
            beginRequest(m_inter, false);
            CheckRequestFullad();
        }
    }
    if (m_video.stage == Stage::Idle || m_video.stage == Stage::Shown) {
        if (const std::int32_t i = nextVideoIndex(0); i >= 0) {
            videoAdPriorityIndex = i;
            rewardAdId = videoadPriority[static_cast<size_t>(i)];
            m_video.standsIn = false;
            beginRequest(m_video, false);
            CheckRequestVideoad();
        }
    }
}

// Interstitials ----------------------------------------------------------------------------------------

void AdEngine::fullAd() {
    if (m_withdrawn || !reachable(runtime())) {
        return;
    }
    // The loading prompt opens only when a load (or an ad already loaded) will answer it.
    if (!interstitialCanFollow()) {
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
    using Stage = FullScreenRequest::Stage;
    if (m_inter.stage == Stage::Loading) {
        // A load started for an earlier break (or ahead of this one) answers this request.
        m_inter.due = true;
        m_inter.deadline = time().time + waitFor(m_inter);
        return;
    }
    if (m_inter.stage == Stage::Ready) {
        m_inter.due = true;
        m_inter.stage = Stage::Loading;
        showAfterResponse(true);
        return;
    }
    const std::int32_t first = nextInterstitialIndex(0);
    if (first < 0) {
        OnInterAdLoaded.fire();
        return;
    }
    fullAdPriorityIndex = first;
    fullAdId = fulladPriority[static_cast<size_t>(first)];
    beginRequest(m_inter, true);
    CheckRequestFullad();
}

void AdEngine::CheckRequestFullad() {
    if (AdSdkAdapter* a = adapter(fullAdId)) {
        a->LoadInterstitial(*this);
    }
}

void AdEngine::showAfterResponse(bool show) {
    if (AdTrace* t = AdTrace::active(); t && t->loadAnswered(fullAdId, AdFormat::Interstitial, show)) {
        return; // the ad inspector's test load
    }
    if (m_inter.stage != FullScreenRequest::Stage::Loading) {
        // No load of this engine is waiting: a repeated or stray report changes nothing.
        return;
    }
    if (!show) {
        interstitialFallback();
        return;
    }
    if (!m_inter.due) {
        m_inter.stage = FullScreenRequest::Stage::Ready; // shown at the next game over, without a wait
        return;
    }
    m_inter.stage = FullScreenRequest::Stage::Shown;
    OnInterAdLoaded.fire();
    if (AdSdkAdapter* a = adapter(fullAdId)) {
        a->ShowInterstitial(*this);
    }
    if (m_inter.stage == FullScreenRequest::Stage::Shown) {
        preload();
    }
}

void AdEngine::interstitialShowFailed() {
    if (m_inter.stage != FullScreenRequest::Stage::Shown) {
        return;
    }
    m_inter.stage = FullScreenRequest::Stage::Loading;
    interstitialFallback();
}

void AdEngine::interstitialFallback() {
    const std::int32_t next = nextInterstitialIndex(fullAdPriorityIndex + 1);
    if (next >= 0) {
        fullAdPriorityIndex = next;
        fullAdId = fulladPriority[static_cast<size_t>(next)];
        CheckRequestFullad();
        return;
    }
    // The list is used up (or reached 5): nothing is shown and the prompt closes.
    m_inter.stage = FullScreenRequest::Stage::Idle;
    if (m_inter.due) {
        m_inter.due = false;
        OnInterAdLoaded.fire();
    }
}

// Rewarded videos --------------------------------------------------------------------------------------

void AdEngine::videoAd() {
    if (m_withdrawn) {
        return;
    }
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
        startVideoRequest(false);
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
        startVideoRequest(true);
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: intertetialvideoAd: request failed: ") + e.what());
    }
}

void AdEngine::startVideoRequest(bool standsIn) {
    using Stage = FullScreenRequest::Stage;
    if (m_video.stage == Stage::Loading) {
        m_video.standsIn = standsIn;
        OnLoadingAd.fire();
        m_video.due = true;
        m_video.deadline = time().time + waitFor(m_video);
        return;
    }
    if (m_video.stage == Stage::Ready) {
        m_video.standsIn = standsIn;
        OnLoadingAd.fire();
        m_video.due = true;
        m_video.stage = Stage::Loading;
        showVideoAfterResponse(true);
        return;
    }
    const std::int32_t first = nextVideoIndex(0);
    if (first < 0) {
        if (standsIn) {
            OnInterAdLoaded.fire();
        }
        return; // no SDK of the list can load: nothing opens
    }
    m_video.standsIn = standsIn;
    rewardAdId = videoadPriority[static_cast<size_t>(first)];
    videoAdPriorityIndex = first;
    OnLoadingAd.fire();
    beginRequest(m_video, true);
    if (standsIn) {
        CheckfulladRequestVideoad();
    } else {
        CheckRequestVideoad();
    }
}

void AdEngine::CheckRequestVideoad() {
    if (AdSdkAdapter* a = adapter(rewardAdId)) {
        a->LoadRewarded(*this);
    }
}

void AdEngine::CheckfulladRequestVideoad() {
    if (AdSdkAdapter* a = adapter(rewardAdId)) {
        a->LoadRewarded(*this);
    }
}

void AdEngine::showVideoAfterResponse(bool show) {
    if (AdTrace* t = AdTrace::active(); t && t->loadAnswered(rewardAdId, AdFormat::Rewarded, show)) {
        return; // the ad inspector's test load
    }
    if (m_video.stage != FullScreenRequest::Stage::Loading) {
        return;
    }
    if (!show) {
        videoFallback();
        return;
    }
    if (!m_video.due) {
        m_video.stage = FullScreenRequest::Stage::Ready; // shown at the next request, without a wait
        return;
    }
    m_video.stage = FullScreenRequest::Stage::Shown;
    OnAdLoaded.fire();
    if (m_video.standsIn) {
        OnInterAdLoaded.fire(); // the game-over prompt goes with the video that stands in for it
    }
    if (AdSdkAdapter* a = adapter(rewardAdId)) {
        a->ShowRewarded(*this);
    }
    if (m_video.stage == FullScreenRequest::Stage::Shown) {
        preload();
    }
}

void AdEngine::videoShowFailed() {
    if (m_video.stage != FullScreenRequest::Stage::Shown) {
        return;
    }
    m_video.stage = FullScreenRequest::Stage::Loading;
    videoFallback();
}

void AdEngine::videoFallback() {
    const std::int32_t next = nextVideoIndex(videoAdPriorityIndex + 1);
    if (next >= 0) {
        videoAdPriorityIndex = next;
        rewardAdId = videoadPriority[static_cast<size_t>(next)];
        CheckRequestVideoad();
        return;
    }
    m_video.stage = FullScreenRequest::Stage::Idle;
    if (m_video.due) {
        m_video.due = false;
        OnAdLoaded.fire();
        if (m_video.standsIn) {
            OnInterAdLoaded.fire();
        } else {
            OnSorryPrompt.fire();
        }
    }
}

} // namespace sk
