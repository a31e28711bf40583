#include "gameplay/ScrollingUvs.h"

#include "gameplay/Checked.h"
#include "gameplay/PlayerCarController.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Runtime.h"

namespace sk {

void ScrollingUvs::lateUpdate() {
    if (PlayerCarController::isDead) {
        return;
    }
    uvOffset += uvAnimationRate * time().deltaTime;
    Renderer& renderer = object().requireComponent<Renderer>();
    if (renderer.enabled()) {
        // The renderer's own copy of the material, so objects sharing it do not scroll together.
        auto& material = gameplay::entry(renderer.materials(), materialIndex, "ScrollingUvs.materialIndex");
        gameplay::need(material, "ScrollingUvs material").setTextureOffset(textureName, uvOffset);
    }
}

} // namespace sk
