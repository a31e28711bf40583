/*
 * Connects the ad engine's static events to three prompt objects and lets the back key dismiss
 * them. Subscriptions follow the component's enabled state, while update() looks at which prompts
 * are really visible and not at past events. Closing a loading prompt by key also tells the engine
 * to stop waiting; closing the sorry prompt only hides it.
 */
#include "ads/prompts/AdLoading.h"

#include "ads/engine/AdEngine.h"
#include "platform/scene/Runtime.h"
#include "platform/services/Application.h"

namespace sk {

void AdLoading::start() {
    runtime().dontDestroyOnLoad(object());
}

void AdLoading::update() {
    InputState& in = runtime().input();
    if (!in.keyUp(Key::Escape)) {
        return;
    }
    // An unset prompt counts as not up, and so does one hidden through an inactive parent.
    const auto up = [](const ObjectRef& prompt) { return prompt && prompt->activeInHierarchy(); };
    const bool loading = up(LoadingPrompt) || up(InterLoadingPrompt);
    // Both flags are read before anything closes, so a sorry prompt opened while the wait is being
    // ended is not dismissed by the same key press. If both were already up, one press closes
    // both.
    const bool sorry = up(SorryPrompt);
    if (!loading && !sorry) {
        return;
    }
    // Input is taken only once a prompt is known to be up; otherwise the method has returned and
    // the key is left for others.
    in.takeAll();
    if (loading) {
        // The prompts below are closed even when no engine exists.
        if (AdEngine::_instance) {
            AdEngine::_instance->leaveBreak();
        }
        // Closed here as well, should the engine not have been waiting for this prompt.
        LoadingPrompt->setActive(false);
        InterLoadingPrompt->setActive(false);
    }
    if (sorry) {
        SorryOk();
    }
}

void AdLoading::onEnable() {
    AdEngine::OnLoadingAd.subscribe(AdEngine::LoadingAd::of<&AdLoading::EnableAdPrompt>(*this));
    AdEngine::OnAdLoaded.subscribe(AdEngine::AdComplete::of<&AdLoading::DisableAdPrompt>(*this));
    AdEngine::OnSorryPrompt.subscribe(AdEngine::AdComplete::of<&AdLoading::EnableSorryPrompt>(*this));
    AdEngine::OnInterLoadingAd.subscribe(
        AdEngine::InterLoadingAd::of<&AdLoading::EnableInterAdPrompt>(*this));
    AdEngine::OnInterAdLoaded.subscribe(
        AdEngine::InterAdComplete::of<&AdLoading::DisableInterAdPrompt>(*this));
}

void AdLoading::onDisable() {
    // Newly made subscribers equal the ones added in onEnable: same operation on the same component.
    AdEngine::OnLoadingAd.unsubscribe(AdEngine::LoadingAd::of<&AdLoading::EnableAdPrompt>(*this));
    AdEngine::OnAdLoaded.unsubscribe(AdEngine::AdComplete::of<&AdLoading::DisableAdPrompt>(*this));
    AdEngine::OnSorryPrompt.unsubscribe(AdEngine::AdComplete::of<&AdLoading::EnableSorryPrompt>(*this));
    AdEngine::OnInterLoadingAd.unsubscribe(
        AdEngine::InterLoadingAd::of<&AdLoading::EnableInterAdPrompt>(*this));
    AdEngine::OnInterAdLoaded.unsubscribe(
        AdEngine::InterAdComplete::of<&AdLoading::DisableInterAdPrompt>(*this));
}

void AdLoading::EnableAdPrompt() {
    LoadingPrompt->setActive(true);
}

void AdLoading::DisableAdPrompt() {
    LoadingPrompt->setActive(false);
}

void AdLoading::EnableSorryPrompt() {
    SorryPrompt->setActive(true);
}

void AdLoading::EnableInterAdPrompt() {
    // Only showing depends on the network; hiding does not, so a connection lost during the wait
    // cannot keep the prompt open.
    if (runtime().service<Application>().internetReachability() != NetworkReachability::NotReachable) {
        InterLoadingPrompt->setActive(true);
    }
}

void AdLoading::DisableInterAdPrompt() {
    InterLoadingPrompt->setActive(false);
}

void AdLoading::SorryOk() {
    SorryPrompt->setActive(false);
}

} // namespace sk
