/*
 * Steps a runtime by fixed frame lengths and checks when timers fire, which components a message
 * reaches, and how coroutine routines wait, fail, stop and are released. Small components note
 * what happened to them in members or in a call log, and the tests read these between steps. Time
 * moves with step(), so the expected frames come from adding up frame lengths. Call logs and
 * counters are declared before the runtime, because components keep pointers to them and the
 * runtime has to go first.
 */
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

using namespace sk;
using sktest::CallLog;
using sktest::Recorder;

namespace {
int countOf(const CallLog& l, const std::string& what) {
    return static_cast<int>(std::count(l.calls.begin(), l.calls.end(), what));
}
} // namespace

TEST(Timers, RepeatingCallFirstDelayThenInterval) {
    CallLog log;
    Runtime rt({.echoLog = false});
    Recorder& r = rt.createObject("a").addComponent<Recorder>([&](Recorder& c) { c.log = &log; });
    // Due at 1.0 s, then every 1.5 s: 1.0, 2.5 and 4.0 s are frames 10, 25 and 40. The next, at
    // 5.5 s, lies past the 50 frames.
    r.invokeRepeating("Ping", 1.0f, 1.5f);
    std::vector<int> firedAt;
    for (int frame = 1; frame <= 50; ++frame) { // 0.1 s frames: 5 s
        int before = countOf(log, "r:Ping");
        rt.step(0.1f);
        if (countOf(log, "r:Ping") > before) {
            firedAt.push_back(frame);
        }
    }
    EXPECT_EQ(firedAt, (std::vector<int>{10, 25, 40}));
}

TEST(Timers, SingleCallAndCancelWithComponent) {
    CallLog log;
    Runtime rt({.echoLog = false});
    SceneObject& o = rt.createObject("a");
    Recorder& r = o.addComponent<Recorder>([&](Recorder& c) { c.log = &log; });
    r.invoke("Ping", 0.3f);
    // Four frames reach 0.4 s, so the single call at 0.3 s has run and the repeating one, first
    // due at 0.5 s, has not.
    r.invokeRepeating("Ping", 0.5f, 0.1f);
    for (int i = 0; i < 4; ++i) {
        rt.step(0.1f);
    }
    EXPECT_EQ(countOf(log, "r:Ping"), 1);
    rt.destroy(o);
    rt.step(0.1f); // destruction happens at the end of this frame, after its timers (t = 0.5)
    EXPECT_EQ(countOf(log, "r:Ping"), 2);
    for (int i = 0; i < 3; ++i) {
        rt.step(0.1f);
    }
    // Three more frames would have brought calls at 0.6, 0.7 and 0.8 s had the timer outlived its
    // component.
    EXPECT_EQ(countOf(log, "r:Ping"), 2);
    EXPECT_EQ(rt.timerCount(), 0u);
}

TEST(Timers, SendMessageReachesEveryDeclaringComponent) {
    CallLog log;
    Runtime rt({.echoLog = false});
    SceneObject& o = rt.createObject("a");
    o.addComponent<Recorder>([&](Recorder& c) {
        c.log = &log;
        c.tag = "one";
    });
    o.addComponent<Recorder>([&](Recorder& c) {
        c.log = &log;
        c.tag = "two";
    });
    // Entries from the set-up are dropped, so the joined text holds just what sendMessage caused.
    log.calls.clear();
    EXPECT_EQ(o.sendMessage("Set", 2.5f), 2);
    EXPECT_EQ(log.joined(), "one:Set two:Set");
    EXPECT_EQ(o.getComponent<Recorder>()->lastArg, 2.5f);
    EXPECT_EQ(o.sendMessage("Missing"), 0);
}

namespace {
struct Waiter : Component {
    SK_COMPONENT(Waiter)
    std::vector<double> marks;
    bool flag = false;
    Routine run() {
        // Runs inside startRoutine, before any step: the test finds one mark, at time 0, right
        // after starting.
        marks.push_back(time().time);
        co_await NextFrame{};
        marks.push_back(time().time);
        co_await WaitSeconds{1.0f};
        marks.push_back(time().time);
        // The lambda captures a plain pointer and owns nothing, so WaitUntil accepts it as a
        // temporary.
        co_await WaitUntil{[this] { return flag; }};
        marks.push_back(time().time);
    }
    Routine failing() {
        // Waiting first moves the throw out of startRoutine and into a step of the runtime.
        co_await NextFrame{};
        throw std::runtime_error("routine broke");
    }
    SK_NAMED_METHODS(SK_ROUTINE(Waiter, run), SK_ROUTINE(Waiter, failing))
};
} // namespace

TEST(Routines, WaitFrameSecondsAndCondition) {
    Runtime rt({.echoLog = false});
    Waiter& w = rt.createObject("w").addComponent<Waiter>();
    rt.time().timeScale = 2.0f; // scaled time: 1 s passes in five 0.1 s frames
    w.startRoutine("run");
    ASSERT_EQ(w.marks.size(), 1u);
    EXPECT_DOUBLE_EQ(w.marks[0], 0.0);
    rt.step(0.1f);
    ASSERT_EQ(w.marks.size(), 2u);
    // The first frame ends at 0.2 s and starts the one-second wait, due at 1.2 s. Four more frames
    // reach 1.0 s, which is too early; the sixth frame gets there.
    for (int i = 0; i < 4; ++i) {
        rt.step(0.1f);
    }
    EXPECT_EQ(w.marks.size(), 2u);
    rt.step(0.1f);
    ASSERT_EQ(w.marks.size(), 3u);
    EXPECT_NEAR(w.marks[2], 1.2, 1e-5);
    rt.step(0.1f);
    EXPECT_EQ(w.marks.size(), 3u);
    w.flag = true;
    rt.step(0.1f);
    EXPECT_EQ(w.marks.size(), 4u);
    EXPECT_EQ(rt.routineCount(), 0u);
}

namespace {
/// Waits on conditions that share ownership of what they watch, as a routine waiting for a request it
/// holds through a std::shared_ptr does.
struct SharedWaiter : Component {
    SK_COMPONENT(SharedWaiter)
    bool resumed = false;
    Routine waitFor(std::shared_ptr<bool> ready) {
        // A named condition is passed as an lvalue, so the frame keeps its own copy beside the one
        // WaitUntil takes.
        auto done = [ready] { return *ready; };
        co_await WaitUntil{done};
        // Holds a raw pointer, which stays valid because the by-value parameter lives in the
        // routine's frame until the routine ends.
        co_await WaitUntil{[r = ready.get()] { return *r; }};
        resumed = true;
    }
};

// A temporary condition that owns something is refused: GCC 12 would destroy it twice.
static_assert(!std::is_constructible_v<WaitUntil, decltype([p = std::shared_ptr<bool>()] { return *p; })>);
static_assert(!std::is_constructible_v<WaitUntil, std::function<bool()>>);
static_assert(std::is_constructible_v<WaitUntil, std::function<bool()>&>);
} // namespace

TEST(Routines, WaitUntilReleasesAConditionThatSharesOwnershipOnce) {
    Runtime rt({.echoLog = false});
    SharedWaiter& w = rt.createObject("w").addComponent<SharedWaiter>();
    auto ready = std::make_shared<bool>(false);
    w.startRoutine(w.waitFor(ready));
    rt.step(0.1f);
    rt.step(0.1f);
    EXPECT_FALSE(w.resumed);
    EXPECT_GE(ready.use_count(), 3); // the routine's frame, its named condition and the runtime's copy
    *ready = true;
    // Both waits watch the same flag, so this single step has to carry the routine through the two
    // of them.
    rt.step(0.1f);
    EXPECT_TRUE(w.resumed);
    EXPECT_EQ(rt.routineCount(), 0u);
    EXPECT_EQ(ready.use_count(),
              1); // every copy released exactly once (the sanitizer build sees a double free)
}

TEST(Routines, EndWithTheirComponentAndFailuresAreLogged) {
    Runtime rt({.echoLog = false});
    SceneObject& o = rt.createObject("w");
    Waiter& w = o.addComponent<Waiter>();
    w.startRoutine("run");
    w.startRoutine("failing");
    rt.step(0.1f);
    EXPECT_TRUE(rt.log().contains("component Waiter handler routine: routine broke"));
    // The routine that threw is gone; the other is still in its one-second wait and ends below
    // with its object, long before that wait is over.
    EXPECT_EQ(rt.routineCount(), 1u);
    rt.destroy(o);
    rt.step(0.1f);
    rt.step(0.1f);
    EXPECT_EQ(rt.routineCount(), 0u);
}

namespace {
/// A routine that ends itself from inside a step: by its own id, through the onDisable of the object it
/// deactivates, or by stopping every routine of its component.
struct SelfStopper : Component {
    SK_COMPONENT(SelfStopper)
    enum class How { ById, ByDisable, ByComponent } how = How::ById;
    uint64_t id = 0;
    int steps = 0;
    bool reachedAfterStop = false;
    void onDisable() override { stopRoutine(id); }
    Routine run() {
        for (;;) {
            if (++steps == 3) {
                switch (how) {
                case How::ById:
                    stopRoutine(id);
                    break;
                case How::ByDisable:
                    object().setActive(false);
                    break;
                case How::ByComponent:
                    stopAllRoutines();
                    break;
                }
                reachedAfterStop = true; // the step goes on to its next wait
            }
            // A stop asked for during a step takes effect here: the frame must stay alive while
            // its own code runs, and is not resumed after this wait.
            co_await NextFrame{};
        }
    }
};
} // namespace

TEST(Routines, ARoutineCanStopItselfDuringAStep) {
    for (auto how : {SelfStopper::How::ById, SelfStopper::How::ByDisable, SelfStopper::How::ByComponent}) {
        Runtime rt({.echoLog = false});
        SelfStopper& s = rt.createObject("s").addComponent<SelfStopper>([&](SelfStopper& c) { c.how = how; });
        // The first pass runs inside startRoutine, before id is assigned. Stopping on the third
        // pass, in the second frame, makes sure id is known; four more frames must leave steps at
        // 3.
        s.id = s.startRoutine(s.run());
        for (int i = 0; i < 6; ++i) {
            rt.step(0.1f);
        }
        EXPECT_EQ(s.steps, 3);
        EXPECT_TRUE(s.reachedAfterStop);
        EXPECT_EQ(rt.routineCount(), 0u);
    }
}

TEST(Routines, AStopRequestedInTheFirstStepEndsTheRoutine) {
    Runtime rt({.echoLog = false});
    SelfStopper& s = rt.createObject("s").addComponent<SelfStopper>([](SelfStopper& c) {
        // ByComponent needs no id, which this stop could not have: it happens before startRoutine
        // has returned one.
        c.how = SelfStopper::How::ByComponent;
        c.steps = 2; // the first step is the third
    });
    s.startRoutine(s.run());
    EXPECT_EQ(rt.routineCount(), 0u);
    rt.step(0.1f);
    EXPECT_EQ(s.steps, 3);
}

namespace {
struct Holder : Component {
    SK_COMPONENT(Holder)
    struct Tracked {
        int* count;
        // Counts destructions, so the test can tell when the coroutine frame holding this local is
        // destroyed while still suspended.
        ~Tracked() { ++*count; }
    };
    int* released = nullptr;
    Routine waitLong() {
        Tracked t{released};
        co_await WaitSeconds{100.0f};
        (void)t;
    }
};
} // namespace

TEST(Routines, AWaitingRoutineIsReleasedWithTheRuntime) {
    int released = 0;
    {
        Runtime rt({.echoLog = false});
        Holder& h = rt.createObject("h").addComponent<Holder>([&](Holder& c) { c.released = &released; });
        h.startRoutine(h.waitLong());
        rt.step(0.1f);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1) << "the routine's frame, and what it holds, went with the runtime";
}
