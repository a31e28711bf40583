/*
 * Checks that references to objects and components notice when their target is gone, and throw
 * instead of reaching it. Destruction takes effect while the runtime steps, so the references are
 * tested after a step, not right after destroy.
 */
#include "platform/core/Error.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::Recorder;

TEST(Handles, StaleAndEmptyReferencesRaiseClearErrors) {
    Runtime rt({.echoLog = false});
    ObjectRef empty;
    EXPECT_THROW(empty->name(), MissingReferenceError);
    SceneObject& a = rt.createObject("a");
    ObjectRef ref = a;
    Ref<Recorder> comp = a.addComponent<Recorder>();
    EXPECT_TRUE(comp.alive());
    rt.destroy(ref);
    rt.step(0.1f);
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(comp.alive());
    EXPECT_THROW(ref->name(), MissingReferenceError);
    EXPECT_THROW(comp->value++, MissingReferenceError);
    // The slot is reused by a new object; the old reference must not see it.
    SceneObject& b = rt.createObject("b");
    // With equal indices, a reference that compared the index alone would come back to life as the
    // new object.
    EXPECT_EQ(b.id().index, ref.id().index);
    EXPECT_FALSE(ref.alive());
    EXPECT_THROW(rt.destroy(ref), MissingReferenceError);
}

TEST(Handles, DestroyAfterDelayAndChildrenGoWithParent) {
    Runtime rt({.echoLog = false});
    SceneObject& p = rt.createObject("p");
    ObjectRef child = rt.createObject("c", &p);
    ObjectRef parent = p;
    rt.destroy(parent, 1.0f);
    // Nine steps reach about 0.9 seconds, short of the delay; the tenth completes it.
    for (int i = 0; i < 9; ++i) {
        rt.step(0.1f);
    }
    EXPECT_TRUE(parent.alive());
    rt.step(0.1f);
    EXPECT_FALSE(parent.alive());
    EXPECT_FALSE(child.alive());
}
