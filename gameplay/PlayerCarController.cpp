/*
 * Turns device tilt into a clamped car position and sorts contacts by object name into fuel
 * pickups and crashes. Each frame adds tilt to two stored positions, so a held tilt keeps the car
 * moving until a limit stops it. Pickups feed ScoreIndicater::FuelCount, which that class drains.
 * A crash and an empty tank both set isDead, which halts steering here, and both reach
 * GameController::OnGameOver.
 */
#include "gameplay/PlayerCarController.h"

#include "gameplay/Checked.h"
#include "gameplay/GameController.h"
#include "gameplay/ScoreIndicater.h"
#include "gameplay/SoundController.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"

#include <string>

namespace sk {

thread_local bool PlayerCarController::isDead = false;
SK_STATIC_RESET([] { PlayerCarController::isDead = false; });

void PlayerCarController::start() {
    isDead = false;
    mobileStartAcceleration = input().acceleration.y;
    object().requireComponent<Renderer>().setEnabled(true);
}

void PlayerCarController::update() {
    if (isDead) {
        return;
    }
    // Tilt acts as a speed: an x reading of 0.1 adds 0.1 * 0.5 * 4 = 0.2 units per frame. Only y
    // is measured against the reading stored by start().
    Horizontalmovement = input().acceleration.x * 0.5f * 4;
    Verticalmovement = (input().acceleration.y - mobileStartAcceleration) * 0.5f * 10;
    // Clamping the stored value, not just the drawn one, lets the car leave an edge as soon as the
    // tilt reverses.
    limitHorizontalPosition = clampf(limitHorizontalPosition + Horizontalmovement,
                                     gameplay::entry(limits, 0, "PlayerCarController.limits"),
                                     gameplay::entry(limits, 1, "PlayerCarController.limits"));
    limitVerticalPosition = clampf(limitVerticalPosition + Verticalmovement,
                                   gameplay::entry(topLimits, 0, "PlayerCarController.topLimits"),
                                   gameplay::entry(topLimits, 1, "PlayerCarController.topLimits"));
    transform().setPosition({limitHorizontalPosition + 3, limitVerticalPosition - 18, -2});
}

void PlayerCarController::onContact(Collider& other) {
    const std::string& name = other.object().name();
    // Fuel is tested first and without the isDead guard, so a pickup still adds fuel after the run
    // has ended.
    if (name.find("fuelCar") != std::string::npos) {
        collectFuel(other);
    } else if (!justOnce && !isDead &&
               (name.find("Traffic") != std::string::npos || name.find("Caution") != std::string::npos)) {
        crash(other.object());
    }
}

void PlayerCarController::collectFuel(Collider& other) {
    SceneObject& touched = other.object();
    runtime().instantiate(forFuelMoving, touched.transform().position() - Vec3{0, 0, 8});
    ScoreIndicater::FuelCount += 300;
    SoundController& sound = *SoundController::Static;
    sound.swithAudioSources(sound.FuelUpSound);
    touched.requireComponent<Renderer>().setEnabled(false);
    other.setEnabled(false);
    runtime().destroy(touched);
}

void PlayerCarController::crash(SceneObject& other) {
    isDead = true;
    object().requireComponent<Renderer>().material()->setMainTexture(CarDeadTexture);
    ScoreIndicater::isScoreCount = false;
    SoundController& sound = *SoundController::Static;
    sound.swithAudioSources(sound.CarHitSound);
    GameController& controller =
        gameplay::findNamed(runtime(), GameController::ObjectName).requireComponent<GameController>();
    // Must come before OnGameOver(), which sets gameOverDone; after that noteRunEnd() ignores the
    // cause.
    controller.noteRunEnd(other.name().find("Caution") != std::string::npos ? "caution" : "car");
    controller.OnGameOver();
    // Renamed so that it no longer matches any test.
    other.setName("used");
    justOnce = true;
}

} // namespace sk
