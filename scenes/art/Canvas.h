#pragma once
// A small 2D drawing toolkit for the game's generated art. Shapes are signed distance fields in pixel
// units (negative inside), so every edge is anti-aliased from its distance and outlines are the same
// shape grown by the outline width. A Canvas holds premultiplied RGBA floats, row 0 at the top.

#include "platform/core/Math.h"

#include <functional>
#include <memory>
#include <vector>

namespace sk::art {

/// Axis-aligned pixel box, x0/y0 inclusive, x1/y1 exclusive (floats, rounded outwards when used).
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Box grown(float d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    Box merged(const Box& o) const;
    /// Distance from p to the box, 0 inside: a lower bound of the distance to anything the box holds.
    float distance(Vec2 p) const;
};

/// A region given by its signed distance (pixels, < 0 inside) and a box that holds all of it.
struct Shape {
    std::function<float(Vec2)> sdf;
    Box bounds;
    float operator()(Vec2 p) const { return sdf(p); }
};

Shape circle(Vec2 c, float r);
Shape ellipse(Vec2 c, float rx, float ry);
/// Rectangle with rounded corners; `rot` turns it about its centre (radians, clockwise on screen).
Shape roundRect(float x, float y, float w, float h, float radius, float rot = 0.f);
/// A segment with round ends of the given half-width.
Shape capsule(Vec2 a, Vec2 b, float halfWidth);
/// A thick polyline with round joins and caps.
Shape polyline(const std::vector<Vec2>& pts, float halfWidth);
/// A filled polygon (any simple polygon, either winding).
Shape polygon(const std::vector<Vec2>& pts);
/// Regular star with `points` tips, first tip straight up.
Shape star(Vec2 c, float outer, float inner, int points, float rot = 0.f);

Shape unite(const Shape& a, const Shape& b);
/// Union of many shapes; skips far children by their boxes, so large unions stay cheap.
Shape uniteAll(std::vector<Shape> parts);
Shape intersect(const Shape& a, const Shape& b);
Shape subtract(const Shape& a, const Shape& b);
/// Grows the shape by d pixels (shrinks when d < 0); rounds convex corners.
Shape grow(const Shape& s, float d);
/// The band of width 2*halfWidth around the shape's edge.
Shape outline(const Shape& s, float halfWidth);
Shape translate(const Shape& s, Vec2 d);

/// A colour as a function of the pixel centre; straight (not premultiplied) alpha.
using Paint = std::function<Color(Vec2)>;

/// One coat of a layered draw: the shape grown by `grow` pixels (shrunk when negative), or with
/// `band` >= 0 only the band of that half-width around the grown edge.
struct Layer {
    float grow = 0;
    Paint paint;
    float band = -1;
};

Paint solid(Color c);
struct Stop {
    float t;
    Color c;
};
/// Gradient along the segment p0 -> p1, clamped outside it.
Paint linear(Vec2 p0, Vec2 p1, std::vector<Stop> stops);
Paint radial(Vec2 c, float r, std::vector<Stop> stops);

Color mix(Color a, Color b, float t);
inline Vec2 lerp2(Vec2 a, Vec2 b, float t) {
    return a + (b - a) * t;
}
Color withAlpha(Color c, float a);
/// Multiplies r, g, b by f (keeps alpha); f > 1 brightens.
Color shade(Color c, float f);
Color hex(uint32_t rgb, float a = 1.f);

class Canvas {
public:
    Canvas() = default;
    Canvas(int w, int h);

    int width() const { return m_w; }
    int height() const { return m_h; }
    /// Straight-alpha colour of a pixel.
    Color at(int x, int y) const;
    /// Premultiplied colour of a pixel.
    Color premultipliedAt(int x, int y) const { return m_px[index(x, y)]; }
    void set(int x, int y, Color straight);

    void fill(Color c);
    void clear() { fill({0, 0, 0, 0}); }

    /// Paints the shape over the canvas; coverage falls from 1 to 0 across `feather` pixels at the edge.
    void draw(const Shape& s, const Paint& p, float feather = 1.f);
    void draw(const Shape& s, Color c, float feather = 1.f) { draw(s, solid(c), feather); }
    /// Draws several coats of one shape (outline, rim, fill, ...) in order, evaluating its distance once
    /// per pixel; much cheaper than one draw per coat for complex shapes such as lettering.
    void drawLayers(const Shape& s, const std::vector<Layer>& layers, float feather = 1.f);
    /// Like draw, but the shape is repeated across the canvas edges so tileable textures stay seamless.
    void drawWrapped(const Shape& s, const Paint& p, float feather = 1.f);
    void drawWrapped(const Shape& s, Color c, float feather = 1.f) { drawWrapped(s, solid(c), feather); }
    /// Paints every pixel with p (src-over), e.g. a gradient background.
    void paint(const Paint& p);
    /// Paints p only where the canvas is already covered, keeping its alpha (shading, highlights).
    void paintAtop(const Shape& s, const Paint& p, float feather = 1.f);
    void paintAtop(const Shape& s, Color c, float feather = 1.f) { paintAtop(s, solid(c), feather); }

    /// Blends one pixel (src-over) with the given coverage.
    void blend(int x, int y, Color straight, float coverage = 1.f);
    /// Composites another canvas over this one, offset by (dx, dy) whole pixels.
    void composite(const Canvas& src, int dx = 0, int dy = 0, float opacity = 1.f);
    /// Draws a soft drop shadow of src's alpha: blurred by `blur` pixels, offset, tinted with c.
    void dropShadow(const Canvas& src, float dx, float dy, float blur, Color c);
    /// Draws a soft glow around src's alpha (no offset), tinted with c.
    void glow(const Canvas& src, float blur, Color c) { dropShadow(src, 0, 0, blur, c); }

    /// Gaussian-like blur (three box passes) of all four channels; wraps around when `wrap` is set.
    void blur(float radius, bool wrap = false);
    void flipVertical();
    void flipHorizontal();
    /// Multiplies every channel (premultiplied) by a factor per pixel, e.g. noise; alpha untouched.
    void modulate(const std::function<float(Vec2)>& f);
    /// All pixels in straight alpha, row 0 first. Fully transparent pixels next to covered ones take
    /// their neighbours' colour (alpha stays 0) for `bleedPasses` rings, so bilinear filtering does not
    /// pull dark fringes into a sprite's edge.
    std::vector<Color> straightPixels(int bleedPasses = 4) const;

    const std::vector<Color>& data() const { return m_px; }

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(m_w) + x; }
    void blurAxis(std::vector<Color>& src, std::vector<Color>& dst, int r, bool horizontal, bool wrap);
    void drawIn(const Shape& s, const Paint& p, float feather, Vec2 offset);

    int m_w = 0, m_h = 0;
    std::vector<Color> m_px; // premultiplied
};

} // namespace sk::art
