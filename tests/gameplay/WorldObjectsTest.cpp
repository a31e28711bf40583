/*
 * Tests the small components that move, animate, remove or keep objects in the world, each in a
 * bare runtime without the game around it. WorldFixture supplies tweens, physics, visibility and a
 * camera; a test adds its component, runs one frame so that it starts, and measures from there.
 * Movement depends on elapsed time, and the static isDead flag switches it to its behaviour after
 * the run, so tests set that flag directly. A component that fails in its step is recognised by
 * the runtime's log, since the step itself returns normally.
 */
#include "GameFixture.h"

#include "gameplay/Destroyers.h"
#include "gameplay/DontDestroy.h"
#include "gameplay/FuelCarTextureChange.h"
#include "gameplay/FuelMover.h"
#include "gameplay/Movers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/tween/TweenSystem.h"

using namespace sk;

namespace {

/// A bare runtime with tweens, physics and visibility, for the small world components.
class WorldFixture : public ::testing::Test {
protected:
    WorldFixture() {
        rt.addSystem<TweenSystem>(rt);
        rt.addSystem<PhysicsSystem>(rt);
        // Visibility is still worked out with drawing off, and the destroyers depend on it.
        rt.addSystem<RenderSystem>(rt).setDrawingEnabled(false);
        SceneObject& cam = rt.createObject("Camera");
        // With its centre at y = -11 and a half height of 37, the view reaches from y = -48 up to
        // 26.
        cam.transform().localPosition = {0, -11, -50};
        cam.addComponent<Camera>([](Camera& c) { c.orthographicSize = 37; });
    }

    // Builds an object with all that the movers and destroyers use: a renderer to be seen by the
    // camera and a kinematic body without gravity. The mover comes last, when the other components
    // are in place.
    template <class Mover> SceneObject& mover(Vec3 at) {
        SceneObject& o = rt.createObject("mover");
        o.transform().localPosition = at;
        o.transform().localScale = {4, 8, 1};
        o.addComponent<Renderer>([](Renderer& r) { r.setSharedMaterial(std::make_shared<Material>()); });
        o.addComponent<Rigidbody>([](Rigidbody& b) {
            b.isKinematic = true;
            b.useGravity = false;
        });
        o.addComponent<Mover>();
        return o;
    }

    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            rt.step(dt);
        }
    }

    Runtime rt{{.echoLog = false}};
};

} // namespace

TEST_F(WorldFixture, MoversDuringAndAfterTheRun) {
    struct Case {
        const char* name;
        float down;  ///< per frame at 60 fps while the run lasts
        float after; ///< per frame after it has ended (positive: up)
    };
    SceneObject& traffic = mover<TrafficCarController>({0, 0, -2});
    SceneObject& caution = mover<CautionMovement>({5, 0, -2});
    SceneObject& tree = mover<TreesMovement>({-40, 0, -12});
    // Heights are read only after this frame, so movement during the start does not disturb the
    // measured step.
    frames(1); // starts
    // At 60 frames per second the speeds are 45, 40 and 25 units per second. After the end traffic
    // drives up the screen at its old pace while cautions and trees stand still.
    const Case cases[] = {{"traffic", 0.75f, 0.75f}, {"caution", 40.f / 60, 0}, {"tree", 25.f / 60, 0}};
    SceneObject* objs[] = {&traffic, &caution, &tree};
    float y[3];
    for (int i = 0; i < 3; ++i) {
        y[i] = objs[i]->transform().position().y;
    }
    frames(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(objs[i]->transform().position().y, y[i] - cases[i].down, 1e-4) << cases[i].name;
        y[i] = objs[i]->transform().position().y;
    }
    EXPECT_TRUE(caution.requireComponent<Rigidbody>().useGravity) << "switched on every frame";
    EXPECT_FALSE(traffic.requireComponent<Rigidbody>().useGravity);

    // The next frame must already follow the changed rule, measured from the heights stored in the
    // loop above.
    PlayerCarController::isDead = true;
    frames(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(objs[i]->transform().position().y, y[i] + cases[i].after, 1e-4) << cases[i].name;
    }
}

TEST_F(WorldFixture, CautionWithoutRigidBodyFailsItsStep) {
    SceneObject& o = rt.createObject("CautionBlock");
    o.addComponent<CautionMovement>();
    // The missing body shows up as a logged failure of the update handler, and the frames still
    // complete.
    frames(2);
    EXPECT_TRUE(rt.log().contains("handler update"));
    EXPECT_TRUE(rt.log().contains("Rigidbody"));
}

TEST_F(WorldFixture, DestroyersRemoveOnlyWhatLeftTheView) {
    // Spawned above the view: kept until it has scrolled through the view and out below.
    SceneObject& passing = mover<TrafficCarController>({0, 30, -2});
    passing.addComponent<TrafficCarDestroyer>();
    const ObjectRef passingRef = passing;
    // Never seen: never removed.
    SceneObject& unseen = mover<TreesMovement>({-40, 30, -12});
    unseen.addComponent<TreesDestroyer>();
    const ObjectRef unseenRef = unseen;
    // Half a second at 45 units per second brings the car from 30 to about y = 7.5, inside the
    // view.
    frames(30);
    EXPECT_TRUE(passingRef.alive());
    frames(120); // 2.5 s at 45 units/s: from y = 30 to well below y = -48
    EXPECT_FALSE(passingRef.alive());
    // In 2.5 s the tree sinks about 62 units, through the heights of the view, but at x = -40 it
    // stays beside it. Being out of view is not enough for removal; the object must have been seen
    // before.
    EXPECT_TRUE(unseenRef.alive());
}

TEST_F(WorldFixture, ScrollerOffsetsTheOwnMaterialAndFreezesAtTheEnd) {
    SceneObject& road = rt.createObject("Road");
    auto shared = std::make_shared<Material>();
    Renderer& r = road.addComponent<Renderer>([&](Renderer& x) { x.setSharedMaterial(shared); });
    ScrollingUvs& s = road.addComponent<ScrollingUvs>();
    // 100 steps of 0.1 s make 10 s, and at one unit per second the offset becomes 10. It is not
    // wrapped back into 0 to 1.
    for (int i = 0; i < 100; ++i) {
        rt.step(0.1f);
    }
    EXPECT_NEAR(s.offset().x, 10, 1e-3);
    EXPECT_NEAR(r.material()->textureOffset("_MainTex").x, 10, 1e-3);
    // The offset goes to the renderer's own copy, so other users of the shared material do not
    // scroll along.
    EXPECT_EQ(shared->textureOffset("_MainTex"), (Vec2{0, 0}));
    PlayerCarController::isDead = true;
    frames(10);
    EXPECT_NEAR(s.offset().x, 10, 1e-3);

    // A disabled renderer keeps its offset while the scroller goes on counting.
    PlayerCarController::isDead = false;
    r.setEnabled(false);
    // One second is added to the scroller's count, from 10 to 11, while the material stays at 10.
    rt.step(1);
    EXPECT_NEAR(s.offset().x, 11, 1e-3);
    EXPECT_NEAR(r.material()->textureOffset("_MainTex").x, 10, 1e-3);

    // The renderer has a single material, so index 1 is out of range. It is enabled again because
    // a disabled one is not written to.
    s.materialIndex = 1;
    r.setEnabled(true);
    rt.step(0.1f);
    EXPECT_TRUE(rt.log().contains("ScrollingUvs.materialIndex has no entry 1"));
}

TEST_F(WorldFixture, FuelCarFramesLoopWithHalfLongEnds) {
    SceneObject& o = rt.createObject("fuelCar");
    auto material = std::make_shared<Material>();
    std::vector<std::shared_ptr<Texture>> textures;
    for (int i = 0; i < 3; ++i) {
        textures.push_back(std::make_shared<Texture>(1, 1));
    }
    o.addComponent<FuelCarTextureChange>([&](FuelCarTextureChange& f) {
        f.fuelCarTextrues = textures;
        f.fuelCarMaterial = material;
        f.animationSpeed = 1;
    });
    // Lets the component start before the lengths are taken. The first run is cut short by this
    // frame, so only its texture is checked.
    frames(1);
    // Frame lengths in 0.01 s steps over two loops.
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < 400; ++i) {
        rt.step(0.01f);
        // A texture outside the list would give index 3 and break the expected order.
        const int shown = static_cast<int>(
            std::find(textures.begin(), textures.end(), material->mainTexture()) - textures.begin());
        // A new entry begins when the texture changes; otherwise the current one grows by a step.
        if (runs.empty() || runs.back().first != shown) {
            runs.push_back({shown, 0});
        }
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[1].first, 1);
    EXPECT_EQ(runs[2].first, 2);
    EXPECT_EQ(runs[3].first, 0);
    // Three frames at speed 1 make a loop of 2 s: 0.5 s for the first, 1 s for the middle and 0.5
    // s for the last, or 50, 100 and 50 steps.
    EXPECT_NEAR(runs[1].second, 100, 2);
    EXPECT_NEAR(runs[2].second, 50, 2);
    EXPECT_NEAR(runs[3].second, 50, 2);
    EXPECT_NEAR(runs[4].second, 100, 2);
}

TEST_F(WorldFixture, FuelCarWithoutFramesFailsItsStep) {
    SceneObject& o = rt.createObject("fuelCar");
    o.addComponent<FuelCarTextureChange>(
        [](FuelCarTextureChange& f) { f.fuelCarMaterial = std::make_shared<Material>(); });
    frames(2);
    // The texture list was left empty, so already the first lookup fails.
    EXPECT_TRUE(rt.log().contains("fuelCarTextrues has no entry 0"));
}

TEST_F(WorldFixture, FuelPickupRisesShrinksAndIsGoneAfterOneSecond) {
    SceneObject& t = rt.createTemplate("FuelPickup");
    t.transform().localScale = {6, 6, 1};
    t.addComponent<FuelMover>();
    SceneObject& effect = rt.instantiate(t, {5, -10, -10});
    const ObjectRef ref = effect;
    frames(1); // its start runs in this frame
    const double spawned = rt.time().time;
    // 39 frames are 0.65 s, by which time the effect has risen 6 units, from -10 to -4.
    frames(39);
    // The effect is used through a plain reference below, so it must still exist.
    ASSERT_TRUE(ref.alive());
    EXPECT_NEAR(effect.transform().position().y, -4, 0.05);
    EXPECT_LT(effect.transform().localScale.x, 6);
    // Finer steps narrow down the moment of removal to 0.01 s, which is why the tolerance is just
    // above one step. The limit of 2 s ends the loop if the effect never goes.
    while (ref.alive() && rt.time().time - spawned < 2) {
        rt.step(0.01f);
    }
    EXPECT_NEAR(rt.time().time - spawned, 1.0, 0.011);
}

TEST_F(WorldFixture, DontDestroyKeepsTheObjectAcrossLoads) {
    rt.registerScene("Tarrowind", [](Runtime& r) {
        r.createObject("Keep").addComponent<DontDestroy>();
        r.createObject("Go");
    });
    rt.loadSceneNow("Tarrowind");
    // The component needs this frame to start before the reload can spare its object.
    frames(1);
    rt.loadScene("Tarrowind");
    frames(1);
    int keeps = 0, goes = 0;
    for (SceneObject* o : rt.objects()) {
        keeps += o->name() == "Keep" ? 1 : 0;
        goes += o->name() == "Go" ? 1 : 0;
    }
    // The reload builds a second "Keep" beside the surviving one; copies are not merged. "Go" is
    // destroyed and built anew, so there is one.
    EXPECT_EQ(keeps, 2) << "the first copy survived the reload";
    EXPECT_EQ(goes, 1);
}
