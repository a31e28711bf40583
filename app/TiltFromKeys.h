#pragma once
// Keyboard (or stick) tilt shared by the desktop and browser front-ends.

#include "platform/core/Math.h"

namespace sk::app {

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
