/*
 * Calls the spawn methods of GameController by name and checks where the new objects stand, which
 * templates they come from and when nothing may be created. Large numbers of calls are made
 * without a frame in between, so the objects are still at their spawn positions when they are
 * counted. Because the choice is random, the tests compare totals with wide margins, while the
 * positions themselves must be exact or within fixed ranges.
 */
#include "GameFixture.h"

#include <map>

using namespace sk;
using namespace sktest;

namespace {
/// How many live objects whose name starts with the prefix stand at each x (and all their positions).
std::map<float, int> spawnedXs(Runtime& rt, const std::string& prefix, std::vector<Vec3>* all) {
    // The x values serve as exact keys, which works for lanes at whole multiples of 5. The map is
    // ordered, so callers walk the lanes from left to right.
    std::map<float, int> xs;
    for (SceneObject* o : rt.objects()) {
        if (o->name().starts_with(prefix)) {
            const Vec3 p = o->transform().position();
            ++xs[p.x];
            // Positions are appended to the caller's list; null means that they are not wanted.
            if (all) {
                all->push_back(p);
            }
        }
    }
    return xs;
}
} // namespace

TEST_F(GameFixture, TrafficLanesAreEvenAndCautionsNeverTakeTheRightmost) {
    loadRun({.traffic = 3});
    startRun();
    GameController& g = gc();
    // Counting from here leaves out traffic that the start of the run may have spawned.
    const int before = g.TrafficCarCount;
    constexpr int kCalls = 2700; // 300 per traffic lane
    for (int i = 0; i < kCalls; ++i) {
        rt.callByName(g, "CreateNewTrafficCar");
        rt.callByName(g, "CreateNewCaution");
    }
    // As many cautions as traffic cars were created, so the difference also shows that cautions
    // are not counted as traffic.
    EXPECT_EQ(g.TrafficCarCount - before, kCalls);

    std::vector<Vec3> traffic;
    const auto lanes = spawnedXs(rt, "TrafficCar(Clone)", &traffic);
    ASSERT_EQ(lanes.size(), 9u);
    // Nine lanes run from -20 to 20 in steps of 5.
    float lane = -20;
    for (auto [x, n] : lanes) {
        EXPECT_EQ(x, lane);
        // The mean is 2700 / 9 = 300 with a standard deviation of about 16, so a margin of 85 is
        // roughly five deviations and a fair choice hardly ever misses it.
        EXPECT_NEAR(n, kCalls / 9, 85) << "lane " << x;
        lane += 5;
    }
    for (const Vec3& p : traffic) {
        ASSERT_EQ(p.y, 30);
        ASSERT_EQ(p.z, -2);
    }
    const auto cautionLanes = spawnedXs(rt, "CautionBlock(Clone)", nullptr);
    ASSERT_EQ(cautionLanes.size(), 8u);
    EXPECT_EQ(cautionLanes.begin()->first, -20);
    // Eight lanes end at 15, which leaves the one at 20 free of cautions.
    EXPECT_EQ(cautionLanes.rbegin()->first, 15);
    for (auto [x, n] : cautionLanes) {
        EXPECT_NEAR(n, kCalls / 8, 85) << "lane " << x;
    }
}

TEST_F(GameFixture, TreesNeverComeFromTheLastTemplate) {
    loadRun({.trees = 3});
    startRun();
    for (int i = 0; i < 600; ++i) {
        rt.callByName(gc(), "CreateNewSideTree");
    }
    std::map<std::string, int> byTemplate;
    int left = 0, right = 0;
    for (SceneObject* o : objectsNamed("Tree")) {
        ++byTemplate[o->name()];
        const Vec3 p = o->transform().position();
        ASSERT_EQ(p.z, -12);
        // Each call plants one tree on either side of the road, and the sign of x tells the sides
        // apart. Only the right side varies in height.
        if (p.x < 0) {
            ++left;
            ASSERT_GE(p.x, -45);
            ASSERT_LE(p.x, -36);
            ASSERT_EQ(p.y, 30);
        } else {
            ++right;
            ASSERT_GE(p.x, 38);
            ASSERT_LE(p.x, 44);
            ASSERT_GE(p.y, 28);
            ASSERT_LE(p.y, 44);
        }
    }
    EXPECT_EQ(left, 600);
    EXPECT_EQ(right, 600);
    // count() is used because operator[] would add an entry for the name.
    EXPECT_EQ(byTemplate.count("Tree2(Clone)"), 0u);
    // 1200 trees over two usable templates make about 600 each, far above the 400 asked for.
    EXPECT_GT(byTemplate["Tree0(Clone)"], 400);
    EXPECT_GT(byTemplate["Tree1(Clone)"], 400);

    // A single template is used on both sides.
    loadRun({.trees = 1});
    startRun();
    rt.callByName(gc(), "CreateNewSideTree");
    EXPECT_EQ(objectsNamed("Tree0(Clone)").size(), 2u);
}

TEST_F(GameFixture, SpawnsOutsidePlayCreateNothing) {
    loadRun({.countdownFrames = 5, .animationSpeed = 1});
    frames(1);
    auto spawnAll = [&] {
        for (const char* m : {"CreateNewTrafficCar", "CreateNewCaution", "CreateNewSideTree"}) {
            rt.callByName(gc(), m);
        }
    };
    spawnAll(); // menu
    tap(named("StartButton"));
    spawnAll(); // count-down
    EXPECT_EQ(gc().TrafficCarCount, 0);
    EXPECT_TRUE(objectsNamed("TrafficCar").empty());
    EXPECT_TRUE(objectsNamed("CautionBlock").empty());
    EXPECT_TRUE(objectsNamed("Tree").empty());

    // Waits for play to begin, for at most 600 frames.
    for (int i = 0; i < 600 && !gc().startGameFlag(); ++i) {
        frames(1);
    }
    // The start flag is set by now, so it is the ended run alone that stops these calls.
    PlayerCarController::isDead = true; // the run has ended
    spawnAll();
    EXPECT_EQ(gc().TrafficCarCount, 0);
    EXPECT_TRUE(objectsNamed("TrafficCar").empty());
}

TEST_F(GameFixture, EmptyTemplateListFailsEachCallAndTheNextTriesAgain) {
    loadRun({.traffic = 0, .cautions = 0, .trees = 0});
    startRun();
    // An emptied log makes sure that the messages below come from these calls.
    rt.log().clear();
    // callByName() returns true even though the method fails: the error goes to the log and does
    // not reach the caller.
    EXPECT_TRUE(rt.callByName(gc(), "CreateNewTrafficCar"));
    EXPECT_TRUE(rt.log().contains("GameController.TrafficCars has no entry 0"));
    rt.callByName(gc(), "CreateNewCaution");
    EXPECT_TRUE(rt.log().contains("GameController.Cautions has no entry 0"));
    rt.callByName(gc(), "CreateNewSideTree");
    EXPECT_TRUE(rt.log().contains("GameController.Trees has no entry 0"));
    // The failed call stopped before it counted a car.
    EXPECT_EQ(gc().TrafficCarCount, 0);
    // The scene is fixed in place: the next call spawns.
    SceneObject& t = rt.createTemplate("TrafficCar");
    gc().TrafficCars.push_back(t);
    rt.callByName(gc(), "CreateNewTrafficCar");
    EXPECT_EQ(gc().TrafficCarCount, 1);
}
