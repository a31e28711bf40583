#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Runtime.h"

#include <gtest/gtest.h>

using namespace sk;

namespace {
class RaycastTest : public ::testing::Test {
protected:
    Runtime rt{{.echoLog = false}};
    PhysicsSystem& physics = rt.addSystem<PhysicsSystem>(rt);

    BoxCollider& box(const char* name, Vec3 at, Vec3 size = {1, 1, 1}) {
        SceneObject& o = rt.createObject(name);
        o.transform().localPosition = at;
        return o.addComponent<BoxCollider>([&](BoxCollider& c) { c.size = size; });
    }
};
} // namespace

TEST_F(RaycastTest, NearestHitWithPointAndDistance) {
    box("far", {0, 0, 10}, {4, 4, 2});
    BoxCollider& nearBox = box("StartBtn", {0.5f, 0, 4}, {2, 2, 2});
    box("aside", {30, 0, 2});
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({{0, 0, -10}, {0, 0, 3}}, hit)); // direction not normalised
    EXPECT_EQ(hit.collider, &nearBox);
    EXPECT_EQ(hit.object->name(), "StartBtn");
    EXPECT_FLOAT_EQ(hit.distance, 13.f);
    EXPECT_FLOAT_EQ(hit.point.x, 0.f);
    EXPECT_FLOAT_EQ(hit.point.y, 0.f);
    EXPECT_FLOAT_EQ(hit.point.z, 3.f);

    // A slanted ray: from (0, 0, 0) towards the near face at x = -1.5 of a box centred at (-2, 1, 0).
    box("left", {-2, 1, 0});
    ASSERT_TRUE(physics.raycast({{0, 1, 0}, {-1, 0, 0}}, hit));
    EXPECT_EQ(hit.object->name(), "left");
    EXPECT_FLOAT_EQ(hit.distance, 1.5f);
    EXPECT_FLOAT_EQ(hit.point.x, -1.5f);
}

TEST_F(RaycastTest, MissesAndWhatIsLeftOut) {
    box("behind", {0, 0, -20});
    BoxCollider& off = box("disabled", {0, 0, 5});
    off.setEnabled(false);
    box("hidden", {0, 0, 7}).object().setActive(false);
    box("around", {0, 0, -10}, {1, 1, 1}); // contains the origin
    RaycastHit hit;
    hit.distance = -1;
    EXPECT_FALSE(physics.raycast({{0, 0, -10}, {0, 0, 1}}, hit));
    EXPECT_FALSE(physics.raycast({{0, 0, -10}, {0, 0, 0}}, hit)); // no direction
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_EQ(hit.distance, -1.f);

    off.setEnabled(true);
    ASSERT_TRUE(physics.raycast({{0, 0, -10}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.object->name(), "disabled");
    EXPECT_FLOAT_EQ(hit.distance, 14.5f);
}

TEST_F(RaycastTest, FlatBoxesAreHitAlongTheirThinAxis) {
    // A menu button: a box of no depth, hit by the camera's ray straight on; and a ray along a face.
    box("Playagain", {0, -17, -2}, {6, 2, 0});
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({{1, -16.5f, -10}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.object->name(), "Playagain");
    EXPECT_FLOAT_EQ(hit.distance, 8.f);
    EXPECT_FALSE(physics.raycast({{1, -15.5f, -10}, {0, 0, 1}}, hit)); // just above it
}
