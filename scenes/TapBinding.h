#pragma once
// Binds a world-space control to a method called by name: when the pointer is pressed and released over
// this object's collider (the nearest collider under the pointer, seen through `camera`), `method` is
// called on every component of `target` that declares it. The game scene uses it for the privacy prompt's
// close control, which the run controller's own tap table does not name.

#include "platform/physics/WorldTap.h"
#include "platform/render/Camera.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <string>

namespace sk {

class TapBinding : public Component {
    SK_COMPONENT(TapBinding)

    Ref<Camera> camera;
    ObjectRef target;
    std::string method;

    void update() override;

private:
    WorldTap m_tap;
};

} // namespace sk
