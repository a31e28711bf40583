/*
 * Checks how camSet fits a camera to the screen: the viewport on wide and tall screens, and the
 * world-space sizes and edge points it reports. Each case builds an engine with its own screen
 * size, adds the camera through cameraWith and runs a frame before reading results.
 */
#include "shell/camSet.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

using namespace sk;

namespace {
camSet& cameraWith(sktest::TestEngine& e, bool isMain, Constraint c = Constraint::Portrait,
                   float units = 10) {
    SceneObject& o = e->createObject("Main Camera");
    // Away from the origin, so that edge points must include the camera position: with a height of
    // 10 the top edge lies at -11 + 5 = -6.
    o.transform().localPosition = {2, -11, -10};
    o.addComponent<Camera>();
    return o.addComponent<camSet>([&](camSet& s) {
        s.is_set = true;
        s.is_Main = isMain;
        s.constraint = c;
        s.UnitsSize = units;
    });
}
} // namespace

TEST(CamSet, LandscapeViewportExamples) {
    struct Case {
        int w, h;
        bool isMain;
        float width, x;
    };
    // The narrowed viewport is centred, so x is half of what the width leaves: (1 - 0.76157) / 2 =
    // 0.11921. Both main-camera rows end at the same shape, as 1920 / 1080 * 0.99956 and 2520 /
    // 1080 * 0.76157 are each about 1.777.
    const Case cases[] = {
        {1920, 1080, false, 1.0f, 0.0f},
        {1920, 1080, true, 0.99956f, 0.00022f},
        {2520, 1080, true, 0.76157f, 0.11921f},
    };
    for (const Case& c : cases) {
        sktest::TestEngine e({.width = c.w, .height = c.h});
        camSet& cs = cameraWith(e, c.isMain);
        e.run(1);
        const Rect r = cs.camera->rect;
        EXPECT_NEAR(r.width, c.width, 1e-4) << c.w << "x" << c.h << " main " << c.isMain;
        EXPECT_NEAR(r.x, c.x, 1e-4);
        EXPECT_FLOAT_EQ(r.height, 1.0f);
        EXPECT_FLOAT_EQ(r.y, 0.0f);
    }
}

TEST(CamSet, PortraitScreensKeepAFullViewport) {
    for (auto [w, h] :
         {std::pair{1080, 1920}, std::pair{720, 1280}, std::pair{1080, 2340}, std::pair{450, 800}}) {
        sktest::TestEngine e({.width = w, .height = h});
        camSet& cs = cameraWith(e, true);
        e.run(1);
        EXPECT_NEAR(cs.camera->rect.width * cs.camera->rect.height, 1.0f, 2e-3) << w << "x" << h;
    }
}

TEST(CamSet, UnitsSizeFixesHeightOrWidth) {
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{1440, 2960}, std::pair{1536, 2048}}) {
        sktest::TestEngine e({.width = w, .height = h});
        camSet& portrait = cameraWith(e, false, Constraint::Portrait, 10);
        portrait.is_set = false;
        e.run(1);
        EXPECT_FLOAT_EQ(portrait.Height(), 10.0f);
        EXPECT_NEAR(portrait.Width(), 10.0f * static_cast<float>(w) / static_cast<float>(h), 1e-4);
        EXPECT_EQ(portrait.TopRight(), (Vec3{2 + portrait.Width() / 2, -11 + 5, 0}));
        // Portrait holds the height at UnitsSize and Landscape holds the width. At 1080x1920 the
        // width goes from 10 * 1080 / 1920 = 5.625 to 10, read after another frame.
        portrait.constraint = Constraint::Landscape;
        e.run(1);
        EXPECT_NEAR(portrait.Width(), 10.0f, 1e-4);
        EXPECT_EQ(portrait.BottomCenter().x, 2.0f);
    }
}
