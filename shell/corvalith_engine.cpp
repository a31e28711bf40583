/*
 * Takes the app from its first scene into the game and draws the exit prompt. start() branches on
 * the stored consent value: while it is pending, the consent object is shown and nothing more
 * happens until accept_privacy() stores the answer and resumes; with any other value the sign-in
 * and the game scene follow at once. Both paths start Hide() as a routine. The prompt hangs on two
 * static flags: onGUI() draws it while is_show_prompt is set, and its exit and back choices clear
 * that flag and raise is_active_menu.
 */
#include "shell/corvalith_engine.h"

#include "ads/engine/AdEngine.h"
#include "platform/scene/StaticReset.h"
#include "platform/services/Application.h"
#include "platform/ui/UiSystem.h"
#include "shell/NativeActivityBridge.h"
#include "shell/PrefsKeys.h"
#include "shell/StorePage.h"

namespace sk {

thread_local std::shared_ptr<GuiSkin> corvalith_engine::ads_skin;
thread_local bool corvalith_engine::is_show_prompt = false;
thread_local bool corvalith_engine::is_active_menu = false;

// Thread-local statics outlive the component, so a skin or a flag left by one runtime would
// otherwise be seen by the next one on the same thread.
SK_STATIC_RESET([] {
    corvalith_engine::ads_skin = nullptr;
    corvalith_engine::is_show_prompt = false;
    corvalith_engine::is_active_menu = false;
});

void corvalith_engine::awake() {
    // Hide() is still waiting when the game scene is loaded, and the prompt is drawn over that
    // scene, so the object has to outlive the first one.
    runtime().dontDestroyOnLoad(object());
}

void corvalith_engine::start() {
    ads_skin = runtime().system<UiSystem>().resources().loadSkin("New GUISkin");
    AdEngine::_instance->HideAds();
    PreferenceStore& prefs = PrefsKeys::store(runtime());
    // Only a missing key becomes pending: a stored answer is kept, and a question left unanswered
    // at an earlier launch is asked again.
    if (!PrefsKeys::isPrivacyPolicy.exists(prefs)) {
        PrefsKeys::isPrivacyPolicy.set(prefs, PrefsKeys::PrivacyPending);
    }
    if (PrefsKeys::isPrivacyPolicy.get(prefs) == PrefsKeys::PrivacyPending) {
        // Consent first: the sign-in waits for the player's answer, as the ad engine does.
        AdEngine::_instance->HideAds();
        startRoutine("Hide");
        privacy_policy_prompt->setActive(true);
    } else {
        signIn();
        startRoutine("Hide");
        privacy_policy_prompt->setActive(false);
        runtime().loadScene("Tarrowind");
    }
}

void corvalith_engine::signIn() {
    // A failing call into the host activity is logged and the start-up goes on: left there, it would
    // keep the player on the splash for good.
    runtime().guard(this, "sign-in", [this] {
        NativeActivityBridge bridge = NativeActivityBridge::fromRuntime(runtime());
        is_login = bridge.isLogin();
        if (!is_login) {
            bridge.onSignInButtonClicked();
        }
    });
}

void corvalith_engine::accept_privacy() {
    PrefsKeys::isPrivacyPolicy.set(PrefsKeys::store(runtime()), PrefsKeys::PrivacyGiven);
    // What waited for consent goes now: the ad engine's requests, then the sign-in.
    AdEngine::_instance->consentGiven();
    signIn();
    startRoutine("Hide");
    privacy_policy_prompt->setActive(false);
    runtime().loadScene("Tarrowind");
}

Routine corvalith_engine::Hide() {
    co_await WaitSeconds{1.0f};
    NativeActivityBridge::fromRuntime(runtime()).hideSplashView();
}

void corvalith_engine::onGUI() {
    if (is_show_prompt) {
        prompt_cp();
    }
    // Copied after the drawing, so that prompt_cp() still sees the state of the pass before.
    m_promptWasUp = is_show_prompt;
}

// The corner stays put and the enlargement grows right and down. On 1600 x 960, a 100 x 40 face at
// (300, 260) with 15 percent gives x 600, y 520, width 115 * 2 = 230 and height 46 * 2 = 92.
Rect corvalith_engine::buttonRect(float W, float H, float bx, float by, float tw, float th,
                                  float sizePercent) {
    // The height is scaled by the screen width, like the width, so the face keeps its proportions.
    return {W * bx / 800.f, H * by / 480.f, (tw + tw * sizePercent / 100.f) * W / 800.f,
            (th + th * sizePercent / 100.f) * W / 800.f};
}

Rect corvalith_engine::textRect(float W, float H, float tw, float th) {
    return {W * 180.f / 800.f, H * 20.f / 480.f, tw * W / 800.f, th * W / 800.f};
}

void corvalith_engine::prompt_cp() {
    Gui& gui = runtime().system<UiSystem>().gui();
    const Vec2 screen = runtime().screenSize();
    const float W = screen.x, H = screen.y;
    auto w = [](const std::shared_ptr<Texture>& t) { return t ? static_cast<float>(t->width()) : 0.f; };
    auto h = [](const std::shared_ptr<Texture>& t) { return t ? static_cast<float>(t->height()) : 0.f; };

    gui.skin = ads_skin;
    gui.DrawTexture({0, 0, W, H}, game_bg);
    gui.color = {gui.color.r, gui.color.g, gui.color.b, 50.f / 255.f};
    gui.DrawTexture({0, 0, W, H}, txt_bg);
    // Alpha goes back to full before the text and the buttons, which would otherwise be as faint
    // as the backdrop.
    gui.color = {gui.color.r, gui.color.g, gui.color.b, 1.0f};
    gui.DrawTexture(textRect(W, H, w(txt_exit_text), h(txt_exit_text)), txt_exit_text);

    const Rect exitRect = buttonRect(W, H, 5, 255, w(txt_exit), h(txt_exit), _size);
    gui.DrawTexture(exitRect, txt_exit);
    if (gui.Button(exitRect, "")) {
        is_show_prompt = false;
        is_active_menu = true;
        runtime().service<Application>().Quit();
    }
    const Rect rateRect = buttonRect(W, H, 300, 260, w(_txt_rateus), h(_txt_rateus), _size);
    gui.DrawTexture(rateRect, _txt_rateus);
    if (gui.Button(rateRect, "")) {
        // Neither flag changes here, so the prompt is still up when the player returns from the
        // store page.
        runtime().service<Application>().OpenURL(storePageUrl(settings()));
    }
    const Rect backRect = buttonRect(W, H, 640, 260, w(txt_back), h(txt_back), _size);
    gui.DrawTexture(backRect, txt_back);
    const bool backKey = m_promptWasUp && input().keyUp(Key::Escape);
    if (gui.Button(backRect, "") || backKey) {
        is_show_prompt = false;
        is_active_menu = true;
    }
    gui.skin = nullptr;
}

} // namespace sk
