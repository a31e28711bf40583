/*
 * Runs test ads over the game: a queue of delayed notifications, a full-screen ad that pauses the
 * runtime and counts down, the layout of banners and the drawing of both. AdSandboxSystem ties
 * them to the frame. Its input stage ticks first and delivers afterwards, so a notification that
 * the tick posts without delay goes out in the same frame. Drawing reads the state that the tick
 * left behind.
 */
#include "platform/adsdk/AdSandbox.h"

#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {
// Slack in seconds, because summed frame times carry rounding errors. Ten steps of 0.1 add up to
// 0.9999999999999999, which must still count as 1 second and not wait one more frame.
constexpr double kDueEpsilon = 1e-6;

const Color kBannerBack = Color::rgb8(24, 28, 44);
const Color kBannerEdge = Color::rgb8(250, 196, 40);
const Color kInterBack = Color::rgb8(18, 22, 34);
const Color kRewardBack = Color::rgb8(22, 40, 30);
const Color kButton = Color::rgb8(235, 235, 240);
const Color kButtonText = Color::rgb8(20, 20, 24);
const Color kText = Color::rgb8(240, 240, 245);
const Color kMuted = Color::rgb8(160, 165, 180);

/// Draws boxes and centred text given in bottom-left pixel coordinates into the render system's
/// framebuffer. Not usable (ready() false) without a render system or with drawing off.
class Painter {
public:
    explicit Painter(Runtime& rt) {
        RenderSystem* render = rt.findSystem<RenderSystem>();
        if (!render || !render->drawingEnabled() || render->drawTarget().empty()) {
            return;
        }
        // The pointer is set after all checks have passed, so ready() vouches for the target and
        // the screen size too. box() and text() use it or the size untested, so ask ready() first.
        m_raster = &render->rasterizer();
        m_raster->setTarget(&render->drawTarget());
        m_screen = {static_cast<float>(render->drawTarget().width()),
                    static_cast<float>(render->drawTarget().height())};
    }
    bool ready() const { return m_raster != nullptr; }
    Vec2 screen() const { return m_screen; }

    void box(Rect r, Color c) {
        // The rasterizer measures y from the top, so the box is flipped: at y 0 with height 50 on
        // a screen 800 high it starts at 750.
        m_raster->drawImage(
            {{r.x, m_screen.y - r.y - r.height, r.width, r.height}, nullptr, {0, 0, 1, 1}, c});
    }
    void text(std::string_view t, Vec2 centre, float size, Color c, bool bold) {
        if (m_raster->fonts() && !t.empty()) {
            m_raster->drawText(
                {t, {centre.x, m_screen.y - centre.y}, size, c, TextAnchor::MiddleCenter, bold});
        }
    }

private:
    Rasterizer* m_raster = nullptr;
    Vec2 m_screen;
};
} // namespace

// Queue ---------------------------------------------------------------------------------------------

void AdSandboxQueue::post(double delay, std::function<void()> deliver) {
    // A negative delay counts as zero. The sequence number records the posting order for items
    // that fall due at the same time.
    m_items.push_back({m_clock + std::max(0.0, delay), m_seq++, std::move(deliver)});
}

void AdSandboxQueue::deliverDue(Runtime& rt, std::string_view what) {
    // Due items are moved out before the first one runs, because a handler may call post(), and
    // growing m_items would invalidate an iterator over it.
    std::vector<Item> due;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->due <= m_clock + kDueEpsilon) {
            due.push_back(std::move(*it));
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    // std::sort does not keep equal items in order, so seq breaks ties: items due at 2.0 (seq 4),
    // 1.5 (seq 7) and 2.0 (seq 3) run as 7, 3, 4.
    std::sort(due.begin(), due.end(),
              [](const Item& a, const Item& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (auto& item : due) {
        rt.guard(nullptr, what, [&] { item.deliver(); });
    }
}

// Full-screen ad ------------------------------------------------------------------------------------

AdSandboxFullScreen::Mode AdSandboxFullScreen::modeOf(std::string_view text) {
    if (text == "completed") {
        return Mode::Completed;
    }
    if (text == "skipped") {
        return Mode::Skipped;
    }
    return Mode::Watch;
}

bool AdSandboxFullScreen::begin(Runtime& rt, Kind kind, Mode mode, double duration, std::string label) {
    // end() lifts the pause without asking who set it, so an ad must not start while something
    // else holds the runtime paused.
    if (m_active || rt.paused()) {
        return false;
    }
    m_active = true;
    m_kind = kind;
    m_mode = mode;
    m_remaining = std::max(0.0, duration);
    m_label = std::move(label);
    rt.setPaused(true);
    return true;
}

void AdSandboxFullScreen::end(Runtime& rt) {
    // Without this check a second call, or one with no ad up, would lift a pause that this ad did
    // not set.
    if (!m_active) {
        return;
    }
    m_active = false;
    rt.setPaused(false);
}

AdSandboxFullScreen::Outcome AdSandboxFullScreen::tick(Runtime& rt, double dt) {
    if (!m_active) {
        return Outcome::None;
    }
    const InputState& in = rt.input();
    const bool tapped = in.pointerPressed();
    const bool onClose = tapped && closeButtonRect(rt.screenSize()).contains(in.pointerPosition);
    Outcome outcome = Outcome::None;
    if (m_mode == Mode::Watch) {
        // The close button is tested before the count-down, so a tap in the very frame the video
        // would finish still skips it. An interstitial has no count-down here and waits for the
        // tap, which counts as Completed.
        if (onClose) {
            outcome = m_kind == Kind::Rewarded ? Outcome::Skipped : Outcome::Completed;
        } else if (m_kind == Kind::Rewarded) {
            m_remaining -= dt;
            if (m_remaining <= kDueEpsilon) {
                outcome = Outcome::Completed;
            }
        }
    } else {
        // In the automatic modes the clock alone ends the ad, and a tap on the close button does
        // nothing. A duration of 0 ends it on the first tick.
        m_remaining -= dt;
        if (m_remaining <= kDueEpsilon) {
            outcome = m_mode == Mode::Completed ? Outcome::Completed : Outcome::Skipped;
        }
    }
    if (outcome != Outcome::None) {
        // The runtime is resumed before the caller learns the outcome. A tap in this frame is not
        // reported as a click as well.
        end(rt);
        return outcome;
    }
    return tapped && !onClose ? Outcome::Clicked : Outcome::None;
}

std::optional<AdSandboxFullScreen::View> AdSandboxFullScreen::view(Vec2 screen) const {
    if (!m_active) {
        return std::nullopt;
    }
    // The button comes from the same function that tick() tests taps against, so the drawn and the
    // tappable square agree as long as both get the same screen size.
    return View{m_kind, m_mode == Mode::Watch, std::max(0.0, m_remaining), closeButtonRect(screen)};
}

Rect AdSandboxFullScreen::closeButtonRect(Vec2 screen) {
    // On a 1080 by 1920 screen the size is 129.6 rounded to 130 and the margin 32.5 rounded to 33,
    // which puts the corner at x 917, y 1757.
    const float size = std::max(48.f, std::round(screen.x * 0.12f));
    const float margin = std::round(size / 4.f);
    return {screen.x - size - margin, screen.y - size - margin, size, size};
}

// Layout --------------------------------------------------------------------------------------------

float sandboxBannerScale(Vec2 screen) {
    // A phone held upright is 320 units wide; a screen wider than 9:16 is measured by the 9:16 portrait
    // of its height, as a banner keeps its density-independent height on a landscape screen.
    return std::min(screen.x, screen.y * 9.f / 16.f) / 320.f;
}

Rect sandboxBannerRect(Vec2 screen, float heightUnits, bool top) {
    // At 1080 by 1920 the scale is 3.375, so 50 units become 169 pixels; at 1920 by 1080 it is
    // about 1.9, which gives 95.
    const float h = std::round(heightUnits * sandboxBannerScale(screen));
    return {0.f, top ? screen.y - h : 0.f, screen.x, h};
}

Rect sandboxBannerRectAt(Vec2 screen, float heightUnits, float fromTop) {
    const float scale = sandboxBannerScale(screen);
    const float h = std::round(heightUnits * scale);
    // The offset and the height are rounded separately, so the strip lies on whole pixels when the
    // screen height is whole. On 1080 by 1920, 50 units tall and 100 from the top gives y = 1920 -
    // 338 - 169 = 1413.
    return {0.f, screen.y - std::round(fromTop * scale) - h, screen.x, h};
}

// Drawing -------------------------------------------------------------------------------------------

void AdSandboxSystem::onStage(FrameStage stage) {
    if (stage == FrameStage::Input) {
        tick();
        deliverDue();
    } else if (stage == FrameStage::AfterGui) {
        draw();
    }
}

void AdSandboxSystem::onPausedFrame() {
    draw();
}

void AdSandboxSystem::draw() {
    if (drawFullScreen()) {
        return;
    }
    if (m_rt.paused() && !m_bannersWhilePaused) {
        return; // another SDK's full-screen ad covers the screen
    }
    drawBanners();
}

void drawSandboxBanner(Runtime& rt, Rect b, std::string_view title, std::string_view detail) {
    Painter p(rt);
    if (!p.ready()) {
        return;
    }
    p.box(b, kBannerBack);
    const float edge = std::max(2.f, std::round(b.height / 16.f));
    // The accent line runs along the side that faces the game.
    const bool top = b.y + b.height / 2 > p.screen().y / 2;
    // With y growing upwards, b.y is the lower edge: a top banner gets its line there, a bottom
    // banner at its upper edge.
    p.box({b.x, top ? b.y : b.y + b.height - edge, b.width, edge}, kBannerEdge);
    p.text(title, {b.x + b.width / 2, b.y + b.height * 0.62f}, b.height * 0.34f, kText, true);
    p.text(detail, {b.x + b.width / 2, b.y + b.height * 0.27f}, b.height * 0.22f, kMuted, false);
}

void drawSandboxFullScreen(Runtime& rt, const AdSandboxFullScreen::View& v, std::string_view sdk,
                           std::string_view detail) {
    Painter p(rt);
    if (!p.ready()) {
        return;
    }
    const Vec2 screen = p.screen();
    const bool rewarded = v.kind == AdSandboxFullScreen::Kind::Rewarded;
    p.box({0, 0, screen.x, screen.y}, rewarded ? kRewardBack : kInterBack);
    const float unit = screen.x / 10.f;
    p.text("Test Ad", {screen.x / 2, screen.y * 0.62f}, unit * 1.2f, kText, true);
    p.text(rewarded ? "Rewarded video" : "Interstitial", {screen.x / 2, screen.y * 0.54f}, unit * 0.6f,
           kMuted, false);
    p.text(sdk, {screen.x / 2, screen.y * 0.49f}, unit * 0.45f, kMuted, false);
    p.text(detail, {screen.x / 2, screen.y * 0.45f}, unit * 0.4f, kMuted, false);
    // Rounding up keeps the last second at 1 until it is over: 0.2 seconds left reads 1, not 0.
    const int seconds = static_cast<int>(std::ceil(std::max(0.0, v.remaining)));
    // An ad that closes by itself gets no button, matching tick(), which ignores the close tap in
    // those modes.
    if (!v.waitsForPlayer) {
        p.text("Closes in " + std::to_string(seconds), {screen.x / 2, screen.y * 0.32f}, unit * 0.6f, kText,
               false);
        return;
    }
    if (rewarded) {
        p.text("Reward in " + std::to_string(seconds), {screen.x / 2, screen.y * 0.34f}, unit * 0.9f, kText,
               true);
    }
    const Rect close = v.closeButton;
    p.box(close, kButton);
    p.text(rewarded ? "Skip" : "X", {close.x + close.width / 2, close.y + close.height / 2},
           close.height * (rewarded ? 0.36f : 0.6f), kButtonText, true);
}

} // namespace sk
