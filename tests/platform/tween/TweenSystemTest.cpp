/*
 * Steps a TweenSystem frame by frame through Runtime::step and compares object state, recorded
 * callbacks and the number of active tweens with values worked out by hand. The TweenTest fixture
 * adds the system to its runtime, so stepping the runtime is what moves the tweens. Callbacks are
 * given as method names and looked up on the components of the tweened object, or of
 * callbackTarget when one is set. Most checks rely on 0.1 s frames, so ten frames make one second.
 */
#include "platform/tween/TweenSystem.h"
#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"
#include "platform/tween/Fadeable.h"
#include "platform/tween/Tween.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace sk;

namespace {

/// Records the tween callbacks it receives, as the game-over count-up uses them.
struct Counter : Component {
    SK_COMPONENT(Counter)
    std::vector<std::string> calls;
    std::vector<float> values;
    std::vector<double> startedAt;
    bool throwOnUpdate = false;

    void playCountingSound() {
        calls.push_back("start");
        startedAt.push_back(time().time);
    }
    // Records the value before it may throw, so failing updates still show up in calls and values.
    void showScore(float v) {
        calls.push_back("update");
        values.push_back(v);
        if (throwOnUpdate) {
            throw std::runtime_error("display broke");
        }
    }
    void stopCountingSound() { calls.push_back("complete"); }
    // Callback strings in TweenParams match the names listed here; showScore takes the tweened
    // float and so needs SK_METHOD_F.
    SK_NAMED_METHODS(SK_METHOD(Counter, playCountingSound), SK_METHOD_F(Counter, showScore),
                     SK_METHOD(Counter, stopCountingSound))
};

// Stands in for something that can be faded; alpha is public so that a test can set the starting
// point and read the result directly.
struct FadeProbe : Component, Fadeable {
    SK_COMPONENT(FadeProbe)
    float alpha = 1;
    float fadeAlpha() const override { return alpha; }
    void setFadeAlpha(float a) override { alpha = a; }
};

class TweenTest : public ::testing::Test {
protected:
    Runtime rt{{.echoLog = false}};
    // Must stay below rt, because members are initialised in declaration order and this one uses
    // it.
    TweenSystem& tweens = rt.addSystem<TweenSystem>(rt);

    void run(int frames, float dt = 0.1f) {
        for (int i = 0; i < frames; ++i) {
            rt.step(dt);
        }
    }
};

TweenParams params(float time, Ease ease, LoopType loop = LoopType::None) {
    TweenParams p;
    p.time = time;
    p.ease = ease;
    p.loop = loop;
    return p;
}

TweenParams linear(float time, float delay = 0, LoopType loop = LoopType::None) {
    TweenParams p = params(time, Ease::Linear, loop);
    p.delay = delay;
    return p;
}

} // namespace

// With a delay of 1 s and a duration of 2 s, the tween starts at t = 1.0 and ends at t = 3.0; the
// run goes on to t = 4 to show that nothing more is called after completion.
TEST_F(TweenTest, ValueTweenCallsByNameAndEndsOnTheExactEndValue) {
    SceneObject& ctl = rt.createObject("GameController");
    Counter& c = ctl.addComponent<Counter>();
    TweenParams p;
    p.time = 2;
    p.delay = 1;
    p.onStart = "playCountingSound";
    p.onUpdate = "showScore";
    p.onComplete = "stopCountingSound";
    EXPECT_EQ(p.ease, Ease::EaseOutExpo); // the package default
    tweens.valueTo(ctl, 0, 137, p);

    run(9);
    EXPECT_TRUE(c.calls.empty()); // still in its delay at t = 0.9
    run(31);                      // to t = 4

    // ASSERT rather than EXPECT, since the next line indexes the vector.
    ASSERT_EQ(c.startedAt.size(), 1u);
    EXPECT_NEAR(c.startedAt[0], 1.0, 1e-4);
    ASSERT_GE(c.calls.size(), 3u);
    EXPECT_EQ(c.calls.front(), "start");
    EXPECT_EQ(c.calls.back(), "complete");
    EXPECT_EQ(std::count(c.calls.begin(), c.calls.end(), "complete"), 1);
    // The frame that ends the delay already sends an update, so index 0 is t = 1.0, index 10 is
    // the half-way point at t = 2.0 and index 20 is the end.
    EXPECT_EQ(c.values.size(), 21u); // t = 1.0, 1.1 ... 3.0
    EXPECT_EQ(c.values.back(), 137.f);
    for (size_t i = 1; i < c.values.size(); ++i) {
        EXPECT_GE(c.values[i], c.values[i - 1]);
    }
    // Ease-out exponential: half the time gives 31/32 of the way.
    EXPECT_NEAR(c.values[10], 137.f * 31.f / 32.f, 0.01f);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

// Had the start been captured at the moveTo call, the half-way point would be 10 (from 0 to 20)
// and not 15 (from 10 to 20).
TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
    SceneObject& o = rt.createObject("PlayAgain");
    o.transform().localPosition = {0, 0, 0};
    tweens.moveTo(o, {20, 0, 0}, linear(1, 0.5f));
    run(3);
    EXPECT_EQ(o.transform().position(), (Vec3{0, 0, 0}));
    o.transform().localPosition = {10, 0, 0}; // moved by someone else during the delay
    run(7);                                   // t = 1.0: half-way from 10 to 20
    EXPECT_NEAR(o.transform().position().x, 15.f, 1e-4f);
    run(6);
    EXPECT_EQ(o.transform().position(), (Vec3{20, 0, 0}));
}

// The parent's offset and scale make the two spaces differ: world (0, 0, -5) is local (-50, 0,
// -2.5) for a, while local (0, -17, -2) is world (100, -34, -4) for b.
TEST_F(TweenTest, MoveToIsInWorldSpaceAndMoveLocalToRelativeToTheParent) {
    SceneObject& parent = rt.createObject("menu");
    parent.transform().localPosition = {100, 0, 0};
    parent.transform().localScale = {2, 2, 2};
    SceneObject& a = rt.createObject("a", &parent);
    SceneObject& b = rt.createObject("b", &parent);
    tweens.moveTo(a, {0, 0, -5}, linear(0.5f));
    tweens.moveLocalTo(b, {0, -17, -2}, linear(0.5f));
    run(6);
    EXPECT_EQ(a.transform().position(), (Vec3{0, 0, -5}));
    EXPECT_EQ(b.transform().localPosition, (Vec3{0, -17, -2}));
}

// Sixty frames of 1/60 s cover the 0.9 s punch and a little more. The last comparison is exact, so
// no remainder of the swing may stay in the scale, which would otherwise build up over repeated
// punches.
TEST_F(TweenTest, PunchReturnsExactlyToTheStartScale) {
    SceneObject& o = rt.createObject("startButton");
    o.transform().localScale = {1.3f, 0.7f, 1.f};
    tweens.punchScale(o, {2, 2, 0}, params(0.9f, Ease::EaseInBack));
    float maxX = 0, minX = 10;
    for (int i = 0; i < 60; ++i) {
        rt.step(1.f / 60.f);
        maxX = std::max(maxX, o.transform().localScale.x);
        minX = std::min(minX, o.transform().localScale.x);
        EXPECT_EQ(o.transform().localScale.z, 1.f); // no amount on z
    }
    // The peak must pass half of the 2 units asked for on x, and the low point must swing back
    // below the starting 1.3.
    EXPECT_GT(maxX, 1.3f + 1.f);
    EXPECT_LT(minX, 1.3f);
    EXPECT_EQ(o.transform().localScale, (Vec3{1.3f, 0.7f, 1.f}));
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, PingPongAndLoopRunForever) {
    SceneObject& pp = rt.createObject("pp");
    SceneObject& lp = rt.createObject("lp");
    Counter& c = pp.addComponent<Counter>();
    TweenParams p = linear(1, 0, LoopType::PingPong);
    p.onComplete = "stopCountingSound";
    tweens.moveLocalTo(pp, {10, 0, 0}, p);
    tweens.moveLocalTo(lp, {10, 0, 0}, linear(1, 0, LoopType::Loop));
    // Sampled every half second with 1 s per leg. At t = 1 the ping-pong is at its far end, 10,
    // whereas the loop has already wrapped and reads 0.
    const float ppExpected[] = {5, 10, 5, 0, 5, 10, 5, 0};
    const float lpExpected[] = {5, 0, 5, 0, 5, 0, 5, 0};
    for (int i = 0; i < 8; ++i) {
        run(5); // half a second
        SCOPED_TRACE(i);
        EXPECT_NEAR(pp.transform().localPosition.x, ppExpected[i], 1e-3f);
        EXPECT_NEAR(lp.transform().localPosition.x, lpExpected[i], 1e-3f);
    }
    // A repeating tween does not report completion at the end of a leg.
    EXPECT_TRUE(c.calls.empty());
    EXPECT_EQ(tweens.activeCount(), 2u);
}

TEST_F(TweenTest, PingPongPunchRepeatsThePulse) {
    SceneObject& o = rt.createObject("startButton");
    // One leg lasts 0.5 s, exactly the 25 frames of 0.02 s in the inner loop, so a reversed leg
    // must also be a full pulse that starts and ends at scale 1.
    tweens.punchScale(o, {2, 2, 0}, params(0.5f, Ease::EaseOutSine, LoopType::PingPong));
    for (int cycle = 0; cycle < 4; ++cycle) {
        float peak = 0;
        for (int i = 0; i < 25; ++i) {
            rt.step(0.02f);
            peak = std::max(peak, o.transform().localScale.x);
        }
        SCOPED_TRACE(cycle);
        EXPECT_GT(peak, 1.8f);
        EXPECT_NEAR(o.transform().localScale.x, 1.f, 1e-5f); // back at the start between pulses
    }
    EXPECT_EQ(tweens.activeCount(), 1u);
}

TEST_F(TweenTest, ANewlyStartingFadeStopsTheEarlierOne) {
    // The splash: fade in over 1 s at once, fade out over 1 s after 2 s.
    SceneObject& logo = rt.createObject("logo");
    // Only the parent is faded, so the probe on this child shows that a fade also reaches the
    // objects below.
    SceneObject& child = rt.createObject("glow", &logo);
    FadeProbe& own = logo.addComponent<FadeProbe>([](FadeProbe& f) { f.alpha = 0; });
    FadeProbe& sub = child.addComponent<FadeProbe>([](FadeProbe& f) { f.alpha = 0; });
    tweens.fadeTo(logo, 1, linear(1));
    // Queued while the first fade has yet to run. It may replace that fade only when its own delay
    // ends; stopping it at this call would leave alpha at 0 after the first second.
    tweens.fadeTo(logo, 0, linear(1, 2));
    run(10);
    EXPECT_EQ(own.alpha, 1.f);
    EXPECT_EQ(sub.alpha, 1.f);
    // t = 2.5, half-way through the fade-out that began at t = 2.
    run(15);
    EXPECT_NEAR(own.alpha, 0.5f, 1e-4f);
    EXPECT_NEAR(sub.alpha, 0.5f, 1e-4f);
    run(5);
    EXPECT_EQ(own.alpha, 0.f);

    // A second fade that starts while the first runs takes over from the current alpha.
    own.alpha = 0;
    TweenId first = tweens.fadeTo(logo, 1, linear(2));
    run(5); // alpha 0.25
    tweens.fadeTo(logo, 0, linear(0.5f));
    run(1);
    EXPECT_FALSE(tweens.isActive(first));
    EXPECT_EQ(tweens.activeCount(), 1u);
    // Two more seconds would be enough for the first fade to bring alpha back to 1 if it were
    // still running.
    run(20);
    EXPECT_EQ(own.alpha, 0.f);
    EXPECT_EQ(sub.alpha, 0.f);
}

TEST_F(TweenTest, TweenEndsWithItsObjectAndNeverTouchesItAgain) {
    SceneObject& fx = rt.createObject("fuelFx");
    SceneObject& listener = rt.createObject("listener");
    Counter& heard = listener.addComponent<Counter>();
    TweenParams p;
    p.time = 2;
    p.onUpdate = "showScore";
    p.onComplete = "stopCountingSound";
    p.callbackTarget = listener;
    tweens.moveTo(fx, {0, 6, 0}, p);
    tweens.scaleTo(fx, {0, 0, 0}, p);
    TweenId v = tweens.valueTo(fx, 0, 1, p);
    run(3);
    // Three tweens share the callback, and each sends one update in each of the three frames.
    EXPECT_EQ(heard.calls.size(), 9u);
    rt.destroy(fx); // goes at the end of the next frame, which already leaves it alone
    run(30);
    EXPECT_EQ(heard.calls.size(), 9u); // not even a completion
    EXPECT_EQ(tweens.activeCount(), 0u);
    EXPECT_FALSE(tweens.isActive(v));
    tweens.stop(v); // a stale id does nothing

    // A callback target that goes away only silences the callbacks.
    SceneObject& mover = rt.createObject("mover");
    TweenParams q = linear(1);
    q.onUpdate = "showScore";
    q.callbackTarget = listener;
    tweens.moveLocalTo(mover, {4, 0, 0}, q);
    run(2);
    // The listener goes while the move is under way; the mover must still arrive, and the absent
    // target must not be logged as an unknown method name.
    rt.destroy(listener);
    run(10);
    EXPECT_EQ(mover.transform().localPosition, (Vec3{4, 0, 0}));
    EXPECT_FALSE(rt.log().contains("declared by no component"));
}

TEST_F(TweenTest, UnknownCallbackIsLoggedOnceAndAFailingOneDoesNotStopTheTween) {
    SceneObject& o = rt.createObject("o");
    Counter& c = o.addComponent<Counter>();
    c.throwOnUpdate = true;
    TweenParams p = linear(1);
    p.onStart = "noSuchMethod";
    p.onUpdate = "showScore";
    p.onComplete = "stopCountingSound";
    TweenParams missing = linear(1);
    // The misspelling is deliberate: this name would be looked up on every update but may be
    // logged just once.
    missing.onUpdate = "showScoer";
    tweens.valueTo(o, 0, 5, p);
    tweens.valueTo(o, 0, 5, missing);
    run(12);
    int missingLines = 0, failures = 0;
    for (const auto& line : rt.log().lines()) {
        missingLines += line.find("\"showScoer\" is declared by no component") != std::string::npos;
        failures += line.find("handler showScore: display broke") != std::string::npos;
    }
    EXPECT_EQ(missingLines, 1);
    EXPECT_TRUE(rt.log().contains("\"noSuchMethod\" is declared by no component of 'o'"));
    // Without a delay the first update comes at t = 0.1, so a 1 s tween has ten of them, the last
    // at t = 1.0. Each throws and is logged, yet the end value and the completion still arrive.
    EXPECT_EQ(failures, 10);
    EXPECT_EQ(c.values.back(), 5.f);
    EXPECT_EQ(c.calls.back(), "complete");
}

namespace {
/// Starts and stops tweens from inside tween callbacks.
struct Juggler : Component {
    SK_COMPONENT(Juggler)
    TweenSystem* tweens = nullptr;
    // Filled in by the test after valueTo returns and before the first step, because spawn needs
    // the id of the tween that calls it.
    TweenId self = 0;
    int spawned = 0;
    // Adds so many tweens from inside a callback that a growing container would have to move its
    // elements, which would break a stepping loop that held on to a reference or iterator.
    void spawn(float) {
        tweens->stop(self); // its own tween, while it is running
        for (int i = 0; i < 300; ++i) {
            TweenParams p;
            p.time = 0.5f;
            p.onComplete = "done";
            tweens->scaleTo(object(), {2, 2, 2}, p);
            ++spawned;
        }
    }
    int completed = 0;
    void done() { ++completed; }
    SK_NAMED_METHODS(SK_METHOD_F(Juggler, spawn), SK_METHOD(Juggler, done))
};
} // namespace

TEST_F(TweenTest, CallbacksMayStartAndStopTweensWhileTheyAreStepped) {
    SceneObject& o = rt.createObject("o");
    Juggler& j = o.addComponent<Juggler>([&](Juggler& x) { x.tweens = &tweens; });
    TweenParams p = linear(1);
    p.onUpdate = "spawn";
    j.self = tweens.valueTo(o, 0, 1, p);
    rt.step(0.1f);
    // Exactly 300 means spawn ran once: its tween was stopped by its own callback and did not
    // finish or call again. The 300 still active are the new ones.
    EXPECT_EQ(j.spawned, 300);
    EXPECT_EQ(tweens.activeCount(), 300u);
    EXPECT_EQ(o.transform().localScale, (Vec3{1, 1, 1})); // the new ones start in the next frame
    run(6);
    // Tweens of the same object's scale do not replace one another as fades do; all 300 run to
    // completion.
    EXPECT_EQ(j.completed, 300);
    EXPECT_EQ(tweens.activeCount(), 0u);
    EXPECT_EQ(o.transform().localScale, (Vec3{2, 2, 2}));
}

// Three frames reach 3, ten inactive frames add nothing, and two more reach 5. If time ran on
// during the pause, the 1 s move would be over and x would be 10.
TEST_F(TweenTest, TweensPauseWhileTheirObjectIsInactive) {
    SceneObject& o = rt.createObject("o");
    tweens.moveLocalTo(o, {10, 0, 0}, linear(1));
    run(3);
    o.setActive(false);
    run(10);
    EXPECT_NEAR(o.transform().localPosition.x, 3.f, 1e-4f);
    o.setActive(true);
    run(2);
    EXPECT_NEAR(o.transform().localPosition.x, 5.f, 1e-4f);
}

TEST_F(TweenTest, FreeFunctionsFindTheSystemThroughTheObject) {
    SceneObject& o = rt.createObject("o");
    tween::scaleTo(o, {0, 0, 0}, params(0.5f, Ease::EaseInOutBounce));
    // The tween counts as active as soon as it is requested, before a frame has run.
    EXPECT_EQ(tweens.activeCount(), 1u);
    tween::stopAll(o);
    EXPECT_EQ(tweens.activeCount(), 0u);

    // This runtime has no TweenSystem, so the free function has nothing to find and throws; an
    // empty object reference is a separate error, raised by the system itself.
    Runtime bare({.echoLog = false});
    SceneObject& lonely = bare.createObject("lonely");
    EXPECT_THROW(tween::moveTo(lonely, {1, 2, 3}), ConfigurationError);
    EXPECT_THROW(tweens.moveTo(ObjectRef{}, {1, 2, 3}, {}), MissingReferenceError);
}
