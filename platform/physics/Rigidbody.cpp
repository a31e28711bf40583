/*
 * Keeps an enabled body on the runtime's PhysicsSystem list, which the integration step walks;
 * without that system both hooks do nothing.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Runtime.h"

namespace sk {

void Rigidbody::onEnable() {
    if (auto* physics = runtime().findSystem<PhysicsSystem>()) {
        physics->addBody(*this);
    }
}

void Rigidbody::onDisable() {
    if (auto* physics = runtime().findSystem<PhysicsSystem>()) {
        physics->removeBody(*this);
    }
}

} // namespace sk
