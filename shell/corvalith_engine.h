#pragma once
// The shell overlay. It lives for the whole run of the app (it sits in the first scene and keeps its
// object across scene loads): at start-up it asks for privacy consent on the first launch, signs the
// player in once consent is there (at start-up, or on acceptance, when it also lets the ad engine make
// its requests) and loads "Tarrowind", removes the host app's native splash view, and while the game's
// menu asks for it draws the exit prompt (exit, rate us, back) in the GUI pass. The back key closes the
// prompt as its back choice does.

#include "platform/render/Texture.h"
#include "platform/scene/Runtime.h"
#include "platform/ui/GuiSkin.h"

#include <memory>

namespace sk {

class corvalith_engine : public Component {
    SK_COMPONENT(corvalith_engine)
public:
    static thread_local std::shared_ptr<GuiSkin> ads_skin;
    /// While true the exit prompt is drawn in every GUI pass (set by the game's back key).
    static thread_local bool is_show_prompt;
    /// Set by the prompt's exit and back buttons; the game's menu takes and clears it.
    static thread_local bool is_active_menu;

    bool is_login = false;
    ObjectRef privacy_policy_prompt;
    std::shared_ptr<Texture> game_bg;
    std::shared_ptr<Texture> txt_bg;
    std::shared_ptr<Texture> txt_exit_text;
    std::shared_ptr<Texture> txt_exit;
    std::shared_ptr<Texture> _txt_rateus;
    std::shared_ptr<Texture> txt_back;
    float _size = 15; ///< percent by which the button faces are enlarged

    void awake() override;
    void start() override;
    void onGUI() override;

    void accept_privacy();
    /// Asks the activity whether the player is signed in and starts the sign-in when not.
    void signIn();
    void prompt_cp();
    Routine Hide();

    /// The face rectangle of a prompt button on a W x H screen (design space 800 x 480).
    static Rect buttonRect(float W, float H, float bx, float by, float tw, float th, float sizePercent);
    /// The rectangle of the prompt's question text, a tw x th picture placed at (180, 20) of the design
    /// space. Its height is scaled by the screen width, as the buttons' are, so the text keeps its
    /// proportions on a portrait screen instead of being squeezed.
    static Rect textRect(float W, float H, float tw, float th);

    SK_NAMED_METHODS(SK_METHOD(corvalith_engine, accept_privacy), SK_ROUTINE(corvalith_engine, Hide))

private:
    /// The prompt was drawn in the previous GUI pass: a back key released now is meant for it, not the
    /// one that raised it this frame.
    bool m_promptWasUp = false;
};

} // namespace sk
