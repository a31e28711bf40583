#include "app/TiltFromKeys.h"

#include <algorithm>
#include <cmath>

namespace sk::app {

Vec3 TiltFromKeys::step(Vec2 target, float dt) {
    // First-order approach with a 0.12 s time constant: quick, but never a jump.
    const float k = 1.0f - std::exp(-dt / 0.12f);
    m_value.x += (std::clamp(target.x, -1.f, 1.f) - m_value.x) * k;
    m_value.y += (std::clamp(target.y, -1.f, 1.f) - m_value.y) * k;
    const float planar = m_value.x * m_value.x + m_value.y * m_value.y;
    m_value.z = -std::sqrt(std::max(0.f, 1.f - std::min(planar, 1.f)));
    return m_value;
}

} // namespace sk::app
