/*
 * Checks the per-frame counting of score and fuel, the texts that show them, and the end of the
 * run when the tank is empty. A counting frame first writes the current values to the texts and
 * then adds one to the score and takes one from the fuel, so the texts trail the static counters
 * by one step. Once the run has ended the counters stand still.
 */
#include "GameFixture.h"

using namespace sk;
using namespace sktest;

TEST_F(GameFixture, CountersShowTheValuesFromBeforeTheFrame) {
    loadRun({.countdownFrames = 1});
    frames(1);
    tap(named("StartButton"));
    frames(1); // play begins: the counter is enabled and starts next frame
    ScoreIndicater& s = named("Score").requireComponent<ScoreIndicater>();
    // The first counting frame shows 0 and 1000 and leaves 1 and 999 behind; the second shows
    // those and leaves 2 and 998.
    frames(1);
    EXPECT_EQ(s.ScoreCountText->text, "Score:0");
    EXPECT_EQ(s.FuelCountText->text, "Fuel:1000");
    frames(1);
    EXPECT_EQ(s.ScoreCountText->text, "Score:1");
    EXPECT_EQ(s.FuelCountText->text, "Fuel:999");
    EXPECT_EQ(ScoreIndicater::ScoreCount, 2);
    EXPECT_EQ(ScoreIndicater::FuelCount, 998);

    // A pickup shows from the next counting frame on.
    ScoreIndicater::FuelCount += 300;
    frames(1);
    EXPECT_EQ(s.FuelCountText->text, "Fuel:1298");
}

TEST_F(GameFixture, EmptyTankEndsTheRunInTheThousandthStep) {
    loadRun({.countdownFrames = 1});
    frames(1);
    tap(named("StartButton"));
    frames(1);
    ScoreIndicater& s = named("Score").requireComponent<ScoreIndicater>();
    int steps = 0;
    // The bound of 2000 ends the loop even if the tank never runs dry.
    while (!PlayerCarController::isDead && steps < 2000) {
        frames(1);
        ++steps;
    }
    EXPECT_EQ(steps, 1000);
    // Step 1000 writes the text while one unit is left and then takes it, so the display never
    // reaches 0 here.
    EXPECT_EQ(s.FuelCountText->text, "Fuel:1");
    EXPECT_EQ(ScoreIndicater::FuelCount, 0);
    EXPECT_EQ(ScoreIndicater::ScoreCount, 1000);
    EXPECT_FALSE(ScoreIndicater::isScoreCount);
    EXPECT_EQ(unit->count("ShowBanner(bottom)"), 1);
    // The score text catches up one frame after the end, from 999 to 1000.
    frames(1);
    EXPECT_EQ(s.ScoreCountText->text, "Score:1000");
    frames(600);
    EXPECT_EQ(unit->count("ShowBanner(bottom)"), 1) << "the run ends once";
    EXPECT_EQ(ScoreIndicater::ScoreCount, 1000);
    EXPECT_EQ(gc().finalScoreText->text, "1000");
}

TEST_F(GameFixture, AfterACrashTheFuelTextKeepsItsLastValue) {
    loadRun({.countdownFrames = 1});
    startRun();
    frames(10);
    ScoreIndicater& s = named("Score").requireComponent<ScoreIndicater>();
    // The end is set by hand instead of through a contact, so no banner has been asked for and a
    // count of 0 below means that the empty tank ended nothing.
    ScoreIndicater::isScoreCount = false;
    PlayerCarController::isDead = true;
    const std::string fuelShown = s.FuelCountText->text;
    const int score = ScoreIndicater::ScoreCount;
    ScoreIndicater::FuelCount = 0; // the tank test does not fire once the run has ended
    frames(5);
    EXPECT_EQ(s.FuelCountText->text, fuelShown);
    EXPECT_EQ(s.ScoreCountText->text, "Score:" + std::to_string(score));
    EXPECT_EQ(unit->count("ShowBanner(bottom)"), 0);
    // With counting stopped, the added fuel stays at exactly 300 and is not shown.
    ScoreIndicater::FuelCount += 300;
    frames(2);
    EXPECT_EQ(ScoreIndicater::FuelCount, 300);
    EXPECT_EQ(s.FuelCountText->text, fuelShown);
}
