/*
 * Each update wraps the position, shows the frame it rounds to, then advances by elapsed time.
 */
#include "gameplay/FuelCarTextureChange.h"

#include "gameplay/Checked.h"
#include "platform/scene/Runtime.h"

namespace sk {

void FuelCarTextureChange::update() {
    // With 4 frames, a position above 3 restarts at 0, so rounding never reaches 4.
    if (textureCount > static_cast<float>(fuelCarTextrues.size()) - 1) {
        textureCount = 0;
    }
    const auto& frame =
        gameplay::entry(fuelCarTextrues, roundToEven(textureCount), "FuelCarTextureChange.fuelCarTextrues");
    gameplay::need(fuelCarMaterial, "FuelCarTextureChange.fuelCarMaterial").setMainTexture(frame);
    textureCount += animationSpeed * time().deltaTime;
}

} // namespace sk
