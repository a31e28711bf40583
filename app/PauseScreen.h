#pragma once
// Pauses the game when the player turns away from it, as a phone app is paused behind another screen:
// the window or page loses focus, goes to the background, or the phone is turned to landscape. No
// scene code runs while paused, so time, tweens, timers and the run's input stop, and the mixer pauses
// the sound.
//
// During a run (the count-down or play) the pause shows a screen over the frozen game with RESUME and
// MENU; RESUME (or the back key again) counts 3, 2, 1 over the game before it goes on, so the player
// has the phone in hand again before steering counts. MENU leaves the run for the main menu. The back
// key during a run opens the same screen. Outside a run (the menus, the game over) a lost focus only
// freezes the game, and it goes on by itself when the focus is back.
//
// The front-end reports focus with focusLost() and focusGained(); everything else happens in frames.

#include "platform/render/Rasterizer.h"
#include "platform/scene/Runtime.h"

#include <cstdint>
#include <vector>

namespace sk {
class RenderSystem;
} // namespace sk

namespace sk::app {

class PauseScreen : public System {
public:
    enum class State {
        Running,      ///< not paused by this screen
        Frozen,       ///< focus lost outside a run: paused, nothing drawn, goes on when focus is back
        Shown,        ///< the pause screen, waiting for RESUME or MENU
        CountingDown, ///< RESUME was chosen: 3, 2, 1 over the frozen game
    };
    /// Seconds of the count-down after RESUME.
    static constexpr float kCountDown = 3.f;

    explicit PauseScreen(Runtime& rt);
    void onStage(FrameStage stage) override;
    void onPausedFrame() override;

    /// The window or page lost focus, went to the background or was turned to landscape.
    void focusLost() { m_focusLost = true; }
    /// The focus is back: a freeze outside a run ends; a run's pause waits for RESUME.
    void focusGained() { m_focusLost = false; }

    State state() const { return m_state; }
    /// Seconds left of the count-down (CountingDown only).
    float countDownLeft() const { return m_countLeft; }
    /// The buttons' rectangles in pixels, top-left origin, for the screen's current size.
    Rect resumeButton() const;
    Rect menuButton() const;

private:
    bool inRun() const;
    void pause(State state);
    void resumeNow();
    void draw();
    bool tapped(const Rect& r) const;

    Runtime& m_rt;
    RenderSystem* m_render = nullptr;
    Rasterizer m_raster;
    State m_state = State::Running;
    bool m_focusLost = false;
    bool m_armed = false; ///< a press was seen on the screen, so a release is a tap of it
    float m_countLeft = 0;
    std::vector<uint32_t> m_under; ///< the game's last frame, drawn under the screen
};

} // namespace sk::app
