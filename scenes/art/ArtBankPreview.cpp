// art_bank_preview: writes every generated texture to a PNG file, plus two mock-up frames (play and
// menu) that place the art at its world sizes on a portrait screen, so the art can be judged as a player
// sees it.
//
//   art_bank_preview [out-dir] [--seed N]

#include "platform/render/Pixel.h"
#include "scenes/art/ArtBank.h"
#include "scenes/art/Canvas.h"

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using sk::ArtBank;
using sk::Color;
using sk::Texture;
using sk::art::Canvas;

// Rows are tightly packed, w * 4 bytes each, so px must hold w * h values. The library reads each
// value as four bytes in the order red, green, blue, alpha, which packColor() has to match in
// memory. It returns 0 on failure.
bool writePng(const std::string& path, int w, int h, const std::vector<uint32_t>& px) {
    return stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4) != 0;
}

/// Premultiplied bilinear sample with repeat, as the renderer samples textures.
Color sample(const Texture& t, float u, float v) {
    // Texel centres lie at half positions, hence the 0.5. With a width of 4, u = 0.125 gives x =
    // 0, exactly texel 0, while u = 0 gives x = -0.5, an even mix of texels -1 and 0.
    float x = u * static_cast<float>(t.width()) - 0.5f, y = v * static_cast<float>(t.height()) - 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    Color acc{0, 0, 0, 0};
    // Bit 0 of k picks the column and bit 1 the row of the four neighbours, and their weights add
    // up to 1.
    for (int k = 0; k < 4; ++k) {
        int ix = static_cast<int>(fx) + (k & 1), iy = static_cast<int>(fy) + (k >> 1);
        // The remainder of a negative number is negative in C++, so the width is added before a
        // second remainder: for a width of 4, -1 becomes 3, the last texel.
        ix = ((ix % t.width()) + t.width()) % t.width();
        iy = ((iy % t.height()) + t.height()) % t.height();
        Color c = sk::unpackColor(t.row(iy)[ix]);
        float wgt = ((k & 1) ? tx : 1 - tx) * ((k >> 1) ? ty : 1 - ty);
        // Colour is weighted by its alpha, so a fully transparent texel adds no colour to the
        // result.
        acc = {acc.r + c.r * c.a * wgt, acc.g + c.g * c.a * wgt, acc.b + c.b * c.a * wgt, acc.a + c.a * wgt};
    }
    return acc;
}

/// A portrait screen looking at the world: `unitsWide` world units across, centred on (0, 0), y up.
struct Screen {
    Canvas canvas;
    // One scale serves both axes: 540 pixels for 60 units give 9 pixels per unit, so 960 rows show
    // about 106.7 units.
    float pxPerUnit;

    Screen(int w, int h, float unitsWide) : canvas(w, h), pxPerUnit(static_cast<float>(w) / unitsWide) {}

    /// Draws the texture on a world-space quad centred at (cx, cy); `tiles` repeats it inside the quad.
    void quad(const Texture& t, float cx, float cy, float w, float h, float tilesX = 1, float tilesY = 1,
              float opacity = 1) {
        // World y points up and pixel rows run down, so the top edge cy + h / 2 is subtracted. At
        // 9 pixels per unit on 540 x 960, a 22-unit quad at (0, 2) starts at pixel (171, 363) and
        // is 198 pixels wide.
        float sx = static_cast<float>(canvas.width()) / 2 + (cx - w / 2) * pxPerUnit;
        float sy = static_cast<float>(canvas.height()) / 2 - (cy + h / 2) * pxPerUnit;
        float pw = w * pxPerUnit, ph = h * pxPerUnit;
        // Rounding outward keeps partly covered edge pixels, and the clamping cuts off what lies
        // beyond the canvas. A quad wholly outside leaves an empty range and draws nothing.
        int x0 = std::max(0, static_cast<int>(std::floor(sx))),
            y0 = std::max(0, static_cast<int>(std::floor(sy)));
        int x1 = std::min(canvas.width(), static_cast<int>(std::ceil(sx + pw)));
        int y1 = std::min(canvas.height(), static_cast<int>(std::ceil(sy + ph)));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // 2x2 samples per screen pixel, enough to judge downscaled sprites.
                Color acc{0, 0, 0, 0};
                for (int s = 0; s < 4; ++s) {
                    float px = static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(s & 1);
                    float py = static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(s >> 1);
                    float u = (px - sx) / pw, v = (py - sy) / ph;
                    // A sample outside the quad still counts as a transparent quarter, which
                    // smooths the edges: two samples of four inside an opaque quad give alpha 0.5.
                    if (u < 0 || u >= 1 || v < 0 || v >= 1) {
                        continue;
                    }
                    // Tiling is applied after the inside test, so coordinates may pass 1 here and
                    // sample() wraps them.
                    Color c = sample(t, u * tilesX, v * tilesY);
                    acc = {acc.r + c.r / 4, acc.g + c.g / 4, acc.b + c.b / 4, acc.a + c.a / 4};
                }
                if (acc.a > 0) {
                    // The sum is premultiplied but blend() is given straight colour, hence the
                    // division by alpha. The test above keeps that from dividing by zero.
                    canvas.blend(x, y, {acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a * opacity});
                }
            }
        }
    }

    bool save(const std::string& path) const {
        std::vector<Color> px = canvas.straightPixels(0);
        std::vector<uint32_t> packed(px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            packed[i] = sk::packColor(px[i]);
        }
        return writePng(path, canvas.width(), canvas.height(), packed);
    }
};

// There is no depth test, so later quads cover earlier ones. This has to run before anything that
// stands on the road.
void drawWorld(Screen& s, const ArtBank& a, float unitsHigh) {
    const float tile = ArtBank::kGrassWorldSize;
    s.quad(*a.grass, 0, 0, tile * 8, tile * 8, 8, 8);
    // The v repeat follows the height shown, so the tile keeps its scale: 106.7 units over a
    // 48-unit tile is about 2.2 repeats.
    s.quad(*a.road, 0, 0, ArtBank::kRoadWorldWidth, unitsHigh, 1, unitsHigh / ArtBank::kRoadWorldLength);
    const float tree = ArtBank::kTreeWorldSize;
    // The tree's quad reaches one unit over the road's edge: with a road 48 wide, its inner side
    // lies at 24 - 1 = 23.
    const float treeX = ArtBank::kRoadWorldWidth / 2 + tree / 2 - 1;
    for (int i = 0; i < 5; ++i) {
        // The left trees stand at y = -45, -23, -1, 21 and 43, the right ones 11 higher, halfway
        // between them. The shifted index gives each pair two different looks.
        float y = -45 + static_cast<float>(i) * 22;
        s.quad(*a.trees[static_cast<size_t>(i % 3)], -treeX, y, tree, tree);
        s.quad(*a.trees[static_cast<size_t>((i + 1) % 3)], treeX, y + 11, tree, tree);
    }
}

void drawPlay(Screen& s, const ArtBank& a, float unitsHigh) {
    drawWorld(s, a, unitsHigh);
    const float cw = ArtBank::kCarWorldWidth, cl = ArtBank::kCarWorldLength;
    s.quad(*a.cautions[1], 15, -8, ArtBank::kConeWorldSize, ArtBank::kConeWorldSize);
    s.quad(*a.cautions[0], -10, 28, ArtBank::kBarrierWorldWidth, ArtBank::kBarrierWorldHeight);
    // Each entry is the x and y of the traffic car with the same index, and x must be a multiple
    // of 5 to sit on a lane centre.
    const float lanes[4][2] = {{-15, 12}, {5, 30}, {10, -2}, {20, 40}};
    for (size_t i = 0; i < 4; ++i) {
        s.quad(*a.trafficCars[i], lanes[i][0], lanes[i][1], cw, cl);
    }
    s.quad(*a.fuelCarFrames[1], -5, 4, cw, cl);
    s.quad(*a.playerCar, 0, -28, cw, cl);
    s.quad(*a.fuelPickupEffect, -20, -20, ArtBank::kPickupWorldSize, ArtBank::kPickupWorldSize);
    // In-game display at the top: two plates with their icons.
    const float top = unitsHigh / 2 - 5;
    for (float x : {-15.f, 15.f}) {
        s.quad(*a.hudPlate, x, top, 24, 7.5f);
        // The icon is drawn after its plate to lie on top. The plate is 24 wide, so an offset of
        // -8.7 puts the icon's centre 3.3 units in from the left edge, over the round slot.
        s.quad(x < 0 ? *a.coinIcon : *a.fuelIcon, x - 8.7f, top + 0.45f, 4.5f, 4.5f);
    }
}

void drawMenu(Screen& s, const ArtBank& a, float unitsHigh) {
    drawWorld(s, a, unitsHigh);
    s.quad(*a.playerCar, 0, -28, ArtBank::kCarWorldWidth, ArtBank::kCarWorldLength);
    // The height follows from the texture's proportions, so the logo is not stretched. Multiplying
    // by 54.f first keeps the division in floating point even for integer sizes.
    s.quad(*a.titleLogo, 0, 28, 54, 54.f * ArtBank::kLogoTexHeight / ArtBank::kLogoTexWidth);
    s.quad(*a.startButton, 0, 2, 22, 22);
    const std::vector<const Texture*> row{a.creditsButton.get(), a.moreButton.get(), a.reviewButton.get(),
                                          a.scoreboardButton.get(), a.privacyButton.get()};
    for (size_t i = 0; i < row.size(); ++i) {
        // Five buttons, each 10 wide and 10 apart, touch edge to edge and span x = -25 to 25 of
        // the 60 units shown.
        s.quad(*row[i], -20 + static_cast<float>(i) * 10, -14, 10, 10);
    }
    s.quad(*a.countdown[1], 18, -36, 14, 14);
    s.quad(*a.newBestBadge, -15, -38, 20, 10);
}

} // namespace

int main(int argc, char** argv) {
    std::string outDir = "art-preview";
    uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: art_bank_preview [out-dir] [--seed N]\n");
            return 0;
        } else {
            outDir = arg;
        }
    }
    std::error_code ec;
    // A directory that already exists is no error here, though the call then returns false, so the
    // error code is tested instead of the result.
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "art_bank_preview: cannot create %s: %s\n", outDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    ArtBank bank = ArtBank::generate(seed);
    // Failed writes are counted and not fatal, so one bad file does not stop the others. The exit
    // code is 1 if the count is above zero.
    int failures = 0;
    for (const auto& t : bank.all()) {
        std::string path = outDir + "/" + t->name + ".png";
        std::vector<uint32_t> px(t->pixels(), t->pixels() + static_cast<size_t>(t->width()) * t->height());
        if (!writePng(path, t->width(), t->height(), px)) {
            std::fprintf(stderr, "art_bank_preview: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    // A 9:16 screen 60 units wide shows the whole road with some grass on each side.
    const float unitsWide = 60.f, unitsHigh = unitsWide * 16.f / 9.f;
    Screen play(540, 960, unitsWide);
    drawPlay(play, bank, unitsHigh);
    Screen menu(540, 960, unitsWide);
    drawMenu(menu, bank, unitsHigh);
    // The pairs hold pointers, so the screens are not copied, and both must outlive the loop.
    for (auto [screen, name] : {std::pair{&play, "mockupPlay"}, {&menu, "mockupMenu"}}) {
        std::string path = outDir + "/" + name + ".png";
        if (!screen->save(path)) {
            std::fprintf(stderr, "art_bank_preview: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    std::printf("art_bank_preview: %zu textures and 2 mock-ups in %s\n", bank.all().size(), outDir.c_str());
    return failures == 0 ? 0 : 1;
}
