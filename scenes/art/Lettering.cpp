/*
 * Turns text into one outline shape by looking up each character's centre-line strokes, scaling
 * and leaning their points, and thickening them with polyline. glyphFor is the one table behind
 * it: hasGlyphs, textWidth and textShape call it per character and treat a negative width as
 * unsupported. textWidth and textShape walk the text separately, so their advances must stay in
 * step, because textCentred places what textShape draws by the width textWidth reports. No state
 * is kept between calls.
 */
#include "scenes/art/Lettering.h"

#include <cmath>
#include <vector>

namespace sk::art {

namespace {

using Stroke = std::vector<Vec2>;

// Coordinates are fractions of the cap height, with y running from 0 at the top to 1 at the
// bottom. A width of 0 is valid, for glyphs made of one vertical line or of dots; -1 marks a
// character without a glyph.
struct Glyph {
    float width = 0.f;
    std::vector<Stroke> strokes;
};

constexpr float kPi = 3.14159265f;

/// Points of an elliptic arc in glyph space (y down); angles in degrees, 0 = right, 90 = down.
Stroke arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    Stroke s;
    // One segment per 12 degrees, but at least 4. A full circle gets 30 segments and 31 points, as
    // the loop includes both ends. With a1 below a0 the steps are negative and the arc runs the
    // other way round.
    int n = std::max(4, static_cast<int>(std::fabs(a1 - a0) / 12.f));
    for (int i = 0; i <= n; ++i) {
        float a = (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n)) * kPi / 180.f;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// The result is drawn as one polyline, so a straight segment links the last point of a to the
// first of b. That is how stems run into curves without a break.
Stroke join(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Stroke rotated180(const Stroke& s, float w) {
    Stroke r;
    for (Vec2 p : s) {
        r.push_back({w - p.x, 1.f - p.y});
    }
    return r;
}

Glyph glyphFor(char ch) {
    switch (ch) {
    case 'A':
        return {0.66f, {{{0, 1}, {0.33f, 0}, {0.66f, 1}}, {{0.13f, 0.64f}, {0.53f, 0.64f}}}};
    case 'B':
        return {0.64f,
                {join(join({{0, 1}, {0, 0}, {0.36f, 0}}, arc(0.36f, 0.245f, 0.25f, 0.245f, -90, 90)),
                      join({{0.4f, 0.49f}}, arc(0.38f, 0.745f, 0.26f, 0.255f, -90, 90))),
                 {{0.38f, 1}, {0, 1}},
                 {{0, 0.49f}, {0.38f, 0.49f}}}};
    case 'C':
        return {0.62f, {arc(0.34f, 0.5f, 0.34f, 0.5f, -45, -315)}};
    case 'D':
        return {0.64f,
                {join(join({{0, 0}, {0, 1}, {0.22f, 1}}, arc(0.22f, 0.5f, 0.42f, 0.5f, 90, -90)), {{0, 0}})}};
    case 'E':
        return {0.56f, {{{0.56f, 0}, {0, 0}, {0, 1}, {0.56f, 1}}, {{0, 0.5f}, {0.44f, 0.5f}}}};
    case 'F':
        return {0.56f, {{{0.56f, 0}, {0, 0}, {0, 1}}, {{0, 0.5f}, {0.44f, 0.5f}}}};
    case 'G':
        return {0.66f, {join(arc(0.35f, 0.5f, 0.34f, 0.5f, -48, -360), {{0.69f, 0.52f}, {0.4f, 0.52f}})}};
    case 'H':
        return {0.62f, {{{0, 0}, {0, 1}}, {{0.62f, 0}, {0.62f, 1}}, {{0, 0.5f}, {0.62f, 0.5f}}}};
    case 'I':
        return {0.f, {{{0, 0}, {0, 1}}}};
    case 'J':
        return {0.52f, {join({{0.52f, 0}, {0.52f, 0.7f}}, arc(0.26f, 0.7f, 0.26f, 0.3f, 0, 160))}};
    case 'K':
        return {0.62f, {{{0, 0}, {0, 1}}, {{0.62f, 0}, {0.04f, 0.58f}}, {{0.22f, 0.42f}, {0.64f, 1}}}};
    case 'L':
        return {0.54f, {{{0, 0}, {0, 1}, {0.54f, 1}}}};
    case 'M':
        return {0.76f, {{{0, 1}, {0, 0}, {0.38f, 0.62f}, {0.76f, 0}, {0.76f, 1}}}};
    case 'N':
        return {0.62f, {{{0, 1}, {0, 0}, {0.62f, 1}, {0.62f, 0}}}};
    case 'O':
    case '0':
        return {0.68f, {arc(0.34f, 0.5f, 0.34f, 0.5f, 0, 360)}};
    case 'P':
        return {0.6f,
                {join(join({{0, 1}, {0, 0}, {0.33f, 0}}, arc(0.33f, 0.27f, 0.27f, 0.27f, -90, 90)),
                      {{0, 0.54f}})}};
    case 'Q':
        return {0.7f, {arc(0.34f, 0.5f, 0.34f, 0.5f, 0, 360), {{0.44f, 0.72f}, {0.72f, 1.02f}}}};
    case 'R':
        return {
            0.62f,
            {join(join({{0, 1}, {0, 0}, {0.34f, 0}}, arc(0.34f, 0.27f, 0.27f, 0.27f, -90, 90)), {{0, 0.54f}}),
             {{0.3f, 0.54f}, {0.62f, 1}}}};
    case 'S':
        // The arcs meet at (0.31, 0.5): the upper one ends at -270 degrees, its lowest point, and
        // the lower one starts at -90, its highest.
        return {
            0.62f,
            {join(arc(0.31f, 0.25f, 0.29f, 0.25f, -25, -270), arc(0.31f, 0.75f, 0.31f, 0.25f, -90, 155))}};
    case 'T':
        return {0.62f, {{{0, 0}, {0.62f, 0}}, {{0.31f, 0}, {0.31f, 1}}}};
    case 'U':
        return {0.62f, {join(join({{0, 0}}, arc(0.31f, 0.66f, 0.31f, 0.34f, 180, 0)), {{0.62f, 0}})}};
    case 'V':
        return {0.64f, {{{0, 0}, {0.32f, 1}, {0.64f, 0}}}};
    case 'W':
        return {0.84f, {{{0, 0}, {0.21f, 1}, {0.42f, 0.32f}, {0.63f, 1}, {0.84f, 0}}}};
    case 'X':
        return {0.62f, {{{0, 0}, {0.62f, 1}}, {{0.62f, 0}, {0, 1}}}};
    case 'Y':
        return {0.62f, {{{0, 0}, {0.31f, 0.5f}, {0.62f, 0}}, {{0.31f, 0.5f}, {0.31f, 1}}}};
    case 'Z':
        return {0.6f, {{{0, 0}, {0.6f, 0}, {0, 1}, {0.6f, 1}}}};
    case '1':
        return {0.36f, {{{0, 0.2f}, {0.3f, 0}, {0.3f, 1}}}};
    case '2':
        return {0.62f, {join(arc(0.31f, 0.3f, 0.31f, 0.3f, 195, 385), {{0, 1}, {0.62f, 1}})}};
    case '3':
        return {0.6f,
                {join(arc(0.28f, 0.25f, 0.28f, 0.25f, 200, 450), arc(0.28f, 0.74f, 0.32f, 0.26f, -90, 160))}};
    case '4':
        return {0.66f, {{{0.48f, 1}, {0.48f, 0}, {0, 0.68f}, {0.66f, 0.68f}}}};
    case '5':
        return {0.62f,
                {join({{0.58f, 0}, {0.06f, 0}, {0.03f, 0.46f}}, arc(0.3f, 0.68f, 0.32f, 0.32f, -140, 150))}};
    case '6': {
        Stroke bowl = arc(0.31f, 0.68f, 0.31f, 0.32f, 0, 360);
        // Ends at -180 degrees, at (0, 0.68), the leftmost point of the bowl, so stem and bowl
        // join there. The 9 turns these same two curves by half a circle.
        Stroke stem = arc(0.56f, 0.68f, 0.56f, 0.66f, -95, -180);
        return {0.62f, {bowl, stem}};
    }
    case '7':
        return {0.6f, {{{0, 0}, {0.6f, 0}, {0.18f, 1}}}};
    case '8':
        return {0.62f, {arc(0.31f, 0.25f, 0.26f, 0.25f, 0, 360), arc(0.31f, 0.74f, 0.31f, 0.26f, 0, 360)}};
    case '9': {
        Stroke bowl = arc(0.31f, 0.68f, 0.31f, 0.32f, 0, 360);
        Stroke stem = arc(0.56f, 0.68f, 0.56f, 0.66f, -95, -180);
        return {0.62f, {rotated180(bowl, 0.62f), rotated180(stem, 0.62f)}};
    }
    case '+':
        return {0.6f, {{{0, 0.5f}, {0.6f, 0.5f}}, {{0.3f, 0.2f}, {0.3f, 0.8f}}}};
    case '-':
        return {0.44f, {{{0, 0.55f}, {0.44f, 0.55f}}}};
    case '!':
        // The one-point stroke is the dot, so this glyph counts on polyline giving a visible mark
        // for a single point.
        return {0.f, {{{0, 0}, {0, 0.62f}}, {{0, 0.98f}}}};
    case ':':
        return {0.f, {{{0, 0.3f}}, {{0, 0.86f}}}};
    case '.':
        return {0.f, {{{0, 0.98f}}}};
    case ' ':
        return {0.3f, {}};
    default:
        return {-1.f, {}};
    }
}

} // namespace

bool hasGlyphs(std::string_view text) {
    for (char c : text) {
        if (glyphFor(c).width < 0) {
            return false;
        }
    }
    return true;
}

float textWidth(std::string_view text, const TextStyle& st) {
    float w = 0;
    bool first = true;
    for (char c : text) {
        Glyph g = glyphFor(c);
        if (g.width < 0) {
            continue;
        }
        // Tracking goes between drawn glyphs, and skipped characters add neither width nor gap.
        // With the default style "HI" gives 0.62 * 64 + 16 = 55.68 for H, 4 for the gap and 16 for
        // I, 75.68 in total.
        if (!first) {
            w += st.tracking;
        }
        w += g.width * st.height + st.stroke;
        first = false;
    }
    return w + std::fabs(st.slant) * st.height;
}

Shape textShape(std::string_view text, Vec2 topLeft, const TextStyle& st) {
    std::vector<Shape> parts;
    float half = st.stroke / 2;
    // Centre lines start half a stroke inside the box so the thickened edge lands on topLeft. A
    // forward lean moves the foot of a glyph left by slant * height / 2, and the start moves right
    // by as much to make up for it.
    float x = topLeft.x + half + std::max(st.slant, 0.f) * st.height / 2;
    float y = topLeft.y + half;
    for (char c : text) {
        Glyph g = glyphFor(c);
        if (g.width < 0) {
            continue;
        }
        for (const Stroke& s : g.strokes) {
            std::vector<Vec2> pts;
            for (Vec2 p : s) {
                // The lean pivots on the middle of the glyph: at slant 0.12 and height 64 the top
                // moves 3.84 right and the bottom 3.84 left.
                float lean = (0.5f - p.y) * st.slant * st.height;
                pts.push_back({x + p.x * st.height + lean, y + p.y * st.height});
            }
            parts.push_back(polyline(pts, half));
        }
        x += g.width * st.height + st.stroke + st.tracking;
    }
    return uniteAll(std::move(parts));
}

Shape textCentred(std::string_view text, Vec2 c, const TextStyle& st) {
    float w = textWidth(text, st);
    return textShape(text, {c.x - w / 2, c.y - textHeight(st) / 2}, st);
}

} // namespace sk::art
