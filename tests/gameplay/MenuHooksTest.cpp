// The menu's hooks into the app shell: the back key and the exit prompt's hand-shake flags, the
// developer reset key, and the leaderboard and share buttons that reach the host activity.

#include "GameFixture.h"

#include "shell/PrefsKeys.h"
#include "shell/corvalith_engine.h"

using namespace sk;
using namespace sktest;

namespace {

class MenuHooks : public GameFixture {
protected:
    /// Key down in one frame, up in the next (two frames).
    void pressKey(Key key) {
        input.actions.push_back([key](InputState& s) { s.setKey(key, true); });
        input.actions.push_back([key](InputState& s) { s.setKey(key, false); });
        frames(2);
    }
    /// What the overlay's back choice does.
    void chooseBackOnThePrompt() {
        corvalith_engine::is_show_prompt = false;
        corvalith_engine::is_active_menu = true;
    }
    std::vector<std::string> activityCalls() {
        std::vector<std::string> out;
        for (const auto& call : activity->calls()) {
            out.push_back(call.method);
        }
        return out;
    }
    bool menuShown() { return named("MainMenu").activeSelf() && named("PlayHint").activeSelf(); }
    static void expectNearCredits(float x, float expected) {
        EXPECT_NEAR(x, expected, 0.5f) << "credits panel";
    }
};

} // namespace

TEST_F(MenuHooks, BackKeyRaisesTheExitPromptAndItsBackChoiceRestoresTheMenuNextFrame) {
    loadRun();
    frames(1);
    unit->calls.clear();

    // The prompt rises when the key is released, not when it goes down.
    input.actions.push_back([](InputState& s) { s.setKey(Key::Escape, true); });
    frames(1);
    EXPECT_FALSE(corvalith_engine::is_show_prompt);
    input.actions.push_back([](InputState& s) { s.setKey(Key::Escape, false); });
    frames(1);
    EXPECT_TRUE(corvalith_engine::is_show_prompt);
    EXPECT_FALSE(named("MainMenu").activeSelf());
    EXPECT_FALSE(named("PlayHint").activeSelf());
    EXPECT_EQ(unit->calls, std::vector<std::string>{"HideBanner"});

    // Under the prompt the main menu is hidden: a second back key does nothing here.
    pressKey(Key::Escape);
    EXPECT_EQ(unit->count("HideBanner"), 1);

    chooseBackOnThePrompt();
    frames(1);
    EXPECT_FALSE(corvalith_engine::is_active_menu);
    EXPECT_TRUE(menuShown());
    EXPECT_EQ(unit->calls, (std::vector<std::string>{"HideBanner", "ShowBanner(bottom)"}));
    EXPECT_FALSE(gc().isAnimate);

    // Back again on the restored menu raises the prompt again.
    pressKey(Key::Escape);
    EXPECT_TRUE(corvalith_engine::is_show_prompt);
}

TEST_F(MenuHooks, BackKeyRaisesThePromptOnlyFromTheMainMenuAndLeavesAPanelOverIt) {
    struct Case {
        const char* where;
        std::function<void()> reach;
        bool raisesPrompt;
        bool backToMenu; ///< a panel over the menu: the back key leaves it for the main menu
    };
    const Case cases[] = {
        {"main menu", [] {}, true, false},
        {"count-down", [this] { tap(named("StartButton")); }, false, false},
        {"play", [this] { startRun(); }, false, false},
        {"game over",
         [this] {
             startRun();
             PlayerCarController::isDead = true;
             gc().OnGameOver();
         },
         false, false},
        {"more", [this] { tap(named("MoreBtn")); }, false, true},
        {"credits", [this] { tap(named("CreditsBtn")); }, false, true},
        {"privacy prompt", [this] { tap(named("privacyBtn")); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        corvalith_engine::is_show_prompt = false;
        loadRun();
        frames(1);
        c.reach();
        frames(1);
        const bool menuBefore = named("MainMenu").activeInHierarchy();
        const bool panelUp = !menuBefore || named("PrivacyPrompt").activeSelf();
        const int hides = unit->count("HideBanner");
        pressKey(Key::Escape);
        EXPECT_EQ(corvalith_engine::is_show_prompt, c.raisesPrompt);
        EXPECT_EQ(unit->count("HideBanner"), hides + (c.raisesPrompt ? 1 : 0));
        const bool menuAfter = named("MainMenu").activeInHierarchy();
        EXPECT_EQ(menuAfter, c.raisesPrompt ? false : (c.backToMenu || menuBefore));
        EXPECT_TRUE(named("UiData").activeSelf());
        if (c.backToMenu) {
            EXPECT_TRUE(panelUp);
            EXPECT_FALSE(named("PrivacyPrompt").activeSelf());
            frames(70);
            expectNearCredits(named("CreditsMenu").transform().position().x, -200);
            // And on the main menu the back key raises the exit prompt.
            pressKey(Key::Escape);
            EXPECT_TRUE(corvalith_engine::is_show_prompt);
        }
    }
}

TEST_F(MenuHooks, TapsUnderTheExitPromptDoNotReachTheMenuBehindIt) {
    loadRun();
    frames(1);
    pressKey(Key::Escape);
    ASSERT_TRUE(corvalith_engine::is_show_prompt);
    activity->clearCalls();
    // The start button lies under the prompt's rate-us button on a portrait screen.
    tap(named("StartButton"));
    tap(named("LeaderBoard"));
    EXPECT_EQ(gc().hitObjName, "");
    EXPECT_FALSE(gc().isAnimate);
    EXPECT_TRUE(activityCalls().empty());
    EXPECT_FALSE(sourcePlaying(0)) << "no click";

    chooseBackOnThePrompt();
    frames(1);
    tap(named("StartButton"));
    EXPECT_TRUE(gc().isAnimate);
}

TEST_F(MenuHooks, PKeyDeletesEveryStoredPreferenceOnceWhenItGoesDown) {
    PrefsKeys::bestScore.set(*prefs, 5000);
    PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyGiven);
    PrefsKeys::Total_money.set(*prefs, 12);
    PrefsKeys::Total_gem.set(*prefs, 3);
    PrefsKeys::number.set(*prefs, 7);
    PrefsKeys::language_select.set(*prefs, "english");
    prefs->SetString("unitsdk.cloud.user", "kept by a package"); // a platform package's own entry
    rt.settings().set(PrefsKeys::kDeveloperKeys, "true");
    loadRun();
    frames(1);

    input.actions.push_back([](InputState& s) { s.setKey(Key::P, true); });
    frames(1);
    for (const char* key : {"bestScore", "isPrivacyPolicy", "Total_money", "Total_gem", "number",
                            "language_select", "unitsdk.cloud.user"}) {
        EXPECT_FALSE(prefs->HasKey(key)) << key;
    }
    // Held down, the key deletes nothing more: a value written meanwhile stays.
    PrefsKeys::number.set(*prefs, 1);
    for (int i = 0; i < 3; ++i) {
        input.actions.push_back([](InputState& s) { s.setKey(Key::P, true); });
    }
    frames(3);
    EXPECT_EQ(PrefsKeys::number.get(*prefs), 1);

    // The next game over treats any score as a new best.
    startRun();
    ScoreIndicater::ScoreCount = 1;
    PlayerCarController::isDead = true;
    gc().OnGameOver();
    EXPECT_TRUE(named("NewBest").activeSelf());
    EXPECT_EQ(PrefsKeys::bestScore.get(*prefs), 1);
}

TEST_F(MenuHooks, LeaderBoardSignsInFirstAndShowsTheLeaderboardsOnTheNextTap) {
    loadRun();
    frames(1);
    activity->signOut();
    activity->clearCalls();

    tap(named("LeaderBoard"));
    EXPECT_TRUE(sourcePlaying(0)) << "click";
    EXPECT_EQ(activityCalls(), (std::vector<std::string>{"isLogin", "onSignInButtonClicked"}));
    EXPECT_FALSE(activity->leaderboardShowing());
    EXPECT_FALSE(gc().isLoginValue());
    ASSERT_TRUE(activity->signedIn());

    activity->clearCalls();
    tap(named("LeaderBoard"));
    EXPECT_EQ(activityCalls(), (std::vector<std::string>{"isLogin", "onShowLeaderboardsRequested"}));
    EXPECT_TRUE(activity->leaderboardShowing());
    EXPECT_TRUE(gc().isLoginValue());
}

TEST_F(MenuHooks, FailingIsLoginEndsTheTapWithoutEitherFollowUp) {
    loadRun();
    frames(1);
    activity->clearCalls();
    activity->failMethod("isLogin");
    tap(named("LeaderBoard"));
    EXPECT_EQ(activityCalls(), std::vector<std::string>{"isLogin"});
    EXPECT_TRUE(rt.log().contains("isLogin"));
    activity->clearFailures();
    // The next frames run normally.
    tap(named("StartButton"));
    EXPECT_TRUE(gc().isAnimate);
}

TEST_F(MenuHooks, ReviewButtonSharesTheMessageWithTheStorePage) {
    rt.settings().set("store.host", "store.example.org");
    rt.settings().set("app.package-id", "org.example.skarvel");
    loadRun();
    frames(1);
    activity->clearCalls();
    tap(named("ReviewBtn"));
    EXPECT_TRUE(sourcePlaying(0)) << "click";
    const std::string message =
        " check it out 'Skarvel' -https://store.example.org/store/apps/details?id=org.example.skarvel";
    EXPECT_EQ(GameController::shareMessage(rt.settings()), message);
    ASSERT_EQ(activity->calls().size(), 1u);
    EXPECT_EQ(activity->calls()[0].method, "ShareOption");
    EXPECT_EQ(activity->calls()[0].args, std::vector<std::string>{message});
    EXPECT_EQ(activity->clipboardText(), message);
}

TEST_F(MenuHooks, ButtonsOnTheirWayOutOfTheViewDoNotAct) {
    // The menu's buttons slide away in 0.2 s once the count-down begins: a tap on More meanwhile does
    // not open the credits over the run (whose back button would bring the menu back over the road).
    loadRun();
    frames(1);
    tap(named("StartButton"));
    ASSERT_TRUE(gc().isAnimate);
    tap(named("MoreBtn"));
    tap(named("CreditsBtn"));
    frames(70);
    expectNearCredits(named("CreditsMenu").transform().position().x, -200);
    EXPECT_FALSE(named("MainMenu").activeSelf());

    // The start button slides away in 1 s once the credits come in: a tap on it meanwhile starts no
    // run under the credits panel, and the back key still closes the panel.
    loadRun();
    frames(1);
    tap(named("CreditsBtn"));
    tap(named("StartButton"));
    EXPECT_FALSE(gc().isAnimate) << "no run under the credits panel";
    frames(70);
    pressKey(Key::Escape);
    frames(70);
    expectNearCredits(named("CreditsMenu").transform().position().x, -200);
    EXPECT_TRUE(named("MainMenu").activeSelf());
}
