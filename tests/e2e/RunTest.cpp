// End-to-end runs of the real game: the app's first scene (consent already given) hands over to
// "Tarrowind", and every touch and tilt goes through a ScriptedInput timeline. The timeline is written
// as the run goes, the way a tester watching the screen would act: tap what is on screen, steer the
// car into the next traffic car, or steer it clear of everything until the tank runs dry.

#include "AppFixture.h"

#include "gameplay/ScoreIndicater.h"
#include "gameplay/SoundController.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/services/Screen.h"

using namespace sk;
using namespace sktest;

namespace {

class GameRun : public AppFixture {
protected:
    GameRun() { launch(); }

    /// Checks the game-over screen once the count-up and the play-again button have arrived.
    void expectGameOverScreen(int score, int best) {
        GameController& g = gc();
        EXPECT_TRUE(g.GameOverMenu->activeSelf());
        EXPECT_EQ(g.GameOverMenu->transform().position(), (Vec3{0, 0, -5}));
        EXPECT_EQ(g.PlayAgain->transform().localPosition, (Vec3{0, -17, -2}));
        EXPECT_EQ(g.finalScoreText->text, std::to_string(score));
        EXPECT_EQ(g.bestScoreText->text, std::to_string(best));
        EXPECT_FALSE(g.ScoreDeAcetive->activeSelf());
        EXPECT_FALSE(g.FuelDeAcetive->activeSelf());
        EXPECT_FLOAT_EQ(SoundController::Static->bgSound->volume, 0);
        EXPECT_FALSE(g.BgSoundObj->requireComponent<AudioSource>().enabled());
        EXPECT_FLOAT_EQ(SoundController::Static->scoreCount->volume, 0);
        EXPECT_EQ(rt().service<Screen>().sleepTimeout, Screen::SystemSetting);
        EXPECT_EQ(PrefsKeys::bestScore.get(prefs()), best);
        EXPECT_EQ(activity().leaderboardEntries(),
                  (std::vector<DesktopActivity::LeaderboardEntry>{{"Best Score", best}}));
    }

    /// No handler of the run failed (ad requests without a server may log their own lines).
    void expectNoGameplayErrors() {
        for (const std::string& line : rt().log().lines()) {
            for (const char* who :
                 {"GameController", "PlayerCarController", "ScoreIndicater", "SoundController",
                  "ScrollingUvs", "TrafficCarController", "CautionMovement", "FuelMover"}) {
                EXPECT_EQ(line.find(std::string("component ") + who), std::string::npos) << line;
            }
        }
    }
};

} // namespace

TEST_F(GameRun, CrashIntoTrafficThenPlayAgain) {
    ASSERT_TRUE(runUntil([&] { return controller() != nullptr; }, 120)) << "the first scene loads Tarrowind";
    run(20);
    capture("e2e-menu");
    EXPECT_EQ(callsOf("submitScoreOnGBoard"), 1) << "the stored best is submitted at start-up";

    startPlaying();
    crashIntoTraffic();
    EXPECT_TRUE(carController().crashHandled()) << "the run ended by a crash, not an empty tank";
    EXPECT_EQ(car().requireComponent<Renderer>().material()->mainTexture()->name, "playerCarCrashed");
    const int first = ScoreIndicater::ScoreCount;
    EXPECT_GT(first, 0);
    run(1);
    capture("e2e-crash");

    run(60 * 5);
    capture("e2e-game-over");
    expectGameOverScreen(first, first);
    EXPECT_TRUE(gc().newBestscore->activeSelf());

    // Without an ad server the interstitial list is empty: no loading prompt covers the game-over
    // screen, and its buttons work at once.
    SceneObject& interPrompt = *named("AdLoading").findChild("InterLoadingPrompt");
    EXPECT_FALSE(interPrompt.activeSelf());

    // Play again: a fresh copy of the scene; the run flag stays set until the car starts again.
    const uint64_t before = gc().serial();
    tapWorld(gc().PlayAgain->findChild("Playagain")->ref());
    ASSERT_TRUE(runUntil([&] { return controller() && gc().serial() != before; }, 10));
    EXPECT_TRUE(PlayerCarController::isDead);
    EXPECT_FALSE(gc().startGameFlag());
    run(10);
    capture("e2e-menu-again");

    startPlaying();
    EXPECT_FALSE(PlayerCarController::isDead);
    // A short second run: steer clear for a while, then crash.
    run(1);
    ASSERT_TRUE(runUntil([&] { return ScoreIndicater::ScoreCount >= 120 || PlayerCarController::isDead; },
                         600, [&] { dodge(); }));
    ASSERT_TRUE(runUntil([&] { return PlayerCarController::isDead; }, 60 * 20, [&] { chaseTraffic(); }));
    const int second = ScoreIndicater::ScoreCount;
    run(60 * 5);
    const int best = std::max(first, second);
    expectGameOverScreen(second, best);
    EXPECT_EQ(gc().newBestscore->activeSelf(), second > first);
    capture("e2e-game-over-again");
    expectNoGameplayErrors();
}

TEST_F(GameRun, EmptyTankEndsTheRunAtAThousand) {
    startPlaying();
    ASSERT_FALSE(runUntil([&] { return PlayerCarController::isDead; }, 90, [&] { dodge(); }));
    // The in-game display has come down and counts.
    EXPECT_EQ(gc().ingameUi->transform().position(), (Vec3{0, 0, 0}));
    ScoreIndicater& counter = gc().scoreObj->requireComponent<ScoreIndicater>();
    EXPECT_EQ(counter.ScoreCountText->text, "Score:" + std::to_string(ScoreIndicater::ScoreCount - 1));
    EXPECT_EQ(counter.FuelCountText->text, "Fuel:" + std::to_string(ScoreIndicater::FuelCount + 1));
    capture("e2e-dodging");
    ASSERT_TRUE(runUntil([&] { return PlayerCarController::isDead; }, 60 * 25, [&] { dodge(); }));
    ASSERT_FALSE(carController().crashHandled())
        << "the dodging run crashed at score " << ScoreIndicater::ScoreCount;
    EXPECT_EQ(ScoreIndicater::FuelCount, 0);
    EXPECT_EQ(ScoreIndicater::ScoreCount, 1000);
    EXPECT_EQ(counter.FuelCountText->text, "Fuel:1");
    EXPECT_EQ(car().requireComponent<Renderer>().material()->mainTexture()->name, "playerCar");
    run(1);
    capture("e2e-empty-tank");
    run(60 * 5);
    capture("e2e-empty-game-over");
    expectGameOverScreen(1000, 1000);
    expectNoGameplayErrors();
}
