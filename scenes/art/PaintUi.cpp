// Count-down frames, the title logo, buttons, panels, badges and small icons.

#include "scenes/art/ArtLayout.h"
#include "scenes/art/Lettering.h"
#include "scenes/art/Noise.h"
#include "scenes/art/Painters.h"

#include <cmath>

namespace sk::art {

namespace {

// Draws the interface pictures entirely from shapes and gradients. Each painter lays shapes on a
// Canvas from back to front, so a later draw covers an earlier one, and finished pictures go
// through withShadow, which puts a soft shadow beneath the whole. Lettering for the count-down and
// the logo shares drawGlossy, while buttons combine a colour from buttonColour with a shape from
// iconShape. Buttons, the fuel icon and the coin scale with a size argument; the others take their
// size from ArtLayout and mix in fixed pixel distances, so a changed texture size needs those
// distances checked. The helpers keep no state between calls.
constexpr float kPi = 3.14159265f;

// Callers fill this by position, so the order of the fields matters. The widths add up outwards
// from the shape: with a rim of 5 and an outline of 9, the rim reaches 5 px beyond the shape and
// the outline 14 px.
struct Gloss {
    Color top, bottom;
    Color outline = hex(0x1b1633);
    float outlineWidth = 8;
    Color rim = hex(0xffffff);
    float rimWidth = 4;
};

/// A glossy shape: dark outline, light rim, top-to-bottom gradient, and a bright sheen on the upper half.
void drawGlossy(Canvas& c, const Shape& s, float y0, float y1, const Gloss& g) {
    // The sheen covers the top 48% of the span: for y0 = 100 and y1 = 200 it ends at 148.
    float mid = y0 + (y1 - y0) * 0.48f;
    Paint fill = linear({0, y0}, {0, y1}, {{0, g.top}, {0.55f, mix(g.top, g.bottom, 0.6f)}, {1, g.bottom}});
    Paint sheenRamp = linear({0, y0}, {0, mid}, {{0, hex(0xffffff, 0.55f)}, {1, hex(0xffffff, 0.12f)}});
    // The sheen stops at the middle line with a one-pixel soft edge.
    Paint sheen = [sheenRamp, mid](Vec2 p) {
        // Alpha falls from full to none across one pixel around mid. With mid = 148, a point at
        // 147.5 keeps its alpha, one at 148 keeps half and one at 148.5 gets none.
        Color col = sheenRamp(p);
        return withAlpha(col, col.a * clampf(mid - p.y + 0.5f, 0.f, 1.f));
    };
    // The widest coat goes first so that the rim and the fill can cover all but its outer band.
    std::vector<Layer> coats{{g.rimWidth + g.outlineWidth, solid(g.outline)}};
    // With no rim this coat would have the same extent as the fill and be hidden by it, so it is
    // left out.
    if (g.rimWidth > 0) {
        coats.push_back({g.rimWidth, solid(g.rim)});
    }
    coats.push_back({0, fill});
    // The negative amount pulls the sheen in from the shape's edge by a fifth of the rim width,
    // which is 1 px for a rim of 5.
    coats.push_back({-g.rimWidth * 0.2f, sheen});
    coats.push_back({0, solid(hex(0x000000, 0.15f)), 0.8f});
    c.drawLayers(s, coats);
}

/// Adds a soft shadow under everything drawn on `layer` and returns the combined picture.
Canvas withShadow(const Canvas& layer, float dx, float dy, float blur, float alpha) {
    // The result has the same size as the input, so a shadow that reaches past the edge is cut
    // off. Painters therefore have to leave a margin, mostly at the right and bottom, where the
    // offsets push the shadow. The shadow must go in before the picture is composited, or it would
    // darken the art itself.
    Canvas out(layer.width(), layer.height());
    out.dropShadow(layer, dx, dy, blur, hex(0x000000, alpha));
    out.composite(layer);
    return out;
}

struct DigitLook {
    Color top, bottom;
};

// Matches the whole string, so anything other than a lone "3", "2" or "1" gets the green look.
// Empty text doesn't get this far, because paintCountdown returns first.
DigitLook lookFor(std::string_view text) {
    if (text == "3") {
        return {hex(0xff8a7a), hex(0xd4122a)};
    }
    if (text == "2") {
        return {hex(0xffd07a), hex(0xf26a0f)};
    }
    if (text == "1") {
        return {hex(0xfff7a0), hex(0xf5b400)};
    }
    return {hex(0xb8ff8a), hex(0x1fa83a)};
}

} // namespace

Canvas paintCountdown(std::string_view text) {
    const int n = ArtLayout::kCountdownTexSize;
    const auto fn = static_cast<float>(n);
    Canvas layer(n, n);
    // Empty text gives a blank frame of the normal size, before any lettering is measured or
    // drawn.
    if (text.empty()) {
        return layer;
    }
    // Text of more than one byte gets a smaller height, 39% of the frame instead of 56%, and some
    // tracking, since several glyphs have to share the width that a single digit has to itself.
    TextStyle st = text.size() > 1 ? TextStyle{fn * 0.39f, fn * 0.1f, fn * 0.02f, 0.08f}
                                   : TextStyle{fn * 0.56f, fn * 0.13f, 0, 0.06f};
    Shape s = textCentred(text, {fn / 2, fn / 2 - 4}, st);
    DigitLook look = lookFor(text);
    float y0 = fn / 2 - textHeight(st) / 2, y1 = fn / 2 + textHeight(st) / 2;
    drawGlossy(layer, s, y0, y1, {look.top, look.bottom, hex(0x1b1633), 9, hex(0xffffff), 5});
    // A small sparkle on the upper left of the glyph.
    Vec2 sp{fn / 2 - textWidth(text, st) * 0.32f, y0 + fn * 0.06f};
    layer.draw(star(sp, 12, 3, 4), hex(0xffffff, 0.95f));
    return withShadow(layer, 4, 6, 8, 0.45f);
}

Canvas paintLogo(uint32_t seed) {
    (void)seed;
    const int w = ArtLayout::kLogoTexWidth, h = ArtLayout::kLogoTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Canvas layer(w, h);
    // A slanted plate behind the name, with speed streaks running off to the left.
    const float skew = 30;
    Shape plate =
        grow(polygon({{44 + skew, 58}, {fw - 44, 58}, {fw - 44 - skew, fh - 52}, {44, fh - 52}}), 10);
    layer.draw(grow(plate, 6), hex(0x121034));
    // The gradient's ends match the plate's real edges: the polygon runs from y = 58 to fh - 52
    // and growing it by 10 moves these to 48 and fh - 42. Change the plate's outline and these
    // numbers together.
    layer.draw(plate, linear({0, 48}, {0, fh - 42}, {{0, hex(0x3b6cff)}, {1, hex(0x2a1f8f)}}));
    layer.draw(intersect(plate, roundRect(0, 0, fw, 96, 0)), hex(0xffffff, 0.12f));
    layer.draw(outline(plate, 1.5f), hex(0x9fc2ff, 0.8f));
    // Checker strip along the plate's lower edge.
    for (int i = 0; i < 40; ++i) {
        for (int row = 0; row < 2; ++row) {
            // Skipping odd sums leaves alternate cells: the upper row draws i = 0, 2, 4 and the
            // lower row i = 1, 3, 5.
            if ((i + row) % 2 != 0) {
                continue;
            }
            // The lower row sits 3 px further left, leaning the same way as the plate, whose
            // bottom edge is shifted left of its top edge by skew.
            float x = 48 + static_cast<float>(i) * 11.5f - static_cast<float>(row) * 3,
                  y = fh - 70 + static_cast<float>(row) * 8;
            // Clipping to the plate shrunk by 4 px trims cells that would stick out over its
            // slanted ends or its border.
            layer.draw(intersect(roundRect(x, y, 11.5f, 8, 0), grow(plate, -4)), hex(0xffffff, 0.5f));
        }
    }
    for (int i = 0; i < 4; ++i) {
        float y = 78 + static_cast<float>(i) * 22;
        // The remainder runs 0, 1, 2, 0, so the streaks are 40, 66, 92 and 40 px long.
        float len = 40 + 26 * static_cast<float>((i * 7) % 3);
        layer.draw(capsule({22, y}, {22 + len, y}, 3.5f), hex(0xffffff, 0.75f));
    }
    TextStyle st{72, 19, 7, 0.2f};
    float tw = textWidth("SKARVEL", st);
    // Shrinks the name to leave 80 px of width free. For example, with 500 px available and a text
    // width of 625, k is 0.8, so height goes from 72 to 57.6, stroke from 19 to 15.2 and tracking
    // from 7 to 5.6. Slant is a proportion and stays the same. The name's shape and its gradient
    // span must be computed after this, since both depend on st.
    if (tw > fw - 80) {
        float k = (fw - 80) / tw;
        st = {st.height * k, st.stroke * k, st.tracking * k, st.slant};
    }
    Shape name = textCentred("SKARVEL", {fw / 2, fh / 2 - 2}, st);
    // The letters get their own canvas so that their shadow has the form of the letters alone and
    // falls on the plate. Drawn straight onto layer, they could not be told apart from the plate
    // when the shadow is made.
    Canvas letters(w, h);
    float y0 = fh / 2 - textHeight(st) / 2, y1 = fh / 2 + textHeight(st) / 2;
    drawGlossy(letters, name, y0, y1, {hex(0xfff35c), hex(0xff7a00), hex(0x17123a), 8, hex(0xffffff), 3.5f});
    layer.dropShadow(letters, 4, 7, 8, hex(0x000000, 0.55f));
    layer.composite(letters);
    layer.draw(star({fw - 84, y0 + 4}, 14, 3.5f, 4), hex(0xffffff));
    layer.draw(star({fw - 66, y0 + 20}, 7, 2, 4), hex(0xffffff, 0.9f));
    return withShadow(layer, 5, 8, 12, 0.45f);
}

namespace {

// The single base colour from which paintButton derives the face gradient, the tick and the icon's
// shadow. The switch has no default, so a compiler can warn when a new ButtonIcon is not handled;
// iconShape needs a matching case.
Color buttonColour(ButtonIcon icon) {
    switch (icon) {
    case ButtonIcon::Play:
        return hex(0x37d44a);
    case ButtonIcon::Credits:
        return hex(0x2f8cf0);
    case ButtonIcon::More:
        return hex(0x9b51e0);
    case ButtonIcon::Review:
        return hex(0xffa21b);
    case ButtonIcon::Scoreboard:
        return hex(0x14b8a6);
    case ButtonIcon::Privacy:
        return hex(0x5468ff);
    case ButtonIcon::Back:
        return hex(0xff6a3d);
    case ButtonIcon::PlayAgain:
        return hex(0x37d44a);
    case ButtonIcon::Exit:
        return hex(0xf0384a);
    }
    // Reached only by a value without a case above, which gets a neutral grey.
    return hex(0x808080);
}

// Angles are in degrees and, because y grows downwards, rising angles run clockwise on screen.
// There is about one segment per 8 degrees, at least 6, and both ends are included: -40 to 250
// spans 290 degrees, giving 36 segments and 37 points.
std::vector<Vec2> arcPoints(Vec2 c, float r, float a0, float a1) {
    std::vector<Vec2> pts;
    int n = std::max(6, static_cast<int>(std::fabs(a1 - a0) / 8.f));
    for (int i = 0; i <= n; ++i) {
        float a = (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n)) * kPi / 180.f;
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    return pts;
}

/// The icon of a button as a shape, centred on c and sized by the button radius r. `cutout` receives
/// details drawn in the button colour over the icon (the shield's tick).
Shape iconShape(ButtonIcon icon, Vec2 c, float r, Shape* cutout) {
    switch (icon) {
    case ButtonIcon::Play:
        // The corners average to about 0.03r left of c, so the triangle looks centred although it
        // reaches further to the right than to the left.
        return grow(polygon({{c.x - 0.24f * r, c.y - 0.38f * r},
                             {c.x + 0.4f * r, c.y},
                             {c.x - 0.24f * r, c.y + 0.38f * r}}),
                    0.07f * r);
    case ButtonIcon::Credits: {
        Shape head = circle({c.x, c.y - 0.2f * r}, 0.2f * r);
        // The clip rectangle ends at c.y + 0.46r, exactly the ellipse's centre line, so only its
        // upper half remains as shoulders with a flat base. The shoulders start 0.08r below the
        // head, which leaves a visible gap.
        Shape body = intersect(ellipse({c.x, c.y + 0.46f * r}, 0.42f * r, 0.38f * r),
                               roundRect(c.x - r, c.y - r, 2 * r, r * 1.46f, 0));
        return unite(head, grow(body, -0.0f));
    }
    case ButtonIcon::More: {
        std::vector<Shape> cells;
        for (int i = 0; i < 4; ++i) {
            // The offsets place the cells from -0.36r to -0.04r and from 0.04r to 0.36r, so the
            // grid is symmetric about c with a gap of 0.08r.
            float x = c.x + ((i % 2) == 0 ? -0.36f : 0.04f) * r,
                  y = c.y + ((i / 2) == 0 ? -0.36f : 0.04f) * r;
            cells.push_back(roundRect(x, y, 0.32f * r, 0.32f * r, 0.08f * r));
        }
        return uniteAll(cells);
    }
    case ButtonIcon::Review:
        return grow(star({c.x, c.y + 0.04f * r}, 0.52f * r, 0.22f * r, 5), 0.05f * r);
    case ButtonIcon::Scoreboard: {
        // All parts of the cup are measured down from top and overlap slightly so that their union
        // has no seams: the rim ends at 0.22r where the bowl starts at 0.2r, the bowl ends at
        // 0.54r where the stem starts at 0.5r, and the stem ends at 0.72r where the base starts at
        // 0.7r.
        float top = c.y - 0.44f * r;
        Shape rim = roundRect(c.x - 0.34f * r, top, 0.68f * r, 0.22f * r, 0.04f * r);
        Shape bowl = intersect(circle({c.x, top + 0.2f * r}, 0.34f * r),
                               roundRect(c.x - r, top + 0.2f * r, 2 * r, r, 0));
        Shape handles = unite(outline(circle({c.x - 0.34f * r, top + 0.2f * r}, 0.14f * r), 0.045f * r),
                              outline(circle({c.x + 0.34f * r, top + 0.2f * r}, 0.14f * r), 0.045f * r));
        Shape stem = roundRect(c.x - 0.07f * r, top + 0.5f * r, 0.14f * r, 0.22f * r, 0);
        Shape base = roundRect(c.x - 0.26f * r, top + 0.7f * r, 0.52f * r, 0.16f * r, 0.04f * r);
        return uniteAll({rim, bowl, handles, stem, base});
    }
    case ButtonIcon::Privacy: {
        Shape shield = grow(polygon({{c.x - 0.34f * r, c.y - 0.42f * r},
                                     {c.x, c.y - 0.52f * r},
                                     {c.x + 0.34f * r, c.y - 0.42f * r},
                                     {c.x + 0.34f * r, c.y - 0.02f * r},
                                     {c.x, c.y + 0.5f * r},
                                     {c.x - 0.34f * r, c.y - 0.02f * r}}),
                            0.05f * r);
        // This is the only case that writes to cutout, and a null pointer is accepted. Callers
        // must initialise the shape themselves for the other icons.
        if (cutout) {
            *cutout = polyline({{c.x - 0.17f * r, c.y - 0.04f * r},
                                {c.x - 0.03f * r, c.y + 0.12f * r},
                                {c.x + 0.19f * r, c.y - 0.2f * r}},
                               0.07f * r);
        }
        return shield;
    }
    case ButtonIcon::Back: {
        Shape shaft = capsule({c.x + 0.4f * r, c.y}, {c.x - 0.1f * r, c.y}, 0.12f * r);
        Shape head = grow(polygon({{c.x - 0.42f * r, c.y},
                                   {c.x - 0.04f * r, c.y - 0.36f * r},
                                   {c.x - 0.04f * r, c.y + 0.36f * r}}),
                          0.05f * r);
        return unite(shaft, head);
    }
    case ButtonIcon::PlayAgain: {
        float rr = 0.34f * r;
        Shape ring = polyline(arcPoints(c, rr, -40, 250), 0.1f * r);
        // Arrowhead at the start of the arc, pointing clockwise along it.
        float a = -40 * kPi / 180.f;
        // p is the arc's first point, so its angle and radius must stay equal to those passed to
        // arcPoints above, or the head comes away from the ring.
        Vec2 p{c.x + std::cos(a) * rr, c.y + std::sin(a) * rr};
        Vec2 tangent{-std::sin(a), std::cos(a)}, normal{std::cos(a), std::sin(a)};
        // The tangent points towards rising angles, so the negative factor puts the tip before the
        // start of the arc, inside the 70-degree gap between 250 and 320 degrees.
        Vec2 tip = p + tangent * (-0.26f * r);
        Shape head = grow(polygon({tip, p + normal * (0.22f * r), p - normal * (0.22f * r)}), 0.03f * r);
        return unite(ring, head);
    }
    case ButtonIcon::Exit: {
        // The arc leaves a gap from 235 to 305 degrees, centred on 270, which is straight up. The
        // bar passes through it, so changing the angles unevenly would make the two collide.
        Shape ring = polyline(arcPoints(c, 0.36f * r, -55, 235), 0.1f * r);
        Shape bar = capsule({c.x, c.y - 0.5f * r}, {c.x, c.y - 0.08f * r}, 0.1f * r);
        return unite(ring, bar);
    }
    }
    // A value without a case above yields a circle of zero radius at c.
    return circle(c, 0);
}

} // namespace

// All lengths derive from size. For size = 200 the centre is (100, 96), r is 70, the dark ring
// adds 6 px and the coloured face has a radius of 61, which leaves a light rim of 9 px.
Canvas paintButton(ButtonIcon icon, int size) {
    const auto fs = static_cast<float>(size);
    Canvas layer(size, size);
    const Vec2 c{fs / 2, fs / 2 - fs * 0.02f};
    const float r = fs * 0.35f;
    const Color base = buttonColour(icon);
    // The floor of 2 px takes effect below a size of about 67, where 3% would make the ring too
    // thin to read.
    const float ring = std::max(2.f, fs * 0.03f);
    layer.draw(circle(c, r + ring), hex(0x1b1633));
    layer.draw(circle(c, r), linear({0, c.y - r}, {0, c.y + r}, {{0, hex(0xffffff)}, {1, hex(0xd8dce8)}}));
    const float inner = r - fs * 0.045f;
    layer.draw(circle(c, inner), linear({0, c.y - inner}, {0, c.y + inner},
                                        {{0, shade(base, 1.3f)}, {0.6f, base}, {1, shade(base, 0.7f)}}));
    // Sheen over the upper half, and a darker lip at the bottom.
    Vec2 sheen{c.x, c.y - inner * 0.42f};
    layer.draw(intersect(ellipse(sheen, inner * 0.8f, inner * 0.5f), circle(c, inner)),
               linear({0, c.y - inner}, {0, c.y}, {{0, hex(0xffffff, 0.5f)}, {1, hex(0xffffff, 0.05f)}}));
    // Removing the same circle moved up by 3% of the size leaves a crescent that is thickest at
    // the bottom, 6 px for size = 200.
    layer.draw(subtract(circle(c, inner), circle(c - Vec2{0, fs * 0.03f}, inner)), hex(0x000000, 0.18f));

    Shape cut = circle(c, 0);
    // Must name the same icons for which iconShape fills its cutout; otherwise a tick is left out
    // or the zero-radius placeholder is drawn.
    bool hasCut = icon == ButtonIcon::Privacy;
    Shape shape = iconShape(icon, c, r, &cut);
    // A separate canvas lets the icon cast its own shadow on the button face, before the finished
    // button gets its outer shadow.
    Canvas glyph(size, size);
    glyph.draw(shape,
               linear({0, c.y - r * 0.5f}, {0, c.y + r * 0.5f}, {{0, hex(0xffffff)}, {1, hex(0xe9edf5)}}));
    if (hasCut) {
        // The tick is painted over the shield and not cut through it, so the shield's shadow does
        // not show through.
        glyph.draw(cut, shade(base, 0.9f));
    }
    layer.dropShadow(glyph, 0, fs * 0.025f, fs * 0.03f, withAlpha(shade(base, 0.35f), 0.6f));
    layer.composite(glyph);
    return withShadow(layer, fs * 0.015f, fs * 0.035f, fs * 0.05f, 0.4f);
}

Canvas paintPanel() {
    const int w = ArtLayout::kPanelTexWidth, h = ArtLayout::kPanelTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Canvas layer(w, h);
    const float m = 24;
    // The extra 10 px off the height puts the bottom edge at fh - 34 while the top stays at 24,
    // which gives the downward shadow more room.
    Shape outer = roundRect(m, m, fw - 2 * m, fh - 2 * m - 10, 46);
    layer.draw(grow(outer, 5), hex(0x120f2e));
    layer.draw(outer, linear({0, m}, {0, fh - m}, {{0, hex(0x8fe3ff)}, {1, hex(0x3b6df0)}}));
    Shape inner = grow(outer, -12);
    layer.draw(inner,
               linear({0, m}, {0, fh - m}, {{0, hex(0x2d3c93)}, {0.6f, hex(0x3a2f8f)}, {1, hex(0x4b2577)}}));
    // Header band for the panel's title.
    Shape header = intersect(inner, roundRect(0, 0, fw, m + 12 + 92, 0));
    layer.draw(header, linear({0, m}, {0, m + 104}, {{0, hex(0x5d78ff)}, {1, hex(0x3d4fd8)}}));
    // The 4 px divider spans y = 126 to 130 and so straddles the header's lower edge at 128. The
    // body texture begins at 130, directly below it.
    layer.draw(intersect(inner, roundRect(0, m + 102, fw, 4, 0)), hex(0x8fe3ff, 0.8f));
    layer.draw(intersect(inner, roundRect(0, 0, fw, m + 52, 0)), hex(0xffffff, 0.12f));
    // Faint diagonal texture in the body so large panels do not look flat.
    layer.paintAtop(intersect(inner, roundRect(0, m + 106, fw, fh, 0)), [](Vec2 p) {
        // x + y is constant along diagonals, so this gives stripes with a period of 28, of which
        // the first 12 are faintly lit.
        float t = std::fmod(p.x + p.y, 28.f);
        return hex(0xffffff, t < 12.f ? 0.025f : 0.f);
    });
    layer.draw(outline(inner, 1.2f), hex(0x0d0a26, 0.6f));
    // Corner rivets.
    for (float x : {m + 30, fw - m - 30}) {
        for (float y : {m + 30, fh - m - 36}) {
            layer.draw(circle({x, y}, 6),
                       radial({x - 2, y - 2}, 8, {{0, hex(0xffffff)}, {1, hex(0x8fa6ff)}}));
        }
    }
    return withShadow(layer, 0, 8, 12, 0.45f);
}

Canvas paintNewBest() {
    const int w = ArtLayout::kBadgeTexWidth, h = ArtLayout::kBadgeTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Canvas layer(w, h);
    const Vec2 c{fw / 2, fh / 2};
    const Color outlineCol = hex(0x2a0d12);
    // Burst of rays behind the ribbon.
    Shape burst = star(c, fh * 0.37f, fh * 0.28f, 14, 0.1f);
    layer.draw(grow(burst, 3), outlineCol);
    layer.draw(burst, radial(c, fh * 0.37f, {{0, hex(0xfff6a8)}, {0.7f, hex(0xffcf2e)}, {1, hex(0xf59e0b)}}));
    // Ribbon tails, folded behind the band.
    for (float side : {-1.f, 1.f}) {
        float xo = side < 0 ? 18.f : fw - 18.f, xi = side < 0 ? 52.f : fw - 52.f;
        // The fifth point is the notch, 14 px in from the outer end: x = 32 on the left and fw -
        // 32 on the right, halfway down the tail. The inner ends lie 18 px under the band, which
        // has to be drawn later to hide them.
        Shape tail = polygon(
            {{xo, c.y - 12}, {xi, c.y - 12}, {xi, c.y + 26}, {xo, c.y + 26}, {xo + side * -14, c.y + 7}});
        layer.draw(grow(tail, 3), outlineCol);
        layer.draw(tail, hex(0xb3122d));
    }
    Shape band = roundRect(34, c.y - 24, fw - 68, 44, 6);
    layer.draw(grow(band, 3), outlineCol);
    layer.draw(band, linear({0, c.y - 24}, {0, c.y + 20}, {{0, hex(0xff5a6e)}, {1, hex(0xd4163a)}}));
    layer.draw(intersect(band, roundRect(0, 0, fw, c.y - 4, 0)), hex(0xffffff, 0.18f));
    TextStyle st{20, 7.5f, 2, 0.1f};
    Shape text = textCentred("NEW BEST", {c.x, c.y - 2}, st);
    layer.draw(grow(text, 3.5f), outlineCol);
    layer.draw(text, linear({0, c.y - 16}, {0, c.y + 12}, {{0, hex(0xffffff)}, {1, hex(0xffe27a)}}));
    // One entry has to name std::pair, because bare braces alone would give the loop no element
    // type to deduce.
    for (auto [p, s] :
         {std::pair{Vec2{38, 22}, 10.f}, {Vec2{fw - 34, 26}, 8.f}, {Vec2{fw - 60, fh - 26}, 6.f}}) {
        layer.draw(star(p, s, s * 0.25f, 4), hex(0xffffff));
    }
    return withShadow(layer, 3, 5, 8, 0.4f);
}

Canvas paintHudPlate() {
    const int w = ArtLayout::kHudPlateTexWidth, h = ArtLayout::kHudPlateTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Canvas layer(w, h);
    // The corner radius is half the plate's height, so both ends are full half circles.
    Shape plate = roundRect(11, 10, fw - 22, fh - 24, (fh - 24) / 2);
    layer.draw(grow(plate, 3), hex(0x0b0a1f, 0.9f));
    layer.draw(plate, linear({0, 8}, {0, fh - 10}, {{0, hex(0x2b3570, 0.85f)}, {1, hex(0x161b40, 0.85f)}}));
    layer.draw(outline(grow(plate, -3), 1.4f), hex(0xffffff, 0.55f));
    layer.draw(intersect(grow(plate, -4), roundRect(0, 0, fw, fh * 0.42f, 0)), hex(0xffffff, 0.1f));
    // Round slot on the left for an icon.
    Vec2 slot{11 + (fh - 24) / 2, 10 + (fh - 24) / 2};
    // The slot shares its centre with the plate's rounded left end and is 5 px smaller in radius,
    // so the border around it is even. For fh = 64 the end has radius 20, the centre is (31, 30)
    // and the slot has radius 15.
    layer.draw(circle(slot, (fh - 24) / 2 - 5),
               radial(slot, (fh - 24) / 2, {{0, hex(0x4456b8)}, {1, hex(0x222a66)}}));
    return withShadow(layer, 0, 3, 6, 0.35f);
}

Canvas paintFuelIcon(int size) {
    const auto fs = static_cast<float>(size);
    // Coordinates below are laid out on a 64 by 64 grid and multiplied by k, so a 128 px icon has
    // k = 2.
    const float k = fs / 64.f;
    Canvas layer(size, size);
    const Color outlineCol = hex(0x3a0608);
    // A jerry can: body with a cut corner, a handle hole and a spout.
    Shape can = grow(
        polygon({{14 * k, 16 * k}, {36 * k, 16 * k}, {47 * k, 25 * k}, {47 * k, 50 * k}, {14 * k, 50 * k}}),
        4 * k);
    Shape hole = roundRect(18 * k, 18 * k, 12 * k, 6 * k, 3 * k);
    // The handle hole is cut before the outline is grown from the can, so that the outline follows
    // the hole's edge too.
    can = subtract(can, hole);
    Shape spout = capsule({43 * k, 19 * k}, {50 * k, 12 * k}, 3.5f * k);
    // The spout goes down before the can, whose body and outline then cover its lower end.
    layer.draw(grow(spout, 2.5f * k), outlineCol);
    layer.draw(spout, hex(0xcfd3da));
    layer.draw(grow(can, 2.5f * k), outlineCol);
    layer.draw(can, linear({0, 10 * k}, {0, 58 * k}, {{0, hex(0xff6b5e)}, {1, hex(0xc4121f)}}));
    Shape x = unite(capsule({21 * k, 29 * k}, {40 * k, 47 * k}, 2.2f * k),
                    capsule({40 * k, 29 * k}, {21 * k, 47 * k}, 2.2f * k));
    layer.draw(x, hex(0x8e0a16, 0.8f));
    layer.draw(intersect(can, roundRect(0, 0, 22 * k, fs, 0)), hex(0xffffff, 0.22f));
    return withShadow(layer, 1.5f * k, 2.5f * k, 2.5f * k, 0.4f);
}

Canvas paintCoinIcon(int size) {
    const auto fs = static_cast<float>(size);
    const float k = fs / 64.f;
    Canvas layer(size, size);
    // The coin sits one grid unit up and left of the middle, which leaves more room on the sides
    // where the shadow falls.
    const Vec2 c{fs / 2 - k, fs / 2 - k};
    const float r = 22 * k;
    layer.draw(circle(c, r + 2.5f * k), hex(0x5a3300));
    layer.draw(circle(c, r), linear({0, c.y - r}, {0, c.y + r},
                                    {{0, hex(0xfff1a0)}, {0.5f, hex(0xffc928)}, {1, hex(0xe08e00)}}));
    layer.draw(outline(circle(c, r * 0.76f), 1.6f * k), hex(0xb86e00, 0.8f));
    Shape s = grow(star(c, r * 0.5f, r * 0.22f, 5), 1.2f * k);
    // The dark copy, 1.5 grid units lower, must be drawn before the star so that only its lower
    // edges show and the star looks raised.
    layer.draw(translate(s, {0, 1.5f * k}), hex(0xa45f00, 0.7f));
    layer.draw(s, linear({0, c.y - r * 0.5f}, {0, c.y + r * 0.5f}, {{0, hex(0xfffbe0)}, {1, hex(0xffd24a)}}));
    layer.draw(intersect(circle(c, r), ellipse({c.x - r * 0.3f, c.y - r * 0.45f}, r * 0.5f, r * 0.28f)),
               hex(0xffffff, 0.45f));
    return withShadow(layer, 1.5f * k, 2.5f * k, 2.5f * k, 0.4f);
}

} // namespace sk::art
