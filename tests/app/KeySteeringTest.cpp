// Keys and a stick steer like a phone held at a moderate tilt: the tilt ramps up to a gentle maximum
// and back, and in the real game a short tap moves the car about a lane while a held key crosses the
// road in about a second, alike sideways and forward.

#include "app/TiltFromKeys.h"

#include "app/Engine.h"
#include "app/KeyLatch.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "shell/PrefsKeys.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace sk;
using sk::app::TiltFromKeys;

TEST(TiltFromKeys, RampsToAGentleMaximumAndBackToLevel) {
    TiltFromKeys tilt;
    Vec3 v{};
    v = tilt.step({1, 1}, 1.f / 60);
    EXPECT_NEAR(v.x, TiltFromKeys::kMaxSideways / 6, 1e-5) << "no jump to full tilt";
    for (int i = 0; i < 5; ++i) {
        v = tilt.step({1, 1}, 1.f / 60);
    }
    EXPECT_NEAR(v.x, TiltFromKeys::kMaxSideways, 1e-5) << "full in 0.1 s";
    EXPECT_NEAR(v.y, TiltFromKeys::kMaxForward, 1e-5);
    v = tilt.step({1, 1}, 1.f);
    EXPECT_NEAR(v.x, TiltFromKeys::kMaxSideways, 1e-5) << "and no further";
    EXPECT_LT(TiltFromKeys::kMaxSideways, 0.5f) << "a moderate tilt, not a full 1 g";
    EXPECT_NEAR(v.z, -std::sqrt(1 - v.x * v.x - v.y * v.y), 1e-5) << "gravity keeps its strength";
    // A stick half way to the other side asks for half the tilt there (1.5 full ramps away); let go,
    // it is level again in 0.1 s.
    for (int i = 0; i < 9; ++i) {
        v = tilt.step({-0.5f, 0}, 1.f / 60);
    }
    EXPECT_NEAR(v.x, -TiltFromKeys::kMaxSideways / 2, 1e-5);
    for (int i = 0; i < 6; ++i) {
        v = tilt.step({0, 0}, 1.f / 60);
    }
    EXPECT_NEAR(v.x, 0, 1e-5);
    EXPECT_NEAR(v.y, 0, 1e-5);
    EXPECT_NEAR(v.z, -1, 1e-5);
    EXPECT_EQ(tilt.step({0, 0}, -1.f).x, 0) << "a clock going backwards changes nothing";
}

namespace {

/// The desktop's input as far as steering goes: direction keys through TiltFromKeys, sampled with the
/// game's own frame time, and one tap.
class KeyInput : public InputSource {
public:
    Vec2 keys{0, 0};
    bool tapping = false;
    Vec2 tapAt{0, 0};
    void sample(InputState& st, int64_t, double time, Vec2) override {
        st.beginFrame();
        const float dt = m_last >= 0 ? static_cast<float>(time - m_last) : 1.f / 60;
        m_last = time;
        st.acceleration = m_tilt.step(keys, dt);
        st.setPointer(tapping, tapAt);
        tapping = false;
    }

private:
    TiltFromKeys m_tilt;
    double m_last = -1;
};

class KeySteering : public ::testing::Test {
protected:
    KeySteering() {
        e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
        PrefsKeys::isPrivacyPolicy.set(PrefsKeys::store(*e), PrefsKeys::PrivacyGiven);
        e->setInputSource(&input);
        e->loadSceneNow(app::registerScenes(*e));
        e.run(90);
        GameController& g = e->find(GameController::ObjectName)->requireComponent<GameController>();
        const Vec3 start = g.MainCam->worldToScreenPoint(g.startButtonObj->transform().position());
        input.tapping = true;
        input.tapAt = {start.x, start.y};
        e.run(2);
        for (int i = 0; i < 600 && !g.startGameFlag(); ++i) {
            e.run(1);
        }
        e.run(2);
        car = &g.PlayerCarObj.get();
    }
    ~KeySteering() override { e->setInputSource(nullptr); }

    /// Holds the keys for `frames`, lets go, and returns how far the car went once it has settled.
    Vec3 press(Vec2 keys, int frames) {
        const Vec3 from = car->transform().position();
        input.keys = keys;
        e.run(frames);
        input.keys = {0, 0};
        e.run(30);
        const Vec3 to = car->transform().position();
        return {to.x - from.x, to.y - from.y, 0};
    }

    sktest::TestEngine e{{.width = 180, .height = 320, .seed = 3}};
    KeyInput input;
    SceneObject* car = nullptr;
};

} // namespace

TEST_F(KeySteering, ATapMovesTheCarAboutALaneAndAHeldKeyCrossesTheRoadInAboutASecond) {
    ASSERT_FALSE(PlayerCarController::isDead);
    const float lane = 5;
    const Vec3 right = press({1, 0}, 6);
    EXPECT_GT(right.x, 0.7f * lane);
    EXPECT_LT(right.x, 1.2f * lane);
    EXPECT_NEAR(right.y, 0, 1e-3);
    const Vec3 left = press({-1, 0}, 6);
    EXPECT_NEAR(left.x, -right.x, 1e-3);
    const Vec3 up = press({0, 1}, 6);
    EXPECT_NEAR(up.y, right.x, 0.05f) << "forward as sideways";
    press({0, -1}, 6);

    // From one edge of the road to the other: 36 units.
    press({-1, 0}, 90);
    const float leftEdge = car->transform().position().x;
    int frames = 0;
    input.keys = {1, 0};
    while (car->transform().position().x < leftEdge + 36 - 1e-3f && frames < 300) {
        e.run(1);
        ++frames;
    }
    input.keys = {0, 0};
    RecordProperty("tap_units", std::to_string(right.x));
    RecordProperty("cross_frames", std::to_string(frames));
    EXPECT_GE(frames, 45) << "about a second";
    EXPECT_LE(frames, 75) << "about a second";
}

TEST(KeyLatch, APressBetweenTwoFramesIsHeldInTheNextFrameAndReleasedInTheOneAfter) {
    app::KeyLatch latch;
    constexpr int kLeft = 80; // SDL's scancode of the left arrow
    EXPECT_FALSE(latch.held(kLeft, false));
    latch.wentDown(kLeft); // down and up again before the frame reads the keyboard
    EXPECT_TRUE(latch.held(kLeft, false));
    EXPECT_FALSE(latch.held(kLeft + 1, false)) << "only that key";
    latch.sampled();
    EXPECT_FALSE(latch.held(kLeft, false)) << "released in the frame after";
    EXPECT_TRUE(latch.held(kLeft, true)) << "a key still down is held as the keyboard says";
    latch.wentDown(-1);
    latch.wentDown(static_cast<int>(app::KeyLatch::kCodes));
    EXPECT_FALSE(latch.held(-1, false));
}

TEST_F(KeySteering, EveryPressMovesTheCarAVisibleRepeatableAmountThatGrowsWithItsLength) {
    ASSERT_FALSE(PlayerCarController::isDead);
    const float lane = 5;
    std::string table = "press frames | ms | car units | lanes\n";
    float before = 0;
    for (int frames : {1, 2, 3, 4, 6, 8, 12}) {
        const float moved = press({1, 0}, frames).x;
        const float again = press({-1, 0}, frames).x;
        EXPECT_NEAR(again, -moved, 1e-3) << frames << " frames: the same both ways and each time";
        EXPECT_GE(moved, lane / 5) << frames << " frames: at least a fifth of a lane";
        EXPECT_GE(moved, before - 1e-3f) << frames << " frames: a longer press goes no shorter";
        before = moved;
        char row[96];
        std::snprintf(row, sizeof row, "%12d | %4.0f | %9.2f | %5.2f\n", frames, frames * 1000.0 / 60, moved,
                      moved / lane);
        table += row;
    }
    RecordProperty("press_table", table);
    std::printf("%s", table.c_str());
}
