#pragma once
// An axis-aligned box: `size` scaled by the object's world scale, centred at the object's world position
// plus `center` times that scale. Nothing rotates in this engine, so the box is its own bounds.

#include "platform/physics/Collider.h"

namespace sk {

class BoxCollider : public Collider {
    SK_COMPONENT(BoxCollider)
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

    bool worldBounds(Vec3& min, Vec3& max) const override;
};

} // namespace sk
