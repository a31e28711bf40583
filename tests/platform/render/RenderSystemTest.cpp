#include "RenderFixture.h"

#include "platform/core/Error.h"
#include "platform/core/MappedFile.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/Rasterizer.h"
#include "support/Recorder.h"
#include "support/ResidentPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sk;
using sktest::CallLog;
using sktest::Recorder;
using sktest::RenderScene;
using sktest::solidMaterial;
using sktest::solidTexture;

namespace {

constexpr uint32_t kRed = packRgba8(255, 0, 0, 255);
constexpr uint32_t kGreen = packRgba8(0, 255, 0, 255);
constexpr uint32_t kBlue = packRgba8(0, 0, 255, 255);
constexpr uint32_t kBlack = packRgba8(0, 0, 0, 255);

// Matches whole entries, so "a:invisible" counts the calls of the recorder tagged "a" alone.
size_t count(const CallLog& log, const std::string& entry) {
    return static_cast<size_t>(std::count(log.calls.begin(), log.calls.end(), entry));
}

// Destroys its object when it leaves the view, as the game's destroyers do.
class LeaveDestroyer : public Component {
    SK_COMPONENT(LeaveDestroyer)
    void onBecameInvisible() override { runtime().destroy(object()); }
};

// Stands for a faulty handler: the exception has to end up in the log and must not stop the frame.
class ThrowsWhenInvisible : public Component {
    SK_COMPONENT(ThrowsWhenInvisible)
    void onBecameInvisible() override { throw ConfigurationError("boom"); }
};

} // namespace

// --- visibility --------------------------------------------------------------------------------------

TEST(Visibility, LeavingTheViewIsReportedOncePerChangeToEveryComponent) {
    CallLog log; // outlives the scene, whose teardown still records
    RenderScene s(100, 100);
    s.camera({0, 0, -10}, 5); // sees x, y in [-5, 5]
    Renderer& r = s.quad("car", {0, 30, 0}, {2, 2, 1}, solidMaterial(Color::white()));
    SceneObject& car = r.object();
    // Two recorders sit on one object, so a report that reached just the first component would
    // show up as a missing "b" entry.
    car.addComponent<Recorder>([&](Recorder& c) {
        c.log = &log;
        c.tag = "a";
    });
    car.addComponent<Recorder>([&](Recorder& c) {
        c.log = &log;
        c.tag = "b";
    });
    // Adds up both recorders, so the total grows by two each time the car leaves the view: 2, then
    // 4, then 6.
    const auto invisibleCalls = [&] { return count(log, "a:invisible") + count(log, "b:invisible"); };

    // Spawned above the view: never seen, never reported.
    s.frame();
    s.frame();
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(invisibleCalls(), 0u);
    // In view, then out: one report per component, and no more while it stays out.
    car.transform().localPosition = {0, 5.9f, 0}; // the edge at 4.9 is inside
    s.frame();
    EXPECT_TRUE(r.isVisible());
    // The quad is 2 units high, so its upper edge is at -5.1, just below the view.
    car.transform().localPosition = {0, -6.1f, 0};
    s.frame();
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(count(log, "a:invisible"), 1u);
    EXPECT_EQ(count(log, "b:invisible"), 1u);
    s.frame();
    s.frame();
    EXPECT_EQ(invisibleCalls(), 2u);
    // Back in and out again: reported again.
    car.transform().localPosition = {0, 0, 0};
    s.frame();
    // This time the exit is sideways: the right edge is at -6, left of the view's -5.
    car.transform().localPosition = {-7, 0, 0};
    s.frame();
    EXPECT_EQ(invisibleCalls(), 4u);
    // Disabling a visible renderer hides it.
    car.transform().localPosition = {0, 0, 0};
    s.frame();
    // The car has not moved and would still be in view, so the change to invisible comes from the
    // disabling alone.
    r.setEnabled(false);
    s.frame();
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(invisibleCalls(), 6u);
}

TEST(Visibility, AnyCameraKeepsAnObjectVisibleAndLayersAreRespected) {
    RenderScene s(100, 100);
    s.camera({0, 0, -10}, 5);
    // Looks at a region 100 units away from the first camera, so an object near x = 100 can be
    // seen by this camera only.
    Camera& side = s.camera({100, 0, -10}, 5, {0.5f, 0, 0.5f, 1});
    Renderer& r = s.quad("thing", {0, 0, 0}, {1, 1, 1}, solidMaterial(Color::white()));
    s.rs.setDrawingEnabled(false); // visibility does not need pixels
    s.frame();
    EXPECT_TRUE(r.isVisible());
    // Out of the first camera's view and into the side camera's, between two frames: being seen by
    // either one is enough.
    r.object().transform().localPosition = {101, 0, 0};
    s.frame();
    EXPECT_TRUE(r.isVisible());
    // The side camera's viewport is half as wide: it shows x in [97.5, 102.5].
    r.object().transform().localPosition = {103.4f, 0, 0};
    s.frame();
    EXPECT_FALSE(r.isVisible());
    r.object().transform().localPosition = {101, 0, 0};
    r.layer = 3;
    // Clears bit 3 and keeps the others, so the quad is inside the side camera's view but on a
    // layer it does not show.
    side.cullingMask = ~(1u << 3);
    s.frame();
    EXPECT_FALSE(r.isVisible());
    // The opposite mask, with only bit 3 set, must bring the same quad back.
    side.cullingMask = 1u << 3;
    s.frame();
    EXPECT_TRUE(r.isVisible());
    // A camera on an inactive object no longer counts as a viewer, and the first camera is too far
    // away to take over.
    side.object().setActive(false);
    s.frame();
    EXPECT_FALSE(r.isVisible());
    // Drawing was off before the first frame, so no picture was ever allocated.
    EXPECT_TRUE(s.rs.framebuffer().empty());
}

TEST(Visibility, HandlersMayDestroyTheObjectAndFailuresAreLogged) {
    RenderScene s(100, 100);
    s.camera({0, 0, -10}, 5);
    Renderer& a = s.quad("traffic", {0, 0, 0}, {1, 1, 1}, solidMaterial(Color::white()));
    a.object().addComponent<LeaveDestroyer>();
    // A handle that can still be asked whether the object lives; the references a and a.object()
    // must not be used after the next frame destroys it.
    ObjectRef traffic = a.object();
    Renderer& b = s.quad("broken", {2, 0, 0}, {1, 1, 1}, solidMaterial(Color::white()));
    b.object().addComponent<ThrowsWhenInvisible>();
    s.frame();
    // Both objects leave in the same frame, so one step has to cope with a destroying handler and
    // with a throwing one.
    a.object().transform().localPosition = {0, 20, 0};
    b.object().transform().localPosition = {0, -20, 0};
    s.frame();
    EXPECT_FALSE(traffic.alive());
    EXPECT_TRUE(s.rt.log().contains("handler onBecameInvisible: boom"));
    // The destroyed renderer is gone from the system: later frames run normally.
    s.frame();
    EXPECT_FALSE(b.isVisible());
}

// --- materials ------------------------------------------------------------------------------------

TEST(Materials, PerObjectCopyLeavesTheSharedMaterialAlone) {
    RenderScene s(20, 10);
    s.camera({0, 0, -10}, 5); // 1 pixel per unit
    // Two texels, red then green, stretched over a 10 pixel quad: each fills 5 pixels, so the
    // sampled columns 0, 5, 10 and 15 fall at the start of a colour band.
    auto strip = std::make_shared<Texture>(2, 1, FilterMode::Nearest);
    strip->pixels()[0] = kRed;
    strip->pixels()[1] = kGreen;
    auto shared = std::make_shared<Material>(strip, "road");
    Renderer& left = s.quad("left", {-5, 0, 0}, {10, 10, 1}, shared);
    Renderer& right = s.quad("right", {5, 0, 0}, {10, 10, 1}, shared);

    // The first call to material() replaces the renderer's shared entry with a copy, which
    // sharedMaterial() then returns as well; the other quad keeps the original.
    std::shared_ptr<Material> own = left.material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name, "road (Instance)");
    EXPECT_EQ(left.material(), own) << "the copy is made once";
    EXPECT_EQ(left.sharedMaterial(), own);
    EXPECT_EQ(right.sharedMaterial(), shared);
    // Half the width of the strip is one texel. At pixel 0 the sample moves from red to green, and
    // at pixel 5 it runs past 1 and wraps round to red.
    own->setTextureOffset("_MainTex", {0.5f, 0});
    EXPECT_EQ(shared->textureOffset("_MainTex"), (Vec2{0, 0}));

    const Framebuffer& fb = s.frame();
    EXPECT_EQ(fb.at(0, 5), kGreen) << "left half scrolled by one texel";
    EXPECT_EQ(fb.at(5, 5), kRed);
    EXPECT_EQ(fb.at(10, 5), kRed) << "right half unscrolled";
    EXPECT_EQ(fb.at(15, 5), kGreen);

    // A copy of the object shares the copy until it asks for its own.
    SceneObject& clone = s.rt.instantiate(left.object(), {-5, 0, 0});
    Renderer& cloned = *clone.getComponent<Renderer>();
    EXPECT_EQ(cloned.sharedMaterial(), own);
    EXPECT_NE(cloned.material(), own);
    EXPECT_EQ(left.material(), own);
}

TEST(Materials, ACopyInADestroyedCopysMemoryUsesTheTemplatesMaterials) {
    RenderScene s(10, 10);
    s.camera({0, 0, -10}, 5);
    auto shared = solidMaterial(Color::white(), "car");
    SceneObject& templ = s.rt.createTemplate("car");
    templ.transform().localScale = {4, 4, 1};
    templ.addComponent<Renderer>([&](Renderer& r) { r.sharedMaterials = {shared}; });
    SceneObject& first = s.rt.instantiate(templ, {0, 0, 0});
    Renderer& used = first.requireComponent<Renderer>();
    // Gives the first instance a material of its own, a state that must not leak into the next
    // instance.
    used.material()->color = Color{0, 0, 1, 1};
    EXPECT_EQ(s.frame().at(5, 5), kBlue);
    EXPECT_TRUE(used.isVisible());
    // Kept only to compare addresses; it must not be dereferenced once the object is destroyed.
    const Renderer* memory = &used;
    s.rt.destroy(first);
    // A step after destroy() lets the object really go, so that its memory can be handed out
    // again.
    s.frame();

    SceneObject& second = s.rt.instantiate(templ, {0, 0, 0});
    Renderer& fresh = second.requireComponent<Renderer>();
    // Without the same address the checks below would prove nothing about leftovers, so the test
    // stops here if it differs.
    ASSERT_EQ(&fresh, memory) << "the destroyed renderer's memory is reused";
    EXPECT_EQ(fresh.sharedMaterial(), shared);
    EXPECT_FALSE(fresh.isVisible());
    EXPECT_NE(fresh.material(), shared) << "asks for a copy of its own again";
    // White shows that the second copy was made from the template's material and not from the blue
    // one of the destroyed instance.
    EXPECT_EQ(s.frame().at(5, 5), packRgba8(255, 255, 255, 255));
}

TEST(Materials, MaterialsCopiesEveryEntryAndFailsWithoutOne) {
    RenderScene s(10, 10);
    auto m0 = solidMaterial(Color::white(), "a");
    auto m1 = solidMaterial(Color::white(), "b");
    Renderer& r = s.quad("multi", {0, 0, 0}, {1, 1, 1}, m0);
    r.sharedMaterials.push_back(m1);
    // The returned reference is to the renderer's own list, so asking again gives the same address
    // and no new copies.
    auto& own = r.materials();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NE(own[0], m0);
    EXPECT_NE(own[1], m1);
    EXPECT_EQ(&own, &r.materials());
    // Holds the first copy alive, so that the comparison after the replacement cannot meet a new
    // material at a reused address.
    auto first = own[0];
    EXPECT_EQ(r.materials()[0], first) << "no second copy";
    // Replacing an entry with a shared material makes it shared again until the next access.
    r.sharedMaterials[0] = m0;
    // Assigning m0 puts a shared material back, so the next access copies it again: the result is
    // neither m0 nor the earlier copy.
    EXPECT_NE(r.material(), m0);
    EXPECT_NE(r.material(), first);

    // With no materials at all, material() has nothing to copy and throws, while the two calls
    // that can express "none" return null and an empty list.
    Renderer& bare = s.rt.createObject("bare").addComponent<Renderer>();
    EXPECT_THROW(bare.material(), ConfigurationError);
    EXPECT_EQ(bare.sharedMaterial(), nullptr);
    EXPECT_TRUE(bare.materials().empty());
}

TEST(Materials, MainTextureSwapOnASharedMaterialShowsOnEveryRenderer) {
    RenderScene s(20, 10);
    s.camera({0, 0, -10}, 5);
    auto fuel = solidMaterial(Color::white(), "fuelCar");
    auto frameA = solidTexture(Color::rgb8(255, 0, 0));
    auto frameB = solidTexture(Color::rgb8(0, 0, 255));
    fuel->setMainTexture(frameA);
    s.quad("fuel1", {-5, 0, 0}, {4, 4, 1}, fuel);
    s.quad("fuel2", {5, 0, 0}, {4, 4, 1}, fuel);
    const Framebuffer& fb = s.frame();
    EXPECT_EQ(fb.at(5, 5), kRed);
    EXPECT_EQ(fb.at(15, 5), kRed);
    // Neither renderer has asked for its own material, so a single change reaches both quads,
    // whose centres are at pixels 5 and 15.
    fuel->setMainTexture(frameB);
    s.frame();
    EXPECT_EQ(fb.at(5, 5), kBlue);
    EXPECT_EQ(fb.at(15, 5), kBlue);
}

TEST(Materials, FadeDrivesTheObjectsOwnAlpha) {
    RenderScene s(10, 10);
    s.camera({0, 0, -10}, 5);
    auto shared = solidMaterial(Color::white());
    Renderer& logo = s.quad("logo", {0, 0, 0}, {10, 10, 1}, shared);
    // Goes through the interface, as a fade that does not know the concrete component would.
    Fadeable& fade = logo;
    EXPECT_EQ(fade.fadeAlpha(), 1.f);
    fade.setFadeAlpha(0);
    EXPECT_EQ(fade.fadeAlpha(), 0.f);
    // Fading goes to the renderer's own copy; otherwise every object using the shared material
    // would fade along.
    EXPECT_EQ(shared->color.a, 1.f);
    EXPECT_EQ(s.frame().at(5, 5), kBlack);
    fade.setFadeAlpha(0.5f);
    // Half of white over the black background is 127.5, which rounds to 128; the framebuffer's own
    // alpha stays at 255.
    EXPECT_EQ(s.frame().at(5, 5), packRgba8(128, 128, 128, 255));

    TextMesh& text = s.rt.createObject("label").addComponent<TextMesh>();
    // A text mesh keeps its alpha in its own colour, so it can be faded without having any
    // material.
    static_cast<Fadeable&>(text).setFadeAlpha(0.25f);
    EXPECT_EQ(text.color.a, 0.25f);
}

TEST(Materials, MappedTexturesNothingReadsGiveTheirPagesBackAndDrawTheSameAfterwards) {
    // Three 64 x 64 pictures in files of their own: one drawn moving sideways (read every frame), one
    // on an object that is not shown, one whose last holder lets go while the system looks after it.
    const std::string dir = (std::filesystem::path(::testing::TempDir()) / "mapped-render").string();
    std::filesystem::create_directories(dir);
    const auto mapped = [&](const std::string& name, uint32_t seed) {
        // Each file holds 64 x 64 x 4 = 16384 bytes. The seed changes the red channel, so the
        // pictures differ, and an alpha of 255 keeps them opaque.
        std::vector<uint32_t> px(64 * 64);
        for (size_t i = 0; i < px.size(); ++i) {
            px[i] = packRgba8(static_cast<uint32_t>(i * seed & 255), static_cast<uint32_t>(i >> 6), 90, 255);
        }
        const std::string path = dir + "/" + name;
        // The stream is a temporary that is destroyed at the end of this statement, so the data is
        // written out before the file is opened for mapping.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size() * 4));
        size_t size = 0;
        const int fd = ::open(path.c_str(), O_RDONLY);
        // A mapping outlives the descriptor it was made from, so the descriptor can be closed at
        // once; the shared pointer keeps the mapping for the texture.
        std::shared_ptr<const void> m = mapFileReadOnly(fd, size);
        ::close(fd);
        auto t =
            Texture::fromMappedPixels(64, 64, FilterMode::Nearest, m, static_cast<const uint32_t*>(m.get()));
        (void)t->isOpaque(); // read now, as a first draw would
        return t;
    };
    RenderScene s(64, 64);
    s.camera({0, 0, -10}, 5);
    auto car = mapped("car.bin", 3), menu = mapped("menu.bin", 5), gone = mapped("gone.bin", 7);
    Renderer& carQuad = s.quad("car", {0, 0, 0}, {6, 6, 1}, std::make_shared<Material>(car));
    s.quad("menu", {0, 0, 0}, {6, 6, 1}, std::make_shared<Material>(menu)).object().setActive(false);
    // The plain texture has no file behind it; it is listed to check that such an entry does no
    // harm among mapped ones.
    s.rs.releaseWhenIdle({car, menu, gone, solidTexture(Color::white())});
    gone.reset();
    // The opacity check read the pixels, so pages are resident before any frame runs. Without this
    // the later zero could be true from the start.
    EXPECT_GT(sktest::residentKb(dir + "/menu.bin"), 0);
    // Runs enough frames for an unread texture to count as idle. The car's offset cycles from 0 to
    // 1.48 units, which keeps the 6 unit quad inside the view.
    for (int f = 0; f < 12; ++f) {
        carQuad.object().transform().localPosition.x = 0.37f * static_cast<float>(f % 5);
        s.frame();
    }
    EXPECT_EQ(sktest::residentKb(dir + "/menu.bin"), 0);
    EXPECT_GT(sktest::residentKb(dir + "/car.bin"), 0);

    // The pictures drawn from pages read again are those of the same pixels in memory.
    menu->releaseIfIdle();
    // Hiding the car stops the reads that kept its pages resident, so it now goes idle like the
    // menu did.
    carQuad.object().setActive(false);
    for (int f = 0; f < 12; ++f) {
        s.frame();
    }
    EXPECT_EQ(sktest::residentKb(dir + "/car.bin"), 0);
    carQuad.object().setActive(true);
    // A copy and not a reference, because the next frame overwrites the framebuffer.
    const Framebuffer drawn = s.frame();
    // Swaps the mapped texture for one with the same pixels in ordinary memory. The quad stays
    // where it is, so any difference would come from the pages read back from the file.
    carQuad.sharedMaterials[0] = std::make_shared<Material>(std::make_shared<Texture>(*car));
    carQuad.sharedMaterials[0]->mainTexture()->pixels(); // its own copy
    EXPECT_EQ(std::memcmp(s.frame().pixels(), drawn.pixels(), 64 * 64 * 4), 0);
    std::filesystem::remove_all(dir);
}

// --- drawing ---------------------------------------------------------------------------------------

TEST(Drawing, BackToFrontByDepthThenSortingOrderThenCreation) {
    RenderScene s(10, 10);
    s.camera({0, 0, -10}, 5);
    // Nearer (smaller z) wins even when created first.
    s.quad("near", {-3, 3, 1}, {2, 2, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    // Created later but farther from the camera, so creation order alone would wrongly put green
    // on top.
    s.quad("far", {-3, 3, 2}, {2, 2, 1}, solidMaterial(Color::rgb8(0, 255, 0)));
    // Same z: the higher sorting order wins.
    Renderer& top = s.quad("top", {3, 3, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    // Created before "below", so only the sorting order can keep it on top.
    top.sortingOrder = 1;
    s.quad("below", {3, 3, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(0, 255, 0)));
    // Same z and order: a child created after its parent draws over it.
    Renderer& parent = s.quad("parent", {0, -3, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(0, 255, 0)));
    // Its local scale of 1 inside a parent scaled by 2 covers exactly the parent's area, so blue
    // there means that the child was drawn last.
    s.quad("child", {0, 0, 0}, {1, 1, 1}, solidMaterial(Color::rgb8(0, 0, 255)), &parent.object());
    const Framebuffer& fb = s.frame();
    // At 1 pixel per unit with the view centre at (5, 5), world (-3, 3) lands on column -3 + 5 = 2
    // and row 5 - 3 = 2.
    EXPECT_EQ(fb.at(2, 2), kRed);
    EXPECT_EQ(fb.at(8, 2), kRed);
    EXPECT_EQ(fb.at(5, 8), kBlue);
    EXPECT_EQ(fb.at(5, 5), kBlack);
}

TEST(Drawing, DisabledRenderersInactiveObjectsAndHiddenLayersDrawNothing) {
    RenderScene s(10, 10);
    Camera& cam = s.camera({0, 0, -10}, 5);
    cam.backgroundColor = Color::rgb8(0, 0, 255);
    Renderer& a = s.quad("a", {-3, 0, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    Renderer& b = s.quad("b", {0, 0, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    Renderer& c = s.quad("c", {3, 0, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    const Framebuffer& fb = s.frame();
    EXPECT_EQ(fb.at(2, 5), kRed);
    EXPECT_EQ(fb.at(5, 5), kRed);
    EXPECT_EQ(fb.at(8, 5), kRed);
    // Hides the three quads in three different ways; each must let the blue background through.
    a.setEnabled(false);
    b.object().setActive(false);
    c.layer = 5;
    cam.cullingMask = ~(1u << 5);
    s.frame();
    EXPECT_EQ(fb.at(2, 5), kBlue);
    EXPECT_EQ(fb.at(5, 5), kBlue);
    EXPECT_EQ(fb.at(8, 5), kBlue);
}

TEST(Drawing, ViewportsLimitEachCameraAndDepthOrdersThem) {
    RenderScene s(40, 20);
    Camera& main = s.camera({0, 0, -10}, 5);
    main.backgroundColor = Color::rgb8(0, 0, 255);
    // Drawn after the main camera, into the right half's lower half only.
    Camera& inset = s.camera({100, 0, -10}, 5, {0.5f, 0, 0.5f, 0.5f}, 1);
    inset.backgroundColor = Color::rgb8(0, 255, 0);
    // At x = 100 the quad is outside the main camera's view, which ends at x = 10, so red can come
    // only from the inset.
    s.quad("far away", {100, 0, 0}, {2, 2, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    const Framebuffer& fb = s.frame();
    // Framebuffer rows count from the top: the inset covers x 20..39, rows 10..19.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inInset = x >= 20 && y >= 10;
            // The inset shows 10 units of height in 10 pixels: the 2x2 quad covers x 29..30, rows 14..15.
            const bool quad = inInset && x >= 29 && x < 31 && y >= 14 && y < 16;
            const uint32_t expect = quad ? kRed : (inInset ? kGreen : kBlue);
            ASSERT_EQ(fb.at(x, y), expect) << x << "," << y;
        }
    }
    // A depth-only inset keeps what the main camera drew around its objects.
    inset.clearFlags = CameraClear::DepthOnly;
    s.frame();
    EXPECT_EQ(fb.at(22, 12), kBlue);
    EXPECT_EQ(fb.at(29, 14), kRed);
    // With the depths swapped the main camera paints over the inset.
    inset.depth = -1;
    s.frame();
    EXPECT_EQ(fb.at(29, 14), kBlue);
    // The screen not covered by any viewport is black.
    main.rect = {0, 0, 0.5f, 1};
    s.frame();
    EXPECT_EQ(fb.at(30, 2), kBlack);
}

TEST(Drawing, OnlyPixelsNoSolidCameraPaintsAreClearedToBlack) {
    // Cameras side by side that together cover the screen leave nothing black; a gap between them,
    // which held colour from the frame before, is black again.
    RenderScene s(40, 20);
    Camera& left = s.camera({0, 0, -10}, 5, {0, 0, 0.5f, 1});
    left.backgroundColor = Color::rgb8(0, 0, 255);
    // The depth of -1 makes this camera draw first; as the viewports do not overlap, that must not
    // change the picture.
    Camera& right = s.camera({100, 0, -10}, 5, {0.5f, 0, 0.5f, 1}, -1);
    right.backgroundColor = Color::rgb8(0, 255, 0);
    const Framebuffer& fb = s.frame();
    for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(fb.at(x, 7), x < 20 ? kBlue : kGreen) << x;
    }
    // The first rectangle covers columns 20..29 at full height, the second columns 20..39 in the
    // upper half, rows 0..9. Pixel (35, 15) is outside both, though it was green in the first
    // frame.
    for (const Rect narrower : {Rect{0.5f, 0, 0.25f, 1}, Rect{0.5f, 0.5f, 0.5f, 0.5f}}) {
        right.rect = narrower;
        s.frame();
        EXPECT_EQ(fb.at(35, 2), narrower.width < 0.5f ? kBlack : kGreen);
        // Green under the first rectangle and black under the second, so the second round also
        // checks that colour from the round before is cleared.
        EXPECT_EQ(fb.at(25, 15), narrower.width < 0.5f ? kGreen : kBlack);
        EXPECT_EQ(fb.at(35, 15), kBlack);
        EXPECT_EQ(fb.at(5, 15), kBlue);
    }
}

TEST(Drawing, HiddenDrawsAreSkippedWithoutChangingThePicture) {
    // Opaque draws let the system skip the clear and whatever lies under them; the picture must equal
    // drawing every item in order. Grass is opaque everywhere; the road only between its shoulders.
    auto grassTex = std::make_shared<Texture>(4, 4, FilterMode::Nearest);
    for (int i = 0; i < 16; ++i) {
        grassTex->pixels()[i] =
            packRgba8(static_cast<uint32_t>(i * 16), 255 - static_cast<uint32_t>(i * 8), 40, 255);
    }
    auto roadTex = std::make_shared<Texture>(8, 2, FilterMode::Bilinear);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Columns 2 to 5 are opaque, columns 1 and 6 half transparent, columns 0 and 7 fully
            // transparent. The two rows differ in blue, so a wrong vertical offset would be
            // visible.
            roadTex->setPixel(
                x, y,
                Color{0.3f, 0.3f, 0.35f + 0.1f * y, x < 2 || x > 5 ? (x == 1 || x == 6 ? 0.5f : 0) : 1});
        }
    }
    // Without the road, grass is the topmost full cover; with it, a partly opaque item lies over
    // the grass, which must still be drawn where the road lets it through.
    for (bool withRoad : {false, true}) {
        RenderScene s(64, 48);
        s.camera({0, 0, -10}, 3); // 8 pixels per unit, view centre at pixel (32, 24)
        auto grass = std::make_shared<Material>(grassTex);
        grass->setTextureScale("_MainTex", {3, 2});
        auto road = std::make_shared<Material>(roadTex);
        road->setTextureOffset("_MainTex", {0, 0.3f});
        // Lies wholly under the opaque grass, so it may be skipped; if it showed, the comparison
        // would fail on blue pixels.
        s.quad("behind", {0, 0, 9}, {2, 2, 1}, solidMaterial(Color::rgb8(0, 0, 255)));
        s.quad("grass", {0, 0, 6}, {20, 20, 1}, grass);
        if (withRoad) {
            s.quad("road", {0.3f, 0, 5}, {5, 12, 1}, road);
        }
        // Half transparent, so whatever lies beneath it must have been drawn and may not be
        // skipped on its account.
        s.quad("car", {0.5f, 0, 1}, {2, 3, 1}, solidMaterial(Color{1, 0, 0, 0.5f}));
        const Framebuffer& fb = s.frame();

        Framebuffer expect(64, 48);
        expect.clear(Color::black());
        Rasterizer rz;
        rz.setTarget(&expect);
        // The reference picture draws all items from far to near with no skipping. Sizes are world
        // units times 8: this quad is 2 units wide, so it is 16 pixels wide and starts 8 left of
        // the centre.
        rz.drawImage({.dest = {32 - 8, 24 - 8, 16, 16}, .tint = Color::rgb8(0, 0, 255)});
        rz.drawImage({.dest = {32 - 80, 24 - 80, 160, 160}, .texture = grassTex.get(), .uv = {0, 0, 3, 2}});
        if (withRoad) {
            // The road's centre at 0.3 units is 2.4 pixels to the right; 5 x 12 units become 40 x
            // 96 pixels.
            rz.drawImage(
                {.dest = {32 + 2.4f - 20, 24 - 48, 40, 96}, .texture = roadTex.get(), .uv = {0, 0.3f, 1, 1}});
        }
        // The car's centre is 4 pixels right of the view's and its half width is 8, so it starts
        // at 32 + 4 - 8 = 28.
        rz.drawImage({.dest = {32 - 4, 24 - 12, 16, 24}, .tint = Color{1, 0, 0, 0.5f}});
        EXPECT_TRUE(std::equal(fb.pixels(), fb.pixels() + 64 * 48, expect.pixels())) << withRoad;
    }
}

TEST(Drawing, AStillFrameIsLeftAsItIsAndAMoveRedrawsItsRectangleOnly) {
    RenderScene s(64, 48);
    s.camera({0, 0, -10}, 3); // 8 pixels per unit, view centre at pixel (32, 24)
    s.quad("ground", {0, 0, 6}, {20, 20, 1}, solidMaterial(Color::rgb8(30, 120, 40)));
    Renderer& car = s.quad("car", {-2, 0, 1}, {1, 1, 1}, solidMaterial(Color{1, 0, 0, 0.5f}));
    s.rt.step(1.f / 60);
    EXPECT_EQ(s.rs.takeChangedPixels(), (PixelBounds{0, 0, 64, 48})) << "the first frame is drawn whole";
    s.rt.step(1.f / 60);
    EXPECT_TRUE(s.rs.takeChangedPixels().empty());
    const Color under = s.rs.frame().pixel(32 - 16, 24);

    car.transform().localPosition = {1, 0, 1}; // from pixels [12, 20) to [36, 44) across, rows [20, 28)
    s.rt.step(1.f / 60);
    EXPECT_EQ(s.rs.takeChangedPixels(), (PixelBounds{12, 20, 44, 28}));
    EXPECT_EQ(s.rs.frame().pixel(32 - 16, 24), Color::rgb8(30, 120, 40)) << "where the car was";
    EXPECT_EQ(s.rs.frame().pixel(32 + 8, 24), under) << "where it is, blended once";

    // Writing the pixels from outside makes the next frame be drawn whole.
    s.rs.framebuffer().setPixel(0, 0, Color::black());
    s.rs.takeChangedPixels();
    s.rt.step(1.f / 60);
    EXPECT_EQ(s.rs.takeChangedPixels(), (PixelBounds{0, 0, 64, 48}));
    EXPECT_EQ(s.rs.frame().pixel(0, 0), Color::rgb8(30, 120, 40));
}

TEST(Drawing, TextMeshesAreSizedInWorldUnitsAndFollowTheScale) {
    RenderScene s(200, 100);
    s.camera({0, 0, -10}, 5); // 10 pixels per unit
    TextMesh& t = s.rt.createObject("score").addComponent<TextMesh>([](TextMesh& m) {
        m.text = "Score:120";
        m.characterSize = 2;
        m.color = Color::rgb8(255, 255, 0);
    });
    const auto inkBox = [&](const Framebuffer& fb) {
        // Starts inside out, so the first lit pixel sets all four sides and a picture without text
        // stays empty.
        PixelBounds box{1000, 1000, -1, -1};
        for (int y = 0; y < fb.height(); ++y) {
            for (int x = 0; x < fb.width(); ++x) {
                if (fb.at(x, y) != kBlack) {
                    // The right and bottom limits are exclusive, hence the + 1: a single pixel
                    // gives a box of width 1.
                    box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
                           std::max(box.y1, y + 1)};
                }
            }
        }
        return box;
    };
    const PixelBounds small = inkBox(s.frame());
    ASSERT_FALSE(small.empty());
    EXPECT_NEAR((small.x0 + small.x1) / 2.0, 100, 3);
    // A character size of 2 units at 10 pixels per unit gives at most 20 pixels; the ink of
    // capitals and digits is somewhat lower.
    EXPECT_LE(small.height(), 20);
    EXPECT_GE(small.height(), 12);
    t.object().transform().localScale = {2, 2, 1};
    const PixelBounds big = inkBox(s.frame());
    // The tolerance allows for edges that fall on different pixel fractions at the two sizes.
    EXPECT_NEAR(big.height(), small.height() * 2, 2);
    EXPECT_NEAR(big.width(), small.width() * 2, 4);
}

// Texts that stay are taken from the frame before, not recorded again: a text that changes, comes back
// or stays beside one that changes must still show what it says now, and a frame where none changed
// must be left as it is.
TEST(Drawing, TextsThatStayChangeOrComeBackShowWhatTheySayNow) {
    // The same glyphs in another order: as many coverage bytes in the same box, other pixels.
    const char* const says[] = {"69", "69", "69", "96", "96", "69", "69", "96", "69"};
    RenderScene kept(120, 60), whole(120, 60);
    std::vector<TextMesh*> changing;
    for (RenderScene* s : {&kept, &whole}) {
        s->camera({0, 0, -10}, 3); // 10 pixels per unit
        for (const char* name : {"best", "score"}) {
            SceneObject& o = s->rt.createObject(name);
            o.transform().localPosition = {0, name[0] == 'b' ? 1.5f : -1.5f, 0};
            changing.push_back(&o.addComponent<TextMesh>([&](TextMesh& m) {
                m.text = name[0] == 'b' ? "Best:9" : says[0];
                m.characterSize = 1.5f;
                m.color = Color::rgb8(255, 255, 0);
            }));
        }
    }
    for (size_t f = 0; f < std::size(says); ++f) {
        for (size_t k : {1u, 3u}) {
            changing[k]->text = says[f];
        }
        kept.rt.step(1.f / 60);
        whole.rt.step(1.f / 60);
        const Framebuffer& a = kept.rs.frame();
        const Framebuffer& b = whole.rs.framebuffer(); // drawn whole every frame
        ASSERT_TRUE(std::equal(a.pixels(), a.pixels() + 120 * 60, b.pixels())) << "frame " << f;
        const bool same = f > 0 && std::string(says[f]) == says[f - 1];
        EXPECT_EQ(kept.rs.takeChangedPixels().empty(), same) << "frame " << f;
    }
}

TEST(Drawing, FramebufferFollowsTheScreenSize) {
    RenderScene s(30, 20);
    s.camera({0, 0, -10}, 5);
    EXPECT_EQ(s.frame().width(), 30);
    // The new size takes effect with the next frame, which has to replace the old framebuffer.
    s.rt.setScreenSize(64, 100);
    EXPECT_EQ(s.frame().width(), 64);
    EXPECT_EQ(s.rs.framebuffer().height(), 100);
}

// --- cameras ---------------------------------------------------------------------------------------

TEST(Cameras, ScreenPointsMapThroughAnOffsetViewport) {
    RenderScene s(200, 100);
    // Viewport x 100..200, y 25..75 (bottom-left origin): 50 pixels for 4 units.
    Camera& cam = s.camera({10, 5, -10}, 2, {0.5f, 0.25f, 0.5f, 0.5f});
    EXPECT_EQ(cam.pixelRect(), (Rect{100, 25, 100, 50}));
    EXPECT_FLOAT_EQ(cam.aspect(), 2.f);
    // The camera's own position maps to the centre of the viewport, and z becomes the distance
    // from the camera: 0 - (-10) = 10.
    EXPECT_EQ(cam.worldToScreenPoint({10, 5, 0}), (Vec3{150, 50, 10}));
    // One unit is 50 / 4 = 12.5 pixels. The different z changes only the distance, because an
    // orthographic view has no perspective.
    EXPECT_EQ(cam.worldToScreenPoint({11, 6, 3}), (Vec3{162.5f, 62.5f, 13}));
    EXPECT_EQ(cam.screenToWorldPoint({162.5f, 62.5f, 10}), (Vec3{11, 6, 0}));
    // The viewport is twice as wide as high, so the view is 8 by 4 units, centred on (10, 5).
    EXPECT_EQ(cam.worldRect(), (Rect{6, 3, 8, 4}));
    // What is drawn there agrees: a quad at (11, 6) lands on screen point (162.5, 62.5).
    s.quad("marker", {11, 6, 0}, {0.2f, 0.2f, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    const Framebuffer& fb = s.frame();
    // Row 100 - 63 = 37 holds screen heights 62 to 63. The marker is 2.5 pixels wide, from 161.25
    // to 163.75, so column 162 is inside it and 165 is not.
    EXPECT_EQ(fb.at(162, 100 - 63), kRed);
    EXPECT_EQ(fb.at(165, 100 - 63), kBlack);
}

TEST(Cameras, ScreenPointRaysHitWhatIsDrawnUnderThePoint) {
    RenderScene s(200, 100);
    auto& physics = s.rt.addSystem<PhysicsSystem>(s.rt);
    // Viewport x 100..200, y 25..75: 12.5 pixels per unit around (10, 5).
    Camera& cam = s.camera({10, 5, -10}, 2, {0.5f, 0.25f, 0.5f, 0.5f});
    const auto button = [&](const char* name, Vec3 pos) {
        Renderer& r = s.quad(name, pos, {1, 1, 1}, solidMaterial(Color::white()));
        r.object().addComponent<BoxCollider>();
    };
    button("StartButton", {11, 6, 0});
    button("ExitBtn", {8, 4, 0});
    s.frame();

    const Ray ray = cam.screenPointToRay({162.5f, 62.5f});
    // The ray starts in the camera's plane at the world point under the pixel and runs straight
    // ahead, parallel for every point.
    EXPECT_EQ(ray.origin, (Vec3{11, 6, -10}));
    EXPECT_EQ(ray.direction, (Vec3{0, 0, 1}));
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast(ray, hit));
    EXPECT_EQ(hit.object->name(), "StartButton");
    // The collider is 1 unit deep around z = 0, so the ray meets its front face at -0.5.
    EXPECT_FLOAT_EQ(hit.point.z, -0.5f);
    // (8, 4) is 2 units left of and 1 unit below the centre (150, 50).
    ASSERT_TRUE(physics.raycast(cam.screenPointToRay({125.3f, 37.6f}), hit));
    EXPECT_EQ(hit.object->name(), "ExitBtn");
    // Between the two buttons nothing is hit; the same screen point through a full-screen camera
    // would land elsewhere in the world.
    EXPECT_FALSE(physics.raycast(cam.screenPointToRay({150, 50}), hit));

    // Beside and below the viewport the camera shows nothing, so nothing is hit there, not even a
    // collider lying where the camera's mapping would carry the point: (50, 50) maps to (2, 5).
    button("Parked", {2, 5, 0});
    // Lies under the point (150, 6), which the mapping would carry to y = 5 - 44 / 12.5 = 1.48.
    button("Below", {10, 1.5f, 0});
    s.frame();
    // Two points lie well outside the viewport and two only half a pixel beyond its left and lower
    // edges.
    for (const Vec2 p : {Vec2{50, 50}, Vec2{99.5f, 50}, Vec2{150, 6}, Vec2{150, 24.5f}}) {
        EXPECT_FALSE(cam.viewportContains(p)) << p.x << "," << p.y;
        EXPECT_FALSE(physics.raycast(cam.screenPointToRay(p), hit)) << p.x << "," << p.y;
    }
    // The limits are inclusive: both opposite corners still belong to the viewport.
    EXPECT_TRUE(cam.viewportContains({100, 25}));
    EXPECT_TRUE(cam.viewportContains({200, 75}));
}

TEST(Cameras, CaptureWritesTheLastFrameAsAReadablePng) {
    RenderScene s(16, 8);
    s.camera({0, 0, -10}, 4);
    s.quad("half", {-4, 0, 0}, {8, 8, 1}, solidMaterial(Color::rgb8(255, 0, 0)));
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "ScreenShot-16x8-0.png").string();
    // Before the first frame there is no picture, so capturing reports failure and logs it instead
    // of writing an empty file.
    EXPECT_FALSE(s.rs.capturePng(path)) << "nothing drawn yet";
    EXPECT_TRUE(s.rt.log().contains("screen capture skipped"));
    s.frame();
    ASSERT_TRUE(s.rs.capturePng(path));
    auto img = Texture::loadPng(path);
    ASSERT_EQ(img->width(), 16);
    ASSERT_EQ(img->height(), 8);
    // All 16 x 8 = 128 pixels must survive writing and reading back, in the same row order.
    EXPECT_TRUE(std::equal(img->pixels(), img->pixels() + 128, s.rs.framebuffer().pixels()));
    // At 1 pixel per unit the quad covers columns 0..7, so the first pixel is red and the last of
    // that row is background.
    EXPECT_EQ(img->pixels()[0], kRed);
    EXPECT_EQ(img->pixels()[15], kBlack);
    // A path that cannot be written gives false and a log entry, not an exception.
    EXPECT_FALSE(s.rs.capturePng("/nonexistent-dir/shot.png"));
    EXPECT_TRUE(s.rt.log().contains("screen capture could not be written: /nonexistent-dir/shot.png"));
}

TEST(Cameras, ASystemAddedLaterFindsExistingComponents) {
    // Set up by hand because the fixture adds its render system before any object exists, and here
    // the order must be the reverse.
    Runtime rt({.screenWidth = 10, .screenHeight = 10, .echoLog = false});
    SceneObject& camObj = rt.createObject("cam");
    camObj.transform().localPosition = {0, 0, -10};
    camObj.addComponent<Camera>();
    SceneObject& q = rt.createObject("q");
    q.transform().localScale = {20, 20, 1};
    q.addComponent<Renderer>(
        [](Renderer& r) { r.sharedMaterials = {solidMaterial(Color::rgb8(255, 0, 0))}; });
    // The system has to pick up the camera and the renderer that are already there; if it only
    // noticed later additions, nothing would be drawn.
    auto& rs = rt.addSystem<RenderSystem>(rt);
    rt.step(0.016f);
    EXPECT_EQ(rs.framebuffer().at(5, 5), kRed);
}
