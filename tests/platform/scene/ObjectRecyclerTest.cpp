// Destroyed objects and components give their memory to later copies: the copies must be as new.

#include "platform/core/Error.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::CallLog;
using sktest::lifecycleOnly;
using sktest::Recorder;

namespace {

struct Spawner {
    CallLog log; // outlives the runtime, whose teardown still calls onDestroy
    Runtime rt{{.echoLog = false}};
    ObjectRef car;

    Spawner() {
        SceneObject& t = rt.createTemplate("car");
        t.addComponent<Recorder>([&](Recorder& r) {
            r.log = &log;
            r.tag = "car";
            r.value = 5;
        });
        car = t;
    }
    SceneObject& spawn(Vec3 at) { return rt.instantiate(car, at); }
};

} // namespace

TEST(ObjectRecycler, ACopyMadeInADestroyedCopysMemoryCarriesNothingOfItsLife) {
    Spawner s;
    SceneObject& first = s.spawn({1, 2, 3});
    s.rt.step(0.1f);
    // Give the first copy a life of its own: fields, name, place, size, a child, another component,
    // a repeating timed call, persistence, a disabled component.
    Recorder& used = first.requireComponent<Recorder>();
    used.value = 99;
    used.tag = "used";
    used.invokeRepeating("Ping", 0.05f, 0.05f);
    first.setName("renamed");
    first.transform().localPosition = {7, 7, 7};
    first.transform().localScale = {3, 3, 3};
    const ObjectRef passenger = s.rt.createObject("passenger", &first);
    const Recorder* extraMemory = &first.addComponent<Recorder>([&](Recorder& r) { r.tag = "extra"; });
    s.rt.dontDestroyOnLoad(first);
    used.setEnabled(false);
    const Recorder* usedMemory = &used;
    const uint64_t usedSerial = used.serial();
    const ObjectRef oldObject = first;
    const Ref<Recorder> oldComponent = used;
    s.rt.destroy(first);
    s.rt.step(0.1f);
    s.log.calls.clear();

    SceneObject& second = s.spawn({4, 5, 6});
    Recorder& fresh = second.requireComponent<Recorder>();
    ASSERT_TRUE(&fresh == usedMemory || &fresh == extraMemory) << "a destroyed component's memory is reused";
    EXPECT_EQ(second.name(), "car(Clone)");
    EXPECT_EQ(second.transform().position(), (Vec3{4, 5, 6}));
    EXPECT_EQ(second.transform().lossyScale(), (Vec3{1, 1, 1}));
    EXPECT_TRUE(second.children().empty());
    EXPECT_EQ(second.components().size(), 1u);
    EXPECT_FALSE(second.persistent());
    EXPECT_FALSE(second.isTemplate());
    EXPECT_TRUE(second.activeSelf());
    EXPECT_EQ(fresh.value, 5);
    EXPECT_EQ(fresh.tag, "car");
    EXPECT_TRUE(fresh.enabled());
    EXPECT_FALSE(fresh.started());
    s.rt.step(0.1f);
    s.rt.step(0.1f);
    EXPECT_EQ(lifecycleOnly(s.log), "car:awake car:enable car:start") << "no Ping of the old timer";

    // The old references stay stale although the slot and the memory live on in the new copy.
    EXPECT_TRUE(second.id().index == oldObject.id().index || second.id().index == passenger.id().index);
    EXPECT_NE(second.id(), oldObject.id());
    EXPECT_NE(second.id(), passenger.id());
    EXPECT_FALSE(oldObject.alive());
    EXPECT_FALSE(passenger.alive());
    EXPECT_FALSE(oldComponent.alive());
    EXPECT_THROW(oldComponent->value++, MissingReferenceError);
    EXPECT_NE(fresh.serial(), usedSerial);
}
