/*
 * Paints button, bar, badge and glow textures from formulas and keeps one set of them for the
 * process. Each paint function stacks layers on a Painter, back to front: a distance function
 * gives the shape, edge or soft turns it into coverage, withAlpha puts that into a colour, and
 * finish packs the result into a texture. Layer order matters, since later layers cover earlier
 * ones. The shared set is filled once under a mutex, by painting or from a set handed in, and is
 * not replaced afterwards.
 */
#include "ads/prompts/AdPromptArt.h"

#include "platform/core/Math.h"
#include "platform/render/Pixel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sk {

namespace {

// Shapes are signed distances in pixels (negative inside), turned into coverage with a one-pixel
// anti-aliased edge, or a wider one for shadows and glows.

struct P {
    // A point or vector in pixels; y grows downwards, so gradients start at the top with small y.
    float x, y;
};

float length(P p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

/// Rounded box centred at c with half extents hw, hh and corner radius r.
float roundBox(P p, P c, float hw, float hh, float r) {
    // qx and qy measure how far p lies beyond the box shrunk by r, and subtracting r at the end
    // grows it back with round corners. With hw 10, hh 5, r 2 and p 10 right of the centre, qx is
    // 2 and qy is -3, giving 2 + 0 - 2 = 0: on the edge. r must not exceed hw or hh; r equal to hh
    // makes a pill.
    const float qx = std::abs(p.x - c.x) - hw + r;
    const float qy = std::abs(p.y - c.y) - hh + r;
    return length({std::max(qx, 0.f), std::max(qy, 0.f)}) + std::min(std::max(qx, qy), 0.f) - r;
}

float circle(P p, P c, float r) {
    return length({p.x - c.x, p.y - c.y}) - r;
}

float dot(P a, P b) {
    return a.x * b.x + a.y * b.y;
}

/// Triangle p0 p1 p2 (any winding).
float triangle(P p, P p0, P p1, P p2) {
    const P e0{p1.x - p0.x, p1.y - p0.y}, e1{p2.x - p1.x, p2.y - p1.y}, e2{p0.x - p2.x, p0.y - p2.y};
    const P v0{p.x - p0.x, p.y - p0.y}, v1{p.x - p1.x, p.y - p1.y}, v2{p.x - p2.x, p.y - p2.y};
    auto toEdge = [](P v, P e) {
        // The clamp keeps the nearest point on the edge itself, not on its endless line. The
        // corners must differ, because a zero-length edge would divide by zero.
        const float t = clampf(dot(v, e) / dot(e, e), 0.f, 1.f);
        return P{v.x - e.x * t, v.y - e.y * t};
    };
    const P q0 = toEdge(v0, e0), q1 = toEdge(v1, e1), q2 = toEdge(v2, e2);
    // Flips the side tests for the opposite winding, so that all three are positive for a point
    // inside.
    const float s = (e0.x * e2.y - e0.y * e2.x) < 0 ? -1.f : 1.f;
    // Squared distances are enough to pick the nearest edge; the root is taken once, at the end.
    const float d = std::min({dot(q0, q0), dot(q1, q1), dot(q2, q2)});
    const float side = std::min(
        {s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x), s * (v2.x * e2.y - v2.y * e2.x)});
    return -std::sqrt(d) * (side < 0 ? -1.f : 1.f);
}

float edge(float d) {
    // Half covered on the outline: d of -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
    return clampf(0.5f - d, 0.f, 1.f);
}

/// Coverage fading out over `width` pixels outside the shape.
float soft(float d, float width) {
    // Full coverage up to the outline, then a smooth curve: with width 16, d of 8 gives 0.5 and 16
    // gives 0.
    const float t = clampf(1.f - d / width, 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

Color mix(Color a, Color b, float t) {
    return {lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t)};
}

Color withAlpha(Color c, float a) {
    // Multiplies instead of replacing, so a translucent colour keeps its own opacity under the
    // coverage.
    return {c.r, c.g, c.b, c.a * a};
}

/// An image built from layers painted over each other (straight alpha).
class Painter {
public:
    Painter(int w, int h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, Color{0, 0, 0, 0}) {}

    /// Paints `shade(p)` (colour with coverage in alpha) over every pixel, sampled at pixel centres.
    template <class Shade> void layer(Shade&& shade) {
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                const Color s = shade(P{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                // Besides saving work, this keeps the divisor a below above zero.
                if (s.a <= 0.f) {
                    continue;
                }
                Color& d = m_px[static_cast<size_t>(y) * m_w + x];
                // Source-over blending with colours not multiplied by alpha, hence the division by
                // a. Half-opaque white over half-opaque black gives a = 0.75, k = 0.25 and a grey
                // of 0.5 / 0.75, about 0.67.
                const float a = s.a + d.a * (1.f - s.a);
                const float k = d.a * (1.f - s.a);
                d = {(s.r * s.a + d.r * k) / a, (s.g * s.a + d.g * k) / a, (s.b * s.a + d.b * k) / a, a};
            }
        }
    }

    std::shared_ptr<Texture> finish(const char* name) const {
        auto tex = std::make_shared<Texture>(m_w, m_h);
        tex->name = name;
        uint32_t* out = tex->pixels();
        for (size_t i = 0; i < m_px.size(); ++i) {
            // Layers blend in floating point and are packed only here, so packing losses do not
            // build up from layer to layer.
            out[i] = packColor(m_px[i]);
        }
        return tex;
    }

    float width() const { return static_cast<float>(m_w); }
    float height() const { return static_cast<float>(m_h); }

private:
    int m_w, m_h;
    std::vector<Color> m_px;
};

const Color kShadow{0.02f, 0.03f, 0.10f, 1};

/// A glossy pill: soft shadow, dark rim, a darker lip along the bottom, a gradient face and a highlight.
std::shared_ptr<Texture> pill(const char* name, Color top, Color bottom, Color lip, Color rim) {
    Painter p(512, 176);
    // Centred at 80 rather than 88, which leaves 24 rows under the pill for the shadow.
    const P c{256, 80};
    const float hw = 246, hh = 72;
    p.layer([&](P q) {
        return withAlpha(kShadow, 0.38f * soft(roundBox(q, {c.x, c.y + 10}, hw, hh, hh), 16));
    });
    p.layer([&](P q) { return withAlpha(rim, edge(roundBox(q, c, hw, hh, hh))); });
    // Extents and radius shrink by the same 6 pixels, which keeps the rim equally wide around the
    // curves.
    p.layer([&](P q) { return withAlpha(lip, edge(roundBox(q, c, hw - 6, hh - 6, hh - 6))); });
    // The face stops 12 pixels short of the bottom so the lip shows as the button's edge.
    const P fc{c.x, c.y - 6};
    // The face covers 74 plus or minus 60, rows 14 to 134, while the lip runs on to row 146.
    const float fhh = hh - 12;
    p.layer([&](P q) {
        const float t = clampf((q.y - (fc.y - fhh)) / (2 * fhh), 0.f, 1.f);
        return withAlpha(mix(top, bottom, t), edge(roundBox(q, fc, hw - 6, fhh, fhh)));
    });
    p.layer([&](P q) {
        // The highlight reaches zero at the face's middle, row 74, exactly where its own box ends,
        // so no lower edge shows.
        const float t = clampf((q.y - (fc.y - fhh)) / fhh, 0.f, 1.f);
        const Color white{1, 1, 1, 0.42f * (1 - t)};
        return withAlpha(white,
                         edge(roundBox(q, {fc.x, fc.y - fhh * 0.45f}, hw - 22, fhh * 0.45f, fhh * 0.45f)));
    });
    return p.finish(name);
}

std::shared_ptr<Texture> paintBarTrack() {
    Painter p(512, 64);
    const P c{256, 32};
    p.layer([&](P q) { return withAlpha(Color::rgb8(120, 150, 255), edge(roundBox(q, c, 252, 28, 28))); });
    p.layer([&](P q) {
        // Dark at the top and lighter below, the reverse of the raised buttons, which makes the
        // track look sunken.
        const float t = clampf((q.y - 8) / 48, 0.f, 1.f);
        return withAlpha(mix(Color::rgb8(6, 8, 26), Color::rgb8(26, 30, 74), t),
                         edge(roundBox(q, c, 248, 24, 24)));
    });
    return p.finish("adBarTrack");
}

std::shared_ptr<Texture> paintBarFill() {
    Painter p(512, 48);
    const P c{256, 24};
    p.layer([&](P q) { return withAlpha(Color::rgb8(196, 96, 10), edge(roundBox(q, c, 254, 22, 22))); });
    p.layer([&](P q) {
        const float t = clampf((q.y - 4) / 40, 0.f, 1.f);
        Color face = mix(Color::rgb8(255, 226, 92), Color::rgb8(255, 146, 28), t);
        // Diagonal candy stripes, lighter, 28 pixels apart.
        const float s = std::fmod(q.x + q.y, 28.f);
        if (s < 12.f) {
            face = mix(face, Color::white(), 0.22f);
        }
        return withAlpha(face, edge(roundBox(q, c, 251, 19, 19)));
    });
    p.layer([&](P q) { return withAlpha(Color{1, 1, 1, 0.45f}, edge(roundBox(q, {c.x, 13}, 240, 6, 6))); });
    return p.finish("adBarFill");
}

std::shared_ptr<Texture> paintOfferButton() {
    Painter p(256, 256);
    const P c{128, 122};
    p.layer([&](P q) { return withAlpha(kShadow, 0.4f * soft(circle(q, {c.x, c.y + 8}, 116), 14)); });
    p.layer([&](P q) { return withAlpha(Color::rgb8(40, 22, 70), edge(circle(q, c, 116))); });
    p.layer([&](P q) { return withAlpha(Color::rgb8(255, 250, 240), edge(circle(q, c, 110))); });
    p.layer([&](P q) {
        const float t = clampf((q.y - 30) / 184, 0.f, 1.f);
        return withAlpha(mix(Color::rgb8(255, 170, 40), Color::rgb8(236, 44, 96), t), edge(circle(q, c, 96)));
    });
    p.layer([&](P q) {
        // Fades out at row 114, before the highlight's box ends at row 122.
        const float t = clampf((q.y - 34) / 80, 0.f, 1.f);
        return withAlpha(Color{1, 1, 1, 0.38f * (1 - t)}, edge(roundBox(q, {c.x, 78}, 70, 44, 44)));
    });
    // The play sign, nudged right so it looks centred, with a soft shadow under it.
    const P a{106, 80}, b{106, 164}, tip{174, 122};
    p.layer([&](P q) {
        // Sampling 5 pixels higher moves the shape 5 pixels down. Subtracting 6 from the distance
        // grows the triangle and rounds its corners; the white sign uses the same 6, so the two
        // outlines match.
        return withAlpha(Color{0.45f, 0.05f, 0.15f, 1},
                         0.45f * soft(triangle({q.x, q.y - 5}, a, b, tip) - 6, 8));
    });
    p.layer([&](P q) { return withAlpha(Color::white(), edge(triangle(q, a, b, tip) - 6)); });
    return p.finish("adOfferButton");
}

std::shared_ptr<Texture> paintAlertBadge() {
    Painter p(192, 192);
    const P c{96, 92};
    p.layer([&](P q) { return withAlpha(kShadow, 0.4f * soft(circle(q, {c.x, c.y + 6}, 86), 12)); });
    p.layer([&](P q) { return withAlpha(Color::rgb8(70, 30, 10), edge(circle(q, c, 86))); });
    p.layer([&](P q) { return withAlpha(Color::rgb8(255, 248, 236), edge(circle(q, c, 81))); });
    p.layer([&](P q) {
        const float t = clampf((q.y - 20) / 144, 0.f, 1.f);
        return withAlpha(mix(Color::rgb8(255, 200, 60), Color::rgb8(246, 110, 24), t),
                         edge(circle(q, c, 71)));
    });
    p.layer([&](P q) {
        const float t = clampf((q.y - 24) / 60, 0.f, 1.f);
        return withAlpha(Color{1, 1, 1, 0.4f * (1 - t)}, edge(roundBox(q, {c.x, 58}, 50, 30, 30)));
    });
    p.layer([&](P q) {
        const float bar = roundBox(q, {c.x, 76}, 11, 30, 11);
        const float dot = circle(q, {c.x, 128}, 12);
        // The smaller distance is the union of both shapes, so one layer paints bar and dot.
        return withAlpha(Color::white(), edge(std::min(bar, dot)));
    });
    return p.finish("adAlertBadge");
}

std::shared_ptr<Texture> paintGlow() {
    Painter p(256, 256);
    p.layer([&](P q) {
        const float dx = q.x - 128, dy = q.y - 128;
        const float r = std::sqrt(dx * dx + dy * dy) / 128.f;
        // Also needed for the power below: a negative base with exponent 1.6 gives NaN.
        if (r >= 1.f) {
            return Color{0, 0, 0, 0};
        }
        const float angle = std::atan2(dy, dx);
        // Twelve rays around the circle, narrowed by the cube. Halfway out the falloff is about
        // 0.33, so alpha runs from about 0.10 between rays to 0.26 on one.
        const float ray = std::pow(0.5f + 0.5f * std::cos(angle * 12.f), 3.f);
        const float falloff = std::pow(1.f - r, 1.6f);
        return Color{1.f, 0.9f, 0.55f, falloff * (0.3f + 0.5f * ray)};
    });
    return p.finish("adGlow");
}

std::shared_ptr<Texture> paintDarkPill() {
    Painter p(256, 80);
    const P c{128, 40};
    p.layer([&](P q) { return withAlpha(Color{1, 1, 1, 0.22f}, edge(roundBox(q, c, 124, 36, 36))); });
    p.layer([&](P q) {
        return withAlpha(Color{0.03f, 0.04f, 0.14f, 0.82f}, edge(roundBox(q, c, 121, 33, 33)));
    });
    return p.finish("adDarkPill");
}

} // namespace

AdPromptPictures AdPromptPictures::paint() {
    AdPromptPictures pics;
    pics.greenButton = pill("adGreenButton", Color::rgb8(132, 232, 92), Color::rgb8(42, 170, 64),
                            Color::rgb8(22, 112, 44), Color::rgb8(12, 52, 30));
    pics.barTrack = paintBarTrack();
    pics.barFill = paintBarFill();
    pics.offerButton = paintOfferButton();
    pics.alertBadge = paintAlertBadge();
    pics.glow = paintGlow();
    pics.darkPill = paintDarkPill();
    return pics;
}

namespace {

struct SharedPictures {
    std::mutex lock;
    std::optional<AdPromptPictures> pictures;
};

SharedPictures& sharedPictures() {
    static SharedPictures s;
    return s;
}

} // namespace

const AdPromptPictures& AdPromptPictures::shared() {
    SharedPictures& s = sharedPictures();
    // Held while painting, so a second thread waits for the set instead of painting another. The
    // reference stays valid after unlocking because a filled set is not assigned again.
    const std::lock_guard<std::mutex> hold(s.lock);
    if (!s.pictures) {
        s.pictures = paint();
    }
    return *s.pictures;
}

const AdPromptPictures& AdPromptPictures::useShared(AdPromptPictures pictures) {
    SharedPictures& s = sharedPictures();
    const std::lock_guard<std::mutex> hold(s.lock);
    // The first set wins and a later one is dropped, so this must run before the first shared()
    // call to have an effect.
    if (!s.pictures) {
        s.pictures = std::move(pictures);
    }
    return *s.pictures;
}

std::vector<AdPromptPictures::TexturePtr*> AdPromptPictures::slots() {
    // The pointers lead into this object and must not outlive it. A new picture has to be added
    // here and in all() at the same position, or a set filled by index gets its pictures mixed up.
    return {&greenButton, &barTrack, &barFill, &offerButton, &alertBadge, &glow, &darkPill};
}

std::vector<AdPromptPictures::TexturePtr> AdPromptPictures::all() const {
    return {greenButton, barTrack, barFill, offerButton, alertBadge, glow, darkPill};
}

} // namespace sk
