#pragma once
// Pieces that the ad SDK sandboxes share, so every sandbox behaves and looks the same:
//
// - AdSandboxQueue: the notifications a sandbox owes the app. Each is due some seconds after it was
//   posted and is delivered on the main thread when the sandbox calls deliverDue() at its frame stage,
//   never from inside the call that caused it. What a notification posts while being delivered waits
//   for a later delivery.
// - AdSandboxFullScreen: one full-screen test ad. While it is up the runtime is paused, as a phone
//   pauses an app behind another screen; it resumes when the ad ends. It counts a rewarded video down,
//   takes the player's taps on its close (or skip) button and elsewhere, and closes by itself in the
//   automatic modes.
// - AdSandboxSystem: the frame-stage wiring every sandbox has: at the input stage its own tick (the
//   player's taps, its full-screen ad's clock), then the delivery of what is due; after the GUI and on
//   paused frames its drawing: its full-screen ad when one is up, else its banners.
// - Drawing: test banners and full-screen test ads drawn over the game into the render system's
//   framebuffer, in the GUI stage and on paused frames. Without a render system, or with drawing off,
//   nothing is drawn.
//
// Rectangles are in pixels with the origin bottom-left, as input reports the pointer.

#include "platform/core/Math.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/System.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class AdSandboxQueue {
public:
    /// Queues `deliver` to run `delay` seconds (at least one delivery) from now.
    void post(double delay, std::function<void()> deliver);
    /// Moves the sandbox clock on by dt seconds (unscaled: ads do not follow the game's time scale).
    void advance(double dt) { m_clock += dt; }
    /// Runs every notification that is due, in due order then posting order, each guarded by the runtime
    /// under the handler name `what`.
    void deliverDue(Runtime& rt, std::string_view what);
    double clock() const { return m_clock; }
    size_t size() const { return m_items.size(); }

private:
    struct Item {
        double due;
        uint64_t seq;
        std::function<void()> deliver;
    };
    double m_clock = 0;
    uint64_t m_seq = 0;
    std::vector<Item> m_items;
};

class AdSandboxFullScreen {
public:
    enum class Kind { Interstitial, Rewarded };
    /// watch: the player closes an interstitial, or watches a rewarded video to the end or skips it;
    /// completed, skipped: the ad ends by itself after its duration with that outcome.
    enum class Mode { Watch, Completed, Skipped };
    enum class Outcome { None, Clicked, Completed, Skipped };

    /// What is on screen.
    struct View {
        Kind kind = Kind::Interstitial;
        bool waitsForPlayer = true;
        double remaining = 0; ///< seconds of the count-down, or before the automatic close
        Rect closeButton;     ///< "X" of an interstitial, "Skip" of a rewarded video
    };

    /// "watch", "completed" or "skipped"; anything else reads as watch.
    static Mode modeOf(std::string_view text);

    /// Puts the ad up and pauses the runtime. False (nothing changes) when the runtime is already paused,
    /// that is while another full-screen ad is up.
    bool begin(Runtime& rt, Kind kind, Mode mode, double duration, std::string label);
    /// One frame of dt seconds with this frame's input. Completed and Skipped end the ad and resume the
    /// runtime; Clicked is a tap outside the close button.
    Outcome tick(Runtime& rt, double dt);
    /// Takes the ad down without an outcome (the SDK let go of it) and resumes the runtime.
    void end(Runtime& rt);

    bool active() const { return m_active; }
    const std::string& label() const { return m_label; }
    std::optional<View> view(Vec2 screen) const;

    /// The close button's square at the top-right corner.
    static Rect closeButtonRect(Vec2 screen);

private:
    bool m_active = false;
    Kind m_kind = Kind::Interstitial;
    Mode m_mode = Mode::Watch;
    double m_remaining = 0;
    std::string m_label;
};

class AdSandboxSystem : public System {
public:
    void onStage(FrameStage stage) final;
    void onPausedFrame() final;

protected:
    /// With `bannersWhilePaused` its banners are drawn also while the game is paused by something else
    /// (another SDK's full-screen ad, a pause screen); otherwise they wait for the game to go on.
    AdSandboxSystem(Runtime& rt, bool bannersWhilePaused)
        : m_rt(rt), m_bannersWhilePaused(bannersWhilePaused) {}

    /// The input stage's own work, before deliverDue.
    virtual void tick() = 0;
    /// Delivers the notifications that are due.
    virtual void deliverDue() = 0;
    /// Draws its full-screen ad; false when none is up.
    virtual bool drawFullScreen() = 0;
    virtual void drawBanners() = 0;

    Runtime& m_rt;

private:
    void draw();

    bool m_bannersWhilePaused;
};

/// Pixels per banner unit: a portrait screen is 320 units wide; a screen wider than 9:16 counts the width
/// of a 9:16 portrait of its height, so a landscape window's banner is no taller than a phone's.
float sandboxBannerScale(Vec2 screen);
/// A banner strip across the screen: full width, `heightUnits` tall at sandboxBannerScale. `top` puts it
/// at the top edge, else at the bottom edge.
Rect sandboxBannerRect(Vec2 screen, float heightUnits, bool top);
/// The same strip whose top edge lies `fromTop` units (scaled the same way) below the screen's top.
Rect sandboxBannerRectAt(Vec2 screen, float heightUnits, float fromTop);

/// Draws a test banner: `title` large, `detail` (the ad slot) small beneath it.
void drawSandboxBanner(Runtime& rt, Rect rect, std::string_view title, std::string_view detail);
/// Draws a full-screen test ad with its count-down and close button. `sdk` names the sandbox and
/// `detail` the ad slot.
void drawSandboxFullScreen(Runtime& rt, const AdSandboxFullScreen::View& view, std::string_view sdk,
                           std::string_view detail);

} // namespace sk
