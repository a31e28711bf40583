#include "app/icons/AppIcon.h"

#include "scenes/art/ArtLayout.h"
#include "scenes/art/Noise.h"
#include "scenes/art/Painters.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace sk::app {

namespace {

using art::Canvas;

// The seeds ArtBank paints the road and the player's car with, so the icon shows the game's own.
constexpr uint32_t kArtSeed = 1;
constexpr uint32_t kRoadStream = 1;
constexpr uint32_t kPlayerCarStream = 3;

/// Premultiplied bilinear sample at texel coordinates (x, y); outside the picture it repeats when
/// `wrap` is set and is transparent otherwise.
Color sample(const Canvas& c, float x, float y, bool wrap) {
    const float fx = std::floor(x - 0.5f), fy = std::floor(y - 0.5f);
    const float tx = x - 0.5f - fx, ty = y - 0.5f - fy;
    Color acc{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        int ix = static_cast<int>(fx) + (k & 1), iy = static_cast<int>(fy) + (k >> 1);
        if (wrap) {
            ix = ((ix % c.width()) + c.width()) % c.width();
            iy = ((iy % c.height()) + c.height()) % c.height();
        } else if (ix < 0 || iy < 0 || ix >= c.width() || iy >= c.height()) {
            continue;
        }
        const Color p = c.premultipliedAt(ix, iy);
        const float w = ((k & 1) ? tx : 1 - tx) * ((k >> 1) ? ty : 1 - ty);
        acc = {acc.r + p.r * w, acc.g + p.g * w, acc.b + p.b * w, acc.a + p.a * w};
    }
    return acc;
}

Color over(Color top, Color below) {
    const float k = 1 - top.a;
    return {top.r + below.r * k, top.g + below.g * k, top.b + below.b * k, top.a + below.a * k};
}

std::string hexOf(float r, float g, float b) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    return buf;
}

const Canvas& road() {
    static const Canvas c = art::paintRoad(art::hash32(kArtSeed, kRoadStream));
    return c;
}

const Canvas& car() {
    static const Canvas c =
        art::paintCar(art::hash32(kArtSeed, kPlayerCarStream), art::CarModel::Player, false);
    return c;
}

} // namespace

Canvas paintAppIcon(int size, IconShape shape) {
    const Canvas& roadArt = road();
    const Canvas& carArt = car();
    // The car's quad takes this share of the side; full-bleed icons keep it inside the safe circle.
    const float carShare = shape == IconShape::Rounded ? 0.74f : 0.62f;
    const float unitsPerPixel = ArtLayout::kCarWorldLength / (carShare * static_cast<float>(size));
    const float roadTexelsPerUnit = static_cast<float>(roadArt.width()) / ArtLayout::kRoadWorldWidth;
    const float carTexelsPerUnit = static_cast<float>(carArt.height()) / ArtLayout::kCarWorldLength;
    const float half = static_cast<float>(size) / 2;
    const float corner = 0.2f * static_cast<float>(size);

    Canvas icon(size, size);
    // 4 x 4 samples per pixel: the car is drawn from its texture at about its own resolution at 256 px
    // and made smaller below that, where single samples would alias.
    constexpr int kSamples = 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Color acc{0, 0, 0, 0};
            for (int s = 0; s < kSamples * kSamples; ++s) {
                const float px = static_cast<float>(x) + (static_cast<float>(s % kSamples) + 0.5f) / kSamples;
                const float py = static_cast<float>(y) + (static_cast<float>(s / kSamples) + 0.5f) / kSamples;
                // World units from the icon's centre, y down; the car sits on the lane centred on x = 0.
                const float wx = (px - half) * unitsPerPixel, wy = (py - half) * unitsPerPixel;
                const Color ground =
                    sample(roadArt, static_cast<float>(roadArt.width()) / 2 + wx * roadTexelsPerUnit,
                           static_cast<float>(roadArt.height()) / 2 + wy * roadTexelsPerUnit, true);
                const Color body =
                    sample(carArt, static_cast<float>(carArt.width()) / 2 + wx * carTexelsPerUnit,
                           static_cast<float>(carArt.height()) / 2 + wy * carTexelsPerUnit, false);
                const Color c = over(body, ground);
                acc = {acc.r + c.r, acc.g + c.g, acc.b + c.b, acc.a + c.a};
            }
            constexpr float n = kSamples * kSamples;
            Color c{acc.r / n, acc.g / n, acc.b / n, acc.a / n};
            if (c.a > 0) {
                icon.set(x, y, {c.r / c.a, c.g / c.a, c.b / c.a, c.a});
            }
        }
    }
    if (shape == IconShape::Rounded) {
        // Cut the corners, with a thin dark rim so the road reads on light and dark backgrounds alike.
        Canvas mask(size, size);
        const art::Shape square =
            art::roundRect(0, 0, static_cast<float>(size), static_cast<float>(size), corner);
        mask.draw(square, Color{1, 1, 1, 1}, std::max(1.f, static_cast<float>(size) / 256));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                Color c = icon.at(x, y);
                icon.set(x, y, {c.r, c.g, c.b, c.a * mask.at(x, y).a});
            }
        }
        icon.draw(art::outline(square, static_cast<float>(size) / 96), Color{0.05f, 0.05f, 0.07f, 0.55f});
    }
    return icon;
}

std::string themeColour() {
    // The mean of the asphalt between the outer lanes (dashes included), as the player sees the road.
    const Canvas& c = road();
    const float texelsPerUnit = static_cast<float>(c.width()) / ArtLayout::kRoadWorldWidth;
    const int x0 = static_cast<int>(static_cast<float>(c.width()) / 2 - 17.5f * texelsPerUnit);
    const int x1 = static_cast<int>(static_cast<float>(c.width()) / 2 + 17.5f * texelsPerUnit);
    double r = 0, g = 0, b = 0;
    long n = 0;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color p = c.at(x, y);
            r += p.r;
            g += p.g;
            b += p.b;
            ++n;
        }
    }
    return hexOf(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
}

std::string backgroundColour() {
    const unsigned rgb = ArtLayout::kSplashBackdropRgb;
    return hexOf(static_cast<float>((rgb >> 16) & 255) / 255, static_cast<float>((rgb >> 8) & 255) / 255,
                 static_cast<float>(rgb & 255) / 255);
}

bool writePng(const Canvas& canvas, const std::string& path) {
    std::vector<unsigned char> bytes(static_cast<size_t>(canvas.width()) * canvas.height() * 4);
    size_t i = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Color c = canvas.at(x, y);
            for (float v : {c.r, c.g, c.b, c.a}) {
                bytes[i++] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
            }
        }
    }
    return stbi_write_png(path.c_str(), canvas.width(), canvas.height(), 4, bytes.data(),
                          canvas.width() * 4) != 0;
}

} // namespace sk::app
