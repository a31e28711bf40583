/*
 * Builds shapes as distance functions and rasterises them into a float pixel buffer. Each
 * combinator captures its parts in a new closure with a new box, so nothing is drawn until a
 * canvas method walks that box, samples the distance at pixel centres and turns it into coverage.
 * The paint is then asked for a straight colour, which is multiplied by its alpha as it enters the
 * buffer. Blurring and compositing work on the premultiplied values, and reading in straight alpha
 * divides them back. A box must hold its whole shape, since the draw loops look nowhere else.
 */
#include "scenes/art/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sk::art {

namespace {

// Stands for "no shape near" and seeds the minima and maxima. It still fits an int, so a box built
// from it can go through the integer casts of the draw loops.
constexpr float kFar = 1e9f;

float len(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

// Projects p onto the segment and clamps to its ends. For a = (0,0), b = (10,0), p = (13,4), h is
// 1.3 clamped to 1, leaving (3,4) and a distance of 5. A zero-length segment keeps h at 0 and so
// measures to the point a.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 pa = p - a, ba = b - a;
    float l2 = dot(ba, ba);
    float h = l2 > 0 ? clampf(dot(pa, ba) / l2, 0.f, 1.f) : 0.f;
    return len(pa - ba * h);
}

// With no points the box stays inverted (x0 > x1), which makes the draw loops run zero times.
Box boxOf(const std::vector<Vec2>& pts) {
    Box b{kFar, kFar, -kFar, -kFar};
    for (Vec2 p : pts) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

Color premultiply(Color c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

// Stops must be in ascending t. With stops at 0, 0.5 and 1, t = 0.75 mixes the last two half and
// half. Two stops sharing one t make a hard edge: that exact t takes the first, anything above it
// starts from the second.
Color gradientAt(const std::vector<Stop>& stops, float t) {
    if (stops.empty()) {
        return {0, 0, 0, 0};
    }
    if (t <= stops.front().t) {
        return stops.front().c;
    }
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].t) {
            float span = stops[i].t - stops[i - 1].t;
            float u = span > 0 ? (t - stops[i - 1].t) / span : 1.f;
            return mix(stops[i - 1].c, stops[i].c, u);
        }
    }
    return stops.back().c;
}

} // namespace

Box Box::merged(const Box& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

float Box::distance(Vec2 p) const {
    // At most one of the two differences per axis is positive, and the 0 wins between the sides.
    // For the box 0..10 and p = (13,14) this gives 3 and 4, so 5.
    float dx = std::max({x0 - p.x, 0.f, p.x - x1});
    float dy = std::max({y0 - p.y, 0.f, p.y - y1});
    return std::sqrt(dx * dx + dy * dy);
}

Shape circle(Vec2 c, float r) {
    return {[c, r](Vec2 p) { return len(p - c) - r; }, {c.x - r, c.y - r, c.x + r, c.y + r}};
}

Shape ellipse(Vec2 c, float rx, float ry) {
    // Nearly equal radii use the circle, whose distance is exact everywhere.
    if (std::fabs(rx - ry) < 1e-3f) {
        return circle(c, rx);
    }
    // First-order distance estimate: the implicit function divided by its gradient length. Accurate
    // near the edge, which is all the coverage needs.
    return {[c, rx, ry](Vec2 p) {
                Vec2 q = p - c;
                float k0 = len({q.x / rx, q.y / ry});
                float k1 = len({q.x / (rx * rx), q.y / (ry * ry)});
                // At the centre both lengths are 0 and the quotient would be 0/0; the depth there
                // is the smaller radius.
                if (k1 < 1e-6f) {
                    return -std::min(rx, ry);
                }
                // Example on the long axis: rx = 10, ry = 5 and q = (11,0) give k0 = 1.1 and k1 =
                // 0.11, so 1.1 * 0.1 / 0.11 = 1 pixel outside.
                return k0 * (k0 - 1.f) / k1;
            },
            {c.x - rx, c.y - ry, c.x + rx, c.y + ry}};
}

Shape roundRect(float x, float y, float w, float h, float radius, float rot) {
    Vec2 c{x + w / 2, y + h / 2};
    float hx = w / 2, hy = h / 2;
    // A radius above half the shorter side is cut to it, so an oversized radius gives a pill
    // instead of turning the inner rectangle inside out.
    float r = std::min({radius, hx, hy});
    float cs = std::cos(rot), sn = std::sin(rot);
    Box b{x, y, x + w, y + h};
    if (rot != 0.f) {
        // Half extents of the turned rectangle, corners taken as square. A 20 x 10 one at 45
        // degrees needs about 0.707 * (10 + 5) = 10.6 each way.
        float ex = std::fabs(cs) * hx + std::fabs(sn) * hy;
        float ey = std::fabs(sn) * hx + std::fabs(cs) * hy;
        b = {c.x - ex, c.y - ey, c.x + ex, c.y + ey};
    }
    return {[=](Vec2 p) {
                Vec2 d = p - c;
                // Turns the sample point back by rot instead of turning the rectangle, so the rest
                // can work axis-aligned.
                Vec2 q{cs * d.x + sn * d.y, -sn * d.x + cs * d.y};
                // Measures to a rectangle shrunk by r, then takes r off again, which rounds the
                // corners. With half sizes 10 and 5, r = 2 and q = (12,0): qx = 4, qy = -3, and 4
                // - 2 = 2 pixels outside. At the centre the second term gives -3 - 2 = -5.
                float qx = std::fabs(q.x) - hx + r, qy = std::fabs(q.y) - hy + r;
                float outside = len({std::max(qx, 0.f), std::max(qy, 0.f)});
                return outside + std::min(std::max(qx, qy), 0.f) - r;
            },
            b};
}

Shape capsule(Vec2 a, Vec2 b, float halfWidth) {
    return {[=](Vec2 p) { return segmentDistance(p, a, b) - halfWidth; }, boxOf({a, b}).grown(halfWidth)};
}

// Neighbouring capsules share the end circle at their common point, which forms the round join.
// One point gives a dot, none an empty shape.
Shape polyline(const std::vector<Vec2>& pts, float halfWidth) {
    if (pts.size() == 1) {
        return circle(pts[0], halfWidth);
    }
    std::vector<Shape> parts;
    for (size_t i = 1; i < pts.size(); ++i) {
        parts.push_back(capsule(pts[i - 1], pts[i], halfWidth));
    }
    return uniteAll(std::move(parts));
}

Shape polygon(const std::vector<Vec2>& pts) {
    return {[pts](Vec2 p) {
                float d = kFar;
                bool inside = false;
                size_t n = pts.size();
                // j trails i by one and starts at the last vertex, so the closing edge is included
                // without repeating the first point.
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    Vec2 a = pts[j], b = pts[i];
                    d = std::min(d, segmentDistance(p, a, b));
                    // Counts edges crossed by a ray towards +x; an odd count means inside. The
                    // strict comparison on both ends counts a shared vertex once where the outline
                    // passes through, and skips horizontal edges, so the division never sees a.y
                    // == b.y.
                    if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) {
                        inside = !inside;
                    }
                }
                return inside ? -d : d;
            },
            boxOf(pts)};
}

Shape star(Vec2 c, float outer, float inner, int points, float rot) {
    std::vector<Vec2> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Tips and notches alternate at steps of pi / points, so 5 points give 10 vertices 36
        // degrees apart. Starting at -pi/2 points up because y grows downwards.
        float a = rot - 3.14159265f / 2 + 3.14159265f * static_cast<float>(i) / static_cast<float>(points);
        float r = (i % 2 == 0) ? outer : inner;
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    return polygon(pts);
}

Shape unite(const Shape& a, const Shape& b) {
    return uniteAll({a, b});
}

Shape uniteAll(std::vector<Shape> parts) {
    if (parts.empty()) {
        // The union of nothing is far from every pixel, so drawing it leaves the canvas as it is.
        return {[](Vec2) { return kFar; }, {0, 0, 0, 0}};
    }
    Box b = parts.front().bounds;
    for (const Shape& s : parts) {
        b = b.merged(s.bounds);
    }
    // Copying a Shape copies its closure; the shared pointer lets those copies use one list
    // instead of duplicating all parts.
    auto shared = std::make_shared<std::vector<Shape>>(std::move(parts));
    return {[shared](Vec2 p) {
                float best = kFar;
                for (const Shape& s : *shared) {
                    // A part whose box is farther than the best distance so far cannot come nearer; and
                    // once the point is inside some part, only parts whose box holds it can matter.
                    float boxDistance = s.bounds.distance(p);
                    if (boxDistance > 0 && boxDistance >= best) {
                        continue;
                    }
                    best = std::min(best, s.sdf(p));
                }
                return best;
            },
            b};
}

// A point is inside only when both distances are negative, hence the larger one. Growing the
// result keeps sharp corners where the two edges cross. Boxes that don't overlap give an inverted
// box.
Shape intersect(const Shape& a, const Shape& b) {
    Box box{std::max(a.bounds.x0, b.bounds.x0), std::max(a.bounds.y0, b.bounds.y0),
            std::min(a.bounds.x1, b.bounds.x1), std::min(a.bounds.y1, b.bounds.y1)};
    return {[a, b](Vec2 p) { return std::max(a.sdf(p), b.sdf(p)); }, box};
}

// Negating b's distance swaps its inside and outside. Cutting can't extend a, so a's box still
// holds the result, if loosely.
Shape subtract(const Shape& a, const Shape& b) {
    return {[a, b](Vec2 p) { return std::max(a.sdf(p), -b.sdf(p)); }, a.bounds};
}

Shape grow(const Shape& s, float d) {
    // A shrunk shape keeps the old box: larger than needed, but it still holds everything.
    return {[s, d](Vec2 p) { return s.sdf(p) - d; }, s.bounds.grown(std::max(d, 0.f))};
}

Shape outline(const Shape& s, float halfWidth) {
    return {[s, halfWidth](Vec2 p) { return std::fabs(s.sdf(p)) - halfWidth; }, s.bounds.grown(halfWidth)};
}

Shape translate(const Shape& s, Vec2 d) {
    Box b{s.bounds.x0 + d.x, s.bounds.y0 + d.y, s.bounds.x1 + d.x, s.bounds.y1 + d.y};
    // Moving the shape by d is the same as sampling the original at p - d.
    return {[s, d](Vec2 p) { return s.sdf(p - d); }, b};
}

Paint solid(Color c) {
    return [c](Vec2) { return c; };
}

Paint linear(Vec2 p0, Vec2 p1, std::vector<Stop> stops) {
    Vec2 d = p1 - p0;
    // The floor avoids dividing by zero when p0 equals p1; t is then 0 everywhere.
    float l2 = std::max(dot(d, d), 1e-6f);
    // The projection on p0 -> p1 is the gradient position: from (0,0) to (0,100), the point
    // (30,25) gives 2500 / 10000 = 0.25. It isn't clamped here; gradientAt holds the end colours.
    return [p0, d, l2, stops = std::move(stops)](Vec2 p) { return gradientAt(stops, dot(p - p0, d) / l2); };
}

// The position is the distance from c as a fraction of r, which must be above zero.
Paint radial(Vec2 c, float r, std::vector<Stop> stops) {
    return [c, r, stops = std::move(stops)](Vec2 p) { return gradientAt(stops, len(p - c) / r); };
}

Color mix(Color a, Color b, float t) {
    return {lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t)};
}

Color withAlpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}

Color shade(Color c, float f) {
    // Channels saturate one by one, so strong brightening can shift the hue: (0.8, 0.4, 0.2) by
    // 1.5 gives (1, 0.6, 0.3).
    return {clampf(c.r * f, 0, 1), clampf(c.g * f, 0, 1), clampf(c.b * f, 0, 1), c.a};
}

Color hex(uint32_t rgb, float a) {
    // For example, 0x121830 becomes 18/255, 24/255, 48/255. Bits above the low 24 are ignored.
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.f, static_cast<float>((rgb >> 8) & 0xff) / 255.f,
            static_cast<float>(rgb & 0xff) / 255.f, a};
}

// Negative sizes become an empty canvas. m_px is sized from m_w and m_h, so those must stay
// declared before it.
Canvas::Canvas(int w, int h)
    : m_w(std::max(w, 0)), m_h(std::max(h, 0)),
      m_px(static_cast<size_t>(m_w) * static_cast<size_t>(m_h), Color{0, 0, 0, 0}) {}

// x and y must lie on the canvas. A stored (0.5, 0.25, 0, 0.5) reads back as (1, 0.5, 0, 0.5).
Color Canvas::at(int x, int y) const {
    Color c = m_px[index(x, y)];
    if (c.a <= 0) {
        return {c.r, c.g, c.b, 0};
    }
    return {clampf(c.r / c.a, 0, 1), clampf(c.g / c.a, 0, 1), clampf(c.b / c.a, 0, 1), c.a};
}

// Replaces the pixel, alpha included, instead of blending. Unlike blend, it needs x and y to be on
// the canvas.
void Canvas::set(int x, int y, Color straight) {
    m_px[index(x, y)] = premultiply(straight);
}

void Canvas::fill(Color c) {
    std::fill(m_px.begin(), m_px.end(), premultiply(c));
}

void Canvas::blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) {
        return;
    }
    float a = clampf(c.a * coverage, 0.f, 1.f);
    if (a <= 0) {
        return;
    }
    Color& d = m_px[index(x, y)];
    // White at coverage 0.5 over opaque black: a and k are both 0.5, giving (0.5, 0.5, 0.5, 1).
    // The old pixel is already premultiplied, so it is only scaled by k.
    float k = 1.f - a;
    d = {c.r * a + d.r * k, c.g * a + d.g * k, c.b * a + d.b * k, a + d.a * k};
}

void Canvas::drawIn(const Shape& s, const Paint& p, float feather, Vec2 offset) {
    // The floor keeps the division below defined; a feather of 0 gives a practically hard edge.
    float f = std::max(feather, 1e-3f);
    Box b = s.bounds.grown(f + 1.f);
    int x0 = std::max(0, static_cast<int>(std::floor(b.x0 + offset.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(b.y0 + offset.y)));
    int x1 = std::min(m_w, static_cast<int>(std::ceil(b.x1 + offset.x)));
    int y1 = std::min(m_h, static_cast<int>(std::ceil(b.y1 + offset.y)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Goes back to the shape's own coordinates, so the paint moves with the shape and each
            // wrapped copy gets the same gradient.
            Vec2 q{static_cast<float>(x) + 0.5f - offset.x, static_cast<float>(y) + 0.5f - offset.y};
            float d = s.sdf(q);
            // The edge itself is half covered. With a feather of 1, d = -0.5 gives 1, d = 0 gives
            // 0.5 and d = 0.5 gives 0.
            float cov = clampf(0.5f - d / f, 0.f, 1.f);
            if (cov > 0) {
                blend(x, y, p(q), cov);
            }
        }
    }
}

void Canvas::draw(const Shape& s, const Paint& p, float feather) {
    drawIn(s, p, feather, {0, 0});
}

void Canvas::drawLayers(const Shape& s, const std::vector<Layer>& layers, float feather) {
    float f = std::max(feather, 1e-3f);
    float reach = 0;
    for (const Layer& l : layers) {
        // The farthest any coat extends beyond the original edge. It starts at 0, so coats that
        // only shrink don't cut the box.
        reach = std::max(reach, l.grow + std::max(l.band, 0.f));
    }
    Box b = s.bounds.grown(reach + f + 1.f);
    int x0 = std::max(0, static_cast<int>(std::floor(b.x0)));
    int y0 = std::max(0, static_cast<int>(std::floor(b.y0)));
    int x1 = std::min(m_w, static_cast<int>(std::ceil(b.x1)));
    int y1 = std::min(m_h, static_cast<int>(std::ceil(b.y1)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            float d = s.sdf(q);
            if (d > reach + f) {
                continue;
            }
            for (const Layer& l : layers) {
                // A band measures from its own centre line: grow = 3 and band = 1 cover distances
                // 2 to 4. A negative band fills everything inside the grown edge.
                float dd = l.band >= 0 ? std::fabs(d - l.grow) - l.band : d - l.grow;
                float cov = clampf(0.5f - dd / f, 0.f, 1.f);
                if (cov > 0) {
                    blend(x, y, l.paint(q), cov);
                }
            }
        }
    }
}

void Canvas::drawWrapped(const Shape& s, const Paint& p, float feather) {
    auto fw = static_cast<float>(m_w), fh = static_cast<float>(m_h);
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            drawIn(s, p, feather, {fw * static_cast<float>(ox), fh * static_cast<float>(oy)});
        }
    }
}

void Canvas::paint(const Paint& p) {
    for (int y = 0; y < m_h; ++y) {
        for (int x = 0; x < m_w; ++x) {
            blend(x, y, p({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}));
        }
    }
}

void Canvas::paintAtop(const Shape& s, const Paint& p, float feather) {
    float f = std::max(feather, 1e-3f);
    Box b = s.bounds.grown(f + 1.f);
    int x0 = std::max(0, static_cast<int>(std::floor(b.x0)));
    int y0 = std::max(0, static_cast<int>(std::floor(b.y0)));
    int x1 = std::min(m_w, static_cast<int>(std::ceil(b.x1)));
    int y1 = std::min(m_h, static_cast<int>(std::ceil(b.y1)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            float cov = clampf(0.5f - s.sdf(q) / f, 0.f, 1.f);
            Color& d = m_px[index(x, y)];
            // Uncovered pixels are skipped before the paint is evaluated.
            if (cov <= 0 || d.a <= 0) {
                continue;
            }
            Color c = p(q);
            float a = clampf(c.a * cov, 0.f, 1.f);
            // Source-atop: the source is weighted by the destination's alpha and the alpha stays put.
            d = {c.r * a * d.a + d.r * (1 - a), c.g * a * d.a + d.g * (1 - a), c.b * a * d.a + d.b * (1 - a),
                 d.a};
        }
    }
}

// Pixels falling outside are dropped. With an offset, src must be a different canvas, or pixels
// just written could be read again as source.
void Canvas::composite(const Canvas& src, int dx, int dy, float opacity) {
    for (int y = 0; y < src.m_h; ++y) {
        int ty = y + dy;
        if (ty < 0 || ty >= m_h) {
            continue;
        }
        for (int x = 0; x < src.m_w; ++x) {
            int tx = x + dx;
            if (tx < 0 || tx >= m_w) {
                continue;
            }
            Color s = src.m_px[src.index(x, y)];
            // Premultiplied colour must be scaled together with its alpha, so opacity applies to
            // all four channels.
            s = {s.r * opacity, s.g * opacity, s.b * opacity, s.a * opacity};
            Color& d = m_px[index(tx, ty)];
            float k = 1.f - s.a;
            d = {s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
        }
    }
}

// The shadow goes over what is already here, so draw it before compositing src on top. The mask is
// only as large as src, so the blur is cut at src's borders; leave a margin around the picture.
void Canvas::dropShadow(const Canvas& src, float dx, float dy, float blurRadius, Color c) {
    Canvas mask(src.m_w, src.m_h);
    for (size_t i = 0; i < mask.m_px.size(); ++i) {
        float a = src.m_px[i].a * c.a;
        mask.m_px[i] = {c.r * a, c.g * a, c.b * a, a};
    }
    mask.blur(blurRadius);
    composite(mask, static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
}

// Keeps a running sum over 2r + 1 pixels, so the cost per pixel doesn't grow with r. src and dst
// must be different buffers, because the sum later subtracts source pixels whose output is already
// written.
void Canvas::blurAxis(std::vector<Color>& src, std::vector<Color>& dst, int r, bool horizontal, bool wrap) {
    int n = horizontal ? m_w : m_h;
    int lines = horizontal ? m_h : m_w;
    float inv = 1.f / static_cast<float>(2 * r + 1);
    auto at = [&](int line, int i) -> const Color& {
        if (wrap) {
            // The remainder of a negative number is negative in C++, so n is added: with n = 8,
            // index -1 becomes 7.
            i = ((i % n) + n) % n;
        } else if (i < 0 || i >= n) {
            static const Color zero{0, 0, 0, 0};
            return zero;
        }
        return horizontal ? src[index(i, line)] : src[index(line, i)];
    };
    for (int line = 0; line < lines; ++line) {
        Color acc{0, 0, 0, 0};
        for (int i = -r; i <= r; ++i) {
            const Color& c = at(line, i);
            acc = {acc.r + c.r, acc.g + c.g, acc.b + c.b, acc.a + c.a};
        }
        for (int i = 0; i < n; ++i) {
            Color& out = horizontal ? dst[index(i, line)] : dst[index(line, i)];
            out = {acc.r * inv, acc.g * inv, acc.b * inv, acc.a * inv};
            // Slides the window after writing: with r = 1, going from pixel 0 to 1 adds pixel 2
            // and drops pixel -1.
            const Color& add = at(line, i + r + 1);
            const Color& sub = at(line, i - r);
            acc = {acc.r + add.r - sub.r, acc.g + add.g - sub.g, acc.b + add.b - sub.b,
                   acc.a + add.a - sub.a};
        }
    }
}

void Canvas::blur(float radius, bool wrap) {
    // Three box passes of radius r approximate a Gaussian of sigma ~ radius / 2.
    int r = std::max(0, static_cast<int>(std::lround(radius / 2.f)));
    // A radius below 1 rounds to r = 0 and leaves the picture unchanged.
    if (r == 0 || m_px.empty()) {
        return;
    }
    std::vector<Color> tmp(m_px.size());
    for (int pass = 0; pass < 3; ++pass) {
        // Rows go into tmp and columns come back, so each pass ends with its result in m_px.
        blurAxis(m_px, tmp, r, true, wrap);
        blurAxis(tmp, m_px, r, false, wrap);
    }
    for (Color& c : m_px) {
        // Running sums can drift a hair below zero.
        c = {std::max(c.r, 0.f), std::max(c.g, 0.f), std::max(c.b, 0.f), clampf(c.a, 0.f, 1.f)};
    }
}

void Canvas::flipVertical() {
    // Stops at half the height, since going on would swap the rows back. An odd middle row stays
    // put.
    for (int y = 0; y < m_h / 2; ++y) {
        for (int x = 0; x < m_w; ++x) {
            std::swap(m_px[index(x, y)], m_px[index(x, m_h - 1 - y)]);
        }
    }
}

void Canvas::flipHorizontal() {
    for (int y = 0; y < m_h; ++y) {
        for (int x = 0; x < m_w / 2; ++x) {
            std::swap(m_px[index(x, y)], m_px[index(m_w - 1 - x, y)]);
        }
    }
}

void Canvas::modulate(const std::function<float(Vec2)>& f) {
    for (int y = 0; y < m_h; ++y) {
        for (int x = 0; x < m_w; ++x) {
            Color& c = m_px[index(x, y)];
            if (c.a <= 0) {
                continue;
            }
            float k = f({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            // Capping at alpha keeps the straight colour at 1 or below: 0.4 with alpha 0.5 and k =
            // 2 gives 0.5, not 0.8. There is no lower cap, so f should not return negative
            // factors.
            c = {std::min(c.r * k, c.a), std::min(c.g * k, c.a), std::min(c.b * k, c.a), c.a};
        }
    }
}

std::vector<Color> Canvas::straightPixels(int passes) const {
    // Colour-only dilation: transparent pixels take the average straight colour of covered neighbours.
    std::vector<Color> straight(m_px.size());
    std::vector<char> known(m_px.size());
    for (size_t i = 0; i < m_px.size(); ++i) {
        Color c = m_px[i];
        known[i] = c.a > 0 ? 1 : 0;
        straight[i] = c.a > 0 ? Color{c.r / c.a, c.g / c.a, c.b / c.a, 0} : Color{0, 0, 0, 0};
    }
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads the old state and writes to copies, so colour spreads exactly one ring.
        // Writing in place would smear it along the scan direction.
        std::vector<char> next = known;
        std::vector<Color> out = straight;
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                size_t i = index(x, y);
                if (known[i]) {
                    continue;
                }
                Color acc{0, 0, 0, 0};
                int n = 0;
                for (int oy = -1; oy <= 1; ++oy) {
                    for (int ox = -1; ox <= 1; ++ox) {
                        int nx = x + ox, ny = y + oy;
                        if (nx < 0 || ny < 0 || nx >= m_w || ny >= m_h || !known[index(nx, ny)]) {
                            continue;
                        }
                        const Color& c = straight[index(nx, ny)];
                        acc = {acc.r + c.r, acc.g + c.g, acc.b + c.b, 0};
                        ++n;
                    }
                }
                if (n > 0) {
                    auto fn = static_cast<float>(n);
                    out[i] = {acc.r / fn, acc.g / fn, acc.b / fn, 0};
                    next[i] = 1;
                }
            }
        }
        known.swap(next);
        straight.swap(out);
    }
    for (size_t i = 0; i < m_px.size(); ++i) {
        // Alpha comes from the canvas again, so the filled rings stay invisible. Pixels beyond the
        // last ring remain black.
        straight[i] = {clampf(straight[i].r, 0, 1), clampf(straight[i].g, 0, 1), clampf(straight[i].b, 0, 1),
                       clampf(m_px[i].a, 0, 1)};
    }
    return straight;
}

} // namespace sk::art
