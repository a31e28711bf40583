#include "platform/tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sk;

namespace {
struct CurveCase {
    Ease ease;
    float at;       ///< a point inside the curve
    float expected; ///< the standard curve's value there
};
} // namespace

TEST(Ease, EveryCurveStartsAtZeroEndsAtOneAndHasItsShape) {
    const CurveCase cases[] = {
        {Ease::Linear, 0.25f, 0.25f},          {Ease::EaseOutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::EaseInBack, 0.5f, -0.0876975f}, // dips below 0 before it rises
        {Ease::EaseInOutBounce, 0.5f, 0.5f},   {Ease::EaseOutExpo, 0.5f, 1.f - 1.f / 32.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_EQ(easeValue(c.ease, 0.f), 0.f);
        EXPECT_EQ(easeValue(c.ease, 1.f), 1.f);
        EXPECT_EQ(easeValue(c.ease, -0.5f), 0.f);
        EXPECT_EQ(easeValue(c.ease, 1.5f), 1.f);
        EXPECT_NEAR(easeValue(c.ease, c.at), c.expected, 1e-5f);
        // Close to each end the curve is close to the end value (pinning the ends adds no visible jump).
        EXPECT_NEAR(easeValue(c.ease, 1e-4f), 0.f, 0.01f);
        EXPECT_NEAR(easeValue(c.ease, 1.f - 1e-4f), 1.f, 0.01f);
    }
    EXPECT_EQ(easeValue(Ease::Linear, std::nanf("")), 0.f);
}

TEST(Ease, PunchIsADampedSwingThatEndsWhereItStarted) {
    EXPECT_EQ(punchValue(0.f), 0.f);
    EXPECT_EQ(punchValue(1.f), 0.f);
    float peak = 0, trough = 0, lateMax = 0;
    for (int i = 1; i < 1000; ++i) {
        const float t = static_cast<float>(i) / 1000.f;
        const float v = punchValue(t);
        peak = std::max(peak, v);
        trough = std::min(trough, v);
        if (t > 0.5f) {
            lateMax = std::max(lateMax, std::abs(v));
        }
    }
    EXPECT_GT(peak, 0.5f);     // first swing outwards
    EXPECT_LT(trough, -0.1f);  // springs back past the start
    EXPECT_LT(lateMax, 0.05f); // and settles
    EXPECT_GT(punchValue(0.05f), 0.f);
    EXPECT_NEAR(punchValue(0.9999f), 0.f, 1e-3f); // no jump at the end
}
