/*
 * Plays a run of the small scene to its end and checks what follows: the best score stored, shown
 * and submitted, the banner and interstitial requests, the screen and sound settings, the count-up
 * and the arrival of the play-again group. The game-over tests load and start a run, set the
 * static score and death flag by hand, then call OnGameOver directly, so no crash has to be
 * driven. Timed effects are observed by stepping frames against the runtime clock.
 */
#include "GameFixture.h"

#include "platform/services/Screen.h"
#include "shell/PrefsKeys.h"

using namespace sk;
using namespace sktest;

namespace {
/// Runs the game over with this final score and a stored best (none when negative).
struct GameOverCase {
    int storedBest;
    int finalScore;
    bool newBest;
    // The larger of the two scores, expected in the store, the text and the submission alike: 200
    // against 150 gives 200.
    int bestShown;
};
} // namespace

TEST_F(GameFixture, GameOverComparesStoresAndSubmitsTheBestScore) {
    // 150 against 150 is the boundary: an equal score is no new best, so the badge stays hidden
    // and nothing is written.
    for (const GameOverCase& c : {GameOverCase{120, 150, true, 150}, GameOverCase{150, 150, false, 150},
                                  GameOverCase{-1, 1, true, 1}, GameOverCase{200, 150, false, 200}}) {
        SCOPED_TRACE(c.storedBest);
        // The same store serves every pass of the loop, so a best score left by one case would
        // otherwise decide the next.
        prefs->DeleteAll();
        if (c.storedBest >= 0) {
            PrefsKeys::bestScore.set(*prefs, c.storedBest);
        }
        loadRun();
        startRun();
        activity->clearCalls();
        const int writesBefore = prefs->writes;
        // Set after startRun, with no frame before OnGameOver, so the running counter cannot
        // change it.
        ScoreIndicater::ScoreCount = c.finalScore;
        PlayerCarController::isDead = true;
        gc().OnGameOver();

        EXPECT_EQ(named("NewBest").activeSelf(), c.newBest);
        EXPECT_EQ(prefs->writes - writesBefore, c.newBest ? 1 : 0);
        EXPECT_EQ(PrefsKeys::bestScore.get(*prefs), c.bestShown);
        EXPECT_EQ(gc().bestScoreText->text, std::to_string(c.bestShown));
        EXPECT_EQ(submittedScores(*activity),
                  std::vector<std::string>{std::to_string(c.bestShown) + "/Best Score"});
        if (c.newBest) {
            frames(5); // a quarter swing of the punch
            EXPECT_FALSE(named("NewBestArt").transform().localScale == (Vec3{8, 4, 1})) << "badge punched";
        }
    }
}

TEST_F(GameFixture, GameOverBringsBannerInterstitialAndTheScreen) {
    loadRun();
    startRun();
    EXPECT_EQ(rt.service<Screen>().sleepTimeout, Screen::NeverSleep);
    ScoreIndicater::ScoreCount = 150;
    PlayerCarController::isDead = true;
    unit->calls.clear();
    gc().OnGameOver();
    // The whole list is compared, so the order counts and a ShowInterstitial at this point would
    // fail.
    EXPECT_EQ(unit->calls, (std::vector<std::string>{"ShowBanner(bottom)", "LoadInterstitial"}));
    EXPECT_EQ(rt.service<Screen>().sleepTimeout, Screen::SystemSetting);
    EXPECT_FLOAT_EQ(SoundController::Static->bgSound->volume, 0);
    EXPECT_FALSE(named("BgSound").requireComponent<AudioSource>().enabled());
    EXPECT_TRUE(named("GameOverMenu").activeSelf());
    EXPECT_FALSE(named("ScoreDisplay").activeSelf());
    EXPECT_FALSE(named("FuelDisplay").activeSelf());
    frames(62);
    const Vec3 p = named("GameOverMenu").transform().position();
    EXPECT_EQ(p, (Vec3{0, 0, -5}));
}

TEST_F(GameFixture, CountUpRunsFromOneToThreeSecondsAndEndsOnTheScore) {
    loadRun();
    startRun();
    ScoreIndicater::ScoreCount = 150;
    PlayerCarController::isDead = true;
    GameController& g = gc();
    // Emptied so that the first non-empty text marks the moment the count-up begins to write.
    g.finalScoreText->text = "";
    g.OnGameOver();
    const double t0 = rt.time().time;
    AudioSource& counting = *SoundController::Static->scoreCount;
    std::vector<int> values;
    double firstAt = -1;
    bool audibleDuring = false;
    while (rt.time().time - t0 < 3.5) {
        frames(1);
        const double t = rt.time().time - t0;
        if (!g.finalScoreText->text.empty()) {
            if (firstAt < 0) {
                firstAt = t;
            }
            values.push_back(std::stoi(g.finalScoreText->text));
            // The window stays clear of both ends, where the volume is switched.
            if (t > 1.1 && t < 2.9) {
                audibleDuring = audibleDuring || counting.volume == 1;
            }
        }
    }
    EXPECT_NEAR(firstAt, 1.0, 1.5 / 60);
    ASSERT_FALSE(values.empty());
    EXPECT_LE(values.front(), 10);
    EXPECT_EQ(values.back(), 150);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(audibleDuring);
    EXPECT_FLOAT_EQ(counting.volume, 0) << "silent once the count-up completed";
    EXPECT_TRUE(counting.isPlaying()) << "only the volume is switched";
}

TEST_F(GameFixture, ASecondGameOverInTheSameRunChangesNothing) {
    PrefsKeys::bestScore.set(*prefs, 100);
    loadRun();
    startRun();
    ScoreIndicater::ScoreCount = 150;
    PlayerCarController::isDead = true;
    GameController& g = gc();
    g.OnGameOver();
    EXPECT_TRUE(g.gameOverShown());
    frames(120); // the count-up is half way
    const int shownBefore = std::stoi(g.finalScoreText->text);
    const auto callsBefore = unit->calls;
    const auto submittedBefore = submittedScores(*activity);
    const int writesBefore = prefs->writes;
    // A different score makes a repeat visible: a game over that ran again would end on 160
    // instead of 150.
    ScoreIndicater::ScoreCount = 160;
    g.OnGameOver();
    EXPECT_EQ(unit->calls, callsBefore) << "no banner or interstitial request";
    EXPECT_EQ(submittedScores(*activity), submittedBefore);
    EXPECT_EQ(prefs->writes, writesBefore);
    frames(1);
    EXPECT_GE(std::stoi(g.finalScoreText->text), shownBefore) << "the count-up does not start again";
    // With the 121 frames before, this is about 4 s, past the count-up's end at 3 s.
    frames(120);
    EXPECT_EQ(g.finalScoreText->text, "150");
}

TEST_F(GameFixture, ShowScoreRoundsHalvesToEven) {
    loadRun();
    frames(1);
    // 2.5 tells the rule apart from rounding halves up, which would give 3; 3.5 tells it apart
    // from cutting off the fraction.
    for (auto [value, shown] : {std::pair{2.5f, "2"}, {3.5f, "4"}, {149.6f, "150"}, {0.4f, "0"}}) {
        rt.callByName(gc(), "showScore", value);
        EXPECT_EQ(gc().finalScoreText->text, shown);
    }
}

TEST_F(GameFixture, PlayAgainArrivesOnlyAfterFourSeconds) {
    loadRun();
    startRun();
    ScoreIndicater::ScoreCount = 10;
    PlayerCarController::isDead = true;
    gc().OnGameOver();
    const double t0 = rt.time().time;
    const Vec3 place{0, -17, -2};
    // The condition looks one frame ahead, so the frame about to run still ends before 3.99 s.
    while (rt.time().time + 1.0 / 60 - t0 < 3.99) {
        frames(1);
        EXPECT_FALSE(named("PlayAgainGroup").transform().localPosition == place);
        EXPECT_NEAR(named("PlayAgainGroup").transform().localPosition.y, -60, 1e-4);
    }
    frames(40);
    EXPECT_EQ(named("PlayAgainGroup").transform().localPosition, place);
}

TEST_F(GameFixture, MissingAdEngineEndsGameOverAtItsFirstStep) {
    loadRun();
    startRun();
    rt.destroy(named("AdEngine"));
    frames(1);
    ScoreIndicater::ScoreCount = 10;
    PlayerCarController::isDead = true;
    rt.guard(&gc(), "OnGameOver", [&] { gc().OnGameOver(); });
    EXPECT_TRUE(rt.log().contains("handler OnGameOver"));
    // The unchanged timeout and the hidden menu show that the steps after the ad request did not
    // run.
    EXPECT_EQ(rt.service<Screen>().sleepTimeout, Screen::NeverSleep);
    EXPECT_FALSE(named("GameOverMenu").activeSelf());
}
