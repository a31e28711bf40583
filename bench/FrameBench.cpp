// Cost of one engine frame in steady state, and the heap allocations it makes. The program replaces the
// global allocation functions with counting ones; "allocs_per_frame" is the number of allocations per
// frame over the timed frames, which must be 0.
//
//   BM_Frame: 200 components each moving its object, 50 looping tweens of every kind (10 with a named
//             update callback), 20 timed calls repeating every frame.
//   BM_PhysicsFrame: 100 box colliders, half of them sliding through the others so that contacts start
//             and end, 20 falling rigid bodies, and a ray cast from a component every frame.

#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Runtime.h"
#include "platform/tween/Fadeable.h"
#include "platform/tween/TweenSystem.h"

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

// Counting allocation functions ---------------------------------------------------------------------

// Scene -----------------------------------------------------------------------------------------------

namespace {

using namespace sk;

constexpr float kFrame = 1.f / 60.f;
constexpr int kWarmUpFrames = 240;

/// Moves its object down the screen and wraps it back to the top, as the world's movers do.
struct Mover : Component {
    SK_COMPONENT(Mover)
    float speed = 20;
    void update() override {
        transform().translate({0, -speed * time().deltaTime, 0});
        if (transform().localPosition.y < -30) {
            transform().localPosition.y += 60;
        }
    }
};

/// Target of the repeating timed calls and of the value tweens' update callback.
struct Ticker : Component {
    SK_COMPONENT(Ticker)
    int ticks = 0;
    float shown = 0;
    void Tick() { ++ticks; }
    void showScore(float v) { shown = v; }
    SK_NAMED_METHODS(SK_METHOD(Ticker, Tick), SK_METHOD_F(Ticker, showScore))
};

struct Sprite : Component, Fadeable {
    SK_COMPONENT(Sprite)
    float alpha = 1;
    float fadeAlpha() const override { return alpha; }
    void setFadeAlpha(float a) override { alpha = a; }
};

TweenParams looping(float time, Ease ease, LoopType loop) {
    TweenParams p;
    p.time = time;
    p.ease = ease;
    p.loop = loop;
    return p;
}

void buildFrameScene(Runtime& rt) {
    TweenSystem& tweens = rt.addSystem<TweenSystem>(rt);
    for (int i = 0; i < 200; ++i) {
        SceneObject& o = rt.createObject("mover");
        o.transform().localPosition = {static_cast<float>(i % 5) * 5 - 10, static_cast<float>(i % 60) - 30,
                                       -2};
        o.addComponent<Mover>([&](Mover& m) { m.speed = 10.f + static_cast<float>(i % 7); });
    }
    for (int i = 0; i < 20; ++i) {
        SceneObject& o = rt.createObject("timer");
        o.addComponent<Ticker>().invokeRepeating("Tick", 0.f, kFrame);
    }
    for (int i = 0; i < 50; ++i) {
        SceneObject& o = rt.createObject("tweened");
        const float t = 0.5f + 0.1f * static_cast<float>(i % 10);
        switch (i % 5) {
        case 0:
            tweens.moveLocalTo(o, {0, 6, 0}, looping(t, Ease::EaseOutExpo, LoopType::Loop));
            break;
        case 1:
            tweens.scaleTo(o, {0, 0, 0}, looping(t, Ease::EaseInOutBounce, LoopType::PingPong));
            break;
        case 2:
            tweens.punchScale(o, {2, 2, 0}, looping(0.9f, Ease::EaseOutSine, LoopType::PingPong));
            break;
        case 3: {
            o.addComponent<Ticker>();
            TweenParams p = looping(t, Ease::EaseOutExpo, LoopType::PingPong);
            p.onUpdate = "showScore";
            tweens.valueTo(o, 0, 1000, p);
            break;
        }
        case 4: {
            o.addComponent<Sprite>();
            rt.createObject("glow", &o).addComponent<Sprite>();
            tweens.fadeTo(o, 0, looping(t, Ease::Linear, LoopType::PingPong));
            break;
        }
        }
    }
}

/// Casts a ray down the view every frame, as the menu's tap handling does.
struct Pointer : Component {
    SK_COMPONENT(Pointer)
    int hits = 0;
    void update() override {
        RaycastHit hit;
        hits += runtime().system<PhysicsSystem>().raycast({{0, 0, -10}, {0, 0, 1}}, hit) ? 1 : 0;
    }
};

/// Slides its object left and right through the others and counts the contacts it is told about.
struct Slider : Component {
    SK_COMPONENT(Slider)
    float phase = 0;
    uint64_t* contacts = nullptr;
    void update() override {
        transform().localPosition.x = 12.f * std::sin(static_cast<float>(time().time) * 2.f + phase);
    }
    void onContact(Collider&) override { ++*contacts; }
};

uint64_t g_contacts = 0;

void buildPhysicsScene(Runtime& rt) {
    rt.addSystem<PhysicsSystem>(rt);
    for (int i = 0; i < 100; ++i) {
        SceneObject& o = rt.createObject(i % 2 ? "Traffic" : "fuelCar");
        o.transform().localPosition = {static_cast<float>(i % 10) * 3 - 15, static_cast<float>(i / 10) * 3,
                                       -2};
        o.addComponent<BoxCollider>([](BoxCollider& c) { c.size = {2, 2, 1}; });
        if (i % 2) {
            o.addComponent<Slider>([&](Slider& s) {
                s.phase = static_cast<float>(i);
                s.contacts = &g_contacts;
            });
        }
    }
    for (int i = 0; i < 20; ++i) {
        SceneObject& o = rt.createObject("Caution");
        o.transform().localPosition = {static_cast<float>(i) * 2 - 20, 40, -2};
        o.addComponent<Rigidbody>();
    }
    rt.createObject("MainCam").addComponent<Pointer>();
}

void runFrames(benchmark::State& state, void (*build)(Runtime&)) {
    Runtime rt({.echoLog = false});
    build(rt);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        rt.step(kFrame);
    }
    const uint64_t before = skbench::allocationCount();
    const uint64_t contactsBefore = g_contacts;
    for (auto _ : state) {
        rt.step(kFrame);
    }
    const uint64_t allocations = skbench::allocationCount() - before;
    const auto frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations) / frames);
    if (g_contacts != contactsBefore) {
        state.counters["contacts_per_frame"] =
            benchmark::Counter(static_cast<double>(g_contacts - contactsBefore) / frames);
    }
    if (rt.log().lines().size() > 0) {
        state.SkipWithError(("the frame logged: " + rt.log().lines().back()).c_str());
    }
}

void BM_Frame(benchmark::State& state) {
    runFrames(state, buildFrameScene);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_PhysicsFrame(benchmark::State& state) {
    runFrames(state, buildPhysicsScene);
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The counters above must really be in use, or a figure of 0 would mean nothing.
    const uint64_t before = skbench::allocationCount();
    int* volatile probe = new int(1);
    delete probe;
    if (skbench::allocationCount() == before) {
        std::fprintf(stderr, "allocation counting is not active\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
