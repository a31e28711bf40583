#include "platform/input/ScriptedInput.h"
#include "platform/jni/DesktopActivity.h"
#include "shell/NativeActivityBridge.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

using namespace sk;

namespace {
/// Counts the frames the game runs and the pointer releases it sees.
struct TapCounter : Component {
    SK_COMPONENT(TapCounter)
    int frames = 0;
    int releases = 0;
    void update() override {
        ++frames;
        releases += input().pointerReleased() ? 1 : 0;
    }
};
} // namespace

TEST(LeaderboardOverlay, PausesTheGameUntilATapClosesIt) {
    sktest::TestEngine e({.drawing = true});
    TapCounter& game = e->createObject("game").addComponent<TapCounter>();
    ScriptedInput taps = ScriptedInput::parse("10 tap 100 100\n");
    e->setInputSource(&taps);
    e.run(2);
    NativeActivityBridge::fromRuntime(*e).onShowLeaderboardsRequested();
    e.run(3);
    EXPECT_TRUE(e->paused());
    const int framesBefore = game.frames;
    e.run(7); // the tap: pressed at frame 10, released at 11
    EXPECT_FALSE(e->service<DesktopActivity>().leaderboardShowing());
    e.run(2);
    EXPECT_FALSE(e->paused());
    EXPECT_GT(game.frames, framesBefore);
    EXPECT_EQ(game.releases, 0); // the closing tap never reached the game
    e->setInputSource(nullptr);
}
