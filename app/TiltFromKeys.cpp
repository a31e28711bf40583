/*
 * Moves a stored tilt towards the wanted one at a limited rate.
 */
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

Vec3 TiltFromKeys::step(Vec2 target, float dt) {
    dt = std::max(dt, 0.f);
    const float wantX = std::clamp(target.x, -1.f, 1.f) * kMaxSideways;
    const float wantY = std::clamp(target.y, -1.f, 1.f) * kMaxForward;
    // At 60 frames a second this is about 0.058 g a step, six steps to full tilt.
    m_value.x = approach(m_value.x, wantX, kMaxSideways * dt / kRampTime);
    m_value.y = approach(m_value.y, wantY, kMaxForward * dt / kRampTime);
    const float planar = m_value.x * m_value.x + m_value.y * m_value.y;
    // Keeps the vector at unit length: x = 0.35 alone gives z of about -0.94.
    m_value.z = -std::sqrt(std::max(0.f, 1.f - std::min(planar, 1.f)));
    return m_value;
}

} // namespace sk::app
