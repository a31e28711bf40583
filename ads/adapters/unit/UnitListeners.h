#pragma once
// UnitSdk load and show listeners for the two full-screen units. UnitInterstitial loads and shows the
// interstitial unit, UnitRewarded the rewarded one; the notification handling is the same for both
// (UnitListener). Each holds both unit ids so that it can recognise a notification for either unit; its
// load notifications test its own unit's id first.

#include "platform/adsdk/UnitSdk.h"

#include <memory>
#include <string>

namespace sk {

class AdsManager;

class UnitListener : public UnitLoadListener,
                     public UnitShowListener,
                     public std::enable_shared_from_this<UnitListener> {
public:
    std::string _interstitialId;
    std::string _rewardedId;

    void OnUnitAdLoaded(const std::string& adUnitId) override;
    void OnUnitAdFailedToLoad(const std::string& adUnitId, UnitLoadError error,
                              const std::string& message) override;
    void OnUnitAdShowFailure(const std::string& adUnitId, UnitShowError error,
                             const std::string& message) override;
    void OnUnitAdShowStart(const std::string& adUnitId) override;
    void OnUnitAdShowClick(const std::string& adUnitId) override;
    void OnUnitAdShowComplete(const std::string& adUnitId, UnitShowCompletionState state) override;

protected:
    UnitListener(AdsManager& owner, bool rewarded) : m_owner(&owner), m_rewarded(rewarded) {}

    /// Reports the load of `unitId` and starts it with this object as the listener.
    void load(const std::string& unitId);
    /// Reports the show of `unitId` and starts it with this object as the listener.
    void show(const std::string& unitId);

private:
    AdsManager* m_owner;
    bool m_rewarded; ///< whose id the load notifications test first
};

class UnitInterstitial final : public UnitListener {
public:
    explicit UnitInterstitial(AdsManager& owner) : UnitListener(owner, false) {}

    void LoadInterstitial() { load(_interstitialId); }
    void ShowInterstitial() { show(_interstitialId); }
};

class UnitRewarded final : public UnitListener {
public:
    explicit UnitRewarded(AdsManager& owner) : UnitListener(owner, true) {}

    void LoadRewarded() { load(_rewardedId); }
    void ShowRewarded() { show(_rewardedId); }
};

} // namespace sk
