/*
 * Pauses the game on the back key or a lost focus and brings it back through a countdown.
 * onStage() watches the running game and picks the kind of pause: a screen with buttons during a
 * run, or a silent freeze outside one. After that onPausedFrame() drives the state, from Shown
 * through CountingDown to Running, or from Frozen straight to Running once the focus is back.
 * pause() and resumeNow() change the state and the runtime's pause together, so the two stay in
 * step.
 */
#include "app/PauseScreen.h"

#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sk::app {

PauseScreen::PauseScreen(Runtime& rt) : m_rt(rt) {}

// A controller that is merely present is not enough: it must be enabled, the car not dead, and the
// game animating or started. Outside a run the back key is left for the game to handle.
bool PauseScreen::inRun() const {
    const GameController* gc = m_rt.findComponent<GameController>();
    return gc && gc->isActiveAndEnabled() && !PlayerCarController::isDead &&
           (gc->isAnimate || gc->startGameFlag());
}

void PauseScreen::onStage(FrameStage stage) {
    if (stage != FrameStage::Input || m_state != State::Running) {
        return;
    }
    // Another pause (a full-screen ad, the leaderboard) holds the game already.
    if (m_rt.paused()) {
        return;
    }
    // Finding the run looks through the components: only done when the back key or a lost focus asks.
    const bool escape = m_rt.input().keyUp(Key::Escape);
    if (!escape && !m_focusLost) {
        return;
    }
    const bool run = inRun();
    if (run && escape) {
        m_rt.input().takeAll(); // the key opened this screen: nothing behind it acts on it
        pause(State::Shown);
        return;
    }
    // m_focusLost is a lasting condition, not an event: if another pause held the game when the
    // focus went, this still acts once that pause ends. A run waits for the player to resume;
    // anything else resumes by itself.
    if (m_focusLost) {
        pause(run ? State::Shown : State::Frozen);
    }
}

void PauseScreen::pause(State state) {
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (m_render) {
        const Framebuffer& fb = m_render->framebuffer();
        // Saved before anything is painted over it, as draw() starts each frame from this picture.
        m_under.assign(fb.pixels(), fb.pixels() + static_cast<size_t>(fb.width()) * fb.height());
    }
    m_state = state;
    m_armed = false;
    m_rt.setPaused(true);
}

void PauseScreen::resumeNow() {
    m_state = State::Running;
    m_rt.setPaused(false);
}

bool PauseScreen::tapped(const Rect& r) const {
    const InputState& in = m_rt.input();
    // Only the point of release is tested, so a press that starts elsewhere on this screen and
    // ends on the button counts.
    if (!m_armed || !in.pointerReleased()) {
        return false;
    }
    // The pointer's y counts from the bottom; the buttons' from the top.
    const Vec2 p{in.pointerPosition.x, m_rt.screenSize().y - in.pointerPosition.y};
    return r.contains(p);
}

void PauseScreen::onPausedFrame() {
    if (m_state == State::Running) {
        return;
    }
    const InputState& in = m_rt.input();
    if (m_state == State::Frozen) {
        if (!m_focusLost) {
            resumeNow();
        }
        return;
    }
    if (in.pointerPressed()) {
        m_armed = true; // a press that began before the screen was up is no tap of it
    }
    // While the focus is away the screen is still drawn, but no key or tap is taken.
    if (m_state == State::Shown && !m_focusLost) {
        if (tapped(resumeButton()) || in.keyUp(Key::Escape) || in.keyUp(Key::Enter) || in.keyUp(Key::Space)) {
            m_state = State::CountingDown;
            m_countLeft = kCountDown;
        } else if (tapped(menuButton())) {
            // The run is left for the main menu: a fresh load of the game scene, as PLAY AGAIN does.
            resumeNow();
            // Resumed first, so the new scene does not start under a paused runtime; returning
            // then skips one more drawing of this screen.
            m_rt.loadScene(std::string(GameController::SceneName));
            return;
        }
    } else if (m_state == State::CountingDown) {
        if (m_focusLost) {
            // The next resume starts the countdown again from kCountDown.
            m_state = State::Shown; // turned away again before the game went on
        } else {
            // The runtime is paused during the countdown, so it steps by unscaled time.
            m_countLeft -= m_rt.time().unscaledDeltaTime;
            if (m_countLeft <= 0) {
                resumeNow();
                return;
            }
        }
    }
    draw();
}

Rect PauseScreen::resumeButton() const {
    const Vec2 s = m_rt.screenSize();
    const float unit = std::min(s.x, s.y * 9.f / 16.f) / 20.f;
    // From 1 unit above the middle to 1.8 below it. On 1080 x 1920 the unit is 54, giving x 216, y
    // 906, width 648 and height 151.2. The menu button starts at 2.6, which leaves a gap of 0.8.
    return {s.x * 0.5f - unit * 6, s.y * 0.5f - unit * 1.0f, unit * 12, unit * 2.8f};
}

Rect PauseScreen::menuButton() const {
    const Vec2 s = m_rt.screenSize();
    const float unit = std::min(s.x, s.y * 9.f / 16.f) / 20.f;
    return {s.x * 0.5f - unit * 6, s.y * 0.5f + unit * 2.6f, unit * 12, unit * 2.8f};
}

void PauseScreen::draw() {
    // m_render is looked up in pause(), not here.
    if (!m_render || !m_render->drawingEnabled()) {
        return;
    }
    Framebuffer& fb = m_render->framebuffer();
    if (m_under.size() == static_cast<size_t>(fb.width()) * fb.height()) {
        std::copy(m_under.begin(), m_under.end(), fb.pixels());
    }
    m_raster.setTarget(&fb);
    m_raster.setFonts(&m_render->fonts());
    const float W = static_cast<float>(fb.width()), H = static_cast<float>(fb.height());
    const float unit = std::min(W, H * 9.f / 16.f) / 20.f;
    const Color gold{1.0f, 0.82f, 0.25f, 1};

    ImageDraw dim;
    dim.dest = {0, 0, W, H};
    // Dimmed less during the countdown, so the player can see the game about to go on.
    dim.tint = {0.02f, 0.03f, 0.08f, m_state == State::CountingDown ? 0.35f : 0.7f};
    m_raster.drawImage(dim);

    TextDraw t;
    t.anchor = TextAnchor::MiddleCenter;
    t.bold = true;
    if (m_state == State::CountingDown) {
        // Rounded up, so 2.2 seconds left reads 3 and 0.3 reads 1; the clamp keeps it to one digit
        // from 1 to 3.
        const std::string n = std::to_string(std::clamp(static_cast<int>(std::ceil(m_countLeft)), 1, 3));
        t.text = n;
        t.pixelSize = unit * 6;
        t.color = gold;
        t.position = {W * 0.5f, H * 0.45f};
        m_raster.drawText(t);
        return;
    }
    t.text = "PAUSED";
    t.pixelSize = unit * 2.2f;
    t.color = gold;
    t.position = {W * 0.5f, H * 0.5f - unit * 4.5f};
    m_raster.drawText(t);
    for (const auto& [rect, caption] :
         {std::pair{resumeButton(), "RESUME"}, std::pair{menuButton(), "MENU"}}) {
        ImageDraw face;
        face.dest = rect;
        // The caption's first letter picks the green face, so a change of wording can change the
        // colour.
        face.tint = caption[0] == 'R' ? Color{0.16f, 0.62f, 0.3f, 1} : Color{0.2f, 0.25f, 0.45f, 1};
        m_raster.drawImage(face);
        t.text = caption;
        t.pixelSize = unit * 1.3f;
        t.color = Color::white();
        t.position = {rect.x + rect.width / 2, rect.y + rect.height / 2};
        m_raster.drawText(t);
    }
}

} // namespace sk::app
