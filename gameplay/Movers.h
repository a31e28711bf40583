#pragma once
// The movers of the scrolling world: each moves its object along its own y axis at Speed world
// units per second. While the run lasts they all move down the screen; once PlayerCarController::isDead
// is set, traffic cars turn round and drive off upwards, caution obstacles and trees stand still.

#include "platform/scene/Component.h"

namespace sk {

class TrafficCarController : public Component {
    SK_COMPONENT(TrafficCarController)
    float Speed = 45;
    void update() override;
};

class CautionMovement : public Component {
    SK_COMPONENT(CautionMovement)
    float Speed = 40;
    /// Moves down, then switches on gravity for the object's rigid body (which it must carry).
    void update() override;
};

class TreesMovement : public Component {
    SK_COMPONENT(TreesMovement)
    float Speed = 25;
    void update() override;
};

} // namespace sk
