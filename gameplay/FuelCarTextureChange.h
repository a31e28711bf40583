#pragma once
// Animates the fuel cars: loops the main texture of a shared material through the frames, so every
// fuel car shows the same frame. It keeps animating after the run has ended.

#include "platform/render/Material.h"
#include "platform/render/Texture.h"
#include "platform/scene/Component.h"

#include <memory>
#include <vector>

namespace sk {

class FuelCarTextureChange : public Component {
    SK_COMPONENT(FuelCarTextureChange)

    std::vector<std::shared_ptr<Texture>> fuelCarTextrues;
    std::shared_ptr<Material> fuelCarMaterial;
    /// Animation position, in frames.
    float textureCount = 0;
    /// Frames per second.
    float animationSpeed = 0;

    void update() override;
};

} // namespace sk
