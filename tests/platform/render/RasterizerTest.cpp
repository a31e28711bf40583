#include "platform/render/Rasterizer.h"
#include "platform/render/Framebuffer.h"
#include "platform/render/Pixel.h"
#include "platform/render/RasterKernels.h"
#include "platform/render/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace sk;

namespace {

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return packRgba8(r, g, b, a);
}

// Per-channel reference formulas, written independently of the packed-lane tricks.
uint32_t referenceBlend(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t sc = (s >> sh) & 255, dc = (d >> sh) & 255;
        out |= static_cast<uint32_t>(std::lround((sc * a + dc * (255 - a)) / 255.0)) << sh;
    }
    const uint32_t da = d >> 24;
    out |= static_cast<uint32_t>(std::lround(a + da * (255 - a) / 255.0)) << 24;
    return out;
}

uint32_t referenceLerp(uint32_t x, uint32_t y, uint32_t w) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        out |= ((((x >> sh) & 255) * (256 - w) + ((y >> sh) & 255) * w) >> 8) << sh;
    }
    return out;
}

} // namespace

TEST(RasterKernels, Div255IsExactRounding) {
    for (uint32_t x = 0; x <= 255 * 255; ++x) {
        // Exact halves never occur: x / 255 has no fraction of exactly one half.
        ASSERT_EQ(raster::div255(x), static_cast<uint32_t>(std::lround(x / 255.0))) << x;
    }
}

TEST(RasterKernels, PixelFormulasMatchPerChannelReference) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t d = rng(), s = rng(), w = rng() & 255;
        ASSERT_EQ(raster::blendPixel(d, s), referenceBlend(d, s));
        ASSERT_EQ(raster::lerpPixel(d, s, w), referenceLerp(d, s, w));
    }
    EXPECT_EQ(raster::blendPixel(rgba(10, 20, 30), rgba(200, 100, 50, 255)), rgba(200, 100, 50));
    EXPECT_EQ(raster::blendPixel(rgba(10, 20, 30), rgba(200, 100, 50, 0)), rgba(10, 20, 30));
    EXPECT_EQ(raster::modulatePixel(rgba(255, 128, 0, 255), rgba(128, 255, 255, 64)), rgba(128, 128, 0, 64));
}

TEST(RasterKernels, RowFunctionsEqualThePixelFormulasAtEveryLength) {
    // Every vector path (wide, narrow, and the scalar ends of rows) must give the per-pixel result.
    std::mt19937 rng(11);
    const auto random = [&](size_t n) {
        std::vector<uint32_t> v(n);
        for (auto& x : v) {
            x = rng();
        }
        return v;
    };
    for (bool wide : {true, false}) {
        raster::useWideVectors(wide);
        for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 17, 64, 333}) {
            const auto len = static_cast<size_t>(n);
            const std::vector<uint32_t> a = random(len), b = random(len);
            std::vector<uint8_t> weights(len);
            for (auto& x : weights) {
                x = static_cast<uint8_t>(rng());
            }
            const uint32_t c = rng(), w = rng() & 255;
            const auto check = [&](const char* what, auto&& row, auto&& pixel) {
                std::vector<uint32_t> out(b), expect(len);
                row(out);
                for (size_t i = 0; i < len; ++i) {
                    expect[i] = pixel(i);
                }
                EXPECT_EQ(out, expect) << what << " n=" << n << " wide=" << wide;
            };
            check(
                "blendRow", [&](auto& o) { raster::blendRow(o.data(), a.data(), n); },
                [&](size_t i) { return raster::blendPixel(b[i], a[i]); });
            check(
                "blendSolidRow", [&](auto& o) { raster::blendSolidRow(o.data(), c, n); },
                [&](size_t i) { return raster::blendPixel(b[i], c); });
            check(
                "blendSolidRowOver", [&](auto& o) { raster::blendSolidRowOver(o.data(), a.data(), c, n); },
                [&](size_t i) { return raster::blendPixel(a[i], c); });
            check(
                "blendCoverageRow",
                [&](auto& o) { raster::blendCoverageRow(o.data(), weights.data(), c, n); },
                [&](size_t i) {
                    return raster::blendPixel(b[i], (c & 0xFFFFFFu) | raster::div255(weights[i] * (c >> 24))
                                                                          << 24);
                });
            check(
                "modulateRow", [&](auto& o) { raster::modulateRow(o.data(), a.data(), c, n); },
                [&](size_t i) { return raster::modulatePixel(a[i], c); });
            check(
                "lerpRow", [&](auto& o) { raster::lerpRow(o.data(), a.data(), b.data(), w, n); },
                [&](size_t i) { return raster::lerpPixel(a[i], b[i], w); });
            check(
                "lerpRowWeighted",
                [&](auto& o) { raster::lerpRowWeighted(o.data(), a.data(), b.data(), weights.data(), n); },
                [&](size_t i) { return raster::lerpPixel(a[i], b[i], weights[i]); });
        }
    }
    raster::useWideVectors(true);
}

TEST(Rasterizer, CoverageTakesPixelsWhoseCentresAreInside) {
    struct Case {
        Rect r;
        PixelBounds expect;
    } cases[] = {
        {{0, 0, 4, 2}, {0, 0, 4, 2}},
        {{0.5f, 0.5f, 1, 1}, {0, 0, 1, 1}}, // centre 0.5 is on the left edge: included
        {{0.6f, 0.6f, 1, 1}, {1, 1, 2, 2}},
        {{0.2f, 0.2f, 0.2f, 0.2f}, {0, 0, 0, 0}}, // misses every centre
        {{4, 2, -4, -2}, {0, 0, 4, 2}},           // negative size: same pixels
        {{-3.5f, 1, 2, 1}, {-4, 1, -2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rasterizer::coverage(c.r), c.expect) << c.r.x << "," << c.r.y;
    }
}

class RasterFixture : public ::testing::Test {
protected:
    Framebuffer fb{8, 4};
    Rasterizer rz;
    void SetUp() override {
        fb.clear(Color::black());
        rz.setTarget(&fb);
    }
    std::vector<uint32_t> row(int y) const { return {fb.row(y), fb.row(y) + fb.width()}; }
};

TEST_F(RasterFixture, NearestTextureRepeatsAndScrollsWithTheOffset) {
    // A 4x1 strip: texel x has red 10 * (x + 1).
    Texture tex(4, 1, FilterMode::Nearest);
    for (int x = 0; x < 4; ++x) {
        tex.pixels()[x] = rgba(10 * static_cast<uint32_t>(x + 1), 0, 0);
    }
    ImageDraw d;
    d.dest = {0, 0, 8, 4};
    d.texture = &tex;
    d.uv = {0, 0, 2, 1}; // two images across
    rz.drawImage(d);
    const uint32_t t0 = rgba(10, 0, 0), t1 = rgba(20, 0, 0), t2 = rgba(30, 0, 0), t3 = rgba(40, 0, 0);
    EXPECT_EQ(row(0), (std::vector<uint32_t>{t0, t1, t2, t3, t0, t1, t2, t3}));
    EXPECT_EQ(row(3), row(0));
    // Offsets are in images: 0.25 image = one texel; a large, unwrapped offset gives the same picture.
    d.uv = {1000.25f, 0, 2, 1};
    rz.drawImage(d);
    EXPECT_EQ(row(1), (std::vector<uint32_t>{t1, t2, t3, t0, t1, t2, t3, t0}));
    d.uv = {-0.25f, 0, 2, 1};
    rz.drawImage(d);
    EXPECT_EQ(row(2), (std::vector<uint32_t>{t3, t0, t1, t2, t3, t0, t1, t2}));
}

TEST_F(RasterFixture, VerticalCoordinatesStartAtTheImageBottom) {
    // Rows from the top: 0 red, 1 green. v = 0 is the bottom row, so an offset of half an image
    // moves the top row down.
    Texture tex(1, 2, FilterMode::Nearest);
    tex.pixels()[0] = rgba(255, 0, 0);
    tex.pixels()[1] = rgba(0, 255, 0);
    ImageDraw d;
    d.dest = {0, 0, 1, 4};
    d.texture = &tex;
    rz.drawImage(d);
    d.dest = {1, 0, 1, 4};
    d.uv = {0, 0.5f, 1, 1};
    rz.drawImage(d);
    d.dest = {2, 0, 1, 4};
    d.uv = {0, 0, 1, -1}; // mirrored
    rz.drawImage(d);
    const uint32_t r = rgba(255, 0, 0), g = rgba(0, 255, 0);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(fb.at(0, y), y < 2 ? r : g) << y;
        EXPECT_EQ(fb.at(1, y), y < 2 ? g : r) << y;
        EXPECT_EQ(fb.at(2, y), y < 2 ? g : r) << y;
    }
}

TEST_F(RasterFixture, BilinearFiltersBetweenTexelCentres) {
    Texture tex(2, 1, FilterMode::Bilinear);
    tex.pixels()[0] = rgba(0, 0, 0);
    tex.pixels()[1] = rgba(200, 0, 0);
    ImageDraw d;
    d.dest = {0, 0, 8, 1};
    d.texture = &tex;
    rz.drawImage(d);
    // Pixel centres at texel x = (i + 0.5) / 4; weights from the texel centres at 0.5 and 1.5, the
    // image repeating on both sides.
    const uint32_t expected[8] = {rgba(75, 0, 0),  rgba(25, 0, 0),  rgba(25, 0, 0),  rgba(75, 0, 0),
                                  rgba(125, 0, 0), rgba(175, 0, 0), rgba(175, 0, 0), rgba(125, 0, 0)};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(fb.at(x, 0), expected[x]) << x;
    }
}

TEST_F(RasterFixture, TintAndAlphaBlendOverTheFramebuffer) {
    fb.clear(Color::rgb8(0, 0, 200));
    Texture tex(1, 1, FilterMode::Nearest);
    tex.fill(Color::rgb8(255, 255, 255, 128));
    ImageDraw d;
    d.dest = {0, 0, 4, 4};
    d.texture = &tex;
    d.tint = Color::rgb8(255, 0, 0, 255);
    rz.drawImage(d);
    EXPECT_EQ(fb.at(0, 0), raster::blendPixel(rgba(0, 0, 200), rgba(255, 0, 0, 128)));
    EXPECT_EQ(fb.at(4, 0), rgba(0, 0, 200));
    // No texture: a plain rectangle in the tint; a fully transparent tint draws nothing.
    d.texture = nullptr;
    d.dest = {4, 0, 4, 4};
    d.tint = Color::rgb8(0, 255, 0, 255);
    rz.drawImage(d);
    EXPECT_EQ(fb.at(7, 3), rgba(0, 255, 0));
    d.tint = Color{1, 1, 1, 0};
    d.dest = {0, 0, 8, 4};
    rz.drawImage(d);
    EXPECT_EQ(fb.at(7, 3), rgba(0, 255, 0));
}

TEST_F(RasterFixture, MixedAlphaRowsBlendOnlyWhereNeeded) {
    // Opaque, transparent and half-transparent texels in one row exercise the run splitting.
    Texture tex(4, 1, FilterMode::Nearest);
    tex.pixels()[0] = rgba(255, 0, 0, 255);
    tex.pixels()[1] = rgba(0, 255, 0, 0);
    tex.pixels()[2] = rgba(0, 0, 255, 100);
    tex.pixels()[3] = rgba(9, 9, 9, 255);
    fb.clear(Color::rgb8(50, 50, 50));
    ImageDraw d;
    d.dest = {0, 0, 8, 4};
    d.texture = &tex;
    rz.drawImage(d);
    const uint32_t bg = rgba(50, 50, 50);
    const uint32_t mix = raster::blendPixel(bg, rgba(0, 0, 255, 100));
    EXPECT_EQ(row(2), (std::vector<uint32_t>{rgba(255, 0, 0), rgba(255, 0, 0), bg, bg, mix, mix,
                                             rgba(9, 9, 9), rgba(9, 9, 9)}));
}

TEST_F(RasterFixture, ClipLimitsDrawingAndFillClearsOnlyTheClip) {
    rz.setClip({2, 1, 5, 3});
    rz.fill(Color::white());
    ImageDraw d;
    d.dest = {-100, -100, 300, 300};
    d.tint = Color::rgb8(1, 2, 3);
    rz.drawImage(d);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(fb.at(x, y), inside ? rgba(1, 2, 3) : rgba(0, 0, 0)) << x << "," << y;
        }
    }
    // A clip past the target is cut to it.
    rz.setClip({-5, -5, 100, 100});
    EXPECT_EQ(rz.clip(), (PixelBounds{0, 0, 8, 4}));
}

TEST(Rasterizer, ExtremeCoordinatesSampleOnlyInsideTheTexture) {
    // A uniform image must come out unchanged however it is scaled, scrolled or mirrored; a texel
    // index outside the image would show as another value (and trips the address sanitizer).
    Framebuffer fb(64, 48);
    Rasterizer rz;
    rz.setTarget(&fb);
    const uint32_t colour = rgba(10, 20, 30);
    for (FilterMode f : {FilterMode::Nearest, FilterMode::Bilinear}) {
        for (int size : {1, 3, 7, 256}) {
            Texture tex(size, size + 1, f);
            tex.fill(unpackColor(colour));
            ImageDraw d;
            d.texture = &tex;
            for (Rect uv : {Rect{0, 0, 1, 1}, Rect{-7.3f, 12.9f, 37, -3}, Rect{0.999f, 0.999f, 1e-4f, 1e-4f},
                            Rect{123456.7f, -98765.4f, 1000, 1000}}) {
                for (Rect dest : {Rect{-10.3f, 3.7f, 90.1f, 40.2f}, Rect{60, 40, -59.5f, -38.25f}}) {
                    fb.clear(Color::black());
                    d.uv = uv;
                    d.dest = dest;
                    rz.drawImage(d);
                    const PixelBounds cov = Rasterizer::coverage(dest).intersect({0, 0, 64, 48});
                    for (int y = 0; y < 48; ++y) {
                        for (int x = 0; x < 64; ++x) {
                            const bool inside = x >= cov.x0 && x < cov.x1 && y >= cov.y0 && y < cov.y1;
                            ASSERT_EQ(fb.at(x, y), inside ? colour : rgba(0, 0, 0)) << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(Rasterizer, ClippedPiecesSampleExactlyLikeTheWholeDraw) {
    // Viewports and hidden areas cut draws into pieces; every pixel must come out as in the uncut draw.
    Texture nearest(7, 5, FilterMode::Nearest), bilinear(7, 5, FilterMode::Bilinear);
    for (int i = 0; i < 35; ++i) {
        const auto v = static_cast<uint32_t>(i * 37);
        nearest.pixels()[i] = bilinear.pixels()[i] =
            packRgba8(v & 255, (v * 3) & 255, 255 - (v & 255), 64 + (i % 3) * 95);
    }
    for (const Texture* tex : {&nearest, &bilinear}) {
        for (Rect uv : {Rect{0.13f, 7.71f, 2.7f, 1.9f}, Rect{-3.3f, 0.5f, -1.3f, 3.1f}}) {
            const ImageDraw d{
                .dest = {3.3f, -2.6f, 91.7f, 63.9f}, .texture = tex, .uv = uv, .tint = {1, 0.8f, 0.6f, 0.9f}};
            Framebuffer whole(96, 64), pieces(96, 64);
            whole.clear(Color::rgb8(20, 40, 60));
            pieces.clear(Color::rgb8(20, 40, 60));
            Rasterizer rz;
            rz.setTarget(&whole);
            rz.drawImage(d);
            rz.setTarget(&pieces);
            for (PixelBounds clip : {PixelBounds{0, 0, 96, 17}, PixelBounds{0, 17, 41, 64},
                                     PixelBounds{41, 17, 42, 64}, PixelBounds{42, 17, 96, 64}}) {
                rz.setClip(clip);
                rz.drawImage(d);
            }
            EXPECT_TRUE(std::equal(whole.pixels(), whole.pixels() + 96 * 64, pieces.pixels()));
        }
    }
}

TEST(Rasterizer, CachedRowsFollowChangesToTheImage) {
    Framebuffer fb(16, 8);
    Rasterizer rz;
    rz.setTarget(&fb);
    auto tex = std::make_shared<Texture>(4, 2, FilterMode::Nearest);
    tex->fill(Color::rgb8(255, 0, 0));
    const ImageDraw d{.dest = {0, 0, 16, 8}, .texture = tex.get()};
    rz.drawImage(d);
    EXPECT_EQ(fb.at(3, 3), rgba(255, 0, 0));
    // Same draw, changed pixels: through the writable pixels, setPixel and fill.
    tex->pixels()[0] = rgba(0, 255, 0);
    rz.drawImage(d);
    EXPECT_EQ(fb.at(3, 3), rgba(0, 255, 0));
    tex->setPixel(0, 0, Color::rgb8(0, 0, 255));
    rz.drawImage(d);
    EXPECT_EQ(fb.at(3, 3), rgba(0, 0, 255));
    // A copy is another image: changing it leaves the original's rows alone.
    Texture copy(*tex);
    EXPECT_NE(copy.id(), tex->id());
    copy.fill(Color::white());
    rz.drawImage({.dest = {0, 0, 16, 8}, .texture = &copy});
    EXPECT_EQ(fb.at(3, 3), rgba(255, 255, 255));
    rz.drawImage(d);
    EXPECT_EQ(fb.at(3, 3), rgba(0, 0, 255));
    // Another tint is another set of rows.
    rz.drawImage({.dest = {0, 0, 16, 8}, .texture = tex.get(), .tint = Color::black()});
    EXPECT_EQ(fb.at(3, 3), rgba(0, 0, 0));
}

TEST(Rasterizer, OpaqueCoreIsWhatTheDrawSurelyCoversWithOpaqueColour) {
    Framebuffer fb(8, 4);
    Rasterizer rz;
    rz.setTarget(&fb);
    // Columns 1 and 2 are opaque in every row; column 0 has a hole in its second row.
    Texture road(4, 2, FilterMode::Nearest);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            road.setPixel(x, y, Color{1, 1, 1, (x == 1 || x == 2 || (x == 0 && y == 0)) ? 1.f : 0.5f});
        }
    }
    ImageDraw d{.dest = {0, 0, 8, 4}, .texture = &road};
    EXPECT_EQ(rz.opaqueCore(d), (PixelBounds{2, 0, 6, 4}));
    // Bilinear pixels mix neighbouring columns: only those between two opaque columns are sure.
    road.filter = FilterMode::Bilinear;
    EXPECT_EQ(rz.opaqueCore(d), (PixelBounds{3, 0, 5, 4}));
    d.tint = Color{1, 1, 1, 0.99f};
    EXPECT_TRUE(rz.opaqueCore(d).empty());
    Texture solid(2, 2);
    solid.fill(Color::white());
    EXPECT_EQ(rz.opaqueCore({.dest = {-3, 1, 20, 2}, .texture = &solid}), (PixelBounds{0, 1, 8, 3}));
    EXPECT_EQ(rz.opaqueCore({.dest = {1, 1, 2, 2}}), (PixelBounds{1, 1, 3, 3})) << "plain rectangle";
    solid.setPixel(0, 0, Color{1, 1, 1, 0});
    solid.setPixel(1, 1, Color{1, 1, 1, 0});
    EXPECT_TRUE(rz.opaqueCore({.dest = {0, 0, 8, 4}, .texture = &solid}).empty());
    // The core really is opaque after the draw.
    road.filter = FilterMode::Nearest;
    fb.clear(Color{0, 0, 0, 0});
    rz.drawImage({.dest = {0, 0, 8, 4}, .texture = &road});
    for (int y = 0; y < 4; ++y) {
        for (int x = 2; x < 6; ++x) {
            EXPECT_EQ(alphaOf(fb.at(x, y)), 255u);
        }
    }
}

namespace {

/// A bilinear texture of varied colour and alpha: transparent border, soft edge, opaque middle.
std::shared_ptr<Texture> spriteLike(int w, int h, bool opaque) {
    auto t = std::make_shared<Texture>(w, h, FilterMode::Bilinear);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
            const uint32_t a = opaque ? 255 : edge == 0 ? 0 : edge == 1 ? 120 : 255;
            t->pixels()[y * w + x] = packRgba8((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255, a);
        }
    }
    return t;
}

} // namespace

TEST(RasterCache, AStandingFrameIsCopiedFromTheCacheAndEqualsDrawingRowByRow) {
    // The same draws frame after frame: the first frames resample, later ones only copy and blend, and
    // every frame comes out exactly as a rasteriser that resamples everything draws it.
    auto panel = spriteLike(96, 120, false);
    auto ground = spriteLike(64, 64, true);
    const ImageDraw draws[] = {
        {.dest = {0, 0, 160, 120}, .texture = ground.get(), .uv = {0.1f, 0.2f, 0.9f, 0.7f}},
        {.dest = {20.3f, 10.6f, 101.2f, 97.7f}, .texture = panel.get(), .tint = {1, 0.9f, 0.8f, 0.85f}},
        {.dest = {130.5f, 60.2f, -50, 41}, .texture = panel.get()}, // mirrored, partly off the target
    };
    const auto frame = [&](Rasterizer& rz, Framebuffer& fb, bool cut) {
        fb.clear(Color::rgb8(10, 20, 30));
        rz.setTarget(&fb);
        rz.nextFrame();
        for (const ImageDraw& d : draws) {
            if (!cut) {
                rz.drawImage(d);
                continue;
            }
            for (PixelBounds clip :
                 {PixelBounds{0, 0, 160, 45}, PixelBounds{0, 45, 73, 120}, PixelBounds{73, 45, 160, 120}}) {
                rz.setClip(clip);
                rz.drawImage(d);
            }
            rz.resetClip();
        }
    };
    Rasterizer kept;
    Framebuffer a(160, 120), b(160, 120);
    for (int f = 0; f < 4; ++f) {
        const Rasterizer::CacheStats before = kept.cacheStats();
        frame(kept, a, f % 2 == 1);
        Rasterizer fresh; // resamples every row of every draw
        frame(fresh, b, false);
        for (int i = 0; i < 160 * 120; ++i) {
            ASSERT_EQ(a.pixels()[i], b.pixels()[i]) << "frame " << f << " at " << i % 160 << "," << i / 160;
        }
        if (f >= 2) {
            EXPECT_EQ(kept.cacheStats().rowsFiltered, before.rowsFiltered) << "frame " << f;
            EXPECT_EQ(kept.cacheStats().imagesMade, before.imagesMade) << "frame " << f;
        }
    }
}

TEST(RasterCache, BudgetCountsBytesAndEvictsTheLeastRecentlyUsed) {
    // Far more large draws than the budget holds, each kept for a while: the bytes held never pass the
    // budget, and a draw used recently is still kept (drawing it again resamples nothing).
    Framebuffer fb(720, 1280);
    Rasterizer rz;
    rz.setTarget(&fb);
    std::vector<std::shared_ptr<Texture>> textures;
    for (int i = 0; i < 24; ++i) {
        textures.push_back(spriteLike(256, 512, i % 2 == 0));
    }
    const auto draw = [&](size_t i) {
        rz.drawImage({.dest = {0, 0, 720, 1280}, .texture = textures[i].get()});
    };
    for (size_t i = 0; i < textures.size(); ++i) {
        for (int f = 0; f < 3; ++f) {
            rz.nextFrame();
            draw(i);
            draw(i > 0 ? i - 1 : 0);
            EXPECT_LE(rz.cacheStats().bytes, Rasterizer::kCacheBudgetBytes);
        }
    }
    const uint64_t filtered = rz.cacheStats().rowsFiltered;
    rz.nextFrame();
    draw(textures.size() - 1);
    draw(textures.size() - 2);
    EXPECT_EQ(rz.cacheStats().rowsFiltered, filtered);
    EXPECT_GT(rz.cacheStats().entries, 1);
}

TEST(RasterCache, DrawsNoFrameUsesForAWhileGiveTheirMemoryBack) {
    // A menu picture left behind while another stays on screen: once no frame has drawn it for
    // kIdleFrames (and its entry's turn to be looked at came), its memory is freed; the one drawn every
    // frame keeps its cache, and drawing the first again makes the same pixels as before.
    Framebuffer fb(200, 160), first(200, 160);
    Rasterizer rz;
    rz.setTarget(&fb);
    auto menu = spriteLike(96, 120, false);
    auto road = spriteLike(64, 64, true);
    const ImageDraw menuDraw{.dest = {20.5f, 10.25f, 150, 130}, .texture = menu.get()};
    const ImageDraw roadDraw{.dest = {0, 0, 200, 160}, .texture = road.get(), .uv = {0, 0, 1, 2}};
    for (int f = 0; f < 3; ++f) {
        rz.nextFrame();
        fb.clear(Color::black());
        rz.drawImage(roadDraw);
        rz.drawImage(menuDraw);
    }
    first = fb;
    const Rasterizer::CacheStats both = rz.cacheStats();
    ASSERT_EQ(both.entries, 2);
    for (uint64_t f = 0; f < Rasterizer::kIdleFrames + 2 * 96; ++f) {
        rz.nextFrame();
        fb.clear(Color::black());
        rz.drawImage(roadDraw);
        if (f + 1 < Rasterizer::kIdleFrames) {
            ASSERT_EQ(rz.cacheStats().entries, 2) << "frame " << f;
        }
    }
    const Rasterizer::CacheStats after = rz.cacheStats();
    EXPECT_EQ(after.entries, 1);
    EXPECT_LT(after.bytes, both.bytes);
    EXPECT_GT(after.bytes, 0u);
    EXPECT_EQ(after.rowsFiltered, both.rowsFiltered) << "the road was drawn from its kept image throughout";
    EXPECT_EQ(after.imagesMade, both.imagesMade);
    rz.nextFrame();
    rz.drawImage(menuDraw);
    EXPECT_EQ(std::memcmp(fb.pixels(), first.pixels(), 200 * 160 * 4), 0);
}

TEST(RasterCache, ASmallDrawTakingALargeDrawsPlaceKeepsOnlyWhatItNeeds) {
    // A panel, then only a button where the panel was: the button's image takes the panel's entry but
    // not its memory, and it comes out as a fresh rasteriser draws it.
    Framebuffer fb(400, 400), fresh(400, 400);
    Rasterizer rz, other;
    rz.setTarget(&fb);
    other.setTarget(&fresh);
    auto panel = spriteLike(256, 256, false);
    auto button = spriteLike(32, 32, false);
    const ImageDraw panelDraw{.dest = {0.5f, 0.5f, 380, 380}, .texture = panel.get()};
    const ImageDraw buttonDraw{.dest = {40.25f, 30.5f, 48, 40}, .texture = button.get()};
    for (int f = 0; f < 3; ++f) {
        rz.nextFrame();
        rz.drawImage(panelDraw);
    }
    const size_t panelBytes = rz.cacheStats().bytes;
    for (int f = 0; f < 5; ++f) {
        rz.nextFrame();
        fb.clear(Color::black());
        rz.drawImage(buttonDraw);
    }
    const Rasterizer::CacheStats st = rz.cacheStats();
    EXPECT_EQ(st.entries, 1);
    EXPECT_LT(st.bytes, panelBytes / 20);
    EXPECT_EQ(st.imagesMade, 2u);
    fresh.clear(Color::black());
    other.drawImage(buttonDraw);
    EXPECT_EQ(std::memcmp(fb.pixels(), fresh.pixels(), 400 * 400 * 4), 0);
}

TEST(RasterCache, RowsWithMoreRunsThanAreKeptDrawTheSamePixels) {
    // Every row alternates transparent, translucent and opaque texels (64 runs a row, more than a cached
    // row keeps): drawn 1:1, standing and moving, nearest and bilinear, each pixel is the texel blended
    // over the background.
    for (FilterMode filter : {FilterMode::Nearest, FilterMode::Bilinear}) {
        SCOPED_TRACE(filter == FilterMode::Nearest ? "nearest" : "bilinear");
        auto tex = std::make_shared<Texture>(64, 4, filter);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint32_t alpha[] = {0, 255, 128};
                tex->pixels()[y * 64 + x] =
                    rgba(static_cast<uint32_t>(x * 4), static_cast<uint32_t>(y * 60), 90, alpha[(x + y) % 3]);
            }
        }
        Framebuffer fb(80, 8);
        Rasterizer rz;
        rz.setTarget(&fb);
        const uint32_t bg = rgba(20, 200, 40);
        for (int f = 0; f < 4; ++f) {
            const int dx = f < 2 ? 3 : f; // standing for two frames (an image), then moving (rows)
            rz.nextFrame();
            fb.clear(unpackColor(bg));
            rz.drawImage({.dest = {static_cast<float>(dx), 2, 64, 4}, .texture = tex.get()});
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 64; ++x) {
                    ASSERT_EQ(fb.at(dx + x, 2 + y), raster::blendPixel(bg, tex->row(y)[x]))
                        << "frame " << f << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(RasterCache, TiledScrollingDrawIsRowCopiesOfOnePeriod) {
    // A texture tiled down a tall draw is drawn from one period of rows at its drawn size: scrolling it
    // by one pixel's worth of texture moves the picture by exactly one row, and a texture that does not
    // change down its height comes out exactly as its row-by-row drawing does.
    auto tex = spriteLike(64, 64, true);
    Framebuffer a(90, 200), b(90, 200);
    Rasterizer rz;
    const auto draw = [&](Framebuffer& fb, float v, float tiles) {
        rz.setTarget(&fb);
        rz.nextFrame();
        rz.drawImage({.dest = {0, 0, 90, 200}, .texture = tex.get(), .uv = {0, v, 1, tiles}});
    };
    // 50 pixel rows per repeat; a larger v offset moves the picture down.
    draw(a, 0.3f, 4);
    draw(b, 0.3f + 1.f / 50, 4);
    for (int y = 0; y + 1 < 200; ++y) {
        ASSERT_TRUE(std::equal(a.row(y), a.row(y) + 90, b.row(y + 1))) << "row " << y;
    }
    // Constant down its height: equal to a draw showing less than one repeat (drawn row by row).
    for (int y = 0; y < 64; ++y) {
        std::copy(tex->row(0), tex->row(0) + 64, tex->pixels() + y * 64);
    }
    draw(a, 0.3f, 4);
    Rasterizer fresh;
    fresh.setTarget(&b);
    fresh.drawImage({.dest = {0, 0, 90, 200}, .texture = tex.get(), .uv = {0, 0.3f, 1, 0.5f}});
    EXPECT_TRUE(std::equal(a.pixels(), a.pixels() + 90 * 200, b.pixels()));
}

TEST(RasterCache, AShadeOverAnImageCopyEqualsDrawingBothInTurn) {
    // A ground image (tiled down the draw, or standing still) under a shade of one colour per row:
    // drawn as a pair, in pieces, mirrored or with a tint, every pixel equals the two draws one after
    // the other. A pair that does not qualify (translucent ground, a wider shade, a shade over other
    // pixels) is drawn as two draws.
    auto ground = spriteLike(64, 64, true);
    auto translucent = spriteLike(64, 64, false);
    auto shadeTex = std::make_shared<Texture>(1, 16, FilterMode::Nearest);
    auto wide = std::make_shared<Texture>(2, 16, FilterMode::Nearest);
    for (int i = 0; i < 16; ++i) {
        shadeTex->setPixel(0, i, Color{0.1f, 0.2f, 0.3f, static_cast<float>(i) / 15});
        wide->setPixel(0, i, Color{0.1f, 0.2f, 0.3f, static_cast<float>(i) / 15});
        wide->setPixel(1, i, Color{0.9f, 0.2f, 0.3f, 0.5f});
    }
    const Rect screen{0, 0, 120, 90};
    const ImageDraw tiled{.dest = screen, .texture = ground.get(), .uv = {0, 0.3f, 1, 3.2f}};
    const ImageDraw still{.dest = screen, .texture = ground.get(), .uv = {0.1f, 0.2f, 0.8f, 0.9f}};
    const ImageDraw shade{.dest = screen, .texture = shadeTex.get()};
    struct Case {
        const char* what;
        ImageDraw base, over;
    } cases[] = {
        {"tiled", tiled, shade},
        {"still", still, shade},
        {"mirrored, tinted shade",
         tiled,
         {.dest = {0, 90, 120, -90}, .texture = shadeTex.get(), .tint = {1, 0.5f, 1, 0.7f}}},
        {"translucent ground",
         {.dest = screen, .texture = translucent.get(), .uv = {0, 0.3f, 1, 3.2f}},
         shade},
        {"two-texel shade", tiled, {.dest = screen, .texture = wide.get()}},
        {"shade over part", tiled, {.dest = {10, 5, 100, 60}, .texture = shadeTex.get()}},
    };
    for (const Case& c : cases) {
        Rasterizer paired, apart;
        Framebuffer a(120, 90), b(120, 90);
        paired.setTarget(&a);
        apart.setTarget(&b);
        for (int f = 0; f < 3; ++f) { // the still draw gets its image on its second frame
            a.clear(Color::rgb8(200, 10, 10));
            b.clear(Color::rgb8(200, 10, 10));
            paired.nextFrame();
            apart.nextFrame();
            for (PixelBounds clip : {PixelBounds{0, 0, 120, 37}, PixelBounds{0, 37, 120, 90}}) {
                paired.setClip(clip);
                paired.drawImageShaded(c.base, c.over);
                apart.setClip(clip);
                apart.drawImage(c.base);
                apart.drawImage(c.over);
            }
            for (int i = 0; i < 120 * 90; ++i) {
                ASSERT_EQ(a.pixels()[i], b.pixels()[i])
                    << c.what << ", frame " << f << " at " << i % 120 << "," << i / 120;
            }
        }
    }
}
