#pragma once
// Turns the ad engine's five events into showing and hiding three prompt objects: the loading prompt of
// a rewarded-format request, the sorry prompt when no rewarded video can be had, and the loading prompt
// of an interstitial. The object marks itself to survive scene loads when it starts, so its prompts
// should be its children.
//
// While enabled it holds exactly one subscription per event; disabling it removes exactly those five,
// so events fired meanwhile do not reach it. Loading the scene that creates it a second time makes a
// second persistent copy, and both react to every event: create it in the first scene only.

#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"

namespace sk {

class AdLoading : public Component {
    SK_COMPONENT(AdLoading)

    ObjectRef LoadingPrompt;
    ObjectRef SorryPrompt;
    ObjectRef InterLoadingPrompt;

    /// Keeps the object (and its prompts) across scene loads.
    void start() override;
    /// The back key closes whichever prompt is up and takes the key, so nothing behind it acts on it:
    /// a loading prompt ends the wait (AdEngine::leaveBreak), the sorry prompt closes as its button does.
    void update() override;
    void onEnable() override;
    void onDisable() override;

    /// OnLoadingAd: shows the loading prompt.
    void EnableAdPrompt();
    /// OnAdLoaded: hides the loading prompt.
    void DisableAdPrompt();
    /// OnSorryPrompt: shows the sorry prompt.
    void EnableSorryPrompt();
    /// OnInterLoadingAd: shows the interstitial loading prompt, unless the device is offline.
    void EnableInterAdPrompt();
    /// OnInterAdLoaded: hides the interstitial loading prompt.
    void DisableInterAdPrompt();
    /// The sorry prompt's button: hides the sorry prompt.
    void SorryOk();

    SK_NAMED_METHODS(SK_METHOD(AdLoading, SorryOk))
};

} // namespace sk
