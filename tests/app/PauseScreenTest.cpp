// The pause: a lost focus during a run freezes the run under the pause screen until RESUME and a
// count-down of 3 s; the back key during a run opens the same screen, and MENU leaves the run; outside
// a run a lost focus only freezes the game until the focus is back.

#include "app/PauseScreen.h"

#include "app/Desktop.h"
#include "app/Engine.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/input/ScriptedInput.h"
#include "shell/PrefsKeys.h"
#include "shell/corvalith_engine.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

using namespace sk;
using sk::app::PauseScreen;

namespace {

/// Taps and keys given frame by frame.
class Fingers : public InputSource {
public:
    // One entry is used up per sampled frame, so a press and its release need two entries and two
    // frames.
    std::vector<std::function<void(InputState&)>> next;
    // Puts back the pointer as the last frame left it, then lets the next entry change it. With
    // nothing queued, a pressed pointer therefore stays pressed until an entry releases it.
    void sample(InputState& st, int64_t, double, Vec2) override {
        st.beginFrame();
        st.setPointer(m_down, m_at);
        if (!next.empty()) {
            next.front()(st);
            next.erase(next.begin());
        }
        m_down = st.pointerHeld();
        m_at = st.pointerPosition;
    }

private:
    bool m_down = false;
    Vec2 m_at{0, 0};
};

class Pause : public ::testing::Test {
protected:
    // Leaves the game on its menu, outside a run; tests that need a run call startRun(). Consent
    // is stored before the scene loads, so the scene starts with it already given.
    Pause() {
        e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
        PrefsKeys::isPrivacyPolicy.set(PrefsKeys::store(*e), PrefsKeys::PrivacyGiven);
        e->setInputSource(&input);
        e->loadSceneNow(app::registerScenes(*e));
        e.run(90);
        pause = e->findSystem<PauseScreen>();
    }
    // `input` is destroyed before `e`, so the engine must let go of it first.
    ~Pause() override { e->setInputSource(nullptr); }

    // Looked up at each call and not kept, since MENU brings a fresh game scene and a stored
    // reference would still point at the old one's controller.
    GameController& gc() { return e->find(GameController::ObjectName)->requireComponent<GameController>(); }
    /// A tap at a point given top-left origin, as the buttons' rectangles are.
    void tapAt(Vec2 topLeft) {
        const Vec2 p{topLeft.x, e->screenSize().y - topLeft.y};
        input.next.push_back([p](InputState& s) { s.setPointer(true, p); });
        input.next.push_back([p](InputState& s) { s.setPointer(false, p); });
        e.run(2);
    }
    void tap(const Rect& r) { tapAt({r.x + r.width / 2, r.y + r.height / 2}); }
    // The key goes up in the second frame, so that calling this again counts as a new press.
    void pressEscape() {
        input.next.push_back([](InputState& s) { s.setKey(Key::Escape, true); });
        input.next.push_back([](InputState& s) { s.setKey(Key::Escape, false); });
        e.run(2);
    }
    void startRun() {
        // The projected point has its y from the bottom, while tapAt() expects it from the top and
        // flips it back. At 800 high, a y of 200 is passed as 600 and tapped at 200.
        const Vec3 start = gc().MainCam->worldToScreenPoint(gc().startButtonObj->transform().position());
        tapAt({start.x, e->screenSize().y - start.y});
        for (int i = 0; i < 600 && !gc().startGameFlag(); ++i) {
            e.run(1);
        }
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(gc().startGameFlag());
        e.run(30);
    }

    sktest::TestEngine e{{.width = 450, .height = 800, .drawing = true, .seed = 5}};
    Fingers input;
    PauseScreen* pause = nullptr;
};

} // namespace

TEST_F(Pause, ALostFocusFreezesTheRunUntilResumeAndACountDown) {
    ASSERT_NE(pause, nullptr) << "every front-end's engine has the pause screen";
    startRun();
    // Score and time are read with no frame between them and the focus loss, so both can be
    // compared for equality later.
    const int score = ScoreIndicater::ScoreCount;
    const float gameTime = e->time().time;
    // The desktop window's focus-loss event.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_TRUE(app::applyFocusEvent(lost, *pause));
    e.run(1);
    EXPECT_EQ(pause->state(), PauseScreen::State::Shown);
    EXPECT_TRUE(e->paused());
    SDL_Event back{};
    back.type = SDL_WINDOWEVENT;
    back.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    EXPECT_TRUE(app::applyFocusEvent(back, *pause));
    e.run(120);
    EXPECT_EQ(pause->state(), PauseScreen::State::Shown) << "a run waits for RESUME";
    EXPECT_EQ(ScoreIndicater::ScoreCount, score) << "no frame of the run while paused";
    EXPECT_FLOAT_EQ(e->time().time, gameTime) << "no game time, so no tweens or timers";

    tap(pause->resumeButton());
    EXPECT_EQ(pause->state(), PauseScreen::State::CountingDown);
    // With a count-down of 3 s this is 175 frames. Together with the tap's 2 frames it stays short
    // of 180, and the 10 frames run afterwards carry it past, so the two checks stand on either
    // side of the end.
    e.run(static_cast<int>(PauseScreen::kCountDown * 60) - 5);
    EXPECT_TRUE(e->paused()) << "the car does not move before 3, 2, 1 is over";
    EXPECT_EQ(ScoreIndicater::ScoreCount, score);
    e.run(10);
    EXPECT_EQ(pause->state(), PauseScreen::State::Running);
    EXPECT_FALSE(e->paused());
    EXPECT_GT(ScoreIndicater::ScoreCount, score);
    EXPECT_FALSE(PlayerCarController::isDead) << "the resume tap reached nothing of the run";
}

TEST_F(Pause, TheBackKeyDuringARunOpensThePauseScreenAndMenuLeavesTheRun) {
    startRun();
    pressEscape();
    EXPECT_EQ(pause->state(), PauseScreen::State::Shown);
    EXPECT_FALSE(corvalith_engine::is_show_prompt) << "the exit prompt is the main menu's";
    pressEscape(); // again: resume, with the count-down
    EXPECT_EQ(pause->state(), PauseScreen::State::CountingDown);
    // More than the 180 frames of the count-down, so the run is moving again before the next
    // press.
    e.run(200);
    EXPECT_FALSE(e->paused());

    pressEscape();
    ASSERT_EQ(pause->state(), PauseScreen::State::Shown);
    tap(pause->menuButton());
    e.run(5);
    EXPECT_FALSE(e->paused());
    EXPECT_FALSE(gc().startGameFlag()) << "a fresh game scene";
    EXPECT_TRUE(gc().mainmenu->activeInHierarchy());
}

TEST_F(Pause, OutsideARunALostFocusOnlyFreezesTheGameUntilItIsBack) {
    // No startRun() comes first, and that is what makes this Frozen and not Shown.
    pause->focusLost();
    e.run(10);
    EXPECT_EQ(pause->state(), PauseScreen::State::Frozen);
    EXPECT_TRUE(e->paused());
    pause->focusGained();
    // Two frames are enough because leaving Frozen has no count-down and needs no tap.
    e.run(2);
    EXPECT_EQ(pause->state(), PauseScreen::State::Running);
    EXPECT_FALSE(e->paused());
    // The back key on the menu is still the menu's: the exit prompt.
    pressEscape();
    EXPECT_EQ(pause->state(), PauseScreen::State::Running);
    EXPECT_TRUE(corvalith_engine::is_show_prompt);
    // The flag is static and outlives this test's engine; left set, it would fail the back key
    // test's check that no prompt shows if that ran later in the same process.
    corvalith_engine::is_show_prompt = false;
}
