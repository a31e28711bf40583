#pragma once
// A body the physics step moves: each frame a non-kinematic body adds gravity to its velocity (when
// useGravity is set) and moves its object by the velocity. A kinematic body is moved only by code.
// Contacts need colliders; a rigid body alone collides with nothing.

#include "platform/scene/Component.h"

namespace sk {

class Rigidbody : public Component {
    SK_COMPONENT(Rigidbody)
    bool useGravity = true;
    bool isKinematic = false;
    Vec3 velocity; ///< world units per second

    void onEnable() final;
    void onDisable() final;
};

} // namespace sk
