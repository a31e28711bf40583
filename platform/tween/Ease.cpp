#include "platform/tween/Ease.h"

#include "platform/core/StableMath.h"

#include <tweeny/easing.h>

#include <cmath>
#include <numbers>

namespace sk {

float easeValue(Ease ease, float t) {
    if (!(t > 0.f)) { // also catches NaN
        return 0.f;
    }
    if (t >= 1.f) {
        return 1.f;
    }
    using tweeny::easing;
    switch (ease) {
    case Ease::Linear:
        return easing::linear.run(t, 0.f, 1.f);
    case Ease::EaseOutSine:
        // The standard curve, sin(t * pi / 2), with a sine that is the same on every build: tweens feed
        // positions, which a replay must find again to the bit.
        return stable::sin(t * std::numbers::pi_v<float> / 2);
    case Ease::EaseInBack:
        return easing::backIn.run(t, 0.f, 1.f);
    case Ease::EaseInOutBounce:
        return easing::bounceInOut.run(t, 0.f, 1.f);
    case Ease::EaseOutExpo:
        return 1.f - stable::exp2(-10.f * t); // the standard curve, as above
    }
    return t;
}

float punchValue(float t) {
    if (!(t > 0.f) || t >= 1.f) {
        return 0.f;
    }
    // Three full swings under an exponential decay: the same decay as the ease-out exponential curve, and
    // a whole number of periods so the curve reaches 0 at the end instead of jumping to it.
    constexpr float kSwings = 3.f;
    const float decay = stable::exp2(-10.f * t);
    return decay * stable::sin(2.f * std::numbers::pi_v<float> * kSwings * t);
}

} // namespace sk
