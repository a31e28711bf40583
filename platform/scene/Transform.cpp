/*
 * Derives world position and scale by recursing through the parents on each call; nothing is
 * cached, so a moved ancestor shows at once.
 */
#include "platform/scene/Transform.h"

#include "platform/scene/SceneObject.h"

namespace sk {

Vec3 Transform::position() const {
    const SceneObject* p = m_owner->parent();
    if (!p) {
        return localPosition;
    }
    return p->transform().position() + p->transform().lossyScale().scaled(localPosition);
}

Vec3 Transform::lossyScale() const {
    const SceneObject* p = m_owner->parent();
    return p ? p->transform().lossyScale().scaled(localScale) : localScale;
}

Vec3 Transform::parentScaleInverse(Vec3 v) const {
    const SceneObject* p = m_owner->parent();
    if (!p) {
        return v;
    }
    Vec3 s = p->transform().lossyScale();
    // An axis with zero parent scale gives 0, avoiding a division by zero.
    auto inv = [](float a, float b) { return b != 0 ? a / b : 0.f; };
    return {inv(v.x, s.x), inv(v.y, s.y), inv(v.z, s.z)};
}

void Transform::setPosition(Vec3 world) {
    const SceneObject* p = m_owner->parent();
    // On one axis, parent at 10 with scale 2 and world 16: local is (16 - 10) / 2 = 3.
    localPosition = p ? parentScaleInverse(world - p->transform().position()) : world;
}

} // namespace sk
