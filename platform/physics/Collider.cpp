/*
 * Keeps each enabled collider on the runtime's PhysicsSystem list, doing nothing when the runtime
 * has no such system, and turns a box's centre and size into the world corners that contact search
 * and ray casts read.
 */
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/SceneObject.h"

#include <cmath>

namespace sk {

void Collider::onEnable() {
    if (auto* physics = runtime().findSystem<PhysicsSystem>()) {
        physics->addCollider(*this);
    }
}

void Collider::onDisable() {
    if (auto* physics = runtime().findSystem<PhysicsSystem>()) {
        physics->removeCollider(*this);
    }
}

bool BoxCollider::worldBounds(Vec3& min, Vec3& max) const {
    const Transform& t = transform();
    const Vec3 scale = t.lossyScale();
    const Vec3 c = t.position() + center.scaled(scale);
    const Vec3 s = size.scaled(scale);
    // A negative scale makes the scaled size negative; abs keeps min at or below max.
    const Vec3 half{std::abs(s.x) * 0.5f, std::abs(s.y) * 0.5f, std::abs(s.z) * 0.5f};
    min = c - half;
    max = c + half;
    // An infinite or NaN corner counts as having no box, so callers skip the collider.
    return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z) && std::isfinite(max.x) &&
           std::isfinite(max.y) && std::isfinite(max.z);
}

} // namespace sk
