/*
 * Plays short runs of the game and checks how tilt steers the player's car and what each kind of
 * contact does to the run. A test loads a run, starts it, sets input.acceleration and advances by
 * whole frames. Contacts come from touching(), which lays a named object over the car; the next
 * frame reports the contact, and the name decides between pickup, crash and nothing. Fuel, score
 * and the ended flag are static, so the tests read and set them directly.
 */
#include "GameFixture.h"

#include "platform/physics/BoxCollider.h"
#include "platform/render/Renderer.h"

using namespace sk;
using namespace sktest;

namespace {
/// An object touching the car's collider from the next physics step on.
SceneObject& touching(Runtime& rt, const std::string& name, SceneObject& car) {
    SceneObject& o = rt.createObject(name);
    // One unit above the car with a vertical scale of 8, the object overlaps the car wherever it
    // has been steered.
    o.transform().localPosition = car.transform().position() + Vec3{0, 1, 0};
    o.transform().localScale = {4, 8, 1};
    o.addComponent<Renderer>([](Renderer& r) { r.setSharedMaterial(std::make_shared<Material>()); });
    o.addComponent<BoxCollider>();
    return o;
}
} // namespace

TEST_F(GameFixture, CarRestsAtTheOffsetsWhenHeldStill) {
    struct Case {
        std::vector<float> limits, topLimits;
        Vec3 expected;
    };
    // The rest position is the offset (3, -18, -2) plus a displacement of 0 clamped into each
    // range. In the first case 0 fits both ranges. In the second it is raised to 2 and lowered to
    // -4, giving x = 3 + 2 = 5 and y = -18 - 4 = -22.
    for (const Case& c : {Case{{-21, 15}, {-24, 8}, {3, -18, -2}}, Case{{2, 10}, {-24, -4}, {5, -22, -2}}}) {
        loadRun({.limits = c.limits, .topLimits = c.topLimits});
        input.acceleration = {0, -0.6f, -0.8f}; // tipped forward: this becomes the neutral tilt
        startRun();
        frames(10);
        EXPECT_EQ(named("PlayerCar").transform().position(), c.expected);
        EXPECT_TRUE(named("PlayerCar").requireComponent<Renderer>().enabled());
    }
}

TEST_F(GameFixture, SteeringIsPerFrameAndClampedToTheLimits) {
    loadRun();
    startRun();
    SceneObject& car = named("PlayerCar");
    PlayerCarController& p = car.requireComponent<PlayerCarController>();
    // The y value equals the neutral tilt of this run, so the car moves sideways only.
    input.acceleration = {1, -1, 0};
    frames(1, 0.1f);
    EXPECT_FLOAT_EQ(car.transform().position().x, 5) << "2 units per frame whatever the frame time";
    frames(1, 0.001f);
    EXPECT_FLOAT_EQ(car.transform().position().x, 7);
    // Twenty more frames would add 40 units, but the displacement stops at the limit 15, and the
    // offset of 3 puts the car at 18.
    frames(20);
    EXPECT_FLOAT_EQ(p.horizontalPosition(), 15);
    EXPECT_FLOAT_EQ(car.transform().position().x, 18);
    // The displacement is kept in its clamped form, so the first frame of opposite tilt already
    // shows: 18 - 2 = 16.
    input.acceleration = {-1, -1, 0};
    frames(1);
    EXPECT_FLOAT_EQ(car.transform().position().x, 16) << "no wind-up past the limit";

    // Forward tilt beyond the neutral one: 5 units per g per frame.
    input.acceleration = {0, -0.5f, 0};
    // A tilt of -0.5 is half a g above the neutral -1, which gives 5 * 0.5 = 2.5 units in the
    // frame. Thirty such frames run into the upper limit 8.
    frames(1);
    EXPECT_FLOAT_EQ(car.transform().position().y, -18 + 2.5f);
    frames(30);
    EXPECT_FLOAT_EQ(car.transform().position().y, 8 - 18);
    // Both axes are driven far past their lower limits at once, so the car ends exactly at limit
    // plus offset on each.
    input.acceleration = {-3, -3, 0};
    frames(30);
    EXPECT_EQ(car.transform().position(), (Vec3{-21 + 3, -24 - 18, -2}));
}

TEST_F(GameFixture, ContactOutcomesByName) {
    struct Case {
        const char* name;
        bool pickup;
        bool crash;
    };
    // The second name contains "Traffic" but is still a pickup, and lower-case "traffic" is not a
    // crash, so both the order of the name tests and their case matter.
    for (const Case& c : {Case{"fuelCar(Clone)", true, false}, Case{"fuelCarTraffic(Clone)", true, false},
                          Case{"TrafficCar(Clone)", false, true}, Case{"CautionBlock(Clone)", false, true},
                          Case{"traffic", false, false}, Case{"Tree0(Clone)", false, false}}) {
        SCOPED_TRACE(c.name);
        loadRun();
        startRun();
        SceneObject& car = named("PlayerCar");
        Renderer& carRenderer = car.requireComponent<Renderer>();
        // The shared material and its texture are taken before the contact, to show later that the
        // crash left them alone.
        const std::shared_ptr<Material> shared = carRenderer.sharedMaterial();
        const auto sharedTexture = shared->mainTexture();
        const int fuel = ScoreIndicater::FuelCount;
        SceneObject& other = touching(rt, c.name, car);
        // A pickup destroys the other object during the frame, so its life is followed through an
        // ObjectRef and its position is copied beforehand.
        const ObjectRef otherRef = other;
        const Vec3 otherAt = other.transform().position();
        // Calls made while loading and starting are dropped, so the banner count below covers the
        // contact frame alone.
        unit->calls.clear();
        frames(1);

        const auto effects = objectsNamed("FuelPickup");
        EXPECT_EQ(effects.size(), c.pickup ? 1u : 0u);
        EXPECT_EQ(otherRef.alive(), !c.pickup) << "a collected fuel car is destroyed";
        if (c.pickup) {
            EXPECT_EQ(effects[0]->transform().position().z, otherAt.z - 8);
            // This frame's counting step ran before the physics step that reported the contact.
            EXPECT_EQ(ScoreIndicater::FuelCount, fuel - 1 + 300);
            EXPECT_TRUE(sourcePlaying(0));
        }
        EXPECT_EQ(PlayerCarController::isDead, c.crash);
        EXPECT_EQ(car.requireComponent<PlayerCarController>().crashHandled(), c.crash);
        EXPECT_EQ(named("GameOverMenu").activeSelf(), c.crash);
        EXPECT_EQ(unit->count("ShowBanner(bottom)"), c.crash ? 1 : 0);
        if (c.crash) {
            // The crash renames the object it was made with, while a contact without effect leaves
            // the name as it was.
            EXPECT_EQ(other.name(), "used");
            EXPECT_FALSE(ScoreIndicater::isScoreCount);
            EXPECT_EQ(carRenderer.material()->mainTexture(),
                      car.requireComponent<PlayerCarController>().CarDeadTexture);
            EXPECT_EQ(shared->mainTexture(), sharedTexture)
                << "the car's own copy changed, not the shared one";
            EXPECT_TRUE(sourcePlaying(0));
        } else if (!c.pickup) {
            EXPECT_EQ(other.name(), c.name);
            EXPECT_TRUE(ScoreIndicater::isScoreCount);
        }
    }
}

TEST_F(GameFixture, OnlyTheFirstCrashEndsTheRunButAPickupStillCounts) {
    loadRun();
    startRun();
    SceneObject& car = named("PlayerCar");
    // This object stays over the car for the rest of the test, so its contact must not end the run
    // again either.
    touching(rt, "TrafficCar(Clone)", car);
    frames(1);
    ASSERT_TRUE(PlayerCarController::isDead);
    const Vec3 frozenAt = car.transform().position();
    // Full sideways tilt would move a running car by 2 units per frame.
    input.acceleration = {1, 0, 0};
    touching(rt, "CautionBlock(Clone)", car);
    frames(1);
    EXPECT_EQ(unit->count("ShowBanner(bottom)"), 1);
    EXPECT_EQ(unit->count("LoadInterstitial"), 1);
    EXPECT_EQ(car.transform().position(), frozenAt) << "no steering after the crash";

    // A fuel car touched after the run: collected, added, heard, but no longer counted down.
    const int fuel = ScoreIndicater::FuelCount;
    touching(rt, "fuelCar(Clone)", car);
    frames(2);
    EXPECT_EQ(objectsNamed("FuelPickup").size(), 1u);
    EXPECT_EQ(ScoreIndicater::FuelCount, fuel + 300);
    // The crash sound may still occupy the first source, in which case the pickup's sound goes to
    // the second.
    EXPECT_TRUE(sourcePlaying(0) || sourcePlaying(1));
}

TEST_F(GameFixture, TrafficReversingIntoTheCarAfterAnEmptyTankEndsNothingASecondTime) {
    loadRun();
    startRun();
    // One unit left makes the next counting step empty the tank, so the run ends without a contact
    // and crashHandled() stays false.
    ScoreIndicater::FuelCount = 1;
    frames(1);
    ASSERT_TRUE(PlayerCarController::isDead);
    EXPECT_EQ(unit->count("ShowBanner(bottom)"), 1);
    EXPECT_EQ(unit->count("LoadInterstitial"), 1);
    SceneObject& car = named("PlayerCar");
    // The number of scores submitted so far is the baseline; the later contacts must not add to
    // it.
    const int submitted = static_cast<int>(submittedScores(*activity).size());
    frames(90); // into the count-up
    const std::string counted = gc().finalScoreText->text;
    // The count-up has to be under way, or the comparison at the end of the test would prove
    // little.
    ASSERT_NE(counted, "0");

    // The first object is still in place when the second arrives, so lasting and new contacts are
    // both covered.
    for (int i = 0; i < 2; ++i) {
        SceneObject& other = touching(rt, "TrafficCar(Clone)", car);
        frames(1);
        EXPECT_EQ(other.name(), "TrafficCar(Clone)") << "not taken as a crash";
    }
    EXPECT_EQ(unit->count("ShowBanner(bottom)"), 1) << "no second game over";
    EXPECT_EQ(unit->count("LoadInterstitial"), 1) << "no second interstitial";
    EXPECT_EQ(static_cast<int>(submittedScores(*activity).size()), submitted);
    EXPECT_FALSE(car.requireComponent<PlayerCarController>().crashHandled());
    EXPECT_EQ(car.requireComponent<Renderer>().material()->mainTexture()->name, "car");
    EXPECT_GE(std::stoi(gc().finalScoreText->text), std::stoi(counted)) << "the count-up goes on";
}

TEST_F(GameFixture, ShortLimitsAreAConfigurationErrorOfTheStep) {
    // One entry gives a lower limit but no upper one. The step that reads entry 1 fails with a log
    // message, and the run itself goes on.
    loadRun({.limits = {0}});
    startRun();
    frames(1);
    EXPECT_TRUE(rt.log().contains("PlayerCarController.limits has no entry 1"));
    EXPECT_FALSE(PlayerCarController::isDead);
}
