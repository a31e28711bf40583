#pragma once
// The desktop front-end: an SDL2 window in portrait whose framebuffer follows the window's pixel size,
// the mouse as the touch screen, the keyboard and a gamepad as the tilt sensor, Escape as the back key.

#include "app/CommandLine.h"
#include "platform/input/InputState.h"
#include "platform/scene/Runtime.h"

namespace sk::app {

/// True when a display is there to open a window on.
bool displayAvailable();

/// Runs the app in a window until it quits; returns the process exit code.
int runDesktop(Runtime& rt, const CommandLine& cl);

/// Turns held direction keys or a stick into a device tilt that moves smoothly towards the target and
/// back to level when let go. Level is the device lying flat, screen up: (0, 0, -1).
class TiltFromKeys {
public:
    /// target.x: -1 (left) ... 1 (right); target.y: -1 (tilt back) ... 1 (tilt forward). dt in seconds.
    Vec3 step(Vec2 target, float dt);
    Vec3 current() const { return m_value; }

private:
    Vec3 m_value{0, 0, -1};
};

} // namespace sk::app
