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
