#include "app/TiltFromKeys.h"

#include <algorithm>
#include <cmath>

namespace sk::app {

namespace {
/// Moves `value` towards `target` by at most `step`.
float approach(float value, float target, float step) {
    // The min and max stop at the target, so a large step cannot overshoot.
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}
} // namespace

float TiltFromKeys::Press::step(float target, float dt) {
    target = std::clamp(target, -1.f, 1.f);
    if (target != 0) {
        // A new press, or one turned to the other side, starts its own count.
        if (want == 0 || (target > 0) != (want > 0)) {
            heldFor = 0;
        }
        want = target;
        heldFor += dt;
        return target;
    }
    if (want != 0 && heldFor < kShortestPress - 1e-4f) { // the margin absorbs the sum's rounding
        heldFor += dt;
        return want;
    }
    want = 0;
    return 0;
}

Vec3 TiltFromKeys::step(Vec2 target, float dt) {
    dt = std::max(dt, 0.f);
    const float wantX = m_x.step(target.x, dt) * kMaxSideways;
    const float wantY = m_y.step(target.y, dt) * kMaxForward;
    m_value.x = approach(m_value.x, wantX, kMaxSideways * dt / kRampTime);
    m_value.y = approach(m_value.y, wantY, kMaxForward * dt / kRampTime);
    const float planar = m_value.x * m_value.x + m_value.y * m_value.y;
    m_value.z = -std::sqrt(std::max(0.f, 1.f - std::min(planar, 1.f)));
    return m_value;
}

} // namespace sk::app
