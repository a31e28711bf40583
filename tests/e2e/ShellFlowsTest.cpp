// End-to-end flows of the app shell around the game, from the first scene "Splash": the first launch's
// consent dialog and a later launch, the leaderboard and share buttons that reach the host activity,
// the developer reset key and the screenshot key.

#include "AppFixture.h"

#include "ads/engine/AdEngine.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/adsdk/UnitSdk.h"
#include "platform/render/TextMesh.h"
#include "shell/StorePage.h"

#include <fstream>

using namespace sk;
using namespace sktest;
namespace fs = std::filesystem;

namespace {

class ShellFlows : public AppFixture {
protected:
    SceneObject& consentDialog() { return *named("corvalith_engine").findChild("privacy_policy_prompt"); }
    /// Runs frames until the host activity has been asked to remove its splash view `count` times;
    /// returns the frame of that call, or -1 when it did not come within `frames`.
    int64_t frameOfHideSplash(int count, int frames) {
        return runUntil([&] { return callsOf("hideSplashView") >= count; }, frames) ? frame() : -1;
    }
};

} // namespace

TEST_F(ShellFlows, FirstLaunchAsksForConsentAndALaterLaunchGoesStraightToTheGame) {
    launch({.consentGiven = false});
    EXPECT_FALSE(PrefsKeys::isPrivacyPolicy.exists(prefs())) << "an empty data folder";
    run(1);
    EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs()), PrefsKeys::PrivacyPending);
    EXPECT_TRUE(consentDialog().activeInHierarchy());
    EXPECT_FALSE(AdEngine::_instance->is_banner);
    EXPECT_FALSE(rt().system<UnitSdk>().bannerVisible());
    EXPECT_EQ(callsOf("isLogin"), 0) << "no sign-in before consent";
    capture("e2e-consent");

    // The native splash view goes 1 s after start-up; the game waits for the answer, past the splash's
    // 3 s timer and through touches on the dialog's text.
    EXPECT_NEAR(static_cast<double>(frameOfHideSplash(1, 120)), 61, 2);
    tapWidget(*consentDialog().findChild("body"));
    run(60 * 4);
    EXPECT_EQ(rt().activeSceneName(), "Splash");
    EXPECT_EQ(sceneLoads, std::vector<std::string>{"Splash"});
    EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs()), PrefsKeys::PrivacyPending);
    EXPECT_EQ(callsOf("hideSplashView"), 1);

    tapWidget(*consentDialog().findChild("acceptBtn"));
    const int64_t accepted = frame();
    EXPECT_EQ(callsOf("onSignInButtonClicked"), 1) << "signed out on a new device: signed in on acceptance";
    run(1);
    EXPECT_EQ(rt().activeSceneName(), "Tarrowind");
    EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs()), PrefsKeys::PrivacyGiven);
    waitForGame();
    EXPECT_TRUE(gc().mainmenu->activeInHierarchy());
    EXPECT_NEAR(static_cast<double>(frameOfHideSplash(2, 120) - accepted), 60, 3)
        << "a second call, 1 s after the acceptance";
    run(60);
    EXPECT_EQ(callsOf("hideSplashView"), 2);
    EXPECT_EQ(sceneLoads, (std::vector<std::string>{"Splash", "Tarrowind"}));

    // The next launch over the same data folder: no dialog, the game at start-up.
    launch({.consentGiven = false});
    run(1);
    EXPECT_FALSE(consentDialog().activeSelf());
    EXPECT_EQ(callsOf("onSignInButtonClicked"), 0) << "still signed in from the first launch";
    run(1);
    EXPECT_EQ(rt().activeSceneName(), "Tarrowind");
    waitForGame();
    EXPECT_NEAR(static_cast<double>(frameOfHideSplash(1, 120)), 61, 2);
    // The splash's own 3 s timer went with the splash: the game is not loaded a second time.
    run(60 * 4);
    EXPECT_EQ(callsOf("hideSplashView"), 1);
    EXPECT_EQ(sceneLoads, (std::vector<std::string>{"Splash", "Tarrowind"}));
    EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs()), PrefsKeys::PrivacyGiven);
}

TEST_F(ShellFlows, LeaderBoardWhileSignedOutSignsInAndTheNextTapShowsTheLeaderboard) {
    launch({.drawing = true});
    waitForGame();
    run(10);
    activity().signOut();
    activity().clearCalls();

    tapWorld(gc().ScoreBoard);
    EXPECT_EQ(gc().hitObjName, "LeaderBoard");
    EXPECT_EQ(activityCalls(), (std::vector<std::string>{"isLogin", "onSignInButtonClicked"}));
    EXPECT_FALSE(activity().leaderboardShowing());
    EXPECT_TRUE(activity().signedIn());

    activity().clearCalls();
    tapWorld(gc().ScoreBoard);
    EXPECT_EQ(activityCalls(), (std::vector<std::string>{"isLogin", "onShowLeaderboardsRequested"}));
    EXPECT_TRUE(activity().leaderboardShowing());
    capture("e2e-leaderboard");
}

TEST_F(ShellFlows, ReviewButtonSharesTheMessageWithTheStorePage) {
    launch();
    waitForGame();
    run(10);
    activity().clearCalls();
    tapWorld(gc().Review);
    EXPECT_EQ(gc().hitObjName, "ReviewBtn");
    const std::string message = " check it out 'Skarvel' -" + storePageUrl(rt().settings());
    ASSERT_EQ(activity().calls().size(), 1u);
    EXPECT_EQ(activity().calls()[0].method, "ShareOption");
    EXPECT_EQ(activity().calls()[0].args, std::vector<std::string>{message});
    EXPECT_EQ(activity().clipboardText(), message);
    EXPECT_EQ(message.find(" check it out 'Skarvel' -https://"), 0u);
}

TEST_F(ShellFlows, DeveloperKeysDoNothingWithoutTheDeveloperSetting) {
    launch({.drawing = true});
    PrefsKeys::bestScore.set(prefs(), 4321);
    waitForGame();
    run(10);
    pressKey("P");
    pressKey("G");
    rt().system<RenderSystem>().waitForCaptures();
    EXPECT_EQ(PrefsKeys::bestScore.get(prefs()), 4321);
    EXPECT_TRUE(PrefsKeys::isPrivacyPolicy.exists(prefs()));
    EXPECT_FALSE(fs::exists(dataDir + "/ScreenShot-450X800-0.png"));
    EXPECT_FALSE(rt().log().contains("takenShot"));
}

TEST_F(ShellFlows, PKeyDeletesEveryPreferenceAndTheNextGameOverIsANewBest) {
    launch({.settings = {{"app.developer-keys", "true"}}});
    PrefsKeys::bestScore.set(prefs(), 99999);
    PrefsKeys::Total_money.set(prefs(), 5);
    PrefsKeys::Total_gem.set(prefs(), 2);
    PrefsKeys::number.set(prefs(), 3);
    PrefsKeys::language_select.set(prefs(), "english");
    // The stored best reached the device leaderboard at the menu's start.
    waitForGame();
    run(10);
    ASSERT_EQ(activity().leaderboardEntries().size(), 1u);
    EXPECT_EQ(activity().leaderboardEntries()[0].score, 99999);

    pressKey("P");
    for (const char* key :
         {"isPrivacyPolicy", "bestScore", "Total_money", "Total_gem", "number", "language_select"}) {
        EXPECT_FALSE(prefs().HasKey(key)) << key;
    }
    // The menu shows the deleted values at once, and the device leaderboard forgets the old best.
    EXPECT_EQ(named("MenuBest").requireComponent<TextMesh>().text, "BEST  0");
    EXPECT_EQ(named("homeCoinsLbl").requireComponent<UiLabel>().text, "0");
    EXPECT_TRUE(activity().leaderboardEntries().empty());

    startPlaying();
    crashIntoTraffic();
    const int score = ScoreIndicater::ScoreCount;
    ASSERT_GT(score, 0);
    run(60 * 5);
    EXPECT_TRUE(gc().newBestscore->activeSelf());
    EXPECT_EQ(PrefsKeys::bestScore.get(prefs()), score);
    EXPECT_EQ(gc().bestScoreText->text, std::to_string(score));

    // The deleted consent is asked for again at the next launch.
    launch({.consentGiven = false});
    run(1);
    EXPECT_TRUE(consentDialog().activeInHierarchy());
}

TEST_F(ShellFlows, GKeySavesNumberedScreenshotsOfTheGame) {
    launch({.drawing = true, .settings = {{"app.developer-keys", "true"}}});
    waitForGame();
    run(30);
    pressKey("G");
    pressKey("G");
    rt().system<RenderSystem>().waitForCaptures(); // written off the main thread
    const std::string first = dataDir + "/ScreenShot-450X800-0.png";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(dataDir + "/ScreenShot-450X800-1.png"));
    EXPECT_EQ(PrefsKeys::number.get(prefs()), 2);
    EXPECT_TRUE(rt().log().contains("takenShot with 450X800"));
    fs::copy_file(first, captureDir + "/e2e-screenshot-key.png", fs::copy_options::overwrite_existing);

    // The file is the frame on screen: a portrait PNG of the screen's size.
    std::ifstream png(first, std::ios::binary);
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    const auto be32 = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(header[1], 'P');
    EXPECT_EQ(be32(16), 450);
    EXPECT_EQ(be32(20), 800);
}
