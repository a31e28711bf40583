// When the display is kept on: the game's sleep time-out, and the browser's wake lock only while a run
// is in play.

#include "app/ScreenAwake.h"

#include "app/Engine.h"
#include "gameplay/GameController.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/input/ScriptedInput.h"
#include "platform/services/Screen.h"
#include "shell/PrefsKeys.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

using namespace sk;

TEST(ScreenAwake, TheWakeLockIsWantedFromTheStartButtonToTheGameOver) {
    sktest::TestEngine e({.width = 180, .height = 320});
    // Nothing listens at this address, so no ad gets served during the run.
    e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
    // Must be stored before the splash loads, so the launch looks like one whose policy was
    // already accepted.
    PrefsKeys::isPrivacyPolicy.set(PrefsKeys::store(*e), PrefsKeys::PrivacyGiven);
    ScriptedInput input;
    e->setInputSource(&input);
    e->loadSceneNow(app::registerScenes(*e));
    EXPECT_FALSE(app::wantWakeLock(*e)) << "the splash";
    e.run(90);
    ASSERT_EQ(e->activeSceneName(), "Tarrowind");
    EXPECT_TRUE(app::screenMustStayOn(*e)) << "the game keeps the screen on from its start";
    EXPECT_FALSE(app::runInPlay(*e));
    EXPECT_FALSE(app::wantWakeLock(*e)) << "but holds no lock on the menu";

    GameController& g = e->find(GameController::ObjectName)->requireComponent<GameController>();
    const Vec3 start = g.MainCam->worldToScreenPoint(g.startButtonObj->transform().position());
    // The tap is pressed on the next frame and released on the one after, so the three frames
    // below cover both.
    input.at(e->time().frameCount + 1, "tap", {std::to_string(start.x), std::to_string(start.y)});
    e.run(3);
    ASSERT_TRUE(g.isAnimate);
    EXPECT_TRUE(app::wantWakeLock(*e)) << "the count-down";
    // At 60 frames a second this is five seconds, which outlasts the count-down of about three.
    e.run(300);
    ASSERT_TRUE(g.startGameFlag());
    EXPECT_TRUE(app::wantWakeLock(*e)) << "the drive";

    // A game that lets the screen sleep holds no lock, even in a run.
    e->service<Screen>().sleepTimeout = Screen::SystemSetting;
    EXPECT_FALSE(app::wantWakeLock(*e));
    // Put back so that the false results after the game over come from the game's own change, not
    // from this test's.
    e->service<Screen>().sleepTimeout = Screen::NeverSleep;

    // Running low on fuel ends the run within two frames, with no crash needed.
    ScoreIndicater::FuelCount = 1;
    e.run(2);
    ASSERT_TRUE(g.gameOverShown());
    EXPECT_FALSE(app::runInPlay(*e));
    EXPECT_FALSE(app::screenMustStayOn(*e)) << "the game over gives the time-out back";
    EXPECT_FALSE(app::wantWakeLock(*e));
    // The input is declared after the engine and destroyed before it, so the engine must drop its
    // pointer first.
    e->setInputSource(nullptr);
}
