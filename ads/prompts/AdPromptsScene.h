#pragma once
// Scene content of the ad prompts. A scene builder calls one function per scene and needs to know
// nothing else:
//
//   // first scene, next to addAdObjects(rt):
//   addAdPrompts(rt, {art.panel, art.coinIcon});
//   // game scene:
//   addRewardOffer(rt, {art.panel, art.coinIcon});
//
// Everything is widgets on the screen-space canvas (1280 units tall, origin at the screen centre, see
// UiCanvas.h), drawn over the world. The prompts take depths 300 and up, so they cover the menus; the
// offer button and the coin total sit at 100 to 102.

#include "ads/prompts/AdPromptArt.h"
#include "platform/core/Math.h"
#include "platform/scene/Runtime.h"

#include <string>

namespace sk {

class AdCoVideoAdCalling;

/// Creates the object "AdLoading" with its AdLoading component and, as its children (so they persist
/// with it), the three prompts, all hidden:
///   "LoadingPrompt"       title "Loading Ad", a progress bar ("Bar/Fill") with its percentage label
///                         ("Percentage"), driven by a LoadingAd;
///   "SorryPrompt"         "Sorry!", a short explanation and the button "OkBtn", bound to SorryOk;
///   "InterLoadingPrompt"  like the loading prompt, with its own LoadingAd.
/// The object marks itself persistent when it starts: call this once, in the first scene.
void addAdPrompts(Runtime& rt, const AdPromptArt& art);

/// Which total the reward prompt's claim button adds to.
enum class RewardCurrency { Coins, Gems };

/// Where the offer sits, in canvas units from the screen centre, and what it pays.
struct RewardOfferLayout {
    Vec2 offerButton{262, -30};
    Vec2 coinTotal{240, 290};
    RewardCurrency currency = RewardCurrency::Coins;
};

/// Adds to the scene being built the object "AdCoVideoAdCalling" with its component, and:
///   "AdCoButton"           the round offer button (with a coin badge and "FREE" tag), bound to
///                          onVideoAddCalling;
///   "CoinTotal"            a pill with the coin and the label object "homeCoinsLbl", showing the
///                          stored "Total_money";
///   "VideoAddCongoPrompt"  the congratulation prompt, hidden, with the labels at "videoBg/lbl",
///                          "videoBg/lbl_2", "videoBg/videoAmount" and the claim button "videoBg/okBtn"
///                          (with its "Label"), bound to videoOkyBtn (coins) or videoOkyBtn1 (gems).
/// The authored texts ("Well done!", "Your reward is ready", "Collect") stay unless a known
/// "language_select" replaces them when the prompt opens.
AdCoVideoAdCalling& addRewardOffer(Runtime& rt, const AdPromptArt& art, const RewardOfferLayout& layout = {});

} // namespace sk
