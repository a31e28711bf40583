// The progress bar of a loading prompt: its fill and percentage, the 15-second close, restarts and stops.

#include "ads/prompts/LoadingAd.h"

#include <gtest/gtest.h>

using namespace sk;

namespace {

class Progress : public ::testing::Test {
protected:
    Progress() : rt({.echoLog = false}) {
        prompt = &rt.createObject("LoadingPrompt");
        fill = &rt.createObject("Fill", prompt).addComponent<UiSprite>();
        percent = &rt.createObject("Percentage", prompt).addComponent<UiLabel>();
        bar = &prompt->addComponent<LoadingAd>([&](LoadingAd& l) {
            l.loading = *fill;
            l.PERCENTAGE = *percent;
        });
        prompt->setActive(false);
    }

    /// Opens the prompt at the start of a frame of `dt` seconds, as an event handler would.
    void openDuringFrameOf(float dt) {
        rt.step(dt); // the first step of the bar counts the frame it was started in
        prompt->setActive(true);
    }

    Runtime rt;
    SceneObject* prompt = nullptr;
    UiSprite* fill = nullptr;
    UiLabel* percent = nullptr;
    LoadingAd* bar = nullptr;
};

TEST_F(Progress, FillsOverFifteenSecondsThenClosesItsPrompt) {
    openDuringFrameOf(0.5f);
    EXPECT_EQ(percent->text, "3%"); // 0.5 s of 15: 3.33 percent, truncated
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.5f / 15.f);
    for (int i = 0; i < 14; ++i) {
        rt.step(0.5f);
    }
    EXPECT_EQ(percent->text, "50%");
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.5f);
    for (int i = 0; i < 15; ++i) {
        rt.step(0.5f);
    }
    EXPECT_EQ(percent->text, "100%");
    EXPECT_TRUE(prompt->activeSelf()); // 15 s reached; the close comes at the next comparison
    rt.step(0.5f);
    EXPECT_FALSE(prompt->activeSelf());
    EXPECT_EQ(percent->text, "100%");
    EXPECT_EQ(rt.routineCount(), 0u);
}

TEST_F(Progress, ALongLastFrameShowsMoreThanAHundredPercentBeforeClosing) {
    openDuringFrameOf(4.f);
    for (int i = 0; i < 3; ++i) {
        rt.step(4.f);
    }
    EXPECT_EQ(percent->text, "106%"); // 16 s of 15
    EXPECT_GT(fill->fillAmount, 1.f);
    rt.step(4.f);
    EXPECT_FALSE(prompt->activeSelf());
}

TEST_F(Progress, ScaledTimeDrivesTheBar) {
    rt.time().timeScale = 0.5f;
    openDuringFrameOf(1.f);
    rt.step(1.f);
    EXPECT_FLOAT_EQ(fill->fillAmount, 1.f / 15.f);
}

TEST_F(Progress, ClosingFromOutsideStopsTheBarAndReopeningStartsItFromEmpty) {
    openDuringFrameOf(0.5f);
    for (int i = 0; i < 9; ++i) {
        rt.step(0.5f);
    }
    EXPECT_EQ(percent->text, "33%");
    prompt->setActive(false); // the ad loaded
    rt.step(0.5f);
    EXPECT_EQ(percent->text, "33%");
    EXPECT_EQ(rt.routineCount(), 0u);
    prompt->setActive(true);
    EXPECT_EQ(percent->text, "3%");
    EXPECT_EQ(rt.routineCount(), 1u);
}

TEST_F(Progress, EnablingResetsTheDurationAndStart1KeepsTheCurrentOne) {
    bar->startTime = 2;
    openDuringFrameOf(0.5f);
    EXPECT_EQ(bar->startTime, 15.f);
    EXPECT_EQ(percent->text, "3%");

    bar->startTime = 1; // a shorter bar started from the scene
    bar->Start1();
    EXPECT_EQ(percent->text, "50%");
    rt.step(0.5f); // the first bar and the second both advance; 1 s is reached
    EXPECT_TRUE(prompt->activeSelf());
    rt.step(0.5f);
    EXPECT_FALSE(prompt->activeSelf());
    rt.step(0.5f);
    EXPECT_EQ(rt.routineCount(), 0u);
}

TEST_F(Progress, MissingBarIsLoggedAndThePromptStaysUsable) {
    bar->loading = {};
    openDuringFrameOf(0.5f);
    EXPECT_TRUE(rt.log().contains("LoadingAd"));
    EXPECT_EQ(rt.routineCount(), 0u);
    prompt->setActive(false);
    bar->loading = *fill;
    prompt->setActive(true);
    EXPECT_EQ(percent->text, "3%");
}

TEST_F(Progress, ACopyDoesNotTakeOverTheOriginalsBar) {
    openDuringFrameOf(0.5f);
    LoadingAd copy(*bar);
    EXPECT_EQ(copy.fillRoutine, 0u);
    EXPECT_EQ(copy.startTime, 15.f);
    EXPECT_EQ(copy.loading.tryGet(), fill);
}

} // namespace
