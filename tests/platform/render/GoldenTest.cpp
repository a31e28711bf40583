// Golden-image tests: small scenes drawn by the render system and compared, pixel for pixel, with the
// PNGs in tests/platform/render/golden/. When a change to drawing is intended, regenerate them on
// purpose by running this program with the environment variable SKARVEL_UPDATE_GOLDEN=1, look at the
// new images, and commit them with the change. A mismatch writes the frame drawn to the test's
// temporary folder for comparison.

#include "RenderFixture.h"

#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace sk;
using sktest::RenderScene;

namespace {

void expectGolden(const Framebuffer& fb, const std::string& name) {
    const std::string path = std::string(SKARVEL_RENDER_GOLDEN_DIR) + "/" + name;
    if (const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(fb.writePng(path)) << path;
        std::printf("golden image written: %s\n", path.c_str());
    }
    std::shared_ptr<Texture> golden;
    try {
        golden = Texture::loadPng(path);
    } catch (const IoError& e) {
        FAIL() << e.what() << " (run with SKARVEL_UPDATE_GOLDEN=1 to create it)";
    }
    ASSERT_EQ(golden->width(), fb.width());
    ASSERT_EQ(golden->height(), fb.height());
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < fb.height(); ++y) {
        for (int x = 0; x < fb.width(); ++x) {
            if (fb.at(x, y) != golden->pixels()[y * fb.width() + x]) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    if (differing > 0) {
        const std::string actual =
            (std::filesystem::path(::testing::TempDir()) / ("actual-" + name)).string();
        fb.writePng(actual);
        ADD_FAILURE() << differing << " pixels differ from " << path << ", first at (" << firstX << ", "
                      << firstY << "); this frame: " << actual;
    }
}

// A road-like tile: grey tarmac, a dashed yellow centre line, white edges. Nearest filtering.
std::shared_ptr<Texture> roadTile() {
    auto t = std::make_shared<Texture>(16, 16, FilterMode::Nearest);
    t->name = "road";
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            Color c = ((x + y) % 5 == 0) ? Color::rgb8(96, 96, 104) : Color::rgb8(80, 80, 88);
            if (x == 0 || x == 15) {
                c = Color::rgb8(235, 235, 235);
            } else if ((x == 7 || x == 8) && y < 8) {
                c = Color::rgb8(240, 200, 40);
            }
            t->setPixel(x, y, c);
        }
    }
    return t;
}

// A soft disc with a bright rim, transparent outside. Bilinear filtering.
std::shared_ptr<Texture> discSprite() {
    auto t = std::make_shared<Texture>(16, 16, FilterMode::Bilinear);
    t->name = "disc";
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const float dx = x - 7.5f, dy = y - 7.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 7.5f;
            const float a = d < 1 ? 1 - d * d * 0.6f : 0;
            const float shade = 0.6f + 0.4f * (1 - d);
            t->setPixel(x, y, d < 1 ? Color{shade, shade, shade, a} : Color{0, 0, 0, 0});
        }
    }
    return t;
}

} // namespace

TEST(Golden, SceneWithScrolledTextureSpriteTextAndTwoViewports) {
    RenderScene s(320, 200);
    // Main camera: 10 units high, 20 pixels per unit.
    s.camera({0, 0, -10}, 5);
    // Inset: top-right, its own part of the world at twice the scale, on a dark blue background.
    Camera& inset = s.camera({100, 0, -10}, 2.5f, {0.66f, 0.6f, 0.32f, 0.38f}, 1, "inset");
    inset.backgroundColor = Color::rgb8(20, 30, 60);
    auto marker = std::make_shared<Material>(discSprite(), "marker");
    marker->color = Color{0.3f, 1, 0.5f, 1};
    s.quad("marker", {99, 0.5f, 0}, {3, 3, 1}, marker);
    auto stripe = std::make_shared<Material>(roadTile(), "stripe");
    s.quad("stripe", {102, 0, 1}, {2, 8, 1}, stripe);

    auto road = std::make_shared<Material>(roadTile(), "road");
    road->setTextureScale("_MainTex", {3, 2});
    road->setTextureOffset("_MainTex", {0.25f, 10.375f}); // scrolled well past one repeat
    s.quad("road", {0, 0, 5}, {16, 10, 1}, road);

    auto glow = std::make_shared<Material>(discSprite(), "glow");
    glow->color = Color{1, 0.6f, 0.3f, 0.8f};
    s.quad("sprite", {2, 1, 2}, {6, 4, 1}, glow);

    s.rt.createObject("title").addComponent<TextMesh>([](TextMesh& t) {
        t.text = "Skarvel Скарвел 스카벨 スカベル";
        t.characterSize = 1;
        t.color = Color::rgb8(255, 255, 255);
    });
    s.rt.find("title")->transform().localPosition = {0, -3.6f, 1};

    expectGolden(s.frame(), "scene.png");
}

TEST(Golden, TextAnchorsSizesAndBold) {
    RenderScene s(240, 120);
    Camera& cam = s.camera({0, 0, -10}, 3); // 20 pixels per unit
    cam.backgroundColor = Color::rgb8(30, 60, 40);
    const auto label = [&](const char* text, Vec3 pos, TextAnchor anchor, float size, bool bold,
                           Color color) {
        SceneObject& o = s.rt.createObject(text);
        o.transform().localPosition = pos;
        o.addComponent<TextMesh>([&](TextMesh& t) {
            t.text = text;
            t.anchor = anchor;
            t.characterSize = size;
            t.bold = bold;
            t.color = color;
        });
    };
    label("Score:1234", {-5.7f, 2.7f, 0}, TextAnchor::UpperLeft, 0.8f, false, Color::rgb8(255, 255, 255));
    label("Fuel:1000", {5.7f, 2.7f, 0}, TextAnchor::UpperRight, 0.8f, true, Color::rgb8(255, 220, 60));
    label("Best\nСчёт 점수 スコア", {0, 0, 0}, TextAnchor::MiddleCenter, 1, false, Color{1, 1, 1, 0.85f});
    label("Playagain", {0, -2.7f, 0}, TextAnchor::LowerCenter, 1.2f, true, Color::rgb8(120, 200, 255));
    expectGolden(s.frame(), "text.png");
}
