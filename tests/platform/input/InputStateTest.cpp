// What a frame reads of the input is quantized to values a replay holds exactly, and a captured frame
// put back reads the same as the frame the source wrote.

#include "platform/input/InputState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace sk;

TEST(InputQuantize, TiltStepsOf1Over4096GAndWholePixels) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, tilt;
    } tilts[] = {
        {0.3f, 1229.f / 4096}, // within half a step (0.00012 g) of what the sensor said
        {-0.25f, -0.25f},      // already a whole number of steps
        {1e-5f, 0.f},          // below half a step
        {-1e-5f, 0.f},         // and never -0, which a replay's whole numbers cannot give back
        {100.f, 64.f},         // beyond any phone's sensor range
        {-inf, -64.f},         {std::nanf(""), 0.f},
    };
    for (const auto& t : tilts) {
        InputState s;
        s.acceleration = {t.in, t.in, t.in};
        s.quantize();
        EXPECT_EQ(s.acceleration.x, t.tilt) << t.in;
        EXPECT_FALSE(std::signbit(s.acceleration.y) && s.acceleration.y == 0) << t.in;
        EXPECT_LE(std::fabs(s.acceleration.z - std::clamp(std::isnan(t.in) ? 0.f : t.in, -64.f, 64.f)),
                  0.5f / 4096)
            << t.in;
    }
    InputState s;
    s.setPointer(true, {97.6f, -0.4f});
    s.quantize();
    EXPECT_EQ(s.pointerPosition, (Vec2{98, 0}));
    ASSERT_EQ(s.touches().size(), 1u);
    EXPECT_EQ(s.touches()[0].position, (Vec2{98, 0}));
    EXPECT_FALSE(std::signbit(s.pointerPosition.y));
}

TEST(InputQuantize, ACapturedFrameReadsTheSameWhenPutBack) {
    InputState a;
    a.beginFrame();
    a.acceleration = {0.5f, -1, 0.25f};
    a.setPointer(true, {10, 20});
    a.setKey(Key::Left, true);
    a.beginFrame();
    a.setPointer(false, {12, 20}); // released: the touch ends this frame
    a.setKey(Key::Left, false);
    a.setKey(Key::Escape, true);
    InputState b;
    b.restore(a.capture());
    EXPECT_EQ(b.capture(), a.capture());
    EXPECT_TRUE(b.pointerReleased());
    EXPECT_FALSE(b.pointerHeld());
    EXPECT_TRUE(b.keyUp(Key::Left));
    EXPECT_TRUE(b.keyDown(Key::Escape));
    ASSERT_EQ(b.touches().size(), 1u);
    EXPECT_EQ(b.touches()[0].phase, TouchPhase::Ended);
    EXPECT_EQ(b.acceleration, a.acceleration);
}
