#pragma once
// Keyboard (or stick) tilt shared by the desktop and browser front-ends.

#include "platform/core/Math.h"

namespace sk::app {

/// Turns held direction keys or a stick into the tilt of a phone held at a moderate angle: the tilt
/// ramps up to a gentle maximum while a key is held and back to level when it is let go, both at a
/// steady rate. With the car's own factors (2 units per g and frame sideways, 5 forward) a 0.1 s tap
/// moves the car about a lane and a held key crosses the road in about a second, the same distance per
/// second in both directions. Level is the device lying flat, screen up: (0, 0, -1).
class TiltFromKeys {
public:
    /// Full sideways tilt, in g.
    static constexpr float kMaxSideways = 0.35f;
    /// Full forward tilt, in g: the car moves 2.5 times as far per g forward as sideways.
    static constexpr float kMaxForward = kMaxSideways * 2.f / 5.f;
    /// Seconds from level to full tilt, and from full tilt back to level.
    static constexpr float kRampTime = 0.1f;
    /// The shortest press: a tap steers as a press held this long (four game frames), so that even a
    /// press of one frame moves the car a visible, repeatable amount (over a third of a lane).
    static constexpr float kShortestPress = 4.f / 60.f;

    /// target.x: -1 (left) ... 1 (right); target.y: -1 (tilt back) ... 1 (tilt forward); a stick gives
    /// values in between. dt in seconds.
    Vec3 step(Vec2 target, float dt);
    Vec3 current() const { return m_value; }

private:
    /// One axis's press: the direction asked for and how long it has been asked for.
    struct Press {
        float want = 0;
        float heldFor = 0;
        /// The target of this axis for a step of `dt`, kept up until the press is kShortestPress long.
        float step(float target, float dt);
    };
    Press m_x, m_y;
    Vec3 m_value{0, 0, -1};
};

} // namespace sk::app
