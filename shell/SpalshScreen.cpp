#include "shell/SpalshScreen.h"

#include "platform/services/Application.h"
#include "platform/services/Screen.h"
#include "platform/tween/TweenSystem.h"
#include "shell/PrefsKeys.h"

namespace sk {

void SpalshScreen::start() {
    invoke("loadMenuLevel", 3.0f);
    TweenSystem& tweens = runtime().system<TweenSystem>();
    TweenParams fadeIn;
    fadeIn.time = 1.0f;
    tweens.fadeTo(logo, 1.0f, fadeIn);
    TweenParams fadeOut;
    fadeOut.time = 1.0f;
    fadeOut.delay = 2.0f;
    tweens.fadeTo(logo, 0.0f, fadeOut);
    runtime().service<Screen>().sleepTimeout = Screen::NeverSleep;
}

void SpalshScreen::update() {
    if (input().pointerHeld()) {
        loadMenuLevel();
    }
    if (input().keyHeld(Key::Escape)) {
        runtime().service<Application>().Quit();
    }
}

void SpalshScreen::loadMenuLevel() {
    // While the first launch's consent dialog waits for an answer the game must not start under it; the
    // overlay loads the game itself once the player accepts.
    if (PrefsKeys::isPrivacyPolicy.get(PrefsKeys::store(runtime())) == PrefsKeys::PrivacyPending) {
        return;
    }
    runtime().loadScene("Tarrowind");
}

} // namespace sk
