/*
 * Remembers the object under a press and accepts a release only over that same object while it is
 * still alive.
 */
#include "platform/physics/WorldTap.h"

#include <utility>

namespace sk {

bool WorldTap::edge(const InputState& input, const RaycastHit* now, RaycastHit& hit) {
    if (input.pointerPressed()) {
        m_pressed = now ? now->object : ObjectRef{};
    }
    if (!input.pointerReleased()) {
        return false;
    }
    // Every release clears the press, so one press gives at most one tap.
    const ObjectRef pressed = std::exchange(m_pressed, ObjectRef{});
    if (!now || !pressed.alive() || !(now->object == pressed)) {
        return false;
    }
    hit = *now;
    return true;
}

} // namespace sk
