/*
 * Draws shapes, noise and text onto small in-memory canvases and checks single pixels or
 * whole-canvas totals against values worked out by hand. A shape is called with a point and gives
 * a signed distance, negative inside, so the geometry can be tested alone; drawing turns that
 * distance into coverage, which is read back as alpha. Colours are read back straight, not
 * multiplied by their alpha. Each test builds its own canvases, so none depends on another.
 */
#include "scenes/art/Canvas.h"
#include "scenes/art/Lettering.h"
#include "scenes/art/Noise.h"

#include <gtest/gtest.h>

using namespace sk;
using namespace sk::art;

namespace {

float alphaAt(const Canvas& c, int x, int y) {
    return c.at(x, y).a;
}

} // namespace

TEST(Canvas, CircleIsSolidInsideClearOutsideAndSoftAtTheEdge) {
    Canvas c(32, 32);
    c.draw(circle({16, 16}, 10), hex(0xff0000));
    EXPECT_FLOAT_EQ(alphaAt(c, 16, 16), 1.f);
    EXPECT_FLOAT_EQ(c.at(16, 16).r, 1.f);
    EXPECT_FLOAT_EQ(c.at(16, 16).g, 0.f);
    EXPECT_FLOAT_EQ(alphaAt(c, 0, 0), 0.f);
    EXPECT_FLOAT_EQ(alphaAt(c, 16, 28), 0.f);
    // The pixel whose centre lies on the edge is half covered.
    Canvas edge(32, 32);
    // Pixel (26, 16) has its centre at (26.5, 16.5), exactly 10 from this circle's centre, so the
    // distance there is 0.
    edge.draw(circle({16.5f, 16.5f}, 10), hex(0xffffff));
    EXPECT_NEAR(alphaAt(edge, 26, 16), 0.5f, 0.02f);
}

TEST(Canvas, ShapeAlgebraMatchesRegions) {
    Shape a = roundRect(0, 0, 20, 20, 0);
    Shape b = circle({20, 10}, 6);
    // (24, 10) is 4 outside the square but 2 inside the circle, so only the union may contain it.
    EXPECT_LT(unite(a, b)({24, 10}), 0);
    EXPECT_GT(intersect(a, b)({24, 10}), 0);
    // (17, 10) is 3 deep in both shapes: the intersection keeps it and the subtraction cuts it
    // away.
    EXPECT_LT(intersect(a, b)({17, 10}), 0);
    EXPECT_GT(subtract(a, b)({17, 10}), 0);
    EXPECT_LT(subtract(a, b)({5, 10}), 0);
    EXPECT_NEAR(grow(a, 3)({23, 10}), 0.f, 1e-4f);
    // On the old edge the outline is 1 deep, so its second argument is the reach to either side,
    // not the full width.
    EXPECT_NEAR(outline(a, 1)({20, 10}), -1.f, 1e-4f);
    EXPECT_LT(translate(b, {-20, 0})({0, 10}), 0);
    // A union of many parts must still see a point inside a later part.
    std::vector<Shape> parts;
    for (int i = 0; i < 10; ++i) {
        parts.push_back(circle({static_cast<float>(i) * 10, 0}, 3));
    }
    Shape all = uniteAll(parts);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(all({static_cast<float>(i) * 10, 0}), -3.f, 1e-4f) << i;
    }
    // Halfway between two centres the nearest circle is 5 - 3 = 2 away.
    EXPECT_NEAR(all({5, 0}), 2.f, 1e-4f);
}

TEST(Canvas, PolygonAndStarAreInsideOutsideCorrectForEitherWinding) {
    std::vector<Vec2> cw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<Vec2> ccw(cw.rbegin(), cw.rend());
    for (const auto& pts : {cw, ccw}) {
        Shape p = polygon(pts);
        // The centre is 5 from all four sides. Reversing the point order must not flip the sign.
        EXPECT_NEAR(p({5, 5}), -5.f, 1e-4f);
        EXPECT_NEAR(p({15, 5}), 5.f, 1e-4f);
    }
    Shape s = star({0, 0}, 10, 4, 5);
    EXPECT_LT(s({0, -9}), 0);  // inside the top tip
    EXPECT_GT(s({0, -11}), 0); // beyond it
    EXPECT_LT(s({0, 0}), 0);
}

TEST(Canvas, WrappedDrawingAppearsOnTheOppositeEdges) {
    Canvas c(40, 30);
    // A circle on the corner leaves one quarter in each corner of the canvas. Unequal sides would
    // expose a mix-up of width and height.
    c.drawWrapped(circle({0, 0}, 6), hex(0x00ff00));
    EXPECT_GT(alphaAt(c, 0, 0), 0.9f);
    EXPECT_GT(alphaAt(c, 39, 0), 0.9f);
    EXPECT_GT(alphaAt(c, 0, 29), 0.9f);
    EXPECT_GT(alphaAt(c, 39, 29), 0.9f);
    EXPECT_FLOAT_EQ(alphaAt(c, 20, 15), 0.f);
}

TEST(Canvas, CompositingIsSourceOverWithStraightAlphaOut) {
    Canvas c(4, 4);
    c.fill(hex(0x0000ff));
    // Half red over opaque blue: red is 1 * 0.5 and blue is 1 * (1 - 0.5), while alpha stays 1.
    c.blend(1, 1, withAlpha(hex(0xff0000), 0.5f));
    Color mixed = c.at(1, 1);
    EXPECT_NEAR(mixed.r, 0.5f, 1e-5f);
    EXPECT_NEAR(mixed.b, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(mixed.a, 1.f);
    Canvas top(4, 4);
    top.set(2, 2, withAlpha(hex(0xffffff), 0.25f));
    Canvas clear(4, 4);
    // The offset (1, 0) moves the pixel from (2, 2) to (3, 2).
    clear.composite(top, 1, 0);
    EXPECT_NEAR(clear.at(3, 2).a, 0.25f, 1e-6f);
    EXPECT_NEAR(clear.at(3, 2).r, 1.f, 1e-5f); // straight colour survives premultiplied storage
    EXPECT_FLOAT_EQ(clear.at(2, 2).a, 0.f);
}

TEST(Canvas, PaintAtopKeepsAlphaAndOnlyTouchesCoveredPixels) {
    Canvas c(10, 10);
    c.draw(roundRect(0, 0, 5, 10, 0), hex(0x000000));
    // The white shape covers the whole canvas, but only the left five columns already have alpha
    // to paint on.
    c.paintAtop(roundRect(0, 0, 10, 10, 0), hex(0xffffff));
    EXPECT_FLOAT_EQ(c.at(2, 5).r, 1.f);
    EXPECT_FLOAT_EQ(c.at(2, 5).a, 1.f);
    EXPECT_FLOAT_EQ(c.at(7, 5).a, 0.f);
}

TEST(Canvas, BlurSpreadsAndKeepsTotalWhenWrapping) {
    Canvas c(32, 32);
    c.set(16, 16, hex(0xffffff));
    c.blur(6, true);
    EXPECT_LT(c.at(16, 16).a, 0.5f);
    EXPECT_GT(c.at(18, 16).a, 0.f);
    // One opaque pixel starts with a total alpha of 1, and wrapping brings back whatever crosses
    // an edge.
    float sum = 0;
    for (const Color& p : c.data()) {
        sum += p.a;
    }
    EXPECT_NEAR(sum, 1.f, 1e-3f);
}

TEST(Canvas, DropShadowLiesOffsetUnderTheShape) {
    Canvas layer(40, 40);
    layer.draw(roundRect(10, 10, 10, 10, 0), hex(0xffffff));
    Canvas out(40, 40);
    out.dropShadow(layer, 8, 8, 2, hex(0x000000, 0.5f));
    // The square spans 10 to 20, so its shadow spans 18 to 28 and (25, 25) is far enough in to
    // keep nearly the full 0.5.
    EXPECT_NEAR(out.at(25, 25).a, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(out.at(5, 5).a, 0.f);
}

TEST(Canvas, FlipsMirrorThePixels) {
    Canvas c(3, 2);
    c.set(0, 0, hex(0xff0000));
    c.flipVertical();
    EXPECT_FLOAT_EQ(c.at(0, 1).r, 1.f);
    EXPECT_FLOAT_EQ(c.at(0, 0).a, 0.f);
    // The flips add up in place: (0, 0) went to (0, 1) and now goes to (2, 1).
    c.flipHorizontal();
    EXPECT_FLOAT_EQ(c.at(2, 1).r, 1.f);
}

TEST(Canvas, StraightPixelsBleedColourIntoTheTransparentBorderOnly) {
    Canvas c(8, 1);
    c.set(0, 0, hex(0x20c040));
    // Texture filtering mixes neighbouring colours, so clear pixels near the edge need the shape's
    // colour to avoid a dark fringe.
    std::vector<Color> px = c.straightPixels(2);
    EXPECT_FLOAT_EQ(px[1].a, 0.f);
    EXPECT_NEAR(px[1].g, 0xc0 / 255.f, 1e-5f);
    EXPECT_NEAR(px[2].r, 0x20 / 255.f, 1e-5f);
    EXPECT_FLOAT_EQ(px[3].g, 0.f); // beyond the two rings
    EXPECT_FLOAT_EQ(px[0].a, 1.f);
}

TEST(TileNoise, RepeatsOverItsPeriodInEveryOctave) {
    TileNoise n(7, 64, 32, 4, 2, 4);
    for (float x : {0.5f, 13.3f, 40.f}) {
        for (float y : {0.5f, 7.7f, 31.f}) {
            EXPECT_FLOAT_EQ(n.fbm(x, y, 4), n.fbm(x + 64, y + 32, 4));
            // Subtracting a period also takes x below zero, where rounding towards zero would
            // break the repeat.
            EXPECT_FLOAT_EQ(n.fbm(x, y, 4), n.fbm(x - 64, y, 4));
            float v = n.fbm(x, y, 4);
            EXPECT_GE(v, 0.f);
            EXPECT_LE(v, 1.f);
        }
    }
    TileNoise other(8, 64, 32, 4, 2, 4);
    EXPECT_NE(n.value(10.5f, 10.5f), other.value(10.5f, 10.5f));
}

TEST(Lettering, TextFillsItsMeasuredBoxAndNothingElse) {
    TextStyle st{40, 10, 4, 0};
    EXPECT_TRUE(hasGlyphs("SKARVEL 321 GO +FUEL NEW BEST!"));
    EXPECT_FALSE(hasGlyphs("a"));
    float w = textWidth("GO", st);
    EXPECT_GT(w, textWidth("G", st));
    const int cw = 200, ch = 80;
    Canvas c(cw, ch);
    // Starting away from the canvas corner leaves room to catch ink spilling out to the left or
    // above.
    const Vec2 origin{20, 10};
    c.draw(textShape("GO", origin, st), hex(0xffffff));
    int inside = 0, outside = 0;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            bool inBox = x >= origin.x - 1 && x <= origin.x + w + 1 && y >= origin.y - 1 &&
                         y <= origin.y + textHeight(st) + 1;
            if (c.at(x, y).a > 0.5f) {
                (inBox ? inside : outside)++;
            }
        }
    }
    // Without this floor an empty canvas would pass, since it has no ink outside the box either.
    EXPECT_GT(inside, 800);
    EXPECT_EQ(outside, 0);
    // "O" has a hole in the middle of its bowl.
    Canvas o(80, 80);
    TextStyle big{60, 12, 0, 0};
    o.draw(textCentred("O", {40, 40}, big), hex(0xffffff));
    EXPECT_FLOAT_EQ(o.at(40, 40).a, 0.f);
    EXPECT_FLOAT_EQ(o.at(40, 10).a, 1.f); // the top of the ring
}
