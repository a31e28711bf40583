#include "ads/prompts/LoadingAd.h"

#include "platform/scene/Runtime.h"

#include <algorithm>
#include <string>

namespace sk {

void LoadingAd::onEnable() {
    startTime = enabledTime;
    fillRoutine = startRoutine(loadAd());
}

void LoadingAd::onDisable() {
    stopFill();
}

void LoadingAd::onDestroy() {
    stopFill();
}

void LoadingAd::Start1() {
    fillRoutine = startRoutine(loadAd());
}

void LoadingAd::stopFill() {
    if (fillRoutine != 0) {
        stopRoutine(fillRoutine);
    }
}

Routine LoadingAd::loadAd() {
    float elapsed = 0;
    for (;;) {
        if (!(elapsed < startTime)) {
            // Closing the prompt raises onDisable, which stops the routine in fillRoutine as well.
            object().setActive(false);
            stopFill();
            co_return;
        }
        elapsed += time().deltaTime;
        const float percent = elapsed * 100 / startTime;
        loading->fillAmount = percent / 100;
        // Clamped only so that a tiny startTime set in the scene cannot overflow the conversion.
        PERCENTAGE->text = std::to_string(static_cast<int>(std::min(percent, 2e9f))) + "%";
        co_await NextFrame{};
    }
}

} // namespace sk
