/*
 * Steps a GameController through a small scene built in code and checks start-up, the count-down,
 * the spawn timers and the taps on the menus. A test loads the scene, runs one frame so that the
 * controller's start is done, taps objects by name and steps more frames before it looks at
 * positions, flags, sounds or the log. What start-up depends on, such as a stored best score or a
 * forced failure, has to be set before loadRun. Time advances with the stepped frames, so the
 * tolerances on times follow from the frame length.
 */
#include "GameFixture.h"

#include "platform/physics/PhysicsSystem.h"
#include "platform/services/Application.h"
#include "platform/services/Screen.h"
#include "shell/PrefsKeys.h"

using namespace sk;
using namespace sktest;

namespace {
constexpr float kDt = 1.0f / 60.0f;

void expectNear(Vec3 actual, Vec3 expected, const char* what, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
// The start button group sits inside the play panel, and both are moved to world positions that end in
// the same frame: when the child's tween is stepped before the parent's, the child also takes the
// parent's last step, which ease-out-expo makes about 0.1 % of the distance.
constexpr float kChildOfMovedPanel = 0.5f;
} // namespace

// Start-up -------------------------------------------------------------------------------------------

TEST_F(GameFixture, StartUpParksGameOverShowsMenuSubmitsBestAndHidesBanner) {
    // Stored before the load: start submits the saved best score in the first frame, so 77 comes
    // back below as "77/Best Score".
    PrefsKeys::bestScore.set(*prefs, 77);
    loadRun();
    frames(1);
    EXPECT_FALSE(gc().startGameFlag());
    expectNear(named("GameOverMenu").transform().position(), {150, 0, -5}, "game-over screen parked");
    EXPECT_TRUE(named("MainMenu").activeSelf());
    EXPECT_TRUE(named("PlayHint").activeSelf());
    EXPECT_EQ(submittedScores(*activity), std::vector<std::string>{"77/Best Score"});
    EXPECT_EQ(unit->count("HideBanner"), 1);
    EXPECT_FALSE(named("PrivacyPrompt").activeSelf());

    // The start button pulses (ping-pong punch) for as long as the menu stays.
    const Vec3 rest{14, 14, 1};
    bool changed = false;
    for (int i = 0; i < 300; ++i) {
        frames(1);
        changed = changed || !(named("StartButton").transform().localScale == rest);
    }
    EXPECT_TRUE(changed);
    // A pulsing scale also passes through its rest value, so one frame proves nothing; the largest
    // distance from 14 over 60 frames is kept instead.
    float deviation = 0;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        deviation = std::max(deviation, std::abs(named("StartButton").transform().localScale.x - 14));
    }
    EXPECT_GT(deviation, 0.5f) << "still pulsing after 5 s";
}

TEST_F(GameFixture, FailingLeaderboardAtStartUpEndsOnlyTheStartUp) {
    // Set before the load, since the controller's start makes this submission; the failure must
    // end that handler alone.
    activity->failMethod("submitScoreOnGBoard");
    loadRun();
    frames(1);
    EXPECT_TRUE(rt.log().contains("handler start"));
    EXPECT_TRUE(rt.log().contains("submitScoreOnGBoard"));
    // The steps after the submission did not run; the ones before did.
    EXPECT_EQ(unit->count("HideBanner"), 0);
    // The test above finds this prompt closed after start-up. Here it is still open, because start
    // gets to closing it after the submission.
    EXPECT_TRUE(named("PrivacyPrompt").activeSelf());
    EXPECT_TRUE(named("MainMenu").activeSelf());
    // The frame handler keeps running: the start button still starts a run.
    startRun();
    EXPECT_TRUE(gc().startGameFlag());
}

// Count-down -----------------------------------------------------------------------------------------

TEST_F(GameFixture, CountDownWithFourFramesShowsThreeAndPunchesEachButTheFirst) {
    // 1/8 s frames at one frame per second: the position moves in exact eighths.
    loadRun({.countdownFrames = 4, .animationSpeed = 1});
    frames(1);
    GameController& g = gc();
    tap(named("StartButton"));
    ASSERT_TRUE(g.isAnimate);
    EXPECT_TRUE(named("Number").activeSelf());

    std::vector<int> shown;
    std::vector<bool> punched;
    int steps = 0;
    // The cap of 100 steps turns a count-down that does not end into a failed check instead of a
    // hang; 22 steps are expected.
    while (g.isAnimate && steps < 100) {
        rt.step(0.125f);
        ++steps;
        int index = -1;
        for (size_t i = 0; i < g.NumberTextrues.size(); ++i) {
            if (g.NumberMaterial->mainTexture() == g.NumberTextrues[i]) {
                index = static_cast<int>(i);
            }
        }
        shown.push_back(index);
        // A punch moves the scale away from the 12 by 12 by 1 that the scene gave it, so a
        // difference counts as punched.
        punched.push_back(!(named("Number").transform().localScale == Vec3{12, 12, 1}));
    }
    // Rounded positions, halves to even: 0 for 0 .. 0.5, 1 for 0.625 .. 1.375, 2 for 1.5 .. 2.5, then 3
    // ends the count-down.
    std::vector<int> expected;
    // Five steps at 0 to 0.5, seven at 0.625 to 1.375 and nine at 1.5 to 2.5 make 21. The 22nd
    // stands at 2.625, rounds to 3 and ends the loop.
    expected.insert(expected.end(), 5, 0);
    expected.insert(expected.end(), 7, 1);
    expected.insert(expected.end(), 9, 2);
    expected.push_back(3);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(g.startGameFlag());
    EXPECT_FALSE(named("Number").activeSelf());
    EXPECT_EQ(g.lastCountValue(), 3);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(punched[static_cast<size_t>(i)]) << "the first frame is not punched, step " << i;
    }
    // Entry 5 is the first step that shows frame 1; entry 6 leaves the punch one step to change
    // the scale.
    EXPECT_TRUE(punched[6]) << "frame 1 punched";
}

// With one frame, index 0 is also the last one, so the count-down is over at the first step after
// the tap. Play then switches on the components that the scene builds disabled.
TEST_F(GameFixture, CountDownWithOneFrameBeginsPlayOnTheFrameAfterTheTap) {
    loadRun({.countdownFrames = 1});
    frames(1);
    tap(named("StartButton"));
    EXPECT_TRUE(gc().isAnimate);
    EXPECT_FALSE(gc().startGameFlag());
    frames(1);
    EXPECT_FALSE(gc().isAnimate);
    EXPECT_TRUE(gc().startGameFlag());
    EXPECT_FALSE(named("Number").activeSelf());
    EXPECT_TRUE(named("PlayerCar").requireComponent<PlayerCarController>().enabled());
    EXPECT_TRUE(named("Score").requireComponent<ScoreIndicater>().enabled());
    EXPECT_TRUE(named("Road").requireComponent<ScrollingUvs>().enabled());
    EXPECT_TRUE(named("Grass").requireComponent<ScrollingUvs>().enabled());
    EXPECT_FLOAT_EQ(SoundController::Static->bgSound->volume, 1);
    frames(60);
    expectNear(named("InGameUi").transform().position(), {0, 0, 0}, "in-game display brought in");
}

// Spawn timers ---------------------------------------------------------------------------------------

TEST_F(GameFixture, SpawnTimersDoNothingInTheCountDownAndFirstCarFollowsPlay) {
    // A count-down of about 3.5 s: ticks at 1 s and 2.5 s fall into it, the first car comes at 4 s.
    loadRun({.countdownFrames = 5, .animationSpeed = 1});
    frames(1);
    tap(named("StartButton"));
    const double tapTime = rt.time().time;
    EXPECT_EQ(rt.timerCount(), 2u);
    double playAt = -1, firstCarAt = -1;
    while (rt.time().time - tapTime < 5 && firstCarAt < 0) {
        frames(1, 0.01f);
        // Play begins near 3.5 s, where the position rounds to the last index, 4. The ticks at 1 s
        // and 2.5 s have passed without a car by then, and the next one, 1.5 s later, brings it at
        // 4 s.
        if (playAt < 0 && gc().startGameFlag()) {
            playAt = rt.time().time - tapTime;
            EXPECT_EQ(gc().TrafficCarCount, 0);
            EXPECT_TRUE(objectsNamed("TrafficCar").empty());
        }
        if (!objectsNamed("TrafficCar").empty()) {
            firstCarAt = rt.time().time - tapTime;
        }
    }
    EXPECT_GT(playAt, 2.5);
    EXPECT_LT(playAt, 4.0);
    EXPECT_NEAR(firstCarAt, 4.0, 0.02);
    EXPECT_EQ(gc().TrafficCarCount, 1);
}

// The loop runs to 51 s, past the second caution at 50 s and short of a third at 70 s. With frames
// of 0.05 s an event can be noticed a frame late, which the tolerance of 0.06 covers.
TEST_F(GameFixture, NoCautionBeforeThirtySecondsThenEveryTwenty) {
    loadRun({.countdownFrames = 1});
    frames(1);
    tap(named("StartButton"));
    const double tapTime = rt.time().time;
    std::vector<double> cautionsAt;
    size_t seen = 0;
    while (rt.time().time - tapTime < 51) {
        frames(1, 0.05f);
        // Keep the tank from running dry in this long run.
        ScoreIndicater::FuelCount = 1000;
        const size_t now = objectsNamed("CautionBlock").size();
        // A rise in the count marks a new block. `seen` also follows the count down, so a block
        // that has gone does not hide the next one.
        if (now > seen) {
            cautionsAt.push_back(rt.time().time - tapTime);
        }
        seen = now;
    }
    ASSERT_EQ(cautionsAt.size(), 2u);
    EXPECT_NEAR(cautionsAt[0], 30, 0.06);
    EXPECT_NEAR(cautionsAt[1], 50, 0.06);
}

// Taps -----------------------------------------------------------------------------------------------

TEST_F(GameFixture, CreditsAndMoreSlideThePanelsHideTheMenuAndMoreClicksTwice) {
    struct Case {
        const char* button;
        bool menuHidden;
        bool secondSourceUsed;
    };
    // Both hide the main menu, which would otherwise stay drawn over the credits panel.
    for (const Case& c : {Case{"CreditsBtn", true, false}, Case{"MoreBtn", true, true}}) {
        SCOPED_TRACE(c.button);
        loadRun();
        frames(1);
        tap(named(c.button));
        EXPECT_EQ(gc().hitObjName, c.button);
        // A click goes to the first source; the second click finds it busy and takes the second.
        EXPECT_TRUE(sourcePlaying(0));
        EXPECT_EQ(sourcePlaying(1), c.secondSourceUsed);
        EXPECT_EQ(named("MainMenu").activeSelf(), !c.menuHidden);
        EXPECT_EQ(named("PlayHint").activeSelf(), !c.menuHidden);
        frames(70);
        expectNear(named("Title").transform().position(), {200, 0, 0}, "title");
        expectNear(named("PlayPanel").transform().position(), {200, 0, 0}, "play panel");
        expectNear(named("CreditsMenu").transform().position(), {0, 0, 0}, "credits");
        expectNear(named("Buttons").transform().position(), {200, 0, 0}, "buttons");
        expectNear(named("StartGroup").transform().position(), {200, 0, 0}, "start button",
                   kChildOfMovedPanel);
    }
}

TEST_F(GameFixture, BackBringsTheMainMenuBack) {
    loadRun();
    frames(1);
    tap(named("CreditsBtn"));
    // The back button sits in the credits panel, which is built at x -200, so it can be tapped
    // only once the panel has slid in.
    frames(70);
    // Switched off by hand so that the check after the tap shows the back button switching it on.
    named("privacyBtn").setActive(false);
    tap(named("BackBtn"));
    EXPECT_TRUE(named("privacyBtn").activeSelf());
    EXPECT_TRUE(sourcePlaying(0));
    frames(70);
    expectNear(named("Title").transform().position(), {1.295208f, 17.19291f, 1.576329f}, "title");
    expectNear(named("PlayPanel").transform().position(), {0, 0, 0}, "play panel");
    expectNear(named("Buttons").transform().position(), {0, -11.22771f, 0}, "buttons");
    expectNear(named("StartGroup").transform().position(), {0.23f, -12.9443f, -10.23909f}, "start button",
               kChildOfMovedPanel);
    expectNear(named("CreditsMenu").transform().position(), {-200, 0, 0}, "credits");
    EXPECT_TRUE(named("MainMenu").activeSelf());
}

TEST_F(GameFixture, StartButtonLeavesTheMenuForTheCountDown) {
    loadRun();
    frames(1);
    rt.service<Screen>().sleepTimeout = Screen::SystemSetting;
    const int hidesBefore = unit->count("HideBanner");
    tap(named("StartButton"));
    GameController& g = gc();
    EXPECT_FALSE(named("privacyBtn").activeSelf());
    EXPECT_EQ(rt.service<Screen>().sleepTimeout, Screen::NeverSleep);
    EXPECT_EQ(unit->count("HideBanner"), hidesBefore + 1);
    EXPECT_TRUE(sourcePlaying(0));
    EXPECT_TRUE(named("Number").activeSelf());
    EXPECT_TRUE(g.isAnimate || g.startGameFlag());
    EXPECT_EQ(rt.timerCount(), 2u);
    EXPECT_FALSE(named("MainMenu").activeSelf());
    EXPECT_FALSE(named("PlayHint").activeSelf());
    frames(70);
    expectNear(named("PlayPanel").transform().position(), {100, -3, 0}, "play panel");
    // The four buttons are sent to one world position, not moved as a row. At y -50 it lies just
    // below the view, whose lower edge is at -48.
    for (const char* b : {"MoreBtn", "CreditsBtn", "ReviewBtn", "LeaderBoard"}) {
        expectNear(named(b).transform().position(), {-2, -50, 0}, b);
    }
    expectNear(named("Title").transform().position(), {2, 80, 0}, "title");
}

TEST_F(GameFixture, PlayagainReloadsTheSceneAndExitQuits) {
    loadRun();
    frames(1);
    // The reload builds a new controller under the same name. The serial tells the two apart,
    // where the name or a reused address could not.
    const uint64_t firstController = gc().serial();
    const int loads = sceneLoads;
    // The game-over screen with its buttons brought into the view, as the game over leaves them.
    const auto showGameOver = [&] {
        named("GameOverMenu").setActive(true);
        named("GameOverMenu").transform().setPosition({0, 0, -5});
        // From the built y of -60 the buttons would lie at -65 and -73, below the view's edge at
        // -48. With -17 they come to -22 and -30 and can be tapped.
        named("PlayAgainGroup").transform().localPosition = {0, -17, -2};
    };
    showGameOver();
    tap(named("Playagain"));
    EXPECT_EQ(sceneLoads, loads + 1);
    EXPECT_EQ(rt.activeSceneName(), "Tarrowind");
    EXPECT_NE(gc().serial(), firstController);
    EXPECT_FALSE(rt.quitRequested());
    // Lets the new controller's start run first: it parks the game-over screen at x 150, which
    // would undo a placement made earlier.
    frames(1);
    showGameOver();
    tap(named("ExitBtn"));
    EXPECT_TRUE(rt.quitRequested());
}

TEST_F(GameFixture, PrivacyButtonShowsThePromptWithoutAClickAndTheMenuGoesUnderIt) {
    loadRun();
    frames(1);
    tap(named("privacyBtn"));
    EXPECT_TRUE(named("PrivacyPrompt").activeSelf());
    EXPECT_FALSE(sourcePlaying(0));
    EXPECT_FALSE(named("UiData").activeSelf()) << "the menu is not drawn over the prompt";
    EXPECT_FALSE(named("PlayPanel").activeSelf());
    // The panel that holds the start button is inactive now, so the button's collider takes no
    // part in the tap, although the button can still be looked up by name.
    tap(named("StartButton"));
    EXPECT_FALSE(gc().isAnimate) << "nothing under the prompt takes a tap";

    GameController& g = gc();
    EXPECT_TRUE(rt.callByName(g, "privacy_close"));
    EXPECT_FALSE(named("PrivacyPrompt").activeSelf());
    EXPECT_TRUE(named("UiData").activeSelf());
    EXPECT_TRUE(named("PlayPanel").activeSelf());
    EXPECT_TRUE(rt.callByName(g, "privacy_open"));
    EXPECT_TRUE(named("PrivacyPrompt").activeSelf());
    EXPECT_FALSE(named("UiData").activeSelf());
    EXPECT_FALSE(named("PlayPanel").activeSelf());
}

TEST_F(GameFixture, TapOnNothingOrAnUnknownNameDoesNothing) {
    loadRun();
    frames(1);
    // A leftover name shows that a miss clears hitObjName instead of keeping the last hit.
    gc().hitObjName = "stale";
    tapAt({5, 795}); // top-left corner: no collider there
    EXPECT_EQ(gc().hitObjName, "");
    // A collider whose name is not in the table, or differs only in case.
    SceneObject& odd = rt.createObject("startbutton");
    odd.transform().localPosition = {0, 10, -10};
    odd.transform().localScale = {4, 4, 1};
    odd.addComponent<BoxCollider>();
    tap(odd);
    EXPECT_EQ(gc().hitObjName, "startbutton");
    EXPECT_FALSE(gc().isAnimate);
    EXPECT_FALSE(sourcePlaying(0));
    EXPECT_TRUE(named("MainMenu").activeSelf());
    // A start tap creates two spawn timers, so zero shows that no run began.
    EXPECT_EQ(rt.timerCount(), 0u);
}

TEST_F(GameFixture, MissingSceneObjectEndsTheTapHandlerOnly) {
    loadRun();
    frames(1);
    rt.destroy(named("Title"));
    frames(1);
    tap(named("CreditsBtn"));
    EXPECT_TRUE(rt.log().contains("handler update"));
    EXPECT_TRUE(sourcePlaying(0)) << "the click before the failing move ran";
    // Later frames and taps work.
    tap(named("StartButton"));
    // Starting a run moves the title as well. The count-down is on show all the same, so a missing
    // object does not hold back the steps that come before its use.
    EXPECT_TRUE(rt.log().contains("handler update"));
    EXPECT_TRUE(named("Number").activeSelf());
}
