/*
 * Pins down how the engine's static events keep and call their subscribers: order, duplicates,
 * equality, changes during a firing, failures and changes from several threads. Tagged components
 * leave marks in the shared trace, and fire() starts an interstitial request, so the event is
 * raised by the engine itself and not by the test. Since the events are static, the lists used
 * here are cleared of the fixture's subscribers before a test adds its own.
 */
#include "ads/support/EngineFixture.h"

#include "platform/core/Error.h"

#include <thread>

using namespace sk;
using namespace sktest;

namespace {

class Tagged : public Component {
    SK_COMPONENT(Tagged)
    Trace* trace = nullptr;
    std::string tag;
    bool unsubscribeWhenCalled = false;
    void f() {
        trace->push_back(tag + ".f");
        // The removal happens while the event is still going through its subscribers, and it uses
        // a newly made subscriber that only equals the stored one.
        if (unsubscribeWhenCalled) {
            AdEngine::OnInterLoadingAd.unsubscribe(AdEngine::InterLoadingAd::of<&Tagged::f>(*this));
        }
    }
    void g() { trace->push_back(tag + ".g"); }
    void fail() { throw MissingReferenceError("prompt object is gone"); }
};

/// An SDK whose loads are never answered, so every fire() below is one more game over of one request.
struct SilentSdk : FakeUnit {
    using FakeUnit::FakeUnit;
    void LoadInterstitial(AdEngine&) override {}
};

class Events : public EngineFixture {
protected:
    Events() {
        // Registering under UnitSdk again replaces the fixture's adapter, so no SDK call appears
        // between the subscribers' marks.
        AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<SilentSdk>(trace));
        engine->fulladPriority = ids({3});
        AdEngine::OnInterLoadingAd.clear(); // without the probe: only the subscribers below
        a = &make("a");
        b = &make("b");
    }
    Tagged& make(const std::string& tag) {
        return rt.createObject(tag).addComponent<Tagged>([&](Tagged& t) {
            // The pointer starts as null and f() and g() use it unchecked, so it is set before the
            // component is subscribed to anything.
            t.trace = &trace;
            t.tag = tag;
        });
    }
    /// Fires OnInterLoadingAd through the engine: an interstitial request at game over.
    std::string fire() {
        trace.clear();
        engine->fullAd();
        return take();
    }
    static AdEngine::InterLoadingAd F(Tagged& t) { return AdEngine::InterLoadingAd::of<&Tagged::f>(t); }
    static AdEngine::InterLoadingAd G(Tagged& t) { return AdEngine::InterLoadingAd::of<&Tagged::g>(t); }

    Tagged* a = nullptr;
    Tagged* b = nullptr;
};

TEST_F(Events, NoSubscriberIsNotAnError) {
    EXPECT_EQ(fire(), "");
    EXPECT_TRUE(rt.log().lines().empty() || !rt.log().contains("OnInterLoadingAd"));
}

TEST_F(Events, SubscribedTwiceCalledTwiceRemovedOnceCalledOnce) {
    auto& ev = AdEngine::OnInterLoadingAd;
    ev.subscribe(F(*a));
    ev.subscribe(F(*a));
    EXPECT_EQ(fire(), "a.f a.f");
    ev.unsubscribe(F(*a)); // a newly made, equal subscriber
    EXPECT_EQ(fire(), "a.f");
}

TEST_F(Events, UnsubscribeRemovesTheLastAddedEqualOne) {
    auto& ev = AdEngine::OnInterLoadingAd;
    ev.subscribe(F(*a));
    ev.subscribe(G(*a));
    ev.subscribe(F(*b));
    ev.subscribe(F(*a));
    ev.subscribe(G(*b));
    EXPECT_EQ(fire(), "a.f a.g b.f a.f b.g");
    // Of the two equal entries, first and fourth in the list, the fourth goes, so a.f keeps its
    // place at the front.
    ev.unsubscribe(F(*a));
    EXPECT_EQ(fire(), "a.f a.g b.f b.g");
    ev.unsubscribe(G(*a)); // same object, other operation
    EXPECT_EQ(fire(), "a.f b.f b.g");
    Tagged& c = make("c");
    ev.unsubscribe(F(c)); // not there: nothing changes
    EXPECT_EQ(ev.subscriberCount(), 3u);
    EXPECT_EQ(fire(), "a.f b.f b.g");
    EXPECT_FALSE(F(*a) == F(*b));
    EXPECT_FALSE(F(*a) == G(*a));
    EXPECT_TRUE(F(*a) == F(*a));
}

TEST_F(Events, ASubscriberRemovingItselfWhileFiredKeepsTheRestOfThatFiring) {
    auto& ev = AdEngine::OnInterLoadingAd;
    a->unsubscribeWhenCalled = true;
    ev.subscribe(F(*a));
    ev.subscribe(F(*b));
    // The removal of a does not keep b from being called in the same firing; it shows from the
    // next one on.
    EXPECT_EQ(fire(), "a.f b.f");
    EXPECT_EQ(fire(), "b.f");
}

TEST_F(Events, FailingOrDestroyedSubscriberIsLoggedAndTheOthersRun) {
    auto& ev = AdEngine::OnInterLoadingAd;
    // The throwing subscriber stands first and the destroyed one between the two of b, so both
    // marks of b prove that neither kind of failure ends the firing.
    ev.subscribe(AdEngine::InterLoadingAd::of<&Tagged::fail>(*a));
    ev.subscribe(F(*b));
    Tagged& gone = make("gone");
    ev.subscribe(F(gone));
    rt.destroy(gone.object());
    rt.step(0.016f); // the object is freed at the end of the frame
    ev.subscribe(G(*b));
    EXPECT_EQ(fire(), "b.f b.g");
    EXPECT_TRUE(rt.log().contains("component Tagged handler OnInterLoadingAd: prompt object is gone"));
    EXPECT_TRUE(rt.log().contains("OnInterLoadingAd: a subscriber's component was destroyed"));
}

TEST_F(Events, ConcurrentChangesAreNeverLost) {
    auto& ev = AdEngine::OnLoadingAd;
    ev.clear();
    const auto sub = AdEngine::LoadingAd::of<&Tagged::f>(*a);
    constexpr int kThreads = 4;
    // Every thread adds the same subscriber, so 4 times 500 must give 2000 entries; an update
    // overwritten by another thread would leave fewer. As many removals must then bring the count
    // back to 0.
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                ev.subscribe(sub);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ev.subscriberCount(), static_cast<size_t>(kThreads * kEach));
    // The joined threads have to go before new ones are added, because the last loop joins the
    // whole vector and joining a thread twice throws.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                ev.unsubscribe(sub);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ev.subscriberCount(), 0u);
}

TEST_F(Events, ANewRuntimeStartsWithoutSubscribers) {
    AdEngine::OnInterLoadingAd.subscribe(F(*a));
    // Creating a runtime empties the static event, so components that belong to an earlier runtime
    // are not called from a later one.
    Runtime fresh({.echoLog = false});
    EXPECT_EQ(AdEngine::OnInterLoadingAd.subscriberCount(), 0u);
}

} // namespace
