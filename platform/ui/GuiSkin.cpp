/*
 * Builds the default button skin by painting two small textures, one per button state, pixel by
 * pixel. Each pixel's distance to the rounded outline sets both its colour and its edge softness.
 */
#include "platform/ui/GuiSkin.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {
// A rounded rectangle with a soft border, stretched over the button rectangle when drawn.
std::shared_ptr<Texture> roundedButton(Color fill, Color border) {
    constexpr int w = 64, h = 32;
    constexpr float radius = 8;
    auto tex = std::make_shared<Texture>(w, h, FilterMode::Bilinear);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float dx = std::max({radius - px, px - (w - radius), 0.f});
            const float dy = std::max({radius - py, py - (h - radius), 0.f});
            // The corner pixel has dx = dy = 7.5, so d is about 2.6 and coverage 0; in the middle
            // d is -8 and coverage 1.
            const float d = std::sqrt(dx * dx + dy * dy) - radius; // < 0 inside
            const float coverage = std::clamp(0.5f - d, 0.f, 1.f);
            // Along a straight side the outer two pixels (d = -0.5 and -1.5) form the border.
            Color c = d > -2.f ? border : fill;
            c.a *= coverage;
            tex->setPixel(x, y, c);
        }
    }
    return tex;
}
} // namespace

std::shared_ptr<GuiSkin> GuiSkin::makeDefault() {
    auto s = std::make_shared<GuiSkin>();
    s->name = "default";
    s->buttonNormal = roundedButton({0.15f, 0.15f, 0.18f, 0.75f}, {0.8f, 0.8f, 0.85f, 0.9f});
    s->buttonActive = roundedButton({0.3f, 0.3f, 0.36f, 0.85f}, {1, 1, 1, 1});
    return s;
}

} // namespace sk
