/*
 * Movement is Speed times frame time, so it doesn't depend on frame rate, and the shared
 * PlayerCarController::isDead is read afresh each update.
 */
#include "gameplay/Movers.h"

#include "gameplay/PlayerCarController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Runtime.h"

namespace sk {

void TrafficCarController::update() {
    const float step = Speed * time().deltaTime;
    // With Speed 45 and a 0.02 s frame, y changes by -0.9, or +0.9 once isDead is set.
    transform().translate({0, PlayerCarController::isDead ? step : -step, 0});
}

void CautionMovement::update() {
    if (PlayerCarController::isDead) {
        return;
    }
    transform().translate({0, -Speed * time().deltaTime, 0});
    object().requireComponent<Rigidbody>().useGravity = true;
}

void TreesMovement::update() {
    if (PlayerCarController::isDead) {
        return;
    }
    transform().translate({0, -Speed * time().deltaTime, 0});
}

} // namespace sk
