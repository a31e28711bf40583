// Drawn frames of the prompts: every text of the reward prompt has real glyphs in the font chain, and
// captures of the prompts (the reward prompt in Russian, Korean and Japanese among them) are written to
// a folder for looking at: $SKARVEL_CAPTURE_DIR, or skarvel-prompt-captures in the temporary folder.

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "ads/prompts/AdPromptsScene.h"
#include "platform/core/Utf8.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Pixel.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/services/PreferenceStore.h"
#include "platform/ui/UiSystem.h"
#include "scenes/art/ArtBank.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

using namespace sk;

namespace {

/// The game's art, painted once for the whole test program.
const ArtBank& sharedArt() {
    static const ArtBank bank = ArtBank::generate();
    return bank;
}

std::filesystem::path captureDir() {
    const char* env = std::getenv("SKARVEL_CAPTURE_DIR");
    std::filesystem::path dir = env && *env
                                    ? std::filesystem::path(env)
                                    : std::filesystem::temp_directory_path() / "skarvel-prompt-captures";
    std::filesystem::create_directories(dir);
    return dir;
}

/// A game-like frame: road and grass under a camera, the ad prompts and the offer over them.
class Look : public ::testing::Test {
protected:
    Look() : e({.width = 720, .height = 1280, .drawing = true}) {
        const ArtBank& bank = sharedArt();
        SceneObject& cam = e->createObject("Camera");
        cam.transform().localPosition = {0, 0, -50};
        cam.addComponent<Camera>([](Camera& c) {
            c.orthographicSize = 37;
            c.backgroundColor = Color::rgb8(18, 24, 48);
        });
        quad("Grass", {0, 0, 20}, {160, 96}, bank.grass, {10, 6});
        quad("Road", {0, 0, 10}, {48, 96}, bank.road, {1, 2});
        art = {bank.panel, bank.coinIcon};
        addAdPrompts(*e, art);
        offer = &addRewardOffer(*e, art);
        AdCoVideoAdCalling::is_reward_btn = true;
        e.run(2);
    }

    void quad(const char* name, Vec3 at, Vec2 size, std::shared_ptr<Texture> tex, Vec2 tiling) {
        SceneObject& o = e->createObject(name);
        o.transform().localPosition = at;
        o.transform().localScale = {size.x, size.y, 1};
        o.addComponent<Renderer>([&](Renderer& r) {
            auto m = std::make_shared<Material>(std::move(tex), name);
            m->setTextureScale("_MainTex", tiling);
            r.setSharedMaterial(std::move(m));
        });
    }

    /// Captures the current frame; returns the picture read back.
    std::shared_ptr<Texture> capture(const std::string& name) {
        const std::string path = (captureDir() / (name + ".png")).string();
        EXPECT_TRUE(e->system<RenderSystem>().capturePng(path));
        std::cout << "capture: " << path << "\n";
        return Texture::loadPng(path);
    }

    sktest::TestEngine e;
    AdPromptArt art;
    AdCoVideoAdCalling* offer = nullptr;
};

/// How many pixels differ between two pictures of the same size inside a rectangle (top-left origin).
int differingPixels(const Texture& a, const Texture& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += a.row(y)[x] != b.row(y)[x] ? 1 : 0;
        }
    }
    return n;
}

TEST_F(Look, RewardPromptTextsHaveRealGlyphsAndEachLanguageDrawsItsOwn) {
    FontLibrary& fonts = e->system<RenderSystem>().fonts();
    ASSERT_TRUE(fonts.hasFonts());
    const char* languages[] = {"russian", "korean",     "japenese", "english", "spanish",
                               "france",  "portuguese", "german",   "italian"};
    std::vector<std::shared_ptr<Texture>> shots;
    for (const char* language : languages) {
        e->service<PreferenceStore>().SetString("language_select", language);
        offer->RewardRecieved();
        e.run(3, 0.2f); // past the panel's pop
        SceneObject& prompt = *offer->VideoAddCongoPrompt;
        for (const char* path : {"videoBg/lbl", "videoBg/lbl_2", "videoBg/okBtn/Label"}) {
            const std::string& text = prompt.findChild(path)->getComponent<UiLabel>()->text;
            for (size_t pos = 0; pos < text.size();) {
                const char32_t cp = decodeUtf8(text, pos);
                if (cp == U' ') {
                    continue;
                }
                FontLibrary::Glyph g;
                ASSERT_TRUE(fonts.glyph(cp, 40, true, g));
                EXPECT_NE(g.glyphIndex, 0)
                    << language << " " << path << " U+" << std::hex << static_cast<uint32_t>(cp);
            }
        }
        shots.push_back(capture(std::string("reward-") + language));
        ASSERT_TRUE(shots.back());
        EXPECT_EQ(shots.back()->width(), 720);
        EXPECT_EQ(shots.back()->height(), 1280);
    }
    // The title band (around canvas y 258, i.e. pixel rows 360..410 at this size) differs by language.
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GT(differingPixels(*shots[0], *shots[i], 120, 355, 600, 415), 200) << languages[i];
    }
}

TEST_F(Look, LoadingSorryAndOfferFramesAreCaptured) {
    capture("offer");
    SceneObject& root = *e->find("AdLoading");
    SceneObject& loading = *root.findChild("LoadingPrompt");
    loading.setActive(true);
    e.run(12, 0.5f); // six seconds in: 40 percent
    const auto loadingShot = capture("loading");
    loading.setActive(false);
    root.findChild("SorryPrompt")->setActive(true);
    e.run(3, 0.2f);
    const auto sorryShot = capture("sorry");
    ASSERT_TRUE(loadingShot && sorryShot);
    // The bar's fill reaches about 40 percent of its width: a pixel row through the bar is gold there
    // and dark track beyond.
    const int barRow = 640 + static_cast<int>(145 * 1280.f / 1280.f);
    const Color filled = unpackColor(loadingShot->row(barRow)[360 - 222 + 60]);
    const Color empty = unpackColor(loadingShot->row(barRow)[360 + 150]);
    EXPECT_GT(filled.r, 0.8f);
    EXPECT_GT(filled.g, 0.5f);
    EXPECT_LT(empty.r, 0.3f);
}

} // namespace
