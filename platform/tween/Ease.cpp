#include "platform/tween/Ease.h"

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
        return easing::sinusoidalOut.run(t, 0.f, 1.f);
    case Ease::EaseInBack:
        return easing::backIn.run(t, 0.f, 1.f);
    case Ease::EaseInOutBounce:
        return easing::bounceInOut.run(t, 0.f, 1.f);
    case Ease::EaseOutExpo:
        return easing::exponentialOut.run(t, 0.f, 1.f);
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
    const float decay = std::exp2(-10.f * t);
    return decay * std::sin(2.f * std::numbers::pi_v<float> * kSwings * t);
}

} // namespace sk
