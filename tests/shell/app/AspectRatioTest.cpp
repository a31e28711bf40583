/*
 * Checks that a resolution reduces to its smallest whole-number ratio in both the integer and the
 * Vec2 form, and that a line is logged only when asked for.
 */
#include "shell/AspectRatio.h"
#include "platform/core/DeviceLog.h"

#include <gtest/gtest.h>

using sk::AspectRatio;
using sk::Vec2;

TEST(AspectRatio, ReducesCommonResolutions) {
    struct Case {
        int x, y;
        Vec2 expect;
    };
    // The expected values are both sides divided by their greatest common divisor: 1440 and 2960
    // share 80, which gives 18:37, and 640 and 1136 share 16, which gives 40:71.
    const Case cases[] = {{1080, 1920, {9, 16}},  {1920, 1080, {16, 9}}, {720, 1280, {9, 16}},
                          {1440, 2960, {18, 37}}, {1080, 2340, {6, 13}}, {800, 480, {5, 3}},
                          {2520, 1080, {7, 3}},   {1536, 2048, {3, 4}},  {640, 1136, {40, 71}}};
    for (const Case& c : cases) {
        EXPECT_EQ(AspectRatio::GetAspectRatio(c.x, c.y), c.expect) << c.x << "x" << c.y;
        EXPECT_EQ(AspectRatio::GetAspectRatio(Vec2{static_cast<float>(c.x), static_cast<float>(c.y)}),
                  c.expect);
    }
}

TEST(AspectRatio, DebugFormLogsOneLine) {
    sk::DeviceLog log;
    log.setEcho(false);
    AspectRatio::GetAspectRatio(1080, 1920, false, &log);
    EXPECT_TRUE(log.lines().empty());
    AspectRatio::GetAspectRatio(1080, 1920, true, &log);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines().back(), "Aspect ratio is 9:16 (Resolution: 1080x1920)");
    AspectRatio::GetAspectRatio(Vec2{800, 480}, true, &log);
    EXPECT_EQ(log.lines().back(), "Aspect ratio is 5:3 (Resolution: 800x480)");
}
