/*
 * Turns a tap on this object into a call by name on its target, and throws when nothing there
 * declares the method.
 */
#include "scenes/TapBinding.h"

#include "platform/core/Error.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Runtime.h"

namespace sk {

void TapBinding::update() {
    const auto underPointer = [&](RaycastHit& h) {
        return runtime().system<PhysicsSystem>().raycast(camera->screenPointToRay(input().pointerPosition),
                                                         h);
    };
    RaycastHit hit;
    // The step comes first so it sees every frame's input; hit is read only once it reports a tap.
    if (!m_tap.step(input(), underPointer, hit) || hit.object.tryGet() != &object()) {
        return;
    }
    if (target->sendMessage(method) == 0) {
        throw ConfigurationError("no component of '" + target->name() + "' declares \"" + method + "\"");
    }
}

} // namespace sk
