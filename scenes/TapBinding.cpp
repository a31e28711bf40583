#include "scenes/TapBinding.h"

#include "platform/core/Error.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Runtime.h"

namespace sk {

void TapBinding::update() {
    if (!input().pointerReleased()) {
        return;
    }
    RaycastHit hit;
    const Ray ray = camera->screenPointToRay(input().pointerPosition);
    if (!runtime().system<PhysicsSystem>().raycast(ray, hit) || hit.object.tryGet() != &object()) {
        return;
    }
    if (target->sendMessage(method) == 0) {
        throw ConfigurationError("no component of '" + target->name() + "' declares \"" + method + "\"");
    }
}

} // namespace sk
