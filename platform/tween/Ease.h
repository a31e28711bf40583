#pragma once
// Easing curves of the tween package and the punch curve. The curves are the standard easing functions
// as the tweeny library implements them, except that the sine and the power of two in the ease-out sine
// and exponential curves and in the punch come from platform/core/StableMath.h: tweens move objects, and a
// replay must find them again to the bit on every build. This header only names the curves the game uses
// and pins their end points, so that every curve starts at exactly 0 and ends at exactly 1 (the
// exponential curve on its own only comes within 2^-10 of 1).

namespace sk {

enum class Ease { Linear, EaseOutSine, EaseInBack, EaseInOutBounce, EaseOutExpo };

/// The curve's value at `t` in [0, 1]; 0 at or below 0, 1 at or above 1.
float easeValue(Ease ease, float t);

/// A punch: a damped oscillation around 0 that starts at 0, swings to about +0.6, then back and forth with
/// falling amplitude, and is exactly 0 again at t = 1. Outside (0, 1) it is 0.
float punchValue(float t);

} // namespace sk
