// The game's icon painted from its art: the full-bleed form keeps the car inside the circle launchers
// never cut (80% of the side) and the road to every edge; the rounded form has transparent corners.

#include "app/icons/AppIcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace sk;

namespace {

/// The car is red; the road, its markings and the car's shadow are grey.
float redness(Color c) {
    return c.r - std::max(c.g, c.b);
}

} // namespace

TEST(AppIcon, FullBleedKeepsTheCarInsideTheSafeCircle) {
    constexpr int size = 128;
    const art::Canvas icon = app::paintAppIcon(size, app::IconShape::FullBleed);
    ASSERT_EQ(icon.width(), size);
    ASSERT_EQ(icon.height(), size);
    float redInside = 0, redOutside = 0, leastAlpha = 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Color c = icon.at(x, y);
            leastAlpha = std::min(leastAlpha, c.a);
            const float dx = static_cast<float>(x) + 0.5f - size / 2.f,
                        dy = static_cast<float>(y) + 0.5f - size / 2.f;
            float& red = std::hypot(dx, dy) < 0.4f * size ? redInside : redOutside;
            red = std::max(red, redness(c));
        }
    }
    EXPECT_EQ(leastAlpha, 1.f) << "a launcher's mask must find the road everywhere";
    EXPECT_GT(redInside, 0.4f) << "the car is in the middle";
    EXPECT_LT(redOutside, 0.1f) << "no part of the car is where a round mask cuts";
}

TEST(AppIcon, RoundedHasClearCornersAndThePageColours) {
    constexpr int size = 96;
    const art::Canvas icon = app::paintAppIcon(size, app::IconShape::Rounded);
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
        EXPECT_EQ(icon.at(x, y).a, 0.f) << x << "," << y;
    }
    EXPECT_EQ(icon.at(size / 2, size / 2).a, 1.f);
    EXPECT_GT(redness(icon.at(size / 2, size / 2)), 0.4f);

    const std::string theme = app::themeColour();
    EXPECT_EQ(theme.size(), 7u);
    EXPECT_EQ(theme.front(), '#');
    EXPECT_EQ(theme.find_first_not_of("0123456789abcdef", 1), std::string::npos) << theme;
    EXPECT_EQ(app::backgroundColour(), "#121830") << "the splash screen's backdrop";
}
