#pragma once
// One ad SDK as the ad engine sees it, and the table in which the engine looks the SDKs up by SdkId.
//
// Every SDK adapter implements AdSdkAdapter. The engine never asks which SDK it is talking to: it looks
// the current id up in AdEngine::sdkAdapters and calls the operation its step needs.
//
//   engine step                          adapter operation
//   a list names the SDK, banner init    InitializeAds     (once per list; the adapter skips a repeat)
//   UnHideAds                            ShowBanner        (only the SDK of `bannerId`)
//   HideAds                              HideBanner        (every registered SDK)
//   fullAd and its fallback              LoadInterstitial  -> engine.loadAnswered(Interstitial, loaded?)
//   loadAnswered(Interstitial, true)     ShowInterstitial  -> engine.showFailed(Interstitial) if not shown
//   videoAd, the video interstitial      LoadRewarded      -> engine.loadAnswered(Rewarded, loaded?)
//   loadAnswered(Rewarded, true)         ShowRewarded      -> engine.showFailed(Rewarded) if not shown
//   the engine is destroyed              onEngineDestroyed (release what is held for it)
//
// What an adapter owes the engine in return:
// - every load is answered exactly once, on the main thread, by loadAnswered on the engine that asked
//   (loaded or failed), with its format;
// - a show that does not put the ad on screen (the SDK refuses it, the ad expired, nothing is held) is
//   reported through showFailed, so the next SDK of the list is tried;
// - a banner that fails to load is reported through Banner_load_failed, and one that loads while
//   engine.bannerWantedFrom(its id) is false (hidden meanwhile, no banner list, another SDK serves
//   banners) is hidden or released at once;
// - a rewarded-format video watched to the end while `rewardedAd` is set clears it and sets
//   AdEngine::rewardPending; nothing else pays.
// The adapter keeps whatever the SDK hands it (ad objects, listeners) on its own side or in the engine
// fields that carry its name.
//
// Adding an SDK: a new folder under ads/adapters/ with an adapter class and a description
// (ads/engine/AdSdkDescription.h: its id, name, sandbox settings, formats and install function), and one
// line in the registration table of ads/scene/AdSceneSetup.cpp. Its SdkId reaches the lists only when a
// supported set admits it (a development SDK: with "ads.dev-all-sdks").

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sk {

class AdEngine;
enum class SdkId : std::int32_t;

// Ad objects of ZoneSdk and PlacementSdk that the engine holds in its fields for their adapters. Their
// SDKs define them; the engine only keeps and hands them back.
class ZoneAd;
class ZoneAdView;
class PlacementAdView;
class PlacementInterstitialAd;
class PlacementRewardedVideoAd;

/// The three ad formats, each with its own priority list.
enum class AdFormat { Banner = 0, Interstitial = 1, Rewarded = 2 };

/// Where a banner is wanted.
enum class BannerPos : int { Top_Center = 0, Bottom_Center = 1 };

/// What an adapter tells the ad inspector about its SDK.
struct AdSdkStatus {
    bool initialised = false;    ///< the SDK reported its initialisation (configuration) complete
    bool bannerOnScreen = false; ///< one of its banners is on screen now
};

class AdSdkAdapter {
public:
    virtual ~AdSdkAdapter() = default;

    /// Starts the SDK's initialisation unless it has completed (or, where the SDK allows only one,
    /// is under way).
    virtual void InitializeAds(AdEngine& engine) = 0;
    /// Shows the banner at `pos`, loading it first where the SDK needs that.
    virtual void ShowBanner(AdEngine& engine, BannerPos pos) = 0;
    /// Takes this SDK's banner off the screen; a no-op when it has none.
    virtual void HideBanner(AdEngine& engine) = 0;
    /// Loads an interstitial; answered by engine.loadAnswered(AdFormat::Interstitial, ...).
    virtual void LoadInterstitial(AdEngine& engine) = 0;
    /// Shows the interstitial whose load was just reported.
    virtual void ShowInterstitial(AdEngine& engine) = 0;
    /// Loads a rewarded-format video; answered by engine.loadAnswered(AdFormat::Rewarded, ...).
    virtual void LoadRewarded(AdEngine& engine) = 0;
    /// Shows the rewarded-format video whose load was just reported.
    virtual void ShowRewarded(AdEngine& engine) = 0;
    /// The engine is being destroyed: release the ad objects held for it.
    virtual void onEngineDestroyed(AdEngine& engine) { (void)engine; }
    /// Read-only: the SDK's state as the ad inspector shows it.
    virtual AdSdkStatus status(const AdEngine& engine) const {
        (void)engine;
        return {};
    }
    // AdTrace::traced wraps adapters and forwards each operation above: a new one is forwarded there too.
};

/// The adapters by SdkId, in the order they were added. Class-wide in the engine (AdEngine::sdkAdapters)
/// and emptied for each new runtime. An id without an adapter dispatches to nothing.
class AdSdkTable {
public:
    /// Adds or replaces the adapter of `id`.
    void add(SdkId id, std::shared_ptr<AdSdkAdapter> adapter) {
        for (auto& [known, a] : m_entries) {
            if (known == id) {
                a = std::move(adapter);
                return;
            }
        }
        m_entries.emplace_back(id, std::move(adapter));
    }
    /// The adapter of `id`, or null.
    AdSdkAdapter* find(SdkId id) const {
        for (const auto& [known, a] : m_entries) {
            if (known == id) {
                return a.get();
            }
        }
        return nullptr;
    }
    /// Calls fn(AdSdkAdapter&) for every adapter, in the order they were added.
    template <class Fn> void forEach(Fn&& fn) const {
        for (const auto& entry : m_entries) {
            if (entry.second) {
                fn(*entry.second);
            }
        }
    }
    /// The ids that have an adapter, in the order they were added.
    std::vector<SdkId> ids() const {
        std::vector<SdkId> out;
        for (const auto& entry : m_entries) {
            if (entry.second) {
                out.push_back(entry.first);
            }
        }
        return out;
    }
    void clear() { m_entries.clear(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<std::pair<SdkId, std::shared_ptr<AdSdkAdapter>>> m_entries;
};

} // namespace sk
