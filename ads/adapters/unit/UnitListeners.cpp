// The notification handling of UnitInterstitial and UnitRewarded (UnitListener). Each report goes to the
// analytics hook as the unit id followed by a short tag; it comes before the engine call, except for
// show-complete, where the reward step comes first. A notification for neither unit is ignored.

#include "ads/adapters/unit/AdsManager.h"
#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

namespace sk {

namespace {

// Outcome of comparing a notification's id with the two configured ids. None means it equals
// neither, and each handler that takes a Unit returns on it before doing anything else.
enum class Unit { None, Interstitial, Rewarded };

// Everything except Interstitial, None included, becomes Rewarded. Callers therefore rule out None
// first; otherwise an unknown id would be answered as a rewarded ad.
AdFormat formatOf(Unit unit) {
    return unit == Unit::Interstitial ? AdFormat::Interstitial : AdFormat::Rewarded;
}

// The argument order is the precedence: when both ids are equal the first pair wins and the second
// comparison is not reached.
Unit match(const std::string& id, const std::string& first, Unit firstUnit, const std::string& second,
           Unit secondUnit) {
    if (id == first) {
        return firstUnit;
    }
    if (id == second) {
        return secondUnit;
    }
    return Unit::None;
}

/// Which unit `id` names, testing the listener's own unit first (it decides when both ids are equal).
Unit matchOwnFirst(const std::string& id, const std::string& interstitialId, const std::string& rewardedId,
                   bool rewardedFirst) {
    // With both ids set to "X", a notification for "X" gives Rewarded in the rewarded listener and
    // Interstitial in the other, so a load is answered for the format that listener requested.
    return rewardedFirst ? match(id, rewardedId, Unit::Rewarded, interstitialId, Unit::Interstitial)
                         : match(id, interstitialId, Unit::Interstitial, rewardedId, Unit::Rewarded);
}

void loaded(AdsManager& owner, const std::string& id, Unit unit) {
    if (unit == Unit::None) {
        return;
    }
    AdTrace::heard(SdkId::UnitSdk, formatOf(unit), "OnUnitAdLoaded", AdTrace::News::Loaded);
    // Sent before engine() is called, because engine() raises when the engine is gone; the
    // analytics report is out by then.
    owner.reportAd(id + " :OnQuenbyAdsAdLoaded ");
    owner.engine().loadAnswered(formatOf(unit), true);
}

void failedToLoad(AdsManager& owner, const std::string& id, Unit unit, const std::string& message) {
    if (unit == Unit::None) {
        return;
    }
    AdTrace::heard(SdkId::UnitSdk, formatOf(unit), "OnUnitAdFailedToLoad", AdTrace::News::LoadFailed,
                   message);
    owner.reportAd(id + " :OnQuenbyAdsFailedToLoad ");
    // Uses the same engine entry as a successful load, with false as the answer; the message text
    // goes to the trace only.
    owner.engine().loadAnswered(formatOf(unit), false);
}

/// A show that failed is answered like a failed load: the engine moves to the next SDK of its list.
void showFailure(AdsManager& owner, const std::string& id, Unit unit, const std::string& message) {
    if (unit == Unit::None) {
        return;
    }
    AdTrace::heard(SdkId::UnitSdk, formatOf(unit), "OnUnitAdShowFailure", AdTrace::News::ShowFailed, message);
    owner.reportAd(id + " :OnQuenbyAdsShowFailure ");
    owner.engine().showFailed(formatOf(unit));
}

// Serves show start and click, which end at analytics without a trace entry or an engine call. No
// format is needed, so equality with either id is enough.
void reportIfKnown(AdsManager& owner, const std::string& id, const std::string& interstitialId,
                   const std::string& rewardedId, const char* tag) {
    if (id == interstitialId || id == rewardedId) {
        owner.reportAd(id + tag);
    }
}

// Tests the rewarded id first whichever listener was notified, so with equal ids a completed show
// counts as rewarded. A known id is traced for every end state, but only Completed goes on to the
// reward and the analytics report.
void showComplete(AdsManager& owner, const std::string& id, const std::string& interstitialId,
                  const std::string& rewardedId, UnitShowCompletionState state) {
    if (id == rewardedId || id == interstitialId) {
        const char* how = state == UnitShowCompletionState::Completed ? "completed"
                          : state == UnitShowCompletionState::Skipped ? "skipped"
                                                                      : "undetermined";
        AdTrace::heard(SdkId::UnitSdk, id == rewardedId ? AdFormat::Rewarded : AdFormat::Interstitial,
                       "OnUnitAdShowComplete", AdTrace::News::ShowEnded, how);
    }
    // A skipped or undetermined show stops here: it pays nothing and leaves rewardedAd as it was.
    if (state != UnitShowCompletionState::Completed) {
        return;
    }
    if (id == rewardedId) {
        AdEngine& engine = owner.engine();
        // rewardedAd works as a one-time token: the first completion clears it and sets
        // rewardPending, so a repeated notification finds it false and grants no second reward.
        // The report below is sent either way.
        if (engine.rewardedAd) {
            engine.rewardedAd = false;
            AdEngine::rewardPending = true;
        }
        owner.reportAd(id + " :OnQuenbyAdsShowComplete ");
    } else if (id == interstitialId) {
        owner.reportAd(id + " :OnQuenbyAdsShowComplete ");
    }
}

} // namespace

// UnitListener ---------------------------------------------------------------------------------------

void UnitListener::load(const std::string& unitId) {
    m_owner->reportAd(unitId + " :Load ");
    // UnitSdk gets a weak pointer, so the call hands over no ownership. weak_from_this() is empty
    // unless a shared_ptr already owns the object, so a listener must be created through one.
    m_owner->sdk().load(unitId, weak_from_this());
}

void UnitListener::show(const std::string& unitId) {
    m_owner->reportAd(unitId + " :Show ");
    m_owner->sdk().show(unitId, weak_from_this());
}

void UnitListener::OnUnitAdLoaded(const std::string& adUnitId) {
    loaded(*m_owner, adUnitId, matchOwnFirst(adUnitId, _interstitialId, _rewardedId, m_rewarded));
}

void UnitListener::OnUnitAdFailedToLoad(const std::string& adUnitId, UnitLoadError,
                                        const std::string& message) {
    failedToLoad(*m_owner, adUnitId, matchOwnFirst(adUnitId, _interstitialId, _rewardedId, m_rewarded),
                 message);
}

void UnitListener::OnUnitAdShowFailure(const std::string& adUnitId, UnitShowError,
                                       const std::string& message) {
    showFailure(*m_owner, adUnitId, matchOwnFirst(adUnitId, _interstitialId, _rewardedId, m_rewarded),
                message);
}

void UnitListener::OnUnitAdShowStart(const std::string& adUnitId) {
    reportIfKnown(*m_owner, adUnitId, _interstitialId, _rewardedId, " :OnQuenbyAdsShowStart ");
}

void UnitListener::OnUnitAdShowClick(const std::string& adUnitId) {
    reportIfKnown(*m_owner, adUnitId, _interstitialId, _rewardedId, " :OnQuenbyAdsShowClick ");
}

void UnitListener::OnUnitAdShowComplete(const std::string& adUnitId, UnitShowCompletionState state) {
    showComplete(*m_owner, adUnitId, _interstitialId, _rewardedId, state);
}

} // namespace sk
