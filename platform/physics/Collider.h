#pragma once
// Base of the shapes the physics step tests for contacts and ray casts. A collider takes part while it is
// enabled and its object active: it joins the runtime's PhysicsSystem when enabled and leaves it when
// disabled or destroyed (so shapes derived from it keep those two hooks as they are).

#include "platform/scene/Component.h"

namespace sk {

class Collider : public Component {
public:
    /// Marks a collider meant only to sense contacts. This physics never pushes colliders apart, so a
    /// trigger and a solid collider behave the same: both report contacts and both are hit by rays.
    bool isTrigger = false;

    /// The world-space box around the shape; false when it has no extent to test right now.
    virtual bool worldBounds(Vec3& min, Vec3& max) const = 0;

    void onEnable() final;
    void onDisable() final;
};

} // namespace sk
