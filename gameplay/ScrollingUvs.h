#pragma once
// Scrolls a texture of the object's renderer (the road, the grass) after every other per-frame step;
// freezes once the run has ended. The offset is never wrapped: the texture repeats.
// Disabled in the scene until play begins.

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <string>

namespace sk {

class ScrollingUvs : public Component {
    SK_COMPONENT(ScrollingUvs)

    /// Which of the renderer's materials is scrolled.
    int materialIndex = 0;
    /// Texture units per second.
    Vec2 uvAnimationRate{1, 0};
    /// The material's texture property that is offset.
    std::string textureName = "_MainTex";

    void lateUpdate() override;

    Vec2 offset() const { return uvOffset; }

private:
    Vec2 uvOffset{0, 0};
};

} // namespace sk
