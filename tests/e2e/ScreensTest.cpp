// End-to-end checks of how the screens meet the player: taps in the bars around the game's view on a
// tall phone, one game over per run, and the exit prompt on screens of every shape.

#include "AppFixture.h"

#include "gameplay/ScoreIndicater.h"
#include "shell/corvalith_engine.h"

using namespace sk;
using namespace sktest;

namespace {

class Screens : public AppFixture {};

} // namespace

TEST_F(Screens, TapsInTheBarsOfATallPhoneReachNothingInTheWorld) {
    launch({.width = 540, .height = 1200});
    waitForGame();
    run(30);
    GameController& g = gc();
    Camera& cam = *g.MainCam;
    const Rect view = cam.pixelRect();
    ASSERT_GT(view.y, 100) << "bars above and below a 9:20 view";
    // Below the view lie the menu buttons that the start button parks there.
    const Vec2 inBar{244, 92};
    ASSERT_FALSE(cam.viewportContains(inBar));

    tapWorld(g.startButtonObj);
    ASSERT_TRUE(g.isAnimate);
    run(20);
    const Vec3 credits = g.CreditsMenu->transform().position();
    const size_t timers = rt().timerCount();
    for (int i = 0; i < 3; ++i) {
        tapAt(inBar.x, inBar.y);
        EXPECT_EQ(g.hitObjName, "");
    }
    ASSERT_TRUE(runUntil([&] { return g.startGameFlag(); }, 300));
    for (int i = 0; i < 3; ++i) {
        tapAt(inBar.x, inBar.y);
        tapAt(inBar.x, rt().screenSize().y - inBar.y);
        EXPECT_EQ(g.hitObjName, "");
    }
    run(70);
    EXPECT_EQ(g.CreditsMenu->transform().position(), credits) << "the credits panel stays away";
    EXPECT_FALSE(g.mainmenu->activeSelf());
    EXPECT_LE(rt().timerCount(), timers) << "no second pair of spawn timers";
}

TEST_F(Screens, TheBackKeyClosesTheExitPromptAndASwipeOntoExitDoesNotQuit) {
    launch();
    waitForGame();
    run(30);
    GameController& g = gc();
    pressKey("Escape");
    ASSERT_TRUE(corvalith_engine::is_show_prompt);
    ASSERT_FALSE(g.mainmenu->activeSelf());
    run(5);
    const auto& buttons = rt().system<UiSystem>().gui().buttonsThisFrame();
    ASSERT_EQ(buttons.size(), 3u);
    const Rect exitFace = buttons[0];

    // A swipe that starts beside the exit face and ends on it.
    const float h = rt().screenSize().y;
    const float x = exitFace.x + exitFace.width / 2, y = h - (exitFace.y + exitFace.height / 2);
    script.at(frame() + 1, "down", {std::to_string(x), std::to_string(y - exitFace.height * 2)});
    script.at(frame() + 2, "move", {std::to_string(x), std::to_string(y)});
    script.at(frame() + 3, "up", {std::to_string(x), std::to_string(y)});
    run(5);
    EXPECT_FALSE(rt().quitRequested());
    EXPECT_TRUE(corvalith_engine::is_show_prompt);

    // The back key: the prompt closes and the menu is back in the next frame, and stays.
    pressKey("Escape");
    EXPECT_FALSE(corvalith_engine::is_show_prompt);
    run(2);
    EXPECT_TRUE(g.mainmenu->activeSelf());
    EXPECT_TRUE(g.playbtn->activeSelf());
    run(30);
    EXPECT_FALSE(corvalith_engine::is_show_prompt);
    EXPECT_FALSE(rt().quitRequested());

    // And again: the back key raises it, the back key closes it.
    pressKey("Escape");
    EXPECT_TRUE(corvalith_engine::is_show_prompt);
    run(3);
    pressKey("Escape");
    run(2);
    EXPECT_FALSE(corvalith_engine::is_show_prompt);
    EXPECT_TRUE(g.mainmenu->activeSelf());
}

TEST_F(Screens, TheExitPromptFitsEveryScreenShape) {
    const struct {
        int w, h;
        const char* name;
    } shapes[] = {{450, 800, "9x16"}, {540, 1200, "9x20"}, {768, 1024, "3x4"}, {1280, 720, "landscape"}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        launch({.drawing = true, .width = s.w, .height = s.h});
        waitForGame();
        run(30);
        pressKey("Escape");
        ASSERT_TRUE(corvalith_engine::is_show_prompt);
        run(2);
        const auto& buttons = rt().system<UiSystem>().gui().buttonsThisFrame();
        ASSERT_EQ(buttons.size(), 3u);
        const corvalith_engine& overlay = *rt().findComponent<corvalith_engine>();
        const Rect text = corvalith_engine::textRect(static_cast<float>(s.w), static_cast<float>(s.h),
                                                     static_cast<float>(overlay.txt_exit_text->width()),
                                                     static_cast<float>(overlay.txt_exit_text->height()));
        // On the screen, above the buttons and not over them.
        EXPECT_LE(text.x + text.width, static_cast<float>(s.w));
        for (const Rect& b : buttons) {
            EXPECT_LE(text.y + text.height, b.y);
            EXPECT_LE(b.x + b.width, static_cast<float>(s.w) + 0.5f);
        }
        capture(std::string("e2e-exit-prompt-") + s.name);
    }
}

TEST_F(Screens, TheConsentDialogKeepsThePanelsMarginOnEveryScreenShape) {
    const struct {
        int w, h;
        const char* name;
    } shapes[] = {{450, 800, "9x16"},        {540, 1200, "9x20"},   {1080, 2400, "1080x2400"},
                  {1440, 3200, "1440x3200"}, {720, 1560, "9x19.5"}, {1536, 2048, "tablet"},
                  {1280, 720, "landscape"}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        launch({.consentGiven = false, .drawing = true, .width = s.w, .height = s.h});
        prefs().DeleteAll(); // the shape before accepted it in the same data folder
        run(30);
        SceneObject& dialog = *named("corvalith_engine").findChild("privacy_policy_prompt");
        ASSERT_TRUE(dialog.activeInHierarchy());
        const UiCanvas canvas{rt().screenSize()};
        const float margin = UiFitWidth{}.margin * canvas.scale() - 0.5f;
        for (const char* part : {"panel", "body", "acceptBtn"}) {
            const Rect r = dialog.findChild(part)->requireComponent<UiWidget>().pixelRect(canvas);
            EXPECT_GE(r.x, margin) << part;
            EXPECT_LE(r.x + r.width, static_cast<float>(s.w) - margin) << part;
            EXPECT_GE(r.y, 0) << part;
            EXPECT_LE(r.y + r.height, static_cast<float>(s.h)) << part;
        }
        // As wide as the room allows on a narrow phone, and no wider than made on a wide one.
        const Rect panel = dialog.findChild("panel")->requireComponent<UiSprite>().pixelRect(canvas);
        EXPECT_NEAR(panel.width, std::min(640.f, canvas.width() - 2 * UiFitWidth{}.margin) * canvas.scale(),
                    1);
        capture(std::string("e2e-consent-") + s.name);
        // The accept button still takes its tap.
        tapWidget(*dialog.findChild("acceptBtn"));
        EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs()), PrefsKeys::PrivacyGiven);
    }
}
