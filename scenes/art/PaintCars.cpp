// Cars seen from above, the fuel tanker and the fuel pickup effect.

#include "scenes/art/ArtLayout.h"
#include "scenes/art/Lettering.h"
#include "scenes/art/Noise.h"
#include "scenes/art/Painters.h"

#include <cmath>

namespace sk::art {

namespace {

constexpr float kPi = 3.14159265f;

// Lengths along the car are shares of length, counted from the nose: hood, windshield, roof, rear
// window, with the rest left for the tail. The defaults add up to 0.81, so 0.19 of 214, about 41
// pixels, remains. The four shares must stay below 1 in total. A stripe colour with zero alpha
// means no stripe.
struct CarStyle {
    Color body;
    Color stripe{0, 0, 0, 0};
    float width = 88, length = 214;
    float hood = 0.3f;        // share of the length before the windshield
    float windshield = 0.13f; // shares of the length for the glass and the roof
    float roof = 0.27f;
    float rearWindow = 0.11f;
    bool taxiSign = false;
    bool spoiler = false;
    bool van = false;
    bool intakes = false;
};

// Each case overrides just what differs from the CarStyle defaults, so changing a default also
// changes the models that rely on it; the sedan sets nothing but its body colour.
CarStyle styleFor(CarModel m) {
    CarStyle s;
    switch (m) {
    case CarModel::Player:
        s.body = hex(0xe8262b);
        s.stripe = hex(0xffffff);
        s.width = 90;
        s.length = 212;
        s.hood = 0.33f;
        s.roof = 0.24f;
        s.spoiler = true;
        s.intakes = true;
        break;
    case CarModel::Sedan:
        s.body = hex(0x2f7de1);
        break;
    case CarModel::Taxi:
        s.body = hex(0xffc21c);
        s.taxiSign = true;
        break;
    case CarModel::Van:
        s.body = hex(0xeef1f4);
        s.width = 92;
        s.length = 222;
        s.hood = 0.14f;
        s.windshield = 0.1f;
        s.roof = 0.7f;
        s.rearWindow = 0.f;
        s.van = true;
        break;
    case CarModel::Sports:
        s.body = hex(0x2bc46a);
        s.stripe = hex(0x1b1e24);
        s.width = 92;
        s.length = 204;
        s.hood = 0.36f;
        s.windshield = 0.12f;
        s.roof = 0.2f;
        s.rearWindow = 0.1f;
        s.spoiler = true;
        s.intakes = true;
        break;
    }
    return s;
}

const Color kGlassDark = hex(0x14233a);
const Color kGlassLight = hex(0x4c6f9c);

/// Trapezoid with rounded corners between two widths at two heights.
Shape trapezoid(float cx, float y0, float w0, float y1, float w1, float r) {
    // The corners are moved inward by r and grow pushes the edges back out, which rounds them
    // while the ends stay at y0 and y1. The sign keeps the inset pointing inward when y1 lies
    // above y0. The height must exceed 2r or the inset ends cross: the tanker's 16 pixel
    // windshield with r = 4 keeps 8.
    float s = (y1 > y0) ? 1.f : -1.f;
    return grow(polygon({{cx - w0 / 2 + r, y0 + s * r},
                         {cx + w0 / 2 - r, y0 + s * r},
                         {cx + w1 / 2 - r, y1 - s * r},
                         {cx - w1 / 2 + r, y1 - s * r}}),
                r);
}

/// Glass with a dark-to-light gradient and one bright diagonal reflection.
void drawGlass(Canvas& c, const Shape& glass, float y0, float y1, float cx) {
    // The light end of the gradient is at y0 and the dark end at y1, whichever is higher in the
    // picture, so a caller turns the shading over by swapping the two.
    c.draw(glass, linear({0, y0}, {0, y1}, {{0, kGlassLight}, {1, kGlassDark}}));
    Shape band = polygon({{cx - 40, y1}, {cx - 22, y1}, {cx + 6, y0}, {cx - 12, y0}});
    // The reflection band is wider in reach than some panes, so it is cut to the glass before it
    // is drawn.
    c.draw(intersect(glass, band), hex(0xffffff, 0.22f));
    c.draw(outline(glass, 0.8f), hex(0x0b1220, 0.6f));
}

// Positions are in the picture as drawn, nose up. paintCar mirrors signY itself when it turns the
// car.
struct CarParts {
    float top = 0;
    float signY = 0; // centre of the roof sign, when the model has one
};

/// Paints a car facing up; returns where its parts ended up for the details drawn after a turn.
CarParts drawCarBody(Canvas& c, const CarStyle& st, bool crashed, bool facingDown, uint32_t seed) {
    const float cx = static_cast<float>(c.width()) / 2;
    const float W = st.width, L = st.length;
    // A little above the middle of the finished picture (after any turn), so the shadow, which falls
    // down the picture, has room below.
    const float top = (static_cast<float>(c.height()) - L) / 2 + (facingDown ? 4.f : -4.f);
    const float bottom = top + L;
    const Color outlineCol = shade(st.body, 0.3f);
    CarParts parts;
    parts.top = top;

    Shape body = intersect(roundRect(cx - W / 2, top, W, L, W * 0.36f),
                           ellipse({cx, top + L / 2}, W / 2 * 1.5f, L / 2 * 1.12f));
    if (crashed) {
        // Crumpled front: the left corner pushed in, a bite out of the right and a bent nose.
        // Crumpled front: a jagged crush line across the nose, deeper on the left, and a dent in the
        // right flank.
        std::vector<Vec2> crush{{cx - W, top - 20}, {cx + W, top - 20}, {cx + W, top + 4}};
        for (int k = 0; k <= 8; ++k) {
            float x = cx + W / 2 - W * static_cast<float>(k) / 8.f;
            // The cut runs from right to left: its base depth grows from 6 to 22 pixels and odd
            // points go 6 deeper. The first three depths are 6, 14 and 10, which makes the teeth.
            float depth = 6 + 16 * static_cast<float>(k) / 8.f + ((k % 2 == 0) ? 0.f : 6.f);
            crush.push_back({x, top + depth});
        }
        crush.push_back({cx - W, top + 26});
        body = subtract(body, polygon(crush));
        // The circle's centre lies 0.06 W outside the flank and its radius is 0.1 W, so it bites
        // 0.04 W into the body, about 3.5 pixels on a car 88 wide.
        body = subtract(body, circle({cx + W * 0.56f, top + L * 0.42f}, W * 0.1f));
    }

    // Wheels poke out from under the body.
    const float wheelH = L * 0.16f;
    for (float fy : {0.19f, 0.74f}) {
        for (float side : {-1.f, 1.f}) {
            // Each wheel is 16 wide and centred 5 pixels inside the flank. It has to be drawn
            // before the body, which then covers most of it.
            float wx = cx + side * (W / 2 - 5) - 8;
            Shape wheel = roundRect(wx, top + L * fy, 16, wheelH, 5);
            c.draw(grow(wheel, 2), hex(0x0c0d10));
            c.draw(wheel, linear({wx, 0}, {wx + 16, 0},
                                 {{0, hex(0x2b2e35)}, {0.5f, hex(0x4a4e57)}, {1, hex(0x1f2127)}}));
        }
    }
    // Side mirrors.
    const float wsTop = top + L * st.hood;
    // Mirrors also go under the body, so their inner halves disappear and they seem to grow out of
    // the flanks beside the windshield.
    for (float side : {-1.f, 1.f}) {
        Shape mirror = ellipse({cx + side * (W / 2 + 1), wsTop + 8}, 4.5f, 4);
        c.draw(grow(mirror, 2), outlineCol);
        c.draw(mirror, shade(st.body, 0.9f));
    }

    // The outline is the body grown by 3 pixels and drawn first, leaving a dark rim once the body
    // lies on top. It uses the shape after the crash cuts, so the rim follows the crushed nose
    // too.
    c.draw(grow(body, 3), outlineCol);
    c.draw(body, linear({cx - W / 2, 0}, {cx + W / 2, 0},
                        {{0, shade(st.body, 0.62f)},
                         {0.16f, shade(st.body, 0.95f)},
                         {0.45f, shade(st.body, 1.12f)},
                         {0.84f, shade(st.body, 0.95f)},
                         {1, shade(st.body, 0.62f)}}));
    // Front and rear ends fall away from the light a little.
    c.paintAtop(body, linear({0, top}, {0, bottom},
                             {{0, hex(0x000000, 0.18f)},
                              {0.07f, hex(0x000000, 0.f)},
                              {0.93f, hex(0x000000, 0.f)},
                              {1, hex(0x000000, 0.25f)}}));

    if (st.stripe.a > 0) {
        for (float side : {-1.f, 1.f}) {
            // The stripes cover 4.5 to 13.5 pixels on either side of the centre, leaving a 9 pixel
            // gap. They start longer than the car and are cut to the body shrunk by 2, so their
            // ends follow the nose and tail, crushed or not.
            Shape stripe = roundRect(cx + side * 9 - 4.5f, top - 4, 9, L + 8, 0);
            c.draw(intersect(stripe, grow(body, -2)), withAlpha(st.stripe, 0.92f));
        }
    }

    // These edges build on one another from front to back. For the sedan, measured from the nose,
    // the windshield runs from 64.2 to 92.0, the roof to 149.8 and the rear window to 173.3. A
    // zero rearWindow makes the last two equal, and that window is skipped below.
    const float wsBottom = wsTop + L * st.windshield;
    const float roofBottom = wsBottom + L * st.roof;
    const float rearBottom = roofBottom + L * st.rearWindow;

    // Hood details: a centre crease, and air intakes on sporty models.
    if (st.intakes) {
        for (float side : {-1.f, 1.f}) {
            Shape slot = roundRect(cx + side * W * 0.26f - 8, top + L * st.hood * 0.45f, 16, 6, 3);
            c.draw(slot, hex(0x15171c, 0.85f));
        }
    } else if (!st.van) {
        c.draw(capsule({cx - W * 0.2f, top + 14}, {cx - W * 0.16f, wsTop - 8}, 0.9f),
               withAlpha(outlineCol, 0.35f));
        c.draw(capsule({cx + W * 0.2f, top + 14}, {cx + W * 0.16f, wsTop - 8}, 0.9f),
               withAlpha(outlineCol, 0.35f));
    }

    // Windshield, roof, rear window and side windows.
    Shape windshield = trapezoid(cx, wsTop, W * 0.8f, wsBottom, W * 0.68f, 5);
    drawGlass(c, windshield, wsTop, wsBottom, cx);
    for (float side : {-1.f, 1.f}) {
        // The side windows sit at 0.37 W, just outside the roof, whose edge is at 0.33 W. They
        // stop 3 pixels short of both ends of the roof before their rounded caps are added.
        float x = cx + side * W * 0.37f;
        Shape sideWin = capsule({x, wsBottom + 3}, {x, roofBottom - 3}, 3.2f);
        c.draw(sideWin, linear({0, wsBottom}, {0, roofBottom}, {{0, kGlassLight}, {1, kGlassDark}}));
    }
    // The roof reaches 1 pixel past its section at both ends, so it overlaps the glass and no body
    // colour shows through the seam.
    Shape roof =
        roundRect(cx - W * 0.33f, wsBottom - 1, W * 0.66f, roofBottom - wsBottom + 2, st.van ? 6 : 10);
    c.draw(roof,
           linear({cx - W * 0.33f, 0}, {cx + W * 0.33f, 0},
                  {{0, shade(st.body, 0.92f)}, {0.4f, shade(st.body, 1.18f)}, {1, shade(st.body, 0.88f)}}));
    c.draw(outline(roof, 0.8f), withAlpha(outlineCol, 0.45f));
    // The windshield and roof have covered the body stripes by now, so the stripes are drawn again
    // here, cut to the roof.
    if (st.stripe.a > 0) {
        for (float side : {-1.f, 1.f}) {
            c.draw(intersect(roundRect(cx + side * 9 - 4.5f, wsBottom, 9, roofBottom - wsBottom, 0), roof),
                   withAlpha(st.stripe, 0.92f));
        }
    }
    if (st.rearWindow > 0) {
        Shape rear = trapezoid(cx, roofBottom, W * 0.66f, rearBottom, W * 0.76f, 5);
        // The y values are passed in reverse, so the light end is at the tail and the dark end at
        // the roof. This mirrors the windshield, which is also dark where it meets the roof.
        drawGlass(c, rear, rearBottom, roofBottom, cx);
    }
    if (st.van) {
        // Six ribs split the roof into seven equal bays; on the van, with a roof of 155.4 pixels,
        // they are 22.2 apart.
        for (int i = 1; i < 7; ++i) {
            float y = wsBottom + (roofBottom - wsBottom) * static_cast<float>(i) / 7.f;
            c.draw(capsule({cx - W * 0.28f, y}, {cx + W * 0.28f, y}, 1.2f), withAlpha(outlineCol, 0.22f));
        }
        c.draw(capsule({cx, roofBottom + 2}, {cx, bottom - 3}, 0.9f), withAlpha(outlineCol, 0.6f));
    }
    if (st.taxiSign) {
        float sy = (wsBottom + roofBottom) / 2;
        // Only the blank sign is painted here. Its centre is handed back so that paintCar can add
        // the word after a possible flip, which would otherwise mirror the letters.
        parts.signY = sy;
        Shape sign = roundRect(cx - 20, sy - 8, 40, 16, 4);
        c.draw(grow(sign, 2), hex(0x1b1b1b));
        c.draw(sign, linear({0, sy - 8}, {0, sy + 8}, {{0, hex(0xfffbe8)}, {1, hex(0xffe07a)}}));
        // Checker band across the doors.
        for (int i = 0; i < 10; ++i) {
            float y = wsTop + 6 + static_cast<float>(i) * 8;
            for (float side : {-1.f, 1.f}) {
                // The 4 pixel shift alternates from row to row and makes two columns of squares.
                // Comparing the row's parity with the side puts even rows in the outer column on
                // both flanks; without it one side would start with the inner column.
                float x = cx + side * (W / 2 - 6) - ((i % 2 == 0) == (side < 0) ? 4.f : 0.f);
                c.draw(intersect(roundRect(x - 2, y, 4, 8, 0), grow(body, -1)), hex(0x1b1b1b, 0.85f));
            }
        }
    }

    // Lights: headlights at the front corners, tail lights at the rear.
    for (float side : {-1.f, 1.f}) {
        Vec2 hp{cx + side * W * 0.3f, top + 8};
        if (crashed) {
            // The crushed nose took the left headlight; the right one hangs on, cracked and dark.
            if (side > 0) {
                // The headlight moves from 8 to 18 pixels below the nose line. The crush cuts
                // roughly 12 pixels deep at this x, so the usual place no longer has any body
                // under it.
                Vec2 bp{cx + W * 0.3f, top + 18};
                Shape head = ellipse(bp, 9, 4.5f);
                c.draw(grow(head, 1.5f), outlineCol);
                c.draw(head, radial(bp, 9, {{0, hex(0x8a8470)}, {1, hex(0x3a372e)}}));
                c.draw(capsule(bp - Vec2{6, 2}, bp + Vec2{5, 3}, 0.6f), hex(0xffffff, 0.7f));
            }
        } else {
            Shape head = ellipse(hp, 10, 5);
            c.draw(grow(head, 1.5f), outlineCol);
            c.draw(head, radial(hp - Vec2{0, 1}, 10,
                                {{0, hex(0xffffff)}, {0.6f, hex(0xfff3b0)}, {1, hex(0xf2d36b)}}));
        }
        Shape tail = roundRect(cx + side * W * 0.27f - 9, bottom - 13, 18, 6, 3);
        c.draw(grow(tail, 1.5f), outlineCol);
        c.draw(tail, linear({0, bottom - 13}, {0, bottom - 7}, {{0, hex(0xff6b6b)}, {1, hex(0xc81d25)}}));
    }
    if (st.spoiler) {
        // The wing is 1 pixel wider than the body on each side and is drawn after the body and
        // stripes, so it crosses over them.
        Shape wing = roundRect(cx - W / 2 - 1, bottom - 24, W + 2, 9, 4);
        c.draw(grow(wing, 2), outlineCol);
        c.draw(wing, linear({0, bottom - 24}, {0, bottom - 15},
                            {{0, shade(st.body, 1.1f)}, {1, shade(st.body, 0.55f)}}));
    }

    // Gloss on the hood and the roof, where the light from the top left catches the paint.
    Vec2 hoodGloss{cx - W * 0.14f, top + L * st.hood * 0.45f};
    // The gradient fades to zero alpha at 0.26 W, the same as the ellipse's half-width, so the
    // highlight has no visible edge at its sides.
    c.paintAtop(ellipse(hoodGloss, W * 0.26f, L * st.hood * 0.32f),
                radial(hoodGloss, W * 0.26f, {{0, hex(0xffffff, 0.45f)}, {1, hex(0xffffff, 0.f)}}));
    c.paintAtop(roundRect(cx - W * 0.22f, wsBottom + 4, W * 0.1f, roofBottom - wsBottom - 8, 4),
                hex(0xffffff, 0.22f), 2.5f);

    // Damage comes after the glass, lights and gloss because it has to lie over them. Its random
    // parts come from seed, so a given car is wrecked in the same way each time it is painted.
    if (crashed) {
        // Dents: dark creases across the hood.
        for (int i = 0; i < 3; ++i) {
            float y = top + 16 + static_cast<float>(i) * 14;
            std::vector<Vec2> zig;
            for (int k = 0; k <= 6; ++k) {
                float x = cx - W * 0.38f + W * 0.76f * static_cast<float>(k) / 6.f;
                // Points alternate 3 pixels above and below the line, and each is then lowered by
                // up to 3 more, so the folds look irregular.
                zig.push_back(
                    {x, y + ((k % 2 == 0) ? -3.f : 3.f) + hashUnit(seed, static_cast<uint32_t>(i), k) * 3});
            }
            c.paintAtop(polyline(zig, 1.4f), withAlpha(outlineCol, 0.75f));
            // The same points are moved down in place and drawn again in white. A light line just
            // under the dark one makes the crease look folded, and the dark line must be drawn
            // before the points move.
            for (Vec2& p : zig) {
                p.y += 2.5f;
            }
            c.paintAtop(polyline(zig, 0.9f), hex(0xffffff, 0.35f));
        }
        // Soot on the hood and one flank.
        for (int i = 0; i < 7; ++i) {
            auto u = static_cast<uint32_t>(i);
            // The third hash argument (61, 62, 63) gives x, y and radius separate values for the
            // same patch. Sharing one number would tie a patch's size to its position.
            Vec2 p{cx + (hashUnit(seed, u, 61) - 0.5f) * W * 0.9f,
                   top + 10 + hashUnit(seed, u, 62) * L * 0.45f};
            float r = 12 + hashUnit(seed, u, 63) * 16;
            c.paintAtop(circle(p, r), radial(p, r, {{0, hex(0x141414, 0.75f)}, {1, hex(0x141414, 0.f)}}));
        }
        // Cracked windshield: rays and broken rings around the impact point.
        Vec2 hit{cx - W * 0.12f, wsTop + (wsBottom - wsTop) * 0.45f};
        std::vector<Shape> cracks;
        for (int i = 0; i < 9; ++i) {
            // Rays start 40 degrees apart and turn by less than 0.5 radians, about 29 degrees, so
            // each keeps to its own sector. The tip is turned a further 0.15 radians beyond the
            // middle point, which bends the ray.
            float a =
                static_cast<float>(i) * 2.f * kPi / 9.f + hashUnit(seed, static_cast<uint32_t>(i), 64) * 0.5f;
            float r1 = 14 + hashUnit(seed, static_cast<uint32_t>(i), 65) * 26;
            Vec2 mid{hit.x + std::cos(a) * r1 * 0.5f + 2, hit.y + std::sin(a) * r1 * 0.5f};
            cracks.push_back(polyline(
                {hit, mid, {hit.x + std::cos(a + 0.15f) * r1, hit.y + std::sin(a + 0.15f) * r1}}, 0.6f));
        }
        for (float r : {6.f, 13.f}) {
            std::vector<Vec2> ring;
            // Point 9 has the same angle as point 0 but hashes its own radius, so the ring usually
            // ends in a step, not a neat join. Radii vary by a fifth either way: 4.8 to 7.2 for
            // the inner ring.
            for (int k = 0; k <= 9; ++k) {
                float a = static_cast<float>(k) * 2.f * kPi / 9.f;
                float rr =
                    r * (0.8f + hashUnit(seed, static_cast<uint32_t>(k), static_cast<uint32_t>(r)) * 0.4f);
                ring.push_back({hit.x + std::cos(a) * rr, hit.y + std::sin(a) * rr});
            }
            cracks.push_back(polyline(ring, 0.55f));
        }
        // Uniting the cracks first means the translucent white is laid down once, with no brighter
        // spots where lines cross. The cut to the windshield stops long rays, up to 40 pixels,
        // from running onto the hood or roof.
        c.draw(intersect(uniteAll(cracks), windshield), hex(0xf2f7ff, 0.9f));
        c.draw(circle(hit, 3), hex(0xffffff, 0.85f));
        // Scratches along the right flank.
        for (int i = 0; i < 4; ++i) {
            float y = top + L * (0.4f + 0.08f * static_cast<float>(i));
            c.paintAtop(capsule({cx + W * 0.3f, y}, {cx + W * 0.46f, y + 10}, 0.7f), hex(0xffffff, 0.55f));
        }
        // Heat and grime dull the whole car.
        c.paintAtop(body, hex(0x1a1008, 0.18f));
    }
    return parts;
}

// A soft glow goes down first, then four blobs scattered within 15 pixels sideways and 7 up or
// down of origin. Each is a circle of radius 6 to 10 joined to a spike that points up the picture,
// reaching 2.2 radii from the blob's centre.
void drawFlames(Canvas& c, uint32_t seed, Vec2 origin) {
    c.draw(circle(origin, 30), radial(origin, 30, {{0, hex(0xffb020, 0.7f)}, {1, hex(0xff5a00, 0.f)}}));
    for (int i = 0; i < 4; ++i) {
        auto u = static_cast<uint32_t>(i);
        Vec2 p{origin.x + (hashUnit(seed, u, 73) - 0.5f) * 30,
               origin.y + (hashUnit(seed, u, 74) - 0.5f) * 14};
        float r = 6 + hashUnit(seed, u, 75) * 4;
        // Seen from above a flame is a ragged blob, hot in the middle.
        Shape tongue =
            unite(circle(p, r), polygon({{p.x - r, p.y}, {p.x + r, p.y}, {p.x + 2, p.y - r * 2.2f}}));
        c.draw(grow(tongue, 1), hex(0xd83a00, 0.9f));
        c.draw(tongue, radial(p, r * 1.6f, {{0, hex(0xfff6b0)}, {0.45f, hex(0xffc21a)}, {1, hex(0xff6a00)}}));
    }
}

void drawSmoke(Canvas& c, uint32_t seed, Vec2 origin, float spread) {
    // Cartoon puffs drift back and to the right from the engine, growing lighter and thinner as they go.
    Canvas puffs(c.width(), c.height());
    // Runs from the farthest puff to the nearest, so the dark, dense smoke at the engine ends up
    // on top. Here t is 1 for the farthest puff and 0 at the source.
    for (int i = 10; i >= 0; --i) {
        auto u = static_cast<uint32_t>(i);
        float t = static_cast<float>(i) / 10.f;
        Vec2 p{origin.x + (hashUnit(seed, u, 71) - 0.35f) * spread * 0.9f + t * spread * 0.5f,
               origin.y - spread * 0.15f + t * spread * 1.8f};
        // With the spread of 40 used for cars, radii go from about 7.5 at the source to just under
        // 20 at the far end.
        float r = spread * (0.22f + 0.12f * hashUnit(seed, u, 72)) * (0.85f + t * 0.6f);
        // Keep every puff inside the picture so none is cut off at its edge.
        const float margin = 4;
        // The limits depend on the puff's own radius, so r must be known first. The picture has to
        // be wider than 2r + 8, or the lower limit would pass the upper one.
        p.x = clampf(p.x, r + margin, static_cast<float>(c.width()) - r - margin);
        Color core = mix(hex(0x3c3c40), hex(0xa9a9ae), t);
        Shape puff = circle(p, r);
        puffs.draw(grow(puff, 1.5f), withAlpha(shade(core, 0.6f), 0.85f - 0.45f * t), 1.5f);
        puffs.draw(puff,
                   radial(p - Vec2{r * 0.35f, r * 0.4f}, r * 1.5f,
                          {{0, withAlpha(shade(core, 1.5f), 0.92f - 0.45f * t)},
                           {1, withAlpha(core, 0.85f - 0.45f * t)}}),
                   1.5f);
    }
    // The puffs are gathered on their own canvas so that this extra fade applies to the finished
    // cloud as a whole.
    c.composite(puffs, 0, 0, 0.9f);
}

} // namespace

// The car is painted nose up on its own layer, flipped if it faces down, lettered, and then placed
// over its shadow. Fire and smoke go straight onto the result afterwards, so they cast no shadow,
// and the smoke partly hides the flames.
Canvas paintCar(uint32_t seed, CarModel model, bool facingDown, bool crashed) {
    const int w = ArtLayout::kCarTexWidth, h = ArtLayout::kCarTexHeight;
    Canvas layer(w, h);
    CarStyle st = styleFor(model);
    CarParts parts =
        drawCarBody(layer, st, crashed, facingDown, hash32(seed, 60 + static_cast<uint32_t>(model)));
    const float cx = static_cast<float>(w) / 2;
    if (facingDown) {
        layer.flipVertical();
        // A vertical flip sends height y to h - y, so the sign's centre has to follow before the
        // word is placed.
        parts.signY = static_cast<float>(h) - parts.signY;
    }
    if (st.taxiSign) {
        // Lettering goes on after the turn so it reads the right way round.
        TextStyle ts{8.f, 2.4f, 1.2f, 0};
        layer.draw(textCentred("TAXI", {cx, parts.signY}, ts), hex(0x1b1b1b));
    }
    Canvas out(w, h);
    // The shadow is taken from the layer after the flip, so it falls the same way for both
    // directions.
    out.dropShadow(layer, 3, 6, 6, hex(0x000000, 0.5f));
    out.composite(layer);
    if (crashed) {
        drawFlames(out, hash32(seed, 69), {cx - 8, parts.top + 22});
        drawSmoke(out, hash32(seed, 70), {cx - 4, parts.top + 20}, 40);
    }
    return out;
}

namespace {

/// A fuel droplet pointing up, centred on c with body radius r.
Shape droplet(Vec2 c, float r) {
    // The ball's centre sits 0.25 r below c and the spike's base 0.3 r above it. At that height
    // the ball is about 0.835 r wide to each side and the spike 0.82 r, so the two outlines meet
    // with hardly a corner. The small grow rounds the point.
    Shape ball = circle({c.x, c.y + r * 0.25f}, r);
    Shape tip = polygon(
        {{c.x, c.y - r * 1.45f}, {c.x + r * 0.82f, c.y - r * 0.3f}, {c.x - r * 0.82f, c.y - r * 0.3f}});
    return unite(ball, grow(tip, r * 0.06f));
}

// brightness scales the green body alone; the dark rim and the white highlight stay the same, so a
// pulsing droplet keeps its outline.
void drawDroplet(Canvas& c, Vec2 p, float r, float brightness) {
    Shape d = droplet(p, r);
    c.draw(grow(d, r * 0.14f), hex(0x0b3d1a));
    Color base = shade(hex(0x38d65a), brightness);
    c.draw(d, linear({0, p.y - r * 1.4f}, {0, p.y + r * 1.25f},
                     {{0, shade(base, 1.35f)}, {1, shade(base, 0.7f)}}));
    Vec2 hl{p.x - r * 0.35f, p.y - r * 0.05f};
    c.draw(ellipse(hl, r * 0.18f, r * 0.34f), hex(0xffffff, 0.7f));
}

} // namespace

// Paints one frame of the animation. The truck is drawn cab up and flipped, while the sign and
// beacons are added afterwards at mirrored heights. The truck itself is the same in each frame;
// frame and count affect the glow, the sign and the beacons.
Canvas paintFuelCar(uint32_t seed, int frame, int count) {
    const int w = ArtLayout::kCarTexWidth, h = ArtLayout::kCarTexHeight;
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float cx = fw / 2;
    (void)seed;
    Canvas layer(w, h);
    const Color outlineCol = hex(0x1a1f2b);
    const float top = 18, W = 88;
    // Cab at the front (top before the turn), then the tank.
    const Color cabCol = hex(0xff7a1a);
    for (float fy : {top + 24, top + 104, top + 190}) {
        for (float side : {-1.f, 1.f}) {
            Shape wheel = roundRect(cx + side * (W / 2 - 4) - 8, fy, 16, 30, 5);
            layer.draw(grow(wheel, 2), hex(0x0c0d10));
            layer.draw(wheel, hex(0x33363e));
        }
    }
    // The cab ends 62 pixels below top and the tank starts at 68, so their 3 pixel outlines just
    // meet at 65. Moving either one opens a gap or makes the outlines overlap.
    Shape cab = roundRect(cx - W / 2 + 4, top, W - 8, 62, 22);
    layer.draw(grow(cab, 3), outlineCol);
    layer.draw(cab,
               linear({cx - W / 2, 0}, {cx + W / 2, 0},
                      {{0, shade(cabCol, 0.7f)}, {0.45f, shade(cabCol, 1.15f)}, {1, shade(cabCol, 0.7f)}}));
    Shape windshield = trapezoid(cx, top + 14, W * 0.74f, top + 30, W * 0.66f, 4);
    drawGlass(layer, windshield, top + 14, top + 30, cx);
    Shape cabRoof = roundRect(cx - W * 0.32f, top + 32, W * 0.64f, 24, 6);
    layer.draw(cabRoof, shade(cabCol, 1.08f));
    for (float side : {-1.f, 1.f}) {
        Vec2 hp{cx + side * W * 0.3f, top + 6};
        layer.draw(ellipse(hp, 9, 4), hex(0xfff6c8));
    }

    // The tank: a cylinder lying along the truck, shaded across, with rings and a catwalk.
    const float tankTop = top + 68, tankLen = 160;
    Shape tank = roundRect(cx - W / 2, tankTop, W, tankLen, 26);
    const Color tankCol = hex(0xe9edf2);
    layer.draw(grow(tank, 3), outlineCol);
    layer.draw(tank, linear({cx - W / 2, 0}, {cx + W / 2, 0},
                            {{0, shade(tankCol, 0.55f)},
                             {0.2f, shade(tankCol, 0.85f)},
                             {0.42f, shade(tankCol, 1.05f)},
                             {0.7f, shade(tankCol, 0.85f)},
                             {1, shade(tankCol, 0.5f)}}));
    // An orange band along each side ties the tank to the cab.
    for (float side : {-1.f, 1.f}) {
        layer.draw(intersect(roundRect(cx + side * W * 0.36f - 5, tankTop, 10, tankLen, 0), grow(tank, -2)),
                   shade(cabCol, 0.95f));
    }
    for (int i = 1; i < 4; ++i) {
        float y = tankTop + tankLen * static_cast<float>(i) / 4.f;
        layer.draw(intersect(roundRect(cx - W / 2, y - 1.5f, W, 3, 0), tank), withAlpha(outlineCol, 0.35f));
    }
    // The hatches sit 18 pixels from the tank's ends, clear of the sign plate, which with its rim
    // covers 30 pixels either side of the middle.
    for (float y : {tankTop + 18, tankTop + tankLen - 18}) {
        Shape hatch = circle({cx, y}, 8);
        layer.draw(grow(hatch, 2), withAlpha(outlineCol, 0.8f));
        layer.draw(hatch, radial({cx - 2, y - 2}, 9, {{0, hex(0xd4d8de)}, {1, hex(0x7c828c)}}));
    }
    layer.flipVertical();

    Canvas out(w, h);
    out.dropShadow(layer, 3, 6, 6, hex(0x000000, 0.5f));
    out.composite(layer);

    // The fuel sign pulses: a glow that swells and fades over the frames, drawn upright after the turn.
    const float phase = static_cast<float>(frame) / static_cast<float>(std::max(count, 1)) * 2.f * kPi;
    const float pulse = 0.5f - 0.5f * std::cos(phase); // 0, 0.5, 1, 0.5 over four frames
    const Vec2 sign{cx, fh - (tankTop + tankLen * 0.5f)};
    // The radius goes from 34 to 52, so the glow shows around the plate, 30 with its rim, even at
    // its weakest. It must be drawn before the plate, or it would wash over the sign.
    const float glowR = 34 + 18 * pulse;
    out.draw(circle(sign, glowR), radial(sign, glowR,
                                         {{0, hex(0xb8ff6a, 0.25f + 0.6f * pulse)},
                                          {0.55f, hex(0x4ee26a, 0.18f + 0.4f * pulse)},
                                          {1, hex(0x4ee26a, 0.f)}}));
    Shape plate = circle(sign, 27);
    out.draw(grow(plate, 3), outlineCol);
    out.draw(plate, radial(sign - Vec2{6, 8}, 36, {{0, hex(0x2f3a4f)}, {1, hex(0x141a26)}}));
    out.draw(outline(plate, 1.6f), hex(0x9ff5a8, 0.5f + 0.5f * pulse));
    drawDroplet(out, sign + Vec2{0, 2}, 13, 0.75f + 0.5f * pulse);
    // Beacons on the cab roof (at the bottom after the turn) run left, both, right, none, so frames with
    // the same glow still differ.
    for (int i = 0; i < 2; ++i) {
        // The beacons repeat every four frames whatever count is, so the whole loop joins up when
        // count is a multiple of four.
        int step = frame % 4;
        bool lit = i == 0 ? step <= 1 : (step == 1 || step == 2);
        Vec2 p{cx + (i == 0 ? -18.f : 18.f), fh - (top + 44)};
        if (lit) {
            out.draw(circle(p, 16), radial(p, 16, {{0, hex(0xffd24a, 0.85f)}, {1, hex(0xffa000, 0.f)}}));
        }
        out.draw(grow(circle(p, 5.5f), 1.5f), outlineCol);
        out.draw(circle(p, 5.5f),
                 lit ? radial(p - Vec2{1.5f, 1.5f}, 6, {{0, hex(0xfffbe0)}, {1, hex(0xffb300)}})
                     : solid(hex(0x8a5a12)));
    }
    return out;
}

// Sizes are mostly fractions of the texture side, so the picture scales with it, while outline
// widths and a few offsets are fixed in pixels. The burst sits at 0.4 of the height to leave room
// for the label below.
Canvas paintFuelPickup(uint32_t seed) {
    (void)seed;
    const int n = ArtLayout::kPickupTexSize;
    const auto fn = static_cast<float>(n);
    Canvas out(n, n);
    const Vec2 mid{fn / 2, fn * 0.4f};
    out.draw(circle(mid, fn * 0.38f),
             radial(mid, fn * 0.38f,
                    {{0, hex(0xeaffa0, 0.9f)}, {0.35f, hex(0x7cf06a, 0.5f)}, {1, hex(0x3bd65a, 0.f)}}));
    // Sparkle rays.
    for (int i = 0; i < 8; ++i) {
        float a = static_cast<float>(i) * kPi / 4.f + 0.2f;
        // Rays start at 0.2 of the side, beyond the droplet's sides, and long and short ones
        // alternate. The 0.2 radian turn keeps them off the exact horizontal and vertical.
        float r0 = fn * 0.2f, r1 = fn * (i % 2 == 0 ? 0.35f : 0.28f);
        out.draw(capsule({mid.x + std::cos(a) * r0, mid.y + std::sin(a) * r0},
                         {mid.x + std::cos(a) * r1, mid.y + std::sin(a) * r1}, 2.5f),
                 hex(0xffffff, 0.55f), 2.f);
    }
    // Droplet and label get their own canvas because the shadow is made from it; the glow and
    // rays, already on the output, cast none.
    Canvas drop(n, n);
    drawDroplet(drop, mid + Vec2{0, 6}, fn * 0.14f, 1.1f);
    TextStyle plus{fn * 0.12f, fn * 0.05f, 0, 0};
    Shape sign = textCentred("+", mid + Vec2{0, fn * 0.06f}, plus);
    drop.draw(grow(sign, 2.5f), hex(0x0b3d1a));
    drop.draw(sign, hex(0xffffff));
    // With these proportions "+FUEL" is about 0.79 of the side wide, leaving roughly a tenth on
    // each side for its outline. A longer word would need a smaller height or stroke.
    TextStyle label{fn * 0.14f, fn * 0.065f, fn * 0.012f, 0.12f};
    Shape text = textCentred("+FUEL", {fn / 2, fn * 0.78f}, label);
    // Three passes from large to small leave a 3 pixel dark rim around a 2 pixel white one, with
    // the gradient letters on top. The order matters, as each pass covers the middle of the one
    // before.
    drop.draw(grow(text, 5), hex(0x0b3d1a));
    drop.draw(grow(text, 2), hex(0xffffff));
    drop.draw(text, linear({0, fn * 0.7f}, {0, fn * 0.86f}, {{0, hex(0xf4ff9a)}, {1, hex(0x3ccf4e)}}));
    out.dropShadow(drop, 2, 4, 6, hex(0x000000, 0.45f));
    out.composite(drop);
    return out;
}

} // namespace sk::art
