// Road, grass, trees and caution obstacles.

#include "scenes/art/ArtLayout.h"
#include "scenes/art/Noise.h"
#include "scenes/art/Painters.h"

#include <cmath>

namespace sk::art {

namespace {

constexpr float kPi = 3.14159265f;

/// Road layout in world units across the texture; x = 0 is the road's centre line.
constexpr float kPxPerUnit = static_cast<float>(ArtLayout::kRoadTexWidth) / ArtLayout::kRoadWorldWidth;

float roadPx(float worldX) {
    return (worldX + ArtLayout::kRoadWorldWidth / 2) * kPxPerUnit;
}

} // namespace

Canvas paintRoad(uint32_t seed) {
    const int w = ArtLayout::kRoadTexWidth, h = ArtLayout::kRoadTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Canvas c(w, h);
    TileNoise grain(hash32(seed, 11), fw, fh, 64, 64, 2);
    TileNoise blotch(hash32(seed, 12), fw, fh, 4, 4);
    TileNoise wear(hash32(seed, 13), fw, fh, 1, 8, 2);

    const float asphaltL = roadPx(-ArtLayout::kRoadHalfWidth), asphaltR = roadPx(ArtLayout::kRoadHalfWidth);
    const Color asphalt = hex(0x454b55);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Fine grain, large soft blotches, and darker tyre tracks down each lane.
            float g = grain.fbm(px, py, 2) - 0.5f;
            float b = blotch.fbm(px, py, 3) - 0.5f;
            float worldX = px / kPxPerUnit - ArtLayout::kRoadWorldWidth / 2;
            float inLane = std::fmod(worldX + 2.5f + 50.f, 5.f) - 2.5f; // -2.5..2.5 around a lane centre
            float tk = (std::fabs(inLane) - 1.25f) / 0.45f;
            float track = std::exp(-tk * tk);
            float wearK = 0.6f + 0.8f * wear.fbm(px, py, 2);
            float k = 1.f + g * 0.16f + b * 0.14f - track * 0.07f * wearK;
            // A touch of darkening towards the shoulders, as the edges collect grime.
            float edge = std::min(px - asphaltL, asphaltR - px) / kPxPerUnit;
            k *= 1.f - 0.08f * std::exp(-edge / 1.5f);
            Color col = shade(asphalt, k);
            if (hashUnit(seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7) > 0.985f) {
                col = shade(col, 1.25f); // glints of aggregate
            }
            c.set(x, y, col);
        }
    }

    // Rumble strips outside the edge lines: red and white blocks, offset so that no block boundary falls
    // on the tile seam.
    const float block = ArtLayout::kRumbleBlock * kPxPerUnit;
    for (float side : {-1.f, 1.f}) {
        float x0 = side < 0 ? 0.f : asphaltR, x1 = side < 0 ? asphaltL : fw;
        for (int i = -1; i <= static_cast<int>(fh / block); ++i) {
            float y0 = static_cast<float>(i) * block + block / 2;
            bool red = (i & 1) == 0;
            Color col = red ? hex(0xe8363b) : hex(0xf4f4f0);
            Shape s = roundRect(x0, y0, x1 - x0, block, 0);
            c.drawWrapped(s, linear({x0, 0}, {x1, 0},
                                    {{0, shade(col, side < 0 ? 0.82f : 1.f)},
                                     {1, shade(col, side < 0 ? 1.f : 0.82f)}}));
        }
        // Thin dark kerb line between the strip and the asphalt.
        float kx = side < 0 ? asphaltL : asphaltR;
        c.drawWrapped(roundRect(kx - 1.f, -4, 2.f, fh + 8, 0), hex(0x2a2d33, 0.8f));
    }

    // Solid edge lines just inside the asphalt.
    const float lineW = ArtLayout::kEdgeLineWidth * kPxPerUnit;
    for (float side : {-1.f, 1.f}) {
        float cx = roadPx(side * ArtLayout::kEdgeLineCentre);
        c.drawWrapped(roundRect(cx - lineW / 2, -4, lineW, fh + 8, 0), hex(0xf7f7f2, 0.95f));
    }

    // Dashed dividers between the nine lanes. Dashes sit in the middle of the tile's period, so the seam
    // falls in a gap.
    const float dashW = ArtLayout::kDashWidth * kPxPerUnit;
    const float dashLen = ArtLayout::kDashLength * kPxPerUnit, period = ArtLayout::kDashPeriod * kPxPerUnit;
    for (int lane = -4; lane < 4; ++lane) {
        float cx = roadPx(static_cast<float>(lane) * 5.f + 2.5f);
        for (float y = (period - dashLen) / 2; y < fh; y += period) {
            c.draw(roundRect(cx - dashW / 2, y, dashW, dashLen, dashW / 2), hex(0xf2f2ec, 0.9f));
        }
    }
    // Oil stains down the middle of some lanes and a few hairline cracks. They repeat with the tile, so
    // they stay faint enough not to be noticed as a pattern.
    for (int i = 0; i < 7; ++i) {
        auto u = static_cast<uint32_t>(i);
        int lane = static_cast<int>(hashUnit(seed, u, 81) * 9.f) - 4;
        Vec2 p{roadPx(static_cast<float>(lane) * 5.f + (hashUnit(seed, u, 82) - 0.5f)),
               hashUnit(seed, u, 83) * fh};
        float rx = 5 + hashUnit(seed, u, 84) * 7, ry = rx * (1.6f + hashUnit(seed, u, 85));
        c.drawWrapped(ellipse(p, rx, ry), hex(0x1c1f24, 0.16f), 6.f);
    }
    for (int i = 0; i < 4; ++i) {
        auto u = static_cast<uint32_t>(i);
        Vec2 p{asphaltL + 30 + hashUnit(seed, u, 86) * (asphaltR - asphaltL - 60),
               hashUnit(seed, u, 87) * fh};
        std::vector<Vec2> crack{p};
        float ang = hashUnit(seed, u, 88) * 6.2832f;
        for (int k = 0; k < 6; ++k) {
            ang += (hashUnit(seed, u, 89 + static_cast<uint32_t>(k)) - 0.5f) * 1.4f;
            p = p + Vec2{std::cos(ang) * 7.f, std::sin(ang) * 7.f};
            crack.push_back(p);
        }
        c.drawWrapped(polyline(crack, 0.6f), hex(0x24272d, 0.45f));
    }
    // Worn paint: let the asphalt grain show through the markings a little.
    c.modulate([&](Vec2 p) { return 1.f + (grain.value(p.x, p.y, 1) - 0.5f) * 0.12f; });
    return c;
}

Canvas paintGrass(uint32_t seed) {
    const int n = ArtLayout::kGrassTexSize;
    const auto fn = static_cast<float>(n);
    Canvas c(n, n);
    TileNoise patches(hash32(seed, 21), fn, fn, 3, 3);
    TileNoise mottle(hash32(seed, 22), fn, fn, 16, 16, 2);
    const Color dark = hex(0x3a8c2b), light = hex(0x5fb23a);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float t = patches.fbm(px, py, 3);
            float m = mottle.fbm(px, py, 2) - 0.5f;
            c.set(x, y, shade(mix(dark, light, clampf(t * 1.3f - 0.15f, 0, 1)), 1.f + m * 0.18f));
        }
    }
    // Blades: short strokes leaning slightly, lighter and darker than the ground.
    const int blades = n * n / 40;
    for (int i = 0; i < blades; ++i) {
        auto u = static_cast<uint32_t>(i);
        float x = hashUnit(seed, u, 1) * fn, y = hashUnit(seed, u, 2) * fn;
        float len = 3.f + hashUnit(seed, u, 3) * 5.f;
        float ang = -kPi / 2 + (hashUnit(seed, u, 4) - 0.5f) * 1.1f;
        bool bright = hashUnit(seed, u, 5) > 0.45f;
        float ground = patches.fbm(x, y, 3);
        Color col = bright ? shade(light, 1.08f + ground * 0.2f) : shade(dark, 0.75f + ground * 0.1f);
        Vec2 a{x, y}, b{x + std::cos(ang) * len, y + std::sin(ang) * len};
        c.drawWrapped(capsule(a, b, 0.7f), withAlpha(col, 0.55f));
    }
    // A few clover spots and small flowers.
    for (int i = 0; i < 14; ++i) {
        auto u = static_cast<uint32_t>(i);
        Vec2 p{hashUnit(seed, u, 31) * fn, hashUnit(seed, u, 32) * fn};
        float kind = hashUnit(seed, u, 33);
        if (kind < 0.5f) {
            for (int k = 0; k < 3; ++k) {
                float a = static_cast<float>(k) * 2.f * kPi / 3.f + hashUnit(seed, u, 34) * 2.f;
                c.drawWrapped(circle(p + Vec2{std::cos(a) * 2.2f, std::sin(a) * 2.2f}, 2.2f),
                              hex(0x4fae33, 0.85f));
            }
        } else {
            Color petal = kind < 0.8f ? hex(0xfdfdf5) : hex(0xffe04a);
            for (int k = 0; k < 5; ++k) {
                float a = static_cast<float>(k) * 2.f * kPi / 5.f;
                c.drawWrapped(circle(p + Vec2{std::cos(a) * 1.6f, std::sin(a) * 1.6f}, 1.3f), petal);
            }
            c.drawWrapped(circle(p, 1.f), hex(0xf2a516));
        }
    }
    return c;
}

namespace {

/// Shading for a rounded canopy lit from the top left: bright towards the light, dark away from it.
Paint canopyPaint(Vec2 c, float r, Color base) {
    Vec2 light{c.x - r * 0.45f, c.y - r * 0.5f};
    return radial(
        light, r * 1.6f,
        {{0, shade(base, 1.35f)}, {0.45f, base}, {0.85f, shade(base, 0.72f)}, {1, shade(base, 0.6f)}});
}

void leafNoise(Canvas& layer, uint32_t seed, float amount) {
    auto fw = static_cast<float>(layer.width());
    TileNoise leaves(seed, fw, fw, 24, 24, 2);
    layer.modulate([&](Vec2 p) { return 1.f + (leaves.fbm(p.x, p.y, 2) - 0.5f) * amount; });
}

} // namespace

Canvas paintTree(uint32_t seed, int variant) {
    const int n = ArtLayout::kTreeTexSize;
    const auto fn = static_cast<float>(n);
    const Vec2 mid{fn / 2, fn / 2};
    Canvas layer(n, n);
    const Color outlineCol = hex(0x1d3b1a);
    if (variant == 1) {
        // Pine from above: stacked star-shaped whorls, each smaller, lighter and turned a little.
        const Color base = hex(0x23805a);
        float r = fn * 0.35f;
        for (int tier = 0; tier < 4; ++tier) {
            float rr = r * (1.f - 0.22f * static_cast<float>(tier));
            Shape whorl = grow(star(mid, rr, rr * 0.72f, 11, 0.19f * static_cast<float>(tier)), 2.f);
            layer.draw(grow(whorl, 2.5f), withAlpha(outlineCol, 0.7f));
            layer.draw(whorl, canopyPaint(mid, rr, shade(base, 1.f + 0.12f * static_cast<float>(tier))));
        }
        layer.draw(circle(mid - Vec2{2, 2}, 5), hex(0x6cc58f));
        leafNoise(layer, hash32(seed, 41), 0.22f);
    } else {
        // Broadleaf or autumn canopy: overlapping lobes around a central mass.
        const Color base = variant == 0 ? hex(0x3fa535) : hex(0xe88a1f);
        const Color outlineTint = variant == 0 ? outlineCol : hex(0x5a2a0c);
        std::vector<Shape> lobes;
        std::vector<std::pair<Vec2, float>> lobeList;
        const int count = variant == 0 ? 7 : 6;
        const float ring = fn * (variant == 0 ? 0.18f : 0.16f);
        for (int i = 0; i < count; ++i) {
            auto u = static_cast<uint32_t>(i);
            float a =
                2.f * kPi * static_cast<float>(i) / static_cast<float>(count) + hashUnit(seed, u, 42) * 0.5f;
            float rad = fn * (0.135f + hashUnit(seed, u, 43) * 0.035f);
            Vec2 p{mid.x + std::cos(a) * ring, mid.y + std::sin(a) * ring};
            lobes.push_back(circle(p, rad));
            lobeList.push_back({p, rad});
        }
        lobes.push_back(circle(mid, fn * 0.23f));
        Shape canopy = uniteAll(lobes);
        layer.draw(grow(canopy, 3.f), outlineTint);
        layer.draw(canopy, canopyPaint(mid, fn * 0.38f, base));
        // Each lobe gets its own soft highlight so the canopy reads as clumps of leaves.
        for (auto [p, rad] : lobeList) {
            Vec2 hl{p.x - rad * 0.3f, p.y - rad * 0.35f};
            layer.paintAtop(circle(hl, rad * 0.7f), radial(hl, rad * 0.7f,
                                                           {{0, withAlpha(shade(base, 1.5f), 0.55f)},
                                                            {1, withAlpha(shade(base, 1.5f), 0.f)}}));
        }
        layer.paintAtop(circle(mid - Vec2{fn * 0.06f, fn * 0.07f}, fn * 0.16f),
                        radial(mid - Vec2{fn * 0.06f, fn * 0.07f}, fn * 0.16f,
                               {{0, withAlpha(shade(base, 1.45f), 0.5f)}, {1, withAlpha(base, 0.f)}}));
        // Small leaf clusters: light dabs towards the light, dark ones away from it.
        for (int i = 0; i < 60; ++i) {
            auto u = static_cast<uint32_t>(i);
            float a = hashUnit(seed, u, 47) * 2.f * kPi, d = std::sqrt(hashUnit(seed, u, 48)) * fn * 0.34f;
            Vec2 p{mid.x + std::cos(a) * d, mid.y + std::sin(a) * d};
            float lit = -(std::cos(a) + std::sin(a)) * 0.7071f * (d / (fn * 0.34f)); // towards the top left
            Color dab = lit > 0 ? withAlpha(shade(base, 1.35f), 0.35f + 0.3f * lit)
                                : withAlpha(shade(base, 0.7f), 0.25f - 0.25f * lit);
            layer.paintAtop(circle(p, 4.f + hashUnit(seed, u, 49) * 4.f), dab, 1.5f);
        }
        leafNoise(layer, hash32(seed, 44 + static_cast<uint32_t>(variant)), 0.2f);
        if (variant == 2) {
            // A few fallen-leaf speckles in a deeper red.
            for (int i = 0; i < 18; ++i) {
                auto u = static_cast<uint32_t>(i);
                float a = hashUnit(seed, u, 45) * 2.f * kPi,
                      d = std::sqrt(hashUnit(seed, u, 46)) * fn * 0.33f;
                Vec2 p{mid.x + std::cos(a) * d, mid.y + std::sin(a) * d};
                layer.paintAtop(circle(p, 2.5f), hex(0xc2451b, 0.85f));
            }
        }
    }
    Canvas out(n, n);
    out.dropShadow(layer, fn * 0.04f, fn * 0.05f, fn * 0.045f, hex(0x0d2a08, 0.55f));
    out.composite(layer);
    return out;
}

Canvas paintBarrier(uint32_t seed) {
    (void)seed;
    const int w = ArtLayout::kBarrierTexWidth, h = ArtLayout::kBarrierTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Canvas layer(w, h);
    const Color outlineCol = hex(0x23262e);
    // Feet: grey concrete blocks at each end, seen from above.
    for (float x : {34.f, fw - 34.f}) {
        Shape foot = roundRect(x - 16, fh * 0.2f, 32, fh * 0.6f, 7);
        layer.draw(grow(foot, 3), outlineCol);
        layer.draw(foot, linear({0, fh * 0.2f}, {0, fh * 0.8f}, {{0, hex(0xc9ccd3)}, {1, hex(0x8b9099)}}));
    }
    // The board: red and white diagonal stripes.
    const float bx = 22, by = fh * 0.32f, bw = fw - 44, bh = fh * 0.36f;
    Shape board = roundRect(bx, by, bw, bh, 8);
    layer.draw(grow(board, 4), outlineCol);
    layer.draw(board, hex(0xf5f5f2));
    const float stripe = 22;
    for (float x = bx - bh; x < bx + bw + bh; x += stripe * 2) {
        Shape band = polygon({{x, by + bh}, {x + stripe, by + bh}, {x + stripe + bh, by}, {x + bh, by}});
        layer.draw(intersect(band, board), hex(0xe32b2b));
    }
    // Rounded look: light along the top, shade along the bottom.
    layer.paintAtop(board, linear({0, by}, {0, by + bh},
                                  {{0, withAlpha(hex(0xffffff), 0.4f)},
                                   {0.35f, withAlpha(hex(0xffffff), 0.f)},
                                   {0.7f, withAlpha(hex(0x000000), 0.f)},
                                   {1, withAlpha(hex(0x000000), 0.3f)}}));
    // Warning lamps on top of the feet.
    for (float x : {34.f, fw - 34.f}) {
        Vec2 p{x, fh / 2};
        layer.draw(circle(p, 15),
                   radial(p, 15, {{0, withAlpha(hex(0xffd54a), 0.9f)}, {1, withAlpha(hex(0xffb000), 0.f)}}));
        layer.draw(grow(circle(p, 8), 2.5f), outlineCol);
        layer.draw(circle(p, 8), radial(p - Vec2{2, 2}, 9,
                                        {{0, hex(0xfff6c2)}, {0.5f, hex(0xffc21a)}, {1, hex(0xe08a00)}}));
    }
    Canvas out(w, h);
    out.dropShadow(layer, 4, 6, 6, hex(0x000000, 0.45f));
    out.composite(layer);
    return out;
}

Canvas paintConeCluster(uint32_t seed) {
    const int n = ArtLayout::kConeTexSize;
    const auto fn = static_cast<float>(n);
    Canvas layer(n, n);
    const Color outlineCol = hex(0x3a1a06);
    const Vec2 spots[3] = {{fn * 0.3f, fn * 0.34f}, {fn * 0.7f, fn * 0.36f}, {fn * 0.5f, fn * 0.7f}};
    for (int i = 0; i < 3; ++i) {
        Vec2 p = spots[i];
        float rot = hashUnit(seed, static_cast<uint32_t>(i), 51) * 1.2f;
        float s = fn * 0.14f;
        // Square rubber base, then the cone as nested rings seen from above with its tip offset towards
        // the top left, where the light comes from.
        Shape base = roundRect(p.x - s, p.y - s, 2 * s, 2 * s, s * 0.3f, rot);
        layer.draw(grow(base, 2.5f), outlineCol);
        layer.draw(base, linear(p - Vec2{s, s}, p + Vec2{s, s}, {{0, hex(0x4a4f57)}, {1, hex(0x25282e)}}));
        Vec2 tip = p - Vec2{s * 0.18f, s * 0.2f};
        layer.draw(grow(circle(p, s * 0.8f), 2.5f), outlineCol);
        layer.draw(circle(p, s * 0.8f), radial(tip, s * 1.1f, {{0, hex(0xffa040)}, {1, hex(0xd9480f)}}));
        layer.draw(circle(lerp2(p, tip, 0.5f), s * 0.55f), hex(0xf7f7f2));
        layer.draw(circle(lerp2(p, tip, 0.7f), s * 0.38f),
                   radial(tip, s * 0.6f, {{0, hex(0xffb060)}, {1, hex(0xf0601a)}}));
        layer.draw(circle(tip, s * 0.14f), hex(0xffd9b0));
    }
    Canvas out(n, n);
    out.dropShadow(layer, 4, 6, 6, hex(0x000000, 0.45f));
    out.composite(layer);
    return out;
}

} // namespace sk::art
