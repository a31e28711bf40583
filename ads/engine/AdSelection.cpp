// Choice of SDK and the fallback down the interstitial and rewarded priority lists.

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

#include "platform/services/Application.h"

#include <algorithm>
#include <exception>

namespace sk {

namespace {
// Serves interstitial and rewarded requests by trying the SDKs of a priority list one after
// another. A request resets the position to 0, stores the front id as current and asks its adapter
// to load. The adapter answers through showAfterResponse or showVideoAfterResponse: success shows
// the ad at once, failure advances the position and loads again. Position and current id are the
// state that links these calls, so they must change together and before each load. Lists are
// filtered against the supported ids when they are initialised.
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

// Filters in place, so the list may end up empty and positions behind a removed id shift down.
// RemoveItem, a member, is overwritten for each id examined.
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

// Filtering comes first, so unsupported SDKs are neither flagged nor initialised. For the list
// UnitSdk, ZoneSdk, UnitSdk, `seen` limits the calls to one for UnitSdk and one for ZoneSdk.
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
    // A position outside the filtered list, including any position when it is empty, leaves
    // currentId as it was.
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
    // Fires before the load starts, so that an answer arriving within the load call closes a
    // prompt that is already open.
    OnInterLoadingAd.fire();
    fullAd_Inter();
}

// Type 1 loads from the interstitial list and type 2 plays a video instead; both need a non-empty
// interstitial list.
void AdEngine::fullAd_Inter() {
    if (fulladType == 2 && !fulladPriority.empty()) {
        rewardedAd = false;
        intertetialvideoAd();
    } else if (fulladType == 1 && !fulladPriority.empty()) {
        showIntertetialAd();
    }
}

// The list must not be empty, because front() on an empty vector is undefined; fullAd_Inter checks
// this first.
void AdEngine::showIntertetialAd() {
    rewardedAd = false;
    fullAdId = fulladPriority.front();
    fullAdPriorityIndex = 0;
    CheckRequestFullad();
}

void AdEngine::CheckRequestFullad() {
    if (AdSdkAdapter* a = adapter(fullAdId)) {
        a->LoadInterstitial(*this);
    }
}

// Each failed answer moves the list on by one, so the rule that a load is answered exactly once
// matters: a repeated failure would skip an SDK.
void AdEngine::showAfterResponse(bool show) {
    if (AdTrace* t = AdTrace::active(); t && t->loadAnswered(fullAdId, AdFormat::Interstitial, show)) {
        return; // the ad inspector's test load
    }
    if (show) {
        OnInterAdLoaded.fire();
        if (AdSdkAdapter* a = adapter(fullAdId)) {
            a->ShowInterstitial(*this);
        }
        return;
    }
    // With three ids, failures at positions 0 and 1 advance and one at 2 closes the prompt. The
    // signed length matters for an empty list: the bound is then -1, where an unsigned size would
    // wrap to a huge value.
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
        // Must be set before the load, because adapters pay for a watched video only while this
        // flag is set.
        rewardedAd = true;
        rewardAdId = videoadPriority.front();
        videoAdPriorityIndex = 0;
        OnLoadingAd.fire();
        CheckRequestVideoad();
    } catch (const std::exception& e) {
        log().write(std::string("ad engine: videoAd: request failed: ") + e.what());
    }
}

// Needs at least two ids in the video list, while videoAd is content with one. A failed
// reachability query is logged and the request goes on.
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

void AdEngine::CheckRequestVideoad() {
    if (AdSdkAdapter* a = adapter(rewardAdId)) {
        a->LoadRewarded(*this);
    }
}

// Starts the first load of an interstitial video; later ones go through CheckRequestVideoad, which
// makes the same adapter call.
void AdEngine::CheckfulladRequestVideoad() {
    if (AdSdkAdapter* a = adapter(rewardAdId)) {
        a->LoadRewarded(*this);
    }
}

// A test load claimed by the active trace returns early, leaving the position and prompts of the
// engine's own request untouched.
void AdEngine::showVideoAfterResponse(bool show) {
    if (AdTrace* t = AdTrace::active(); t && t->loadAnswered(rewardAdId, AdFormat::Rewarded, show)) {
        return; // the ad inspector's test load
    }
    if (show) {
        OnAdLoaded.fire();
        if (AdSdkAdapter* a = adapter(rewardAdId)) {
            a->ShowRewarded(*this);
        }
        return;
    }
    // A position past the end, as with a list emptied since the request, ends here without an
    // event.
    if (videoAdPriorityIndex >= length(videoadPriority)) {
        return;
    }
    // The last id has no successor: in a list of two, a failure at 0 loads the id at 1, and a
    // failure at 1 closes the loading prompt before the sorry prompt is requested.
    if (videoAdPriorityIndex < length(videoadPriority) - 1) {
        ++videoAdPriorityIndex;
        rewardAdId = videoadPriority[static_cast<size_t>(videoAdPriorityIndex)];
        CheckRequestVideoad();
    } else {
        OnAdLoaded.fire();
        OnSorryPrompt.fire();
    }
}

} // namespace sk
