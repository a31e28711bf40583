/*
 * Checks the generated pictures of the game by their pixels: repeatable output, sizes and names,
 * clear borders, seamless tiling, road markings and the way cars face. One bank made from seed 1
 * is painted before the first test and shared, read-only, by the whole suite. The helpers reduce
 * textures to numbers, such as a hash, a share of differing pixels or a mean difference between
 * lines, which the tests hold against limits. Those limits leave room for changes in drawing style
 * while still catching a missing or misplaced feature.
 */
#include "scenes/art/ArtBank.h"

#include "platform/render/Pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace sk;

namespace {

// The bank lives from the suite's set-up to its tear-down, and the accessor hands it out as const
// so that one test cannot change what another sees. A test that needs a different bank generates
// its own.
class ArtBankTest : public ::testing::Test {
protected:
    // Painting everything takes a moment; the tests share one bank.
    static void SetUpTestSuite() { s_bank = new ArtBank(ArtBank::generate(1)); }
    static void TearDownTestSuite() {
        delete s_bank;
        s_bank = nullptr;
    }
    static const ArtBank& bank() { return *s_bank; }

    static inline ArtBank* s_bank = nullptr;
};

// Mixes the size and then the pixels in order, by xor and multiplication. With the size included,
// two flat pictures of 64x128 and 128x64 get different inputs although their pixels are the same.
uint64_t hashOf(const Texture& t) {
    uint64_t h = 1469598103934665603ull;
    auto mixIn = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mixIn(static_cast<uint64_t>(t.width()));
    mixIn(static_cast<uint64_t>(t.height()));
    const uint32_t* p = t.pixels();
    for (size_t i = 0; i < static_cast<size_t>(t.width()) * static_cast<size_t>(t.height()); ++i) {
        mixIn(p[i]);
    }
    return h;
}

int alpha(const Texture& t, int x, int y) {
    return static_cast<int>(alphaOf(t.row(y)[x]));
}

/// Share of pixels whose channels differ by more than a little.
double differingShare(const Texture& a, const Texture& b) {
    // The loop below takes its length from the first texture and uses it to index both, so they
    // must be of equal size. An ASSERT is not possible in a function that returns a value.
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    size_t n = static_cast<size_t>(a.width()) * static_cast<size_t>(a.height()), diff = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = a.pixels()[i], q = b.pixels()[i];
        for (int s = 0; s < 32; s += 8) {
            // A channel has to differ by more than 8 of 255: 100 against 108 is ignored, 100
            // against 109 counts. The break makes a pixel count once, however many of its channels
            // differ.
            if (std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((q >> s) & 255)) > 8) {
                ++diff;
                break;
            }
        }
    }
    return static_cast<double>(diff) / static_cast<double>(n);
}

/// Mean absolute channel difference between two rows (or columns, with `columns`).
double lineDifference(const Texture& t, int i, int j, bool columns) {
    // With columns set, i and j are x positions and the walk goes down the height. Otherwise they
    // are rows and it goes along the width.
    int n = columns ? t.height() : t.width();
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        uint32_t p = columns ? t.row(k)[i] : t.row(i)[k];
        uint32_t q = columns ? t.row(k)[j] : t.row(j)[k];
        // Stops at 24 bits, so three channels are compared and the top byte is left out. That fits
        // the divisor of three per pixel below: two rows that differ by 6 in one channel
        // throughout give 2.
        for (int s = 0; s < 24; s += 8) {
            sum += std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((q >> s) & 255));
        }
    }
    return sum / (3.0 * n);
}

/// Largest difference between neighbouring lines inside the picture: what a seam may not exceed.
double typicalNeighbourDifference(const Texture& t, bool columns) {
    int n = columns ? t.width() : t.height();
    double worst = 0;
    // Samples every seventh pair of lines, which is enough for an estimate and saves time. The
    // condition keeps i + 1 inside the picture and leaves the wrap from last to first out of the
    // measure.
    for (int i = 1; i + 1 < n; i += 7) {
        worst = std::max(worst, lineDifference(t, i, i + 1, columns));
    }
    return worst;
}

} // namespace

// Equal seeds must match in every texture, while a different seed is held to change just the road,
// the grass and the first tree. The other pictures are not required to depend on it.
TEST_F(ArtBankTest, SameSeedGivesIdenticalPixelsAndAnotherSeedDiffers) {
    ArtBank again = ArtBank::generate(1);
    auto a = bank().all(), b = again.all();
    // The loop indexes both lists with one counter, so a difference in length has to end the test
    // here.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(hashOf(*a[i]), hashOf(*b[i])) << a[i]->name;
    }
    ArtBank other = ArtBank::generate(2);
    EXPECT_NE(hashOf(*bank().road), hashOf(*other.road));
    EXPECT_NE(hashOf(*bank().grass), hashOf(*other.grass));
    EXPECT_NE(hashOf(*bank().trees[0]), hashOf(*other.trees[0]));
}

TEST_F(ArtBankTest, EveryTextureHasItsSizeAndAUniqueName) {
    const ArtBank& a = bank();
    EXPECT_EQ(a.trafficCars.size(), static_cast<size_t>(ArtBank::kTrafficLooks));
    EXPECT_EQ(a.fuelCarFrames.size(), static_cast<size_t>(ArtBank::kFuelCarFrames));
    EXPECT_EQ(a.trees.size(), static_cast<size_t>(ArtBank::kTreeLooks));
    EXPECT_EQ(a.cautions.size(), 2u);
    EXPECT_EQ(a.countdown.size(), 5u);

    // Expected sizes by texture name. A texture missing from this table is still checked for its
    // name, its minimum size and its content, but not for exact dimensions.
    std::map<std::string, std::pair<int, int>> sizes{
        {"road", {ArtBank::kRoadTexWidth, ArtBank::kRoadTexHeight}},
        {"grass", {ArtBank::kGrassTexSize, ArtBank::kGrassTexSize}},
        {"playerCar", {ArtBank::kCarTexWidth, ArtBank::kCarTexHeight}},
        {"playerCarCrashed", {ArtBank::kCarTexWidth, ArtBank::kCarTexHeight}},
        {"cautionBarrier", {ArtBank::kBarrierTexWidth, ArtBank::kBarrierTexHeight}},
        {"cautionCones", {ArtBank::kConeTexSize, ArtBank::kConeTexSize}},
        {"fuelPickupEffect", {ArtBank::kPickupTexSize, ArtBank::kPickupTexSize}},
        {"titleLogo", {ArtBank::kLogoTexWidth, ArtBank::kLogoTexHeight}},
        {"startButton", {ArtBank::kStartButtonTexSize, ArtBank::kStartButtonTexSize}},
        {"exitButton", {ArtBank::kButtonTexSize, ArtBank::kButtonTexSize}},
        {"panel", {ArtBank::kPanelTexWidth, ArtBank::kPanelTexHeight}},
        {"newBestBadge", {ArtBank::kBadgeTexWidth, ArtBank::kBadgeTexHeight}},
        {"hudPlate", {ArtBank::kHudPlateTexWidth, ArtBank::kHudPlateTexHeight}},
        {"coinIcon", {ArtBank::kIconTexSize, ArtBank::kIconTexSize}},
    };
    // Traffic cars, fuel cars, trees and count-down frames are entered under whatever names they
    // carry, so the table need not know how they are numbered.
    for (const auto& t : a.trafficCars) {
        sizes[t->name] = {ArtBank::kCarTexWidth, ArtBank::kCarTexHeight};
    }
    for (const auto& t : a.fuelCarFrames) {
        sizes[t->name] = {ArtBank::kCarTexWidth, ArtBank::kCarTexHeight};
    }
    for (const auto& t : a.trees) {
        sizes[t->name] = {ArtBank::kTreeTexSize, ArtBank::kTreeTexSize};
    }
    for (const auto& t : a.countdown) {
        sizes[t->name] = {ArtBank::kCountdownTexSize, ArtBank::kCountdownTexSize};
    }

    std::set<std::string> names;
    for (const auto& t : a.all()) {
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->name.empty());
        // The insertion reports false when the name is already there, which is how a duplicate
        // shows.
        EXPECT_TRUE(names.insert(t->name).second) << "duplicate " << t->name;
        auto it = sizes.find(t->name);
        if (it != sizes.end()) {
            EXPECT_EQ(t->width(), it->second.first) << t->name;
            EXPECT_EQ(t->height(), it->second.second) << t->name;
        }
        EXPECT_GE(t->width(), 64) << t->name;
        EXPECT_GE(t->height(), 64) << t->name;
        // The last count-down frame is blank on purpose and would fail the test for varied pixels.
        if (t != a.countdown.back()) {
            // Something was painted: not a single flat colour.
            const uint32_t* p = t->pixels();
            bool varied = false;
            // Compares with the first pixel and stops at the first one that differs, so a painted
            // picture usually ends the scan early.
            for (size_t i = 1;
                 i < static_cast<size_t>(t->width()) * static_cast<size_t>(t->height()) && !varied; ++i) {
                varied = p[i] != p[0];
            }
            EXPECT_TRUE(varied) << t->name;
        }
    }
    EXPECT_EQ(names.size(), a.all().size());
}

TEST_F(ArtBankTest, SpritesHaveClearBordersAndSolidMiddles) {
    const ArtBank& a = bank();
    for (const auto& t : a.all()) {
        // Road and grass fill their tiles to the edge, and the blank frame has nothing solid in
        // it, so neither rule fits them.
        if (t == a.road || t == a.grass || t == a.countdown.back()) {
            continue;
        }
        // The whole border is clear: a shadow or glow cut off by the picture's edge would show as a
        // hard line on screen.
        int w = t->width(), h = t->height(), worst = 0;
        for (int x = 0; x < w; ++x) {
            worst = std::max({worst, alpha(*t, x, 0), alpha(*t, x, h - 1)});
        }
        for (int y = 0; y < h; ++y) {
            worst = std::max({worst, alpha(*t, 0, y), alpha(*t, w - 1, y)});
        }
        // An alpha of 2 out of 255 is let through, as it cannot be seen, while a shadow cut off at
        // the edge would be well above it.
        EXPECT_LE(worst, 2) << t->name;
        // Something solid near the middle (the HUD plate is see-through by design).
        int minAlpha = t == a.hudPlate ? 200 : 250, best = 0;
        // Searches the middle quarter in each direction, rows 48 to 80 of a picture 128 high. A
        // single solid pixel is enough, so shapes with holes or gaps pass.
        for (int y = h / 2 - h / 8; y <= h / 2 + h / 8; ++y) {
            for (int x = w / 2 - w / 8; x <= w / 2 + w / 8; ++x) {
                best = std::max(best, alpha(*t, x, y));
            }
        }
        EXPECT_GE(best, minAlpha) << t->name;
    }
}

TEST_F(ArtBankTest, BlankCountdownFrameIsFullyTransparent) {
    const Texture& blank = *bank().countdown.back();
    for (int y = 0; y < blank.height(); ++y) {
        for (int x = 0; x < blank.width(); ++x) {
            ASSERT_EQ(alpha(blank, x, y), 0) << x << "," << y;
        }
    }
    // Both conditions leave out the last, blank frame. With five frames that makes six pairs among
    // the four painted ones, and each pair must differ in more than a twentieth of its pixels.
    for (size_t i = 0; i + 1 < bank().countdown.size(); ++i) {
        for (size_t j = i + 1; j + 1 < bank().countdown.size(); ++j) {
            EXPECT_GT(differingShare(*bank().countdown[i], *bank().countdown[j]), 0.05) << i << " vs " << j;
        }
    }
}

TEST_F(ArtBankTest, RoadAndGrassAreOpaqueAndTileSeamlessly) {
    struct Case {
        const Texture* tex;
        bool checkColumns;
    };
    // The road is checked from bottom to top only, since its left and right edges are not meant to
    // join. The grass has to repeat in both directions.
    for (Case c :
         {Case{bank().road.get(), false}, Case{bank().grass.get(), false}, Case{bank().grass.get(), true}}) {
        const Texture& t = *c.tex;
        EXPECT_TRUE(t.isOpaque()) << t.name;
        int last = (c.checkColumns ? t.width() : t.height()) - 1;
        double seam = lineDifference(t, 0, last, c.checkColumns);
        // Sets the scale for the seam: if neighbouring lines differ by up to 4, the wrap may
        // differ by 4 x 1.5 + 1 = 7. The added 1 keeps a nearly flat texture from failing over
        // rounding.
        double inside = typicalNeighbourDifference(t, c.checkColumns);
        // The wrap from the last line to the first must look like any step between neighbouring lines.
        EXPECT_LE(seam, inside * 1.5 + 1.0) << t.name << (c.checkColumns ? " columns" : " rows");
    }
}

TEST_F(ArtBankTest, RoadMarkingsSitBetweenTheLanes) {
    const Texture& road = *bank().road;
    // Turns a world x, with 0 in the middle of the road, into a texture column. The left edge
    // gives 0 and the right edge gives the full width, one past the last column, so callers have
    // to stay inside.
    auto column = [&](float worldX) {
        return static_cast<int>((worldX + ArtBank::kRoadWorldWidth / 2) / ArtBank::kRoadWorldWidth *
                                static_cast<float>(road.width()));
    };
    auto whiteShare = [&](int x) {
        int white = 0;
        for (int y = 0; y < road.height(); ++y) {
            Color c = unpackColor(road.row(y)[x]);
            // All three channels must be bright, so grey asphalt and red blocks do not count as
            // white.
            white += (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ? 1 : 0;
        }
        return static_cast<double>(white) / road.height();
    };
    // Dashed dividers between lanes: about half of each divider column is paint.
    for (int lane = -4; lane < 4; ++lane) {
        // Lanes are 5 units wide, so a divider lies 2.5 to the right of a lane's centre: -17.5 for
        // lane -4 and 17.5 for lane 3. Nine lanes have eight dividers, hence the loop ends before
        // lane 4.
        double share = whiteShare(column(static_cast<float>(lane) * 5.f + 2.5f));
        EXPECT_GT(share, 0.35) << "divider right of lane " << lane;
        EXPECT_LT(share, 0.65) << "divider right of lane " << lane;
    }
    // Lane centres are clear asphalt; the edge lines are solid.
    for (int lane = -4; lane <= 4; ++lane) {
        EXPECT_LT(whiteShare(column(static_cast<float>(lane) * 5.f)), 0.02) << "lane " << lane;
    }
    for (float side : {-1.f, 1.f}) {
        EXPECT_GT(whiteShare(column(side * ArtBank::kEdgeLineCentre)), 0.97);
    }
    // Rumble strips outside the asphalt: red blocks alternate with white ones.
    int red = 0;
    // Half a unit in from the left edge of the picture, which falls on the rumble strip.
    int x = column(-ArtBank::kRoadWorldWidth / 2 + 0.5f);
    for (int y = 0; y < road.height(); ++y) {
        Color c = unpackColor(road.row(y)[x]);
        // Demanding little green keeps the white blocks out, since they are high in red too. The
        // result may lie between 0.4 and 0.6 of the column.
        red += (c.r > 0.6f && c.g < 0.35f) ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(red) / road.height(), 0.5, 0.1);
}

TEST_F(ArtBankTest, CrashedCarAndFuelFramesAndTrafficLooksDiffer) {
    const ArtBank& a = bank();
    // The three limits in this test follow how much is meant to change: a wreck alters a good part
    // of the car, a fuel frame may alter as little as half a percent of the pixels, and two
    // traffic looks must differ in over a tenth.
    EXPECT_GT(differingShare(*a.playerCar, *a.playerCarCrashed), 0.08);
    for (size_t i = 0; i < a.fuelCarFrames.size(); ++i) {
        for (size_t j = i + 1; j < a.fuelCarFrames.size(); ++j) {
            EXPECT_GT(differingShare(*a.fuelCarFrames[i], *a.fuelCarFrames[j]), 0.005) << i << " vs " << j;
        }
    }
    for (size_t i = 0; i < a.trafficCars.size(); ++i) {
        for (size_t j = i + 1; j < a.trafficCars.size(); ++j) {
            EXPECT_GT(differingShare(*a.trafficCars[i], *a.trafficCars[j]), 0.1) << i << " vs " << j;
        }
    }
}

TEST_F(ArtBankTest, PlayerFacesUpAndTrafficFacesDown) {
    // Headlights are the brightest warm-white pixels of a car; they sit at its front end.
    auto headlightRows = [](const Texture& t) {
        int top = 0, bottom = 0;
        for (int y = 0; y < t.height(); ++y) {
            // Skips the middle half, so that bright spots on the roof or windows are not taken for
            // lights. In a picture 256 high, rows 65 to 191 are left out.
            if (y > t.height() / 4 && y < t.height() * 3 / 4) {
                continue;
            }
            for (int x = 0; x < t.width(); ++x) {
                Color c = unpackColor(t.row(y)[x]);
                // The upper limit on blue excludes pure white and the lower one excludes strong
                // yellow, leaving the warm white of headlights. Almost full opacity keeps a soft
                // glow out of the count.
                if (c.a > 0.99f && c.r > 0.97f && c.g > 0.93f && c.b > 0.6f && c.b < 0.9f) {
                    (y < t.height() / 2 ? top : bottom)++;
                }
            }
        }
        return std::pair{top, bottom};
    };
    // The car must have its lights at one end and none at the other. The zero matters as much as
    // the count, because a car with such pixels at both ends would not show which way it faces.
    auto [pTop, pBottom] = headlightRows(*bank().playerCar);
    EXPECT_GT(pTop, 20);
    EXPECT_EQ(pBottom, 0);
    for (const auto& t : bank().trafficCars) {
        auto [top, bottom] = headlightRows(*t);
        EXPECT_GT(bottom, 20) << t->name;
        EXPECT_EQ(top, 0) << t->name;
    }
}

TEST_F(ArtBankTest, TransparentEdgesCarryTheSpriteColourNotBlack) {
    // Bilinear filtering mixes the colour of see-through neighbours into a sprite's edge, so the
    // transparent pixels right next to a tree canopy must hold the canopy's colour.
    // The shadow falls to the bottom right, so the left edge of the middle row is the canopy's own.
    const Texture& tree = *bank().trees[0];
    int y = tree.height() / 2, x = tree.width() / 2;
    // Walks left from the middle until the next pixel is fully transparent. Partly transparent
    // pixels are passed over, so x ends on the outermost pixel that still shows.
    while (x > 0 && alpha(tree, x - 1, y) > 0) {
        --x;
    }
    // The pixel at x - 1 is read next, so the canopy must not reach the picture's edge.
    ASSERT_GT(x, 0);
    Color edge = unpackColor(tree.row(y)[x - 1]);
    Color rim = unpackColor(tree.row(y)[x]);
    EXPECT_EQ(alpha(tree, x - 1, y), 0);
    // Rules out black directly. The comparisons with the rim allow a difference of 0.1, which a
    // black pixel beside a very dark rim could also meet.
    EXPECT_GT(edge.g, 0.1f);
    EXPECT_NEAR(edge.r, rim.r, 0.1f);
    EXPECT_NEAR(edge.g, rim.g, 0.1f);
    EXPECT_NEAR(edge.b, rim.b, 0.1f);
}
