/*
 * Checks how the physics system finds touching boxes on each step of the runtime and tells both
 * sides when a contact starts. A test places objects, steps the runtime, then reads the Recorder's
 * call log, the ContactProbe's names or the number of touching pairs. Moving, enabling or
 * destroying an object shows up only at the next step, so each change is followed by one.
 */
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sk;
using sktest::CallLog;
using sktest::Recorder;

namespace {

/// Notes the name of the object whose collider it was told about.
struct ContactProbe : Component {
    SK_COMPONENT(ContactProbe)
    std::vector<std::string> touched;
    bool disableOther = false;
    void onContact(Collider& other) override {
        // The name is copied at once, so the record stays readable after the other object has been
        // destroyed.
        touched.push_back(other.object().name());
        if (disableOther) {
            // Changes a collider while contacts are still being reported, which the system has to
            // withstand.
            other.setEnabled(false);
        }
    }
};

class ContactTest : public ::testing::Test {
protected:
    CallLog log; // outlives the runtime, whose teardown still records
    Runtime rt{{.echoLog = false}};
    // Needs rt to be built first, so the declaration order matters.
    PhysicsSystem& physics = rt.addSystem<PhysicsSystem>(rt);

    SceneObject& box(const std::string& name, Vec3 at, Vec3 size = {1, 1, 1}) {
        SceneObject& o = rt.createObject(name);
        o.transform().localPosition = at;
        o.addComponent<BoxCollider>([&](BoxCollider& c) { c.size = size; });
        o.addComponent<Recorder>([&](Recorder& r) {
            r.log = &log;
            r.tag = name;
        });
        return o;
    }
    // Counts exact entries of the form "car:contact", so the tag has to equal the name given to
    // box.
    int contacts(const std::string& tag) const {
        return static_cast<int>(std::count(log.calls.begin(), log.calls.end(), tag + ":contact"));
    }
};

} // namespace

TEST_F(ContactTest, StartingContactIsReportedOnceToBothAndAgainAfterSeparating) {
    SceneObject& car = box("car", {0, 0, -2});
    SceneObject& traffic = box("Traffic(Clone)", {0, 3, -2});
    ContactProbe& carProbe = car.addComponent<ContactProbe>();
    ContactProbe& trafficProbe = traffic.addComponent<ContactProbe>();

    rt.step(0.1f);
    EXPECT_EQ(contacts("car"), 0);
    // The boxes have a side of 1, so they overlap while their centres are less than 1 apart on
    // each axis; here the offsets are 0.5, 0.9 and 0.
    traffic.transform().localPosition = {0.5f, 0.9f, -2}; // overlapping
    // The contact lasts for five steps, but only the first of them may report it.
    for (int i = 0; i < 5; ++i) {
        rt.step(0.1f);
    }
    EXPECT_EQ(contacts("car"), 1);
    EXPECT_EQ(contacts("Traffic(Clone)"), 1);
    EXPECT_EQ(carProbe.touched, std::vector<std::string>{"Traffic(Clone)"});
    EXPECT_EQ(trafficProbe.touched, std::vector<std::string>{"car"});
    EXPECT_EQ(physics.touchingCount(), 1u);

    // The distance of 1.0 equals the two half sizes together. The pair stays in contact, so no
    // second report follows.
    traffic.transform().localPosition = {0, 1.0f, -2}; // faces touching still counts
    rt.step(0.1f);
    EXPECT_EQ(contacts("car"), 1);

    traffic.transform().localPosition = {0, 1.5f, -2}; // apart
    rt.step(0.1f);
    EXPECT_EQ(physics.touchingCount(), 0u);
    // The pair was dropped while the boxes were apart, so this overlap is a new contact and raises
    // both counts to 2.
    traffic.transform().localPosition = {0, 0.2f, -2};
    rt.step(0.1f);
    EXPECT_EQ(contacts("car"), 2);
    EXPECT_EQ(contacts("Traffic(Clone)"), 2);
}

TEST_F(ContactTest, ScaleCentreAndDepthDecideTheBox) {
    box("a", {0, 0, 0});
    // Along z, a spans -0.5 to 0.5 and b spans 4.5 to 5.5. After the change below b spans 0 to 2
    // and meets a.
    SceneObject& b = box("b", {0, 0, 5}); // same x, y; far away in depth
    rt.step(0.1f);
    EXPECT_EQ(contacts("a"), 0);

    b.getComponent<BoxCollider>()->center = {0, 0, -2}; // centre offset is scaled: 5 + 2 * -2 = 1
    b.transform().localScale = {1, 1, 2};               // box depth 2: z from 0 to 2
    rt.step(0.1f);
    EXPECT_EQ(contacts("a"), 1);
    EXPECT_EQ(contacts("b"), 1);
}

TEST_F(ContactTest, DisabledCollidersInactiveObjectsAndOneObjectsOwnCollidersTakeNoPart) {
    SceneObject& a = box("a", {0, 0, 0});
    SceneObject& b = box("b", {0.5f, 0, 0});
    SceneObject& hidden = box("hidden", {0, 0.5f, 0});
    // The two colliders on a overlap from the start, yet the touching count stays 0, because
    // colliders of one object do not form a pair.
    a.addComponent<BoxCollider>(); // a second collider on a, overlapping its first
    b.getComponent<BoxCollider>()->setEnabled(false);
    hidden.setActive(false);
    rt.step(0.1f);
    EXPECT_EQ(contacts("a"), 0);
    EXPECT_EQ(physics.touchingCount(), 0u);

    b.getComponent<BoxCollider>()->setEnabled(true);
    rt.step(0.1f);
    EXPECT_EQ(contacts("a"), 2); // both of a's colliders touch b's
    EXPECT_EQ(contacts("b"), 2);
    EXPECT_EQ(contacts("hidden"), 0);
}

TEST_F(ContactTest, ADisabledOrDestroyedColliderLeavesThePairs) {
    SceneObject& car = box("car", {0, 0, 0});
    box("fuelCar(Clone)", {0, 0.5f, 0});
    ContactProbe& probe = car.addComponent<ContactProbe>([](ContactProbe& p) { p.disableOther = true; });
    rt.step(0.1f);
    // The car's handler disabled the fuel car's collider; the fuel car was still told in the same frame.
    EXPECT_EQ(contacts("car"), 1);
    EXPECT_EQ(contacts("fuelCar(Clone)"), 1);
    // The pair itself lasts until this step, which finds the collider disabled and drops it.
    rt.step(0.1f);
    EXPECT_EQ(physics.touchingCount(), 0u);

    probe.disableOther = false;
    SceneObject& other = box("other", {0, -0.5f, 0});
    rt.step(0.1f);
    EXPECT_EQ(contacts("other"), 1);
    EXPECT_EQ(physics.touchingCount(), 1u);
    rt.destroy(other);
    rt.step(0.1f); // an object marked for destruction takes no part in the frame it goes
    EXPECT_EQ(physics.touchingCount(), 0u);
    rt.step(0.1f);
    // The total of 2 is one contact with the fuel car and one with other; the end of a contact
    // adds no entry.
    EXPECT_EQ(contacts("car"), 2);
}

// An exception from one handler ends up in the log with the object, component and handler named.
// It must not leave the step, or b would never hear of the contact.
TEST_F(ContactTest, AFailingHandlerIsLoggedAndTheOtherSideIsStillTold) {
    struct Thrower : Component {
        SK_COMPONENT(Thrower)
        void onContact(Collider&) override { throw std::runtime_error("boom"); }
    };
    SceneObject& a = box("a", {0, 0, 0});
    a.addComponent<Thrower>();
    box("b", {0, 0, 0});
    rt.step(0.1f);
    EXPECT_TRUE(rt.log().contains("object 'a' component Thrower handler onContact: boom"));
    EXPECT_EQ(contacts("a"), 1);
    EXPECT_EQ(contacts("b"), 1);
}

TEST(PhysicsSetup, CollidersEnabledBeforeTheSystemIsAddedTakePart) {
    CallLog log;
    Runtime rt({.echoLog = false});
    // Both objects stay at the same place, so their boxes overlap, and no physics system exists
    // yet to notice them being enabled.
    for (const char* name : {"a", "b"}) {
        rt.createObject(name).addComponent<BoxCollider>();
    }
    // The tag is left at its default, which is why the entry counted below begins with "r".
    rt.find("a")->addComponent<Recorder>([&](Recorder& r) { r.log = &log; });
    PhysicsSystem& physics = rt.addSystem<PhysicsSystem>(rt);
    rt.step(0.1f);
    EXPECT_EQ(physics.touchingCount(), 1u);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "r:contact"), 1);
}
