/*
 * Drives small scenes through the runtime and compares the text that Recorder components log with
 * the expected order of hooks. Awake and enable run as soon as an active component is added, while
 * start, update and late update wait for a step. Where a CallLog is used it is declared before the
 * Runtime: locals are destroyed in reverse order, and components can still write to the log while
 * the runtime is torn down.
 */
#include "support/Recorder.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::CallLog;
using sktest::Recorder;

namespace {
RuntimeOptions quiet() {
    RuntimeOptions o;
    o.echoLog = false;
    return o;
}
} // namespace

TEST(Lifecycle, OrderOfHooksOverAnObjectsLife) {
    CallLog log;
    Runtime rt(quiet());
    SceneObject& obj = rt.createObject("a");
    // The callback runs before awake, so the log is in place for the first hook. Setting it on the
    // returned component would be too late here.
    obj.addComponent<Recorder>([&](Recorder& r) { r.log = &log; });
    EXPECT_EQ(log.joined(), "r:awake r:enable");
    rt.step(0.1f);
    EXPECT_EQ(log.joined(), "r:awake r:enable r:start r:update r:late");
    rt.destroy(obj);
    EXPECT_TRUE(ObjectRef(obj).alive()); // deferred to the end of the frame
    // Cleared so that the next check covers only the object's last frame, in which it still
    // updates once before it goes.
    log.calls.clear();
    rt.step(0.1f);
    EXPECT_EQ(log.joined(), "r:update r:late r:disable r:destroy");
}

TEST(Lifecycle, DisabledComponentStartsTheFrameAfterItIsEnabled) {
    CallLog log;
    Runtime rt(quiet());
    SceneObject& obj = rt.createObject("a");
    // Disabled in the callback, the component still awakes but gets neither enable nor start.
    Recorder& r = obj.addComponent<Recorder>([&](Recorder& c) {
        c.log = &log;
        c.setEnabled(false);
    });
    rt.step(0.1f);
    EXPECT_EQ(log.joined(), "r:awake");
    r.setEnabled(true);
    EXPECT_EQ(log.joined(), "r:awake r:enable");
    rt.step(0.1f);
    EXPECT_EQ(log.joined(), "r:awake r:enable r:start r:update r:late");
    // Both hooks run inside setEnabled, without a step. lifecycleOnly leaves the update and late
    // entries out of the comparison.
    r.setEnabled(false);
    r.setEnabled(true);
    EXPECT_EQ(lifecycleOnly(log), "r:awake r:enable r:start r:disable r:enable"); // start only once
}

TEST(Lifecycle, InactiveObjectAwakesWhenFirstActivated) {
    CallLog log;
    Runtime rt(quiet());
    SceneObject& parent = rt.createObject("p");
    parent.setActive(false);
    SceneObject& child = rt.createObject("c", &parent);
    // The child itself is active; its inactive parent alone holds awake back.
    child.addComponent<Recorder>([&](Recorder& c) { c.log = &log; });
    rt.step(0.1f);
    EXPECT_EQ(log.joined(), "");
    EXPECT_FALSE(child.activeInHierarchy());
    parent.setActive(true);
    EXPECT_EQ(log.joined(), "r:awake r:enable");
    // No step has run since awake, so start is still due. It comes in the step after the second
    // activation, which enables the component again but does not awake it twice.
    parent.setActive(false);
    EXPECT_EQ(log.joined(), "r:awake r:enable r:disable");
    parent.setActive(true);
    rt.step(0.1f);
    EXPECT_EQ(lifecycleOnly(log), "r:awake r:enable r:disable r:enable r:start");
}

TEST(Lifecycle, BuildDefersAwakeUntilFieldsAreSet) {
    CallLog log;
    Runtime rt(quiet());
    Recorder* first = nullptr;
    rt.build([&] {
        SceneObject& a = rt.createObject("a");
        first = &a.addComponent<Recorder>();
        first->tag = "a";
        SceneObject& b = rt.createObject("b");
        // The log is set on the returned reference, after the callback has finished. That is early
        // enough only because build holds awake back until its function returns.
        b.addComponent<Recorder>([&](Recorder& r) { r.tag = "b"; }).log = &log;
        first->log = &log;
        EXPECT_TRUE(log.calls.empty());
    });
    // Each component gets awake and enable as a pair, in creation order, although the log of a was
    // set last.
    EXPECT_EQ(log.joined(), "a:awake a:enable b:awake b:enable");
}

TEST(Lifecycle, UpdatesRunInCreationOrder) {
    CallLog log;
    Runtime rt(quiet());
    for (const char* t : {"x", "y", "z"}) {
        rt.createObject(t).addComponent<Recorder>([&](Recorder& r) {
            r.log = &log;
            r.tag = t;
        });
    }
    rt.step(0.1f);
    // Drops the first frame, whose log also holds awake, enable and start.
    log.calls.clear();
    rt.step(0.1f);
    // All updates come before the first late update, so late code can rely on every object having
    // moved on.
    EXPECT_EQ(log.joined(), "x:update y:update z:update x:late y:late z:late");
}

TEST(Lifecycle, FindByNameSkipsInactiveAndPathLookup) {
    Runtime rt(quiet());
    SceneObject& root = rt.createObject("videoBg");
    SceneObject& ok = rt.createObject("okBtn", &root);
    SceneObject& label = rt.createObject("Label", &ok);
    // The path starts below root and goes down one level per part, while find on the runtime takes
    // a bare name at any depth.
    EXPECT_EQ(root.findChild("okBtn/Label"), &label);
    EXPECT_EQ(root.findChild("okBtn/Nope"), nullptr);
    EXPECT_EQ(rt.find("Label"), &label);
    // Label stays active itself; being under an inactive parent is enough to hide it from find.
    ok.setActive(false);
    EXPECT_EQ(rt.find("Label"), nullptr);
    EXPECT_EQ(rt.find("videoBg"), &root);
}

TEST(Lifecycle, WorldPositionFollowsParentPositionAndScale) {
    Runtime rt(quiet());
    SceneObject& p = rt.createObject("p");
    p.transform().localPosition = {10, 0, 0};
    p.transform().localScale = {2, 2, 1};
    SceneObject& c = rt.createObject("c", &p);
    c.transform().localPosition = {1, 1, 1};
    // The local position is scaled by the parent and then shifted: 10 + 2 * 1 = 12, 0 + 2 * 1 = 2,
    // 0 + 1 * 1 = 1.
    EXPECT_EQ(c.transform().position(), (Vec3{12, 2, 1}));
    c.transform().setPosition({0, 0, 0});
    // Setting a world position works backwards into the local one: (0 - 10) / 2 = -5.
    EXPECT_EQ(c.transform().localPosition, (Vec3{-5, 0, 0}));
    EXPECT_EQ(c.transform().lossyScale(), (Vec3{2, 2, 1}));
}

TEST(Lifecycle, InstantiateCopiesTemplateWithCloneSuffix) {
    CallLog log;
    Runtime rt(quiet());
    SceneObject& tpl = rt.createTemplate("TrafficCar");
    tpl.addComponent<Recorder>([&](Recorder& r) {
        r.log = &log;
        r.value = 7;
    });
    rt.createObject("wheel", &tpl);
    rt.step(0.1f);
    EXPECT_EQ(log.joined(), ""); // templates never run
    // The copy takes over the template's log pointer along with its value, which is why its hooks
    // show up in the same log.
    SceneObject& copy = rt.instantiate(tpl, {5, 30, -2});
    EXPECT_EQ(copy.name(), "TrafficCar(Clone)");
    EXPECT_EQ(copy.transform().position(), (Vec3{5, 30, -2}));
    EXPECT_EQ(copy.getComponent<Recorder>()->value, 7);
    ASSERT_EQ(copy.children().size(), 1u);
    EXPECT_EQ(copy.children()[0]->name(), "wheel");
    EXPECT_EQ(log.joined(), "r:awake r:enable");
    // The template is not found by name, and the copy does not match because of its suffix.
    EXPECT_EQ(rt.find("TrafficCar"), nullptr);
}

TEST(Lifecycle, FailingHandlerIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        SK_COMPONENT(Thrower)
        int updates = 0;
        void update() override {
            ++updates;
            throw std::runtime_error("boom");
        }
    };
    CallLog log;
    Runtime rt(quiet());
    // Created before the good object, so it updates first; an exception that escaped would keep
    // the other from its update.
    SceneObject& bad = rt.createObject("BadObject");
    Thrower& t = bad.addComponent<Thrower>();
    rt.createObject("good").addComponent<Recorder>([&](Recorder& r) { r.log = &log; });
    rt.step(0.1f);
    rt.step(0.1f);
    // The counter goes up before the throw, so 2 shows that a failing handler is called again in
    // the next frame.
    EXPECT_EQ(t.updates, 2);
    EXPECT_EQ(lifecycleOnly(log), "r:awake r:enable r:start");
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "r:update"), 2);
    EXPECT_TRUE(rt.log().contains("error in object 'BadObject' component Thrower handler update: boom"));
}

TEST(Lifecycle, BetweenFramesReachesEverySystemOnlyWhenCalled) {
    struct Probe : System {
        Runtime* rt = nullptr;
        bool throws = false;
        std::vector<int64_t> calls; ///< the frames run by then
        void onBetweenFrames() override {
            // Recorded before the throw, so the failing probe's calls count as well.
            calls.push_back(rt->time().frameCount);
            if (throws) {
                throw std::runtime_error("boom");
            }
        }
    };
    Runtime rt(quiet());
    Probe& first = rt.addSystem<Probe>();
    Probe& second = rt.addSystem<Probe>();
    first.rt = second.rt = &rt;
    first.throws = true;
    rt.step(0.1f);
    EXPECT_TRUE(first.calls.empty()); // a frame step alone never calls it
    rt.betweenFrames();
    rt.step(0.1f);
    rt.betweenFrames();
    // The first call comes after one step and the second after two.
    const std::vector<int64_t> expected{1, 2};
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(second.calls, expected); // a system that throws does not keep the others from their turn
    EXPECT_TRUE(rt.log().contains("error in engine system: boom"));
}
