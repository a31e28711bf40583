/*
 * Steps a Runtime by hand and checks how rigid bodies move and when the physics system notices
 * contact. The first test takes four differently configured bodies through the same ten steps, so
 * a difference in position comes from their settings alone. The second follows one box through a
 * single step to pin the order inside it: motion first, then the touching test.
 */
#include "platform/physics/Rigidbody.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Runtime.h"

#include <gtest/gtest.h>

using namespace sk;

TEST(Rigidbody, GravityMovesDynamicBodiesOnly) {
    Runtime rt({.echoLog = false});
    PhysicsSystem& physics = rt.addSystem<PhysicsSystem>(rt);
    physics.gravity = {0, -10, 0};
    SceneObject& falling = rt.createObject("Caution(Clone)");
    Rigidbody& body = falling.addComponent<Rigidbody>();
    SceneObject& kinematic = rt.createObject("kinematic");
    kinematic.addComponent<Rigidbody>([](Rigidbody& b) {
        // The velocity is nonzero on purpose: the body must still be at the origin after ten
        // steps.
        b.isKinematic = true;
        b.velocity = {5, 0, 0};
    });
    SceneObject& drifting = rt.createObject("drifting");
    drifting.addComponent<Rigidbody>([](Rigidbody& b) {
        b.useGravity = false;
        b.velocity = {1, 0, 0};
    });
    SceneObject& off = rt.createObject("off");
    off.addComponent<Rigidbody>().setEnabled(false);

    for (int i = 0; i < 10; ++i) {
        rt.step(0.1f);
    }
    // Velocity first, then position: after n steps y = -g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(body.velocity.y, -10.f, 1e-4f);
    // With g = 10, dt = 0.1 and n = 10 this is 10 * 0.01 * 55 = 5.5.
    EXPECT_NEAR(falling.transform().position().y, -5.5f, 1e-4f);
    EXPECT_EQ(kinematic.transform().position(), (Vec3{0, 0, 0}));
    EXPECT_NEAR(drifting.transform().position().x, 1.f, 1e-5f);
    EXPECT_EQ(drifting.transform().position().y, 0.f);
    EXPECT_EQ(off.transform().position(), (Vec3{0, 0, 0}));
}

TEST(Rigidbody, AFallingBodyComesIntoContactInTheSameFrame) {
    Runtime rt({.echoLog = false});
    PhysicsSystem& physics = rt.addSystem<PhysicsSystem>(rt);
    physics.gravity = {0, -10, 0};
    SceneObject& ground = rt.createObject("ground");
    ground.addComponent<BoxCollider>([](BoxCollider& c) { c.size = {10, 1, 10}; });
    SceneObject& ball = rt.createObject("ball");
    ball.transform().localPosition = {0, 1.05f, 0}; // 0.05 above the ground
    ball.addComponent<BoxCollider>();
    ball.addComponent<Rigidbody>();
    rt.step(0.1f); // falls 0.1 before the boxes are tested
    EXPECT_NEAR(ball.transform().position().y, 0.95f, 1e-5f);
    // The gap of 0.05 has become an overlap of 0.05; testing before moving would count 0 here.
    EXPECT_EQ(physics.touchingCount(), 1u);
}
