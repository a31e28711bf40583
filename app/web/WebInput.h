#pragma once
// The browser as the input source: touches and the mouse are the pointer, device motion is the tilt
// sensor, the keyboard tilts as on the desktop (TiltFromKeys) and Escape is the back key.
//
// Browser events arrive between frames and are queued; sample() applies them in order, but lets each
// pointer or key change state at most once per frame, so a tap or key press that begins and ends
// between two frames is still seen pressed for one frame and released in the next.

#include "app/TiltFromKeys.h"
#include "platform/input/InputState.h"

#include <array>
#include <deque>

namespace sk::app {

/// Standard gravity, m/s².
constexpr float kStandardGravity = 9.80665f;

/// A browser acceleration reading (accelerationIncludingGravity, m/s², the device pushing against
/// gravity) in the engine's convention (g, the pull of gravity): the opposite sign, scaled.
Vec3 accelerationFromBrowser(double x, double y, double z);

/// A reading in the device's own frame turned into the screen's, for a screen turned `angleDegrees`
/// (screen.orientation.angle: 0, 90, 180 or 270, counter-clockwise) from the device's natural
/// orientation, so that tipping the screen's right edge down steers right however the phone is held
/// (an upside-down portrait included). Other angles go to the nearest quarter turn.
Vec3 inScreenFrame(Vec3 device, double angleDegrees);

/// False for the all-zero reading that some browsers send when they have no sensor (headless Chromium
/// sends one with null values shortly after a listener is added): a real device always feels gravity.
bool plausibleMotionReading(double x, double y, double z);

class WebInput : public InputSource {
public:
    /// A queued browser event. Positions are in the canvas's CSS pixels from its top-left corner.
    struct Event {
        enum Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp } kind;
        float x = 0, y = 0;
        Key key = Key::Count;
    };

    /// Listens on the canvas (CSS selector) and the window.
    explicit WebInput(const char* canvasSelector);
    ~WebInput() override;
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    void sample(InputState& st, int64_t frame, double time, Vec2 screen) override;

    /// The canvas's size in CSS pixels (the front-end sets it every frame) for the pointer mapping.
    void setCanvasCssSize(float width, float height) {
        m_cssWidth = width;
        m_cssHeight = height;
    }

    // Fed by the browser callbacks (and by tests of the mapping).
    void push(const Event& e) { m_events.push_back(e); }
    /// A device-motion reading (m/s², the browser's convention) with the screen turned `screenAngle`.
    void motion(double x, double y, double z, double nowMs, double screenAngle = 0);
    /// Whether device motion readings arrived in the last second.
    bool motionActive(double nowMs) const;
    Vec3 lastMotion() const { return m_motion; }

private:
    const char* m_canvas;
    std::deque<Event> m_events;
    std::array<bool, static_cast<size_t>(Key::Count)> m_keys{};
    bool m_pointerHeld = false;
    Vec2 m_pointerCss{0, 0};
    float m_cssWidth = 1, m_cssHeight = 1;
    TiltFromKeys m_tilt;
    Vec3 m_motion{0, 0, -1};
    double m_motionAtMs = -1e9;
    double m_lastSampleTime = -1;
};

} // namespace sk::app
