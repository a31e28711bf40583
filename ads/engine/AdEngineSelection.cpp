// Choice of SDK and the fallback down the interstitial and rewarded priority lists.

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

#include "platform/services/Application.h"

#include <algorithm>
#include <exception>

namespace sk {

namespace {
// Runs full-screen ad requests as two state machines, m_inter and m_video, that walk priority
// lists of SDK ids. Lists are filtered and their SDKs initialised first; a request then takes the
// first id with an adapter and asks it to load. The answer returns through showAfterResponse or
// showVideoAfterResponse, which shows the ad, holds it as Ready or moves down the list. The `due`
// flag says whether someone is waiting, so a late or preloaded ad is held instead of shown. Stage,
// index and current id must be set before an adapter is called, since an answer given inside that
// call is checked against them.
std::int32_t length(const std::vector<SdkId>& list) {
    return static_cast<std::int32_t>(list.size());
}
bool contains(const std::vector<SdkId>& list, SdkId id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}
// Any answer other than NotReachable counts as online. An exception from the query passes through,
// so the caller decides what it means: preload gives up, videoAd carries on.
bool reachable(const Runtime& rt) {
    return rt.service<Application>().internetReachability() != NetworkReachability::NotReachable;
}
} // namespace

// Repeats of a supported id survive, and an empty supported set empties the list. With only
// UnitSdk supported, the list ZoneSdk, UnitSdk, UnitSdk becomes UnitSdk, UnitSdk.
void AdEngine::removeUnsupported(std::vector<SdkId>& list, const std::vector<SdkId>& supported) {
    // One pass that keeps the order of the kept ids: a long hostile list costs time linear in its length.
    std::erase_if(list, [&](SdkId id) {
        // RemoveItem is a member, so a verdict outlives the pass; an empty list leaves it as it
        // was.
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
    // The three flags describe the list handled last, because each call overwrites them. They are
    // read after filtering, so an unsupported SDK does not set its flag.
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
    // The position counts in the filtered list. If three ids shrink to two, positions 0 and 1
    // still select an id, while position 2 leaves currentId unchanged.
    if (position >= 0 && position < length(list)) {
        currentId = list[static_cast<size_t>(position)];
    }
}

// UnitSdk is the default only for a list that is empty on entry. A list emptied by the filtering
// keeps the previous fullAdId, because no position is in range.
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

AdEngine::FullScreenView AdEngine::view(AdFormat format) {
    if (format == AdFormat::Interstitial) {
        return {format, m_inter, fulladPriority, fullAdPriorityIndex, fullAdId};
    }
    return {format, m_video, videoadPriority, videoAdPriorityIndex, rewardAdId};
}

const AdEngine::FullScreenRequest& AdEngine::requestOf(AdFormat format) const {
    return format == AdFormat::Interstitial ? m_inter : m_video;
}

const std::vector<SdkId>& AdEngine::listOf(AdFormat format) const {
    return format == AdFormat::Interstitial ? fulladPriority : videoadPriority;
}

double AdEngine::requestTimeout() const {
    return std::max(0.0, settings().getDouble("ads.request-timeout"));
}

double AdEngine::interstitialWait() const {
    return std::max(0.0, settings().getDouble("ads.interstitial.wait"));
}

double AdEngine::waitFor(const FullScreenRequest& request) const {
    // The game over's ad keeps the player from playing again: it is waited for only briefly. A
    // rewarded video, which the player asked for, is waited for longer.
    const bool gameOver = &request == &m_inter || request.standsIn;
    return gameOver ? interstitialWait() : requestTimeout();
}

bool AdEngine::preloadEnabled() const {
    return settings().getBool("ads.preload");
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

std::int32_t AdEngine::nextIndex(AdFormat format, std::int32_t from) const {
    const std::vector<SdkId>& list = listOf(format);
    for (std::int32_t i = std::max(from, 0); i < length(list); ++i) {
        const SdkId id = list[static_cast<size_t>(i)];
        if (format == AdFormat::Interstitial && id == SdkId::ReservedSdk5) {
            return -1; // reaching 5 ends an interstitial request
        }
        if (adapter(id)) {
            return i;
        }
    }
    return -1;
}

bool AdEngine::canAnswer(AdFormat format) const {
    const FullScreenRequest& r = requestOf(format);
    return r.stage == FullScreenRequest::Stage::Loading || r.stage == FullScreenRequest::Stage::Ready ||
           nextIndex(format, 0) >= 0;
}

bool AdEngine::interstitialCanFollow() const {
    if (fulladPriority.empty()) {
        return false;
    }
    if (fulladType == 2) {
        return videoadPriority.size() >= 2 && canAnswer(AdFormat::Rewarded);
    }
    if (fulladType == 1) {
        return canAnswer(AdFormat::Interstitial);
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
    return canAnswer(AdFormat::Rewarded);
}

void AdEngine::closePrompts(const FullScreenView& v, bool sorry) {
    if (v.format == AdFormat::Interstitial) {
        OnInterAdLoaded.fire();
        return;
    }
    OnAdLoaded.fire();
    if (v.request.standsIn) {
        OnInterAdLoaded.fire(); // the game-over prompt goes with the video that stands in for it
    } else if (sorry) {
        OnSorryPrompt.fire();
    }
}

void AdEngine::endBreak() {
    // The player left the menu or the game-over screen: what is still loading for that break is kept
    // (and shown at the next break of its kind) but never shown now, and its prompts close.
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
        const FullScreenView v = view(f);
        if (v.request.due) {
            v.request.due = false;
            if (v.request.stage == FullScreenRequest::Stage::Loading) {
                closePrompts(v, false);
            }
        }
    }
}

void AdEngine::checkDeadlines() {
    const double now = time().time;
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
        const FullScreenView v = view(f);
        if (v.request.due && v.request.stage == FullScreenRequest::Stage::Loading &&
            now >= v.request.deadline) {
            log().write(
                f == AdFormat::Interstitial
                    ? "ad engine: the interstitial did not load in time; it is kept for the next game over"
                    : "ad engine: the video did not load in time; it is kept for the next request");
            v.request.due = false;
            closePrompts(v, true);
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
    preload(AdFormat::Interstitial);
    preload(AdFormat::Rewarded);
}

void AdEngine::preload(AdFormat format) {
    const FullScreenView v = view(format);
    if (v.request.stage != FullScreenRequest::Stage::Idle &&
        v.request.stage != FullScreenRequest::Stage::Shown) {
        return;
    }
    // An interstitial is loaded ahead only in the interstitial mode; in the video mode the rewarded
    // list serves the game over.
    const std::int32_t i = nextIndex(format, 0);
    if (i < 0 || (format == AdFormat::Interstitial && fulladType != 1)) {
        return;
    }
    v.index = i;
    v.id = v.list[static_cast<size_t>(i)];
    v.request.standsIn = false;
    beginRequest(v.request, false);
    loadCurrent(format);
}

void AdEngine::startRequest(AdFormat format, bool standsIn) {
    using Stage = FullScreenRequest::Stage;
    const FullScreenView v = view(format);
    const bool video = format == AdFormat::Rewarded;
    // A rewarded request opens its own loading prompt; the interstitial's was opened by fullAd.
    const auto open = [&] {
        if (video) {
            v.request.standsIn = standsIn;
            OnLoadingAd.fire();
        }
    };
    if (v.request.stage == Stage::Loading) {
        // A load started for an earlier break (or ahead of this one) answers this request.
        open();
        v.request.due = true;
        v.request.deadline = time().time + waitFor(v.request);
        return;
    }
    if (v.request.stage == Stage::Ready) {
        open();
        v.request.due = true;
        v.request.stage = Stage::Loading;
        loadAnswered(format, true);
        return;
    }
    const std::int32_t first = nextIndex(format, 0);
    if (first < 0) {
        // No SDK of the list can load: only the game-over prompt, already open, closes.
        if (!video || standsIn) {
            OnInterAdLoaded.fire();
        }
        return;
    }
    if (video) {
        v.request.standsIn = standsIn;
    }
    v.index = first;
    v.id = v.list[static_cast<size_t>(first)];
    if (video) {
        OnLoadingAd.fire();
    }
    beginRequest(v.request, true);
    loadCurrent(format);
}

void AdEngine::loadCurrent(AdFormat format) {
    const FullScreenView v = view(format);
    if (AdSdkAdapter* a = adapter(v.id)) {
        if (format == AdFormat::Interstitial) {
            a->LoadInterstitial(*this);
        } else {
            a->LoadRewarded(*this);
        }
    }
}

void AdEngine::loadAnswered(AdFormat format, bool loaded) {
    const FullScreenView v = view(format);
    if (AdTrace* t = AdTrace::active(); t && t->loadAnswered(v.id, format, loaded)) {
        return; // the ad inspector's test load
    }
    if (v.request.stage != FullScreenRequest::Stage::Loading) {
        // No load of this engine is waiting: a repeated or stray report changes nothing.
        return;
    }
    if (!loaded) {
        fallback(format);
        return;
    }
    if (!v.request.due) {
        v.request.stage = FullScreenRequest::Stage::Ready; // shown at the next break, without a wait
        return;
    }
    v.request.stage = FullScreenRequest::Stage::Shown;
    closePrompts(v, false);
    if (AdSdkAdapter* a = adapter(v.id)) {
        if (format == AdFormat::Interstitial) {
            a->ShowInterstitial(*this);
        } else {
            a->ShowRewarded(*this);
        }
    }
    if (v.request.stage == FullScreenRequest::Stage::Shown) {
        preload();
    }
}

void AdEngine::showFailed(AdFormat format) {
    FullScreenRequest& request = view(format).request;
    if (request.stage != FullScreenRequest::Stage::Shown) {
        return;
    }
    request.stage = FullScreenRequest::Stage::Loading;
    fallback(format);
}

void AdEngine::fallback(AdFormat format) {
    const FullScreenView v = view(format);
    const std::int32_t next = nextIndex(format, v.index + 1);
    if (next >= 0) {
        v.index = next;
        v.id = v.list[static_cast<size_t>(next)];
        loadCurrent(format);
        return;
    }
    // The list is used up (or, for interstitials, reached 5): nothing is shown and the prompts close.
    v.request.stage = FullScreenRequest::Stage::Idle;
    if (v.request.due) {
        v.request.due = false;
        closePrompts(v, true);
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

// Type 2 takes its ad from the video list, yet still needs a non-empty interstitial list. Other
// types do nothing.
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
    startRequest(AdFormat::Interstitial, false);
}

void AdEngine::CheckRequestFullad() {
    loadCurrent(AdFormat::Interstitial);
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
        startRequest(AdFormat::Rewarded, false);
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
        startRequest(AdFormat::Rewarded, true);
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: intertetialvideoAd: request failed: ") + e.what());
    }
}

void AdEngine::CheckRequestVideoad() {
    loadCurrent(AdFormat::Rewarded);
}

void AdEngine::CheckfulladRequestVideoad() {
    loadCurrent(AdFormat::Rewarded);
}

} // namespace sk
