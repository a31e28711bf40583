#pragma once
// UnitSdk load and show listener for the rewarded unit. It holds both unit ids so that it can recognise
// a notification for either unit; its load notifications test the rewarded id first.

#include "platform/adsdk/UnitSdk.h"

#include <memory>
#include <string>

namespace sk {

class AdsManager;

class UnitRewarded : public UnitLoadListener,
                     public UnitShowListener,
                     public std::enable_shared_from_this<UnitRewarded> {
public:
    explicit UnitRewarded(AdsManager& owner) : m_owner(&owner) {}

    std::string _rewardedId;
    std::string _interstitialId;

    void LoadRewarded();
    void ShowRewarded();

    void OnUnitAdLoaded(const std::string& adUnitId) override;
    void OnUnitAdFailedToLoad(const std::string& adUnitId, UnitLoadError error,
                              const std::string& message) override;
    void OnUnitAdShowFailure(const std::string& adUnitId, UnitShowError error,
                             const std::string& message) override;
    void OnUnitAdShowStart(const std::string& adUnitId) override;
    void OnUnitAdShowClick(const std::string& adUnitId) override;
    void OnUnitAdShowComplete(const std::string& adUnitId, UnitShowCompletionState state) override;

private:
    AdsManager* m_owner;
};

} // namespace sk
