#pragma once
// The player's car: follows the phone's tilt inside a rectangle of the road, collects fuel cars and
// crashes into traffic cars and caution obstacles. Its class-wide isDead is the run-ended flag that
// every moving part reads; it survives a scene reload and is cleared only by the car's own start.
//
// Disabled in the scene until play begins; GameController enables it, which runs the start-up.

#include "platform/render/Texture.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <memory>
#include <vector>

namespace sk {

class PlayerCarController : public Component {
    SK_COMPONENT(PlayerCarController)

    /// Smallest and largest horizontal position (before the +3 offset).
    std::vector<float> limits;
    /// Smallest and largest vertical position (before the -18 offset).
    std::vector<float> topLimits;
    static thread_local bool isDead;
    std::shared_ptr<Texture> CarDeadTexture;
    /// Effect spawned where a fuel car was collected.
    ObjectRef forFuelMoving;

    /// Clears isDead, takes the current forward tilt as neutral, shows the car.
    void start() override;
    /// Steering: per frame, not scaled by the frame time.
    void update() override;
    /// Fuel pickup ("fuelCar") or crash ("Traffic", "Caution"), by the touched object's name. Once the
    /// run is over (a crash, or an empty tank) nothing crashes into the car any more.
    void onContact(Collider& other) override;

    // Read-only views of the private state (tests, tools).
    float horizontalPosition() const { return limitHorizontalPosition; }
    float verticalPosition() const { return limitVerticalPosition; }
    bool crashHandled() const { return justOnce; }

private:
    void collectFuel(Collider& other);
    void crash(SceneObject& other);

    float limitHorizontalPosition = 0;
    float limitVerticalPosition = 0;
    float mobileStartAcceleration = 0;
    float Horizontalmovement = 0;
    float Verticalmovement = 0;
    bool justOnce = false;
};

} // namespace sk
