#pragma once
// A tap on an object in the world: the primary pointer pressed over an object's collider and released
// over the same object, as the ray through the pointer finds them. A swipe that only ends on a button,
// one that starts on it and ends beside it, and one from one button to another tap nothing, as with
// the widget and GUI buttons. A control that reads world taps keeps one WorldTap and feeds it every
// frame; the hit test is called only on a frame with a press or a release:
//
//   RaycastHit hit;
//   const auto underPointer = [&](RaycastHit& h) {
//       return physics.raycast(camera->screenPointToRay(input().pointerPosition), h);
//   };
//   if (m_tap.step(input(), underPointer, hit)) { ... hit.object was tapped ... }
//
// A point outside the camera's viewport gives a ray that hits nothing, so a press or a release there
// taps no object.

#include "platform/input/InputState.h"
#include "platform/physics/PhysicsSystem.h"

namespace sk {

class WorldTap {
public:
    /// True on the frame the pointer is released over the object it was pressed over; `hit` is then
    /// the release's hit. `underPointer(RaycastHit&)` finds what lies under this frame's pointer.
    template <class HitTest> bool step(const InputState& input, HitTest&& underPointer, RaycastHit& hit) {
        if (!input.pointerPressed() && !input.pointerReleased()) {
            // Not held and not released here: the release went to something that took the input.
            if (!input.pointerHeld()) {
                m_pressed = {};
            }
            return false;
        }
        RaycastHit now;
        const bool onObject = underPointer(now);
        return edge(input, onObject ? &now : nullptr, hit);
    }
    /// Forgets the press: the pointer went down on, or came up over, something drawn over the world
    /// (a widget, a prompt).
    void cancel() { m_pressed = {}; }
    /// The object the pointer was pressed over and is still held (or released this frame), if any.
    const ObjectRef& pressed() const { return m_pressed; }

private:
    bool edge(const InputState& input, const RaycastHit* now, RaycastHit& hit);
    ObjectRef m_pressed;
};

} // namespace sk
