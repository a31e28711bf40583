// The bands around the play view of "Tarrowind" on tall phones and wide windows.

#include "TarrowindFixture.h"

#include "gameplay/Destroyers.h"
#include "gameplay/Movers.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/adsdk/AdSandbox.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "scenes/ScreenBands.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace sk;
using namespace sktest;

namespace {

// The game fixture as an ordinary object, so that a test can choose the screen size itself and
// build several in turn. The using lines make the inherited helpers callable from test bodies and
// lambdas.
class Bands : public TarrowindFixture {
public:
    Bands(int w, int h, bool drawing = false) : TarrowindFixture(drawing, w, h) {
        load();
        run(2);
    }
    // The test base class leaves TestBody pure virtual; without this empty body no Bands could be
    // constructed.
    void TestBody() override {}
    using TarrowindFixture::engine;
    using TarrowindFixture::frame;
    using TarrowindFixture::gc;
    using TarrowindFixture::named;
    using TarrowindFixture::run;
    using TarrowindFixture::script;
    using TarrowindFixture::tapAt;

    ScreenBands& bands() { return *engine->findComponent<ScreenBands>(); }
    Camera& main() { return *gc().MainCam; }
    /// Taps the start button and runs until the count-down is over.
    void startRun() {
        tapAt(frame() + 1, "StartButton");
        // The limit of 600 frames turns a start that never comes into a failed assertion instead
        // of an endless loop.
        for (int i = 0; i < 600 && !gc().startGameFlag(); ++i) {
            run(1);
        }
        // A failing ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(gc().startGameFlag());
        run(40); // the in-game display has slid in
    }
    /// Screen pixels (origin bottom-left) where the main camera's mapping puts a world rectangle.
    Rect onScreen(Vec3 centre, Vec3 size) {
        // Two opposite corners are enough because the rectangle stays parallel to the screen axes.
        // The points may lie outside the main camera's own pixel rectangle, which is how objects
        // in a band get a position too.
        const Vec3 a = main().worldToScreenPoint({centre.x - size.x / 2, centre.y - size.y / 2, 0});
        const Vec3 b = main().worldToScreenPoint({centre.x + size.x / 2, centre.y + size.y / 2, 0});
        return {a.x, a.y, b.x - a.x, b.y - a.y};
    }
};

float area(Rect r) {
    return r.width * r.height;
}
bool inside(Rect inner, Rect outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}
// Mean of red, green and blue as 0..1, with red in the lowest byte and the top byte ignored. Pure
// blue, 0x00FF0000, gives 255 / 765, about 0.33.
float brightness(uint32_t packed) {
    const float r = static_cast<float>(packed & 0xFF), g = static_cast<float>((packed >> 8) & 0xFF),
                b = static_cast<float>((packed >> 16) & 0xFF);
    return (r + g + b) / (3 * 255.f);
}
// Rows are counted from the top of the screen, unlike pixelRect, whose y starts at the bottom.
float rowBrightness(const Framebuffer& fb, int row) {
    float sum = 0;
    for (int x = 0; x < fb.width(); ++x) {
        sum += brightness(fb.at(x, row));
    }
    return sum / static_cast<float>(fb.width());
}

} // namespace

TEST(ScreenBands, BandCamerasFillTheScreenAroundTheViewAtItsScaleAndFollowAResize) {
    struct Screen {
        int w, h;
        std::array<bool, 4> bands; // top, bottom, left, right
    };
    // The order matters: one scene goes from no bands to top and bottom, back to none, to left and
    // right, and to top and bottom again, so a camera left on from an earlier size is caught.
    const Screen screens[] = {
        {1080, 1920, {false, false, false, false}}, {1080, 2340, {true, true, false, false}},
        {1080, 2400, {true, true, false, false}},   {1080, 2520, {true, true, false, false}},
        {768, 1024, {false, false, false, false}},  {1280, 800, {false, false, false, false}},
        {2520, 1080, {false, false, true, true}},   {300, 1200, {true, true, false, false}},
    };
    // One scene, resized between frames as a desktop window is.
    Bands f(1080, 1920);
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        f.engine->setScreenSize(s.w, s.h);
        f.run(2);
        const Rect play = f.main().pixelRect();
        const Rect world = f.main().worldRect();
        EXPECT_NEAR(world.height, 74, 1e-3) << "the play view is camera fitting's alone";
        float covered = area(play);
        // The side value indexes both bandCameras and the expected flags, so top, bottom, left,
        // right has to be the order in both.
        for (int side = ScreenBands::Top; side <= ScreenBands::Right; ++side) {
            Camera& cam = *f.bands().bandCameras[static_cast<size_t>(side)];
            ASSERT_EQ(cam.enabled(), s.bands[static_cast<size_t>(side)]) << "side " << side;
            if (!cam.enabled()) {
                continue;
            }
            const Rect r = cam.pixelRect();
            covered += area(r);
            // Sharing an edge is allowed, hence the <= and >=; the rectangles only must not cover
            // common pixels.
            EXPECT_TRUE(r.x + r.width <= play.x || r.x >= play.x + play.width || r.y + r.height <= play.y ||
                        r.y >= play.y + play.height)
                << "side " << side << " overlaps the play view";
            // One projection over the screen: a world point lands on the same pixel through either camera.
            for (const Vec2 corner : {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y + r.height}}) {
                // Checking two opposite corners pins both scale and offset; with a single one, a
                // wrong scale could still match by chance.
                const Vec3 w = cam.screenToWorldPoint({corner.x, corner.y, 0});
                const Vec3 back = f.main().worldToScreenPoint(w);
                EXPECT_NEAR(back.x, corner.x, 1e-2);
                EXPECT_NEAR(back.y, corner.y, 1e-2);
            }
        }
        // Gaps make the sum too small and overlaps between bands too large. For 1080 x 2520 it is
        // 2721600, where neighbouring floats are 0.25 apart, so the tolerance of 1 absorbs
        // rounding but not a lost row.
        EXPECT_NEAR(covered, static_cast<float>(s.w) * static_cast<float>(s.h), 1.f) << "every pixel once";
    }
}

TEST(ScreenBands, RoadRunsOnAcrossTheEdgeWithTheSameScrollAndDarkensTowardTheScreenEdge) {
    Bands f(360, 800, true); // 9:20: bands of 80 pixels above and below the view
    f.startRun();
    RenderSystem& rs = f.engine->system<RenderSystem>();
    // A reference to the live framebuffer: its contents change with every frame run or rendered
    // below.
    const Framebuffer& fb = rs.framebuffer();
    const Rect play = f.main().pixelRect();
    // Turns bottom-based pixels into rows from the top. The view covers y 80..720, so its first
    // row is 800 - 720 = 80 and the bottom band starts at row 800 - 80 = 720.
    const int seamTop = 800 - static_cast<int>(play.y + play.height); // first row of the view, from the top
    const int seamBottom = 800 - static_cast<int>(play.y);            // first row of the bottom band
    ASSERT_EQ(seamTop, 80);
    ASSERT_EQ(seamBottom, 720);

    // Shaded: the rows next to the view are as bright as the view's own edge rows, the outer rows dark.
    f.run(1);
    EXPECT_NEAR(rowBrightness(fb, seamBottom), rowBrightness(fb, seamBottom - 1), 0.03f);
    EXPECT_LT(rowBrightness(fb, 799), 0.35f * rowBrightness(fb, seamBottom));
    EXPECT_GT(rowBrightness(fb, 799), 0.01f) << "shaded road, not black";
    EXPECT_LT(rowBrightness(fb, 0), 0.35f * rowBrightness(fb, seamTop - 1));

    // Without the shade and the display, the bands show exactly what one camera over the whole screen
    // shows of the play view's own road and grass, at two moments of the scroll.
    f.named("InGameUi").setActive(false);
    // Zero alpha makes the shades invisible while the objects and their renderers stay as they
    // are.
    for (const Ref<Renderer>& shade : f.bands().shades) {
        shade->sharedMaterial()->color.a = 0;
    }
    Renderer& road = f.gc().roadObj->requireComponent<Renderer>();
    Renderer& grass = f.gc().grassObj->requireComponent<Renderer>();
    for (int moment = 0; moment < 2; ++moment) {
        // The 37 further frames move the scroll on, so a band that matches at one offset only
        // would fail the second time.
        f.run(moment == 0 ? 1 : 37);
        // Has to be a copy, since the reference picture rendered below overwrites the same
        // framebuffer.
        const Framebuffer banded = fb;

        Camera& cam = f.main();
        const Rect savedRect = cam.rect;
        const float savedSize = cam.orthographicSize;
        const uint32_t savedMask = cam.cullingMask;
        constexpr int kGroundOnly = 20;
        // A layer of their own lets the mask pick just road and grass, so cars and other objects
        // stay out of the reference picture.
        road.layer = grass.layer = kGroundOnly;
        cam.rect = {0, 0, 1, 1};
        // Keeps the pixels per world unit unchanged when the camera grows from 640 to 800 rows:
        // the size is multiplied by 800 / 640 = 1.25, so 74 world units of height become 92.5.
        cam.orthographicSize = cam.orthographicSize * 800.f / play.height;
        cam.cullingMask = 1u << kGroundOnly;
        // With the band cameras off, the reference comes from the one main camera alone.
        for (const Ref<Camera>& band : f.bands().bandCameras) {
            band->setEnabled(false);
        }
        // Renders without running a frame, so the road has not scrolled since the copy was taken.
        rs.render();
        int differ = 0, compared = 0;
        for (int y = 0; y < 800; ++y) {
            // Rows of the view itself are skipped, as the copy shows the run's other objects
            // there.
            if (y >= seamTop && y < seamBottom) {
                continue;
            }
            for (int x = 0; x < 360; ++x, ++compared) {
                differ += std::abs(brightness(banded.at(x, y)) - brightness(fb.at(x, y))) > 2.f / 255;
            }
        }
        // The two bands hold 160 rows of 360 pixels, 57600 in all, so up to 288 may differ by more
        // than two brightness steps of 255.
        EXPECT_LE(differ, compared / 200) << "moment " << moment;
        // Camera and layers are put back so that the frames before the second moment run with the
        // game's normal view.
        cam.rect = savedRect;
        cam.orthographicSize = savedSize;
        cam.cullingMask = savedMask;
        road.layer = grass.layer = 0;
    }
}

TEST(ScreenBands, TheRunGoesTheSameOnATallPhoneAsOnA916One) {
    // Everything that spawns, moves, leaves the view or is counted: the same frame by frame, since the
    // bands show nothing of the run and nothing in them counts as in view.
    const auto play = [](int w, int h) {
        Bands f(w, h);
        f.tapAt(f.frame() + 1, "StartButton");
        const char* tilts[] = {"0.3", "0", "-0.35", "0.1", "0", "0.4", "-0.2", "0"};
        for (int i = 0; i < 8; ++i) {
            // The tilts fall 240, 330 and so on up to 870 frames after the current one, the same
            // in both runs; the last one sets the tilt back to zero for the rest.
            f.script.at(f.frame() + 240 + i * 90, "tilt", {tilts[i], "-1", "0"});
        }
        std::vector<std::string> frames;
        for (int i = 0; i < 1500; ++i) {
            f.run(1);
            int traffic = 0, cautions = 0, trees = 0, visible = 0;
            for (SceneObject* o : f.engine->objects()) {
                // Templates and objects already destroyed are not part of the run and would
                // distort the counts.
                if (o->isTemplate() || o->destroyed()) {
                    continue;
                }
                traffic += o->getComponent<TrafficCarController>() != nullptr;
                cautions += o->getComponent<CautionMovement>() != nullptr;
                trees += o->getComponent<TreesMovement>() != nullptr;
                if (const Renderer* r = o->getComponent<Renderer>(); r && r->layer == 0) {
                    visible += r->isVisible();
                }
            }
            // One string per frame lets a mismatch print all seven values at once. Score, fuel and
            // isDead are static and outlive a Bands object, so the runs can only match if both
            // start them from the same values.
            frames.push_back(
                std::to_string(ScoreIndicater::ScoreCount) + " " + std::to_string(ScoreIndicater::FuelCount) +
                " " + std::to_string(PlayerCarController::isDead) + " " + std::to_string(traffic) + " " +
                std::to_string(cautions) + " " + std::to_string(trees) + " " + std::to_string(visible));
        }
        return frames;
    };
    const std::vector<std::string> normal = play(450, 800);
    // Same width, so the same scale: the extra 200 rows become a band of 100 above and one below
    // the view.
    const std::vector<std::string> tall = play(450, 1000);
    ASSERT_EQ(normal.size(), tall.size());
    // Stops at the first differing frame, because later differences would mostly follow from that
    // one.
    for (size_t i = 0; i < normal.size(); ++i) {
        ASSERT_EQ(normal[i], tall[i]) << "frame " << i;
    }
}

TEST(ScreenBands, DisplayMovesIntoTheTopBandAndTheBannerSitsInTheBottomBandWhereTheyFit) {
    struct Screen {
        int w, h;
        bool displayInBand, bannerInBand;
    };
    const Screen screens[] = {
        {1080, 1920, false, false}, // 9:16: no band, both stay where they are
        {1080, 2160, false, false}, // 9:18: bands too low for either
        {1080, 2280, true, true},   // 9:19: both just fit
        {1080, 2340, true, true},   // 9:19.5
        {1080, 2400, true, true},   // 9:20
        {1080, 2520, true, true},   // 9:21
        {2520, 1080, false, false}, // side bands only
    };
    // Starting at 9:16 puts the plates at their normal place, which the sizes below are compared
    // with.
    Bands f(1080, 1920);
    f.startRun();
    SceneObject& score = f.named("ScorePlate");
    SceneObject& fuel = f.named("FuelPlate");
    // Taken before any resize. The last screen has no top band and follows several that do, so it
    // checks that the plates come back to this height.
    const float restY = score.transform().position().y;
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        f.engine->setScreenSize(s.w, s.h);
        f.run(2);
        const Rect play = f.main().pixelRect();
        const Rect top = ScreenBands::bandRects(f.engine->screenSize(), play)[ScreenBands::Top];
        EXPECT_EQ(f.bands().topItemsInBand(), s.displayInBand);
        for (SceneObject* plate : {&score, &fuel}) {
            // The main camera's mapping serves for plates in the band as well, since the band
            // cameras continue the same projection.
            const Rect r = f.onScreen(plate->transform().position(), plate->transform().lossyScale());
            if (s.displayInBand) {
                EXPECT_TRUE(inside(r, top)) << plate->name();
            } else {
                EXPECT_FLOAT_EQ(plate->transform().position().y, restY) << plate->name();
                EXPECT_TRUE(inside(r, play)) << plate->name();
            }
        }
        const Rect banner = sandboxBannerRect(f.engine->screenSize(), 50, false);
        // The banner fits when its top edge is no higher than the view's bottom edge. That edge is
        // at y 120 for 1080 x 2160, which is too low, and at 180 for 1080 x 2280, which is enough.
        // Comparing with the flag also fails when a banner fits unexpectedly.
        EXPECT_EQ(banner.y + banner.height <= play.y + 0.5f, s.bannerInBand);
    }
}
