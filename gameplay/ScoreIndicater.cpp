/*
 * While counting is on, each update adds one to the score and takes one from the fuel; an empty
 * tank ends the run. PlayerCarController refuels and stops these static counters, and
 * GameController reads the final score. Without start(), zero fuel would end the run at once.
 */
#include "gameplay/ScoreIndicater.h"

#include "gameplay/Checked.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"

#include <string>

namespace sk {

thread_local int ScoreIndicater::ScoreCount = 0;
thread_local bool ScoreIndicater::isScoreCount = false;
thread_local int ScoreIndicater::FuelCount = 0;
SK_STATIC_RESET([] {
    ScoreIndicater::ScoreCount = 0;
    ScoreIndicater::isScoreCount = false;
    ScoreIndicater::FuelCount = 0;
});

void ScoreIndicater::start() {
    FuelCount = 1000;
    ScoreCount = 0;
    isScoreCount = true;
}

void ScoreIndicater::update() {
    ScoreCountText->text = "Score:" + std::to_string(ScoreCount);
    if (isScoreCount) {
        ScoreCount += 1;
        FuelCountText->text = "Fuel:" + std::to_string(FuelCount);
        FuelCount -= 1;
    }
    // From 1000 units with no pickup, the 1000th update reaches 0 and ends the run with ScoreCount
    // at 1000.
    if (!PlayerCarController::isDead && FuelCount < 1) {
        PlayerCarController::isDead = true;
        isScoreCount = false;
        GameController& controller =
            gameplay::findNamed(runtime(), GameController::ObjectName).requireComponent<GameController>();
        controller.noteRunEnd("fuel");
        controller.OnGameOver();
    }
}

} // namespace sk
