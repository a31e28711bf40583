/*
 * Paints small images in memory for the shell's overlay. Text is drawn into a framebuffer and then
 * copied to a texture, gradients are written straight into one, and the skin takes its
 * pressed-button face from the gradient painter.
 */
#include "scenes/ShellArt.h"

#include "platform/render/Framebuffer.h"
#include "platform/render/Pixel.h"
#include "platform/render/Rasterizer.h"

#include <cmath>
#include <cstring>

namespace sk {

std::shared_ptr<Texture> textTexture(FontLibrary& fonts, std::string_view text, float pixelSize,
                                     Color color) {
    Rasterizer r(&fonts);
    const Vec2 size = r.measureText(text, pixelSize, true);
    // The margin is a quarter of pixelSize per side and the shadow shifts by a sixteenth, at least
    // one pixel: at 40 that is 10 and 2.5, so the margin has room for the shadow.
    const int pad = static_cast<int>(std::ceil(pixelSize * 0.25f));
    const int w = std::max(1, static_cast<int>(std::ceil(size.x)) + 2 * pad);
    const int h = std::max(1, static_cast<int>(std::ceil(size.y)) + 2 * pad);
    Framebuffer fb(w, h);
    fb.clear({0, 0, 0, 0});
    r.setTarget(&fb);
    TextDraw t;
    t.text = text;
    t.pixelSize = pixelSize;
    t.anchor = TextAnchor::MiddleCenter;
    t.bold = true;
    const float shadow = std::max(1.f, pixelSize / 16.f);
    // The shadow is drawn first so that the text lies over it.
    t.color = {0, 0, 0, 0.55f};
    t.position = {w * 0.5f + shadow, h * 0.5f + shadow};
    r.drawText(t);
    t.color = color;
    t.position = {w * 0.5f, h * 0.5f};
    r.drawText(t);
    auto tex = std::make_shared<Texture>(w, h, FilterMode::Bilinear);
    std::memcpy(tex->pixels(), fb.pixels(), static_cast<size_t>(w) * h * sizeof(uint32_t));
    tex->name = "text:" + std::string(text);
    return tex;
}

std::shared_ptr<Texture> gradientTexture(int w, int h, Color top, Color bottom) {
    auto tex = std::make_shared<Texture>(w, h, FilterMode::Bilinear);
    for (int y = 0; y < h; ++y) {
        // Dividing by h - 1 lets the last row reach the bottom colour: with 16 rows, row 15 gives
        // t = 1. A single row would divide by zero, so it takes the top colour.
        const float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.f;
        const Color c{lerpf(top.r, bottom.r, t), lerpf(top.g, bottom.g, t), lerpf(top.b, bottom.b, t),
                      lerpf(top.a, bottom.a, t)};
        for (int x = 0; x < w; ++x) {
            tex->setPixel(x, y, c);
        }
    }
    return tex;
}

std::shared_ptr<GuiSkin> overlaySkin() {
    auto skin = std::make_shared<GuiSkin>();
    skin->name = "New GUISkin";
    skin->buttonNormal = nullptr; // the face image is the button
    skin->buttonActive = gradientTexture(4, 16, {1, 1, 1, 0.28f}, {1, 1, 1, 0.12f});
    skin->textColor = Color::white();
    skin->fontSize = 22;
    return skin;
}

} // namespace sk
