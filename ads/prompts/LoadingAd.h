#pragma once
// Sits on a prompt object and, while that object is active, fills a progress bar and counts a
// percentage label up over `startTime` seconds of scaled time; when the time is up it closes the
// prompt itself. Every activation starts the bar from empty; deactivating the prompt from outside (the
// ad loaded) stops the bar.
//
// The percentage is compared before it is advanced, so after a long last frame the label may show a
// little over 100 ("101%") before the prompt closes.

#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiWidget.h"

#include <cstdint>

namespace sk {

class LoadingAd : public Component {
    SK_COMPONENT(LoadingAd)

    /// The progress routine started last (0 when none), kept so that it can be stopped.
    uint64_t fillRoutine = 0;
    /// The progress bar: its fill amount goes from 0 to 1.
    Ref<UiSprite> loading;
    /// Shows the percentage as "<n>%".
    Ref<UiLabel> PERCENTAGE;
    /// Duration of the progress in seconds; set back to `enabledTime` every time the component is
    /// enabled.
    float startTime = 15;
    /// The progress's duration at each activation: 15 s, the rewarded video's wait; the scene gives the
    /// interstitial's prompt the game over's shorter wait.
    float enabledTime = 15;

    LoadingAd() = default;
    /// A copy takes the scene settings, not the original's running routine.
    LoadingAd(const LoadingAd& o)
        : Component(o), loading(o.loading), PERCENTAGE(o.PERCENTAGE), startTime(o.startTime),
          enabledTime(o.enabledTime) {}
    LoadingAd& operator=(const LoadingAd&) = delete;

    /// Starts the bar from empty over `enabledTime` seconds.
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    /// A new progress routine, not yet running.
    Routine loadAd();
    /// Starts a new progress routine over the current `startTime` (for binding in the scene).
    void Start1();

    SK_NAMED_METHODS(SK_METHOD(LoadingAd, Start1))

private:
    void stopFill();
};

} // namespace sk
