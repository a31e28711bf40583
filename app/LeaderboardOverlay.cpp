/*
 * Freezes the game while the leaderboard is up and paints the board over a saved copy of the last
 * picture. The input stage notices that the activity shows the board, copies the framebuffer and
 * pauses the runtime. From then on onPausedFrame redraws the board and watches for the closing
 * tap. Closing only sets m_resumeNext; the next input stage lifts the pause, so that stage has to
 * arrive even while the runtime is paused.
 */
#include "app/LeaderboardOverlay.h"

#include "platform/jni/DesktopActivity.h"
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <string>

namespace sk::app {

LeaderboardOverlay::LeaderboardOverlay(Runtime& rt) : m_rt(rt) {}

void LeaderboardOverlay::onStage(FrameStage stage) {
    if (stage != FrameStage::Input) {
        return;
    }
    // Stands ahead of the early returns below: once the board is dismissed they leave at once, and
    // the pause would never be lifted.
    if (m_resumeNext) {
        m_resumeNext = false;
        m_rt.setPaused(false);
    }
    DesktopActivity* activity = m_rt.findService<DesktopActivity>();
    if (!activity || !activity->leaderboardShowing() || m_paused || m_rt.paused()) {
        return;
    }
    // Keep the game's picture to draw the board over in every paused frame.
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (m_render) {
        const Framebuffer& fb = m_render->framebuffer();
        m_under.assign(fb.pixels(), fb.pixels() + static_cast<size_t>(fb.width()) * fb.height());
    }
    m_paused = true;
    // Forgets the press that closed an earlier board; otherwise the release of the opening tap
    // would close this one.
    m_armed = false;
    m_rt.setPaused(true);
}

void LeaderboardOverlay::onPausedFrame() {
    if (!m_paused) {
        return;
    }
    DesktopActivity* activity = m_rt.findService<DesktopActivity>();
    // The tap that opened the board may still be on its way up: only a press after it arms the close.
    if (m_rt.input().pointerPressed()) {
        m_armed = true;
    }
    // Also closes when the activity has taken the board down itself, without a tap.
    if (!activity || !activity->leaderboardShowing() || (m_armed && m_rt.input().pointerReleased())) {
        if (activity) {
            activity->dismissLeaderboard();
        }
        m_paused = false;
        m_resumeNext = true;
        return;
    }
    draw();
}

void LeaderboardOverlay::draw() {
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (!m_render || !m_render->drawingEnabled()) {
        return;
    }
    DesktopActivity& activity = m_rt.service<DesktopActivity>();
    Framebuffer& fb = m_render->framebuffer();
    // The dimming layer is translucent, so it needs a fresh picture under it: at 0.78 opacity one
    // pass leaves 22% of the game visible, a second pass over the result under 5%. The copy is
    // skipped when its size no longer matches the framebuffer.
    if (m_under.size() == static_cast<size_t>(fb.width()) * fb.height()) {
        std::copy(m_under.begin(), m_under.end(), fb.pixels());
    }
    m_raster.setTarget(&fb);
    m_raster.setFonts(&m_render->fonts());
    const float W = static_cast<float>(fb.width()), H = static_cast<float>(fb.height());
    // Text scales with the shorter side: a 720 x 1280 picture gives a unit of 36 pixels and a
    // title of about 50.
    const float unit = std::min(W, H) / 20.f;

    ImageDraw dim;
    dim.dest = {0, 0, W, H};
    dim.tint = {0.02f, 0.03f, 0.08f, 0.78f};
    m_raster.drawImage(dim);
    ImageDraw card;
    card.dest = {W * 0.08f, H * 0.18f, W * 0.84f, H * 0.56f};
    card.tint = {0.12f, 0.16f, 0.32f, 0.96f};
    m_raster.drawImage(card);

    TextDraw t;
    t.anchor = TextAnchor::UpperCenter;
    t.bold = true;
    t.text = "LEADERBOARD";
    t.pixelSize = unit * 1.4f;
    t.position = {W * 0.5f, H * 0.2f};
    t.color = {1.0f, 0.82f, 0.25f, 1};
    m_raster.drawText(t);

    const auto entries = activity.leaderboardEntries();
    float y = H * 0.2f + unit * 2.6f;
    t.bold = false;
    t.pixelSize = unit * 0.95f;
    t.color = Color::white();
    if (entries.empty()) {
        t.text = "No scores yet";
        t.position = {W * 0.5f, y};
        m_raster.drawText(t);
    }
    std::string line;
    for (const auto& e : entries) {
        line = e.board + ":  " + std::to_string(e.score);
        t.text = line;
        t.position = {W * 0.5f, y};
        m_raster.drawText(t);
        y += unit * 1.3f;
    }
    t.text = activity.signedIn() ? "Signed in as Local Player" : "Not signed in";
    t.pixelSize = unit * 0.7f;
    t.color = {0.75f, 0.8f, 0.95f, 1};
    t.position = {W * 0.5f, H * 0.66f};
    m_raster.drawText(t);
    t.text = "Tap to close";
    t.position = {W * 0.5f, H * 0.70f};
    m_raster.drawText(t);
}

} // namespace sk::app
