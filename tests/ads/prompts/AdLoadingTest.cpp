// The loading, sorry and interstitial prompts following the ad engine's events, driven by a real
// AdEngine over the scripted SDK fakes.

#include "ads/prompts/AdLoading.h"
#include "ads/prompts/AdPromptsScene.h"
#include "ads/prompts/LoadingAd.h"
#include "ads/support/EngineFixture.h"

using namespace sk;
using namespace sktest;

namespace {

// Checks that the ad prompts open and close in step with the events a real engine raises. Each
// test makes a request with `videoAd` or `fullAd`, then answers it by hand through
// `showVideoAfterResponse` or `showAfterResponse`, so no test waits for an ad. `take()` gives the
// events and SDK calls recorded since it was last called, in order, while `shown()` gives the
// prompts that are up. The ad events are static members of `AdEngine`, so the later tests count
// subscribers to prove that disabling or destroying the prompts leaves none behind.
class Prompts : public EngineFixture {
protected:
    Prompts() {
        addAdPrompts(rt, {});
        root = rt.find("AdLoading");
        adLoading = root->getComponent<AdLoading>();
        loading = root->findChild("LoadingPrompt");
        sorry = root->findChild("SorryPrompt");
        inter = root->findChild("InterLoadingPrompt");
        // One entry per list means a single failure uses the list up; the test of the fallback
        // sets a longer list itself.
        engine->videoadPriority = ids({3});
        engine->fulladPriority = ids({3});
        // The component starts during this frame, which also marks the root persistent. Log and
        // trace are cleared only afterwards, so tests see nothing of the setup.
        rt.step(0.1f);
        rt.log().clear();
        trace.clear();
    }

    /// Which prompts are up, as "loading sorry inter" (empty when none).
    std::string shown() const {
        // The order is fixed and names are joined by one space, so an exact comparison also proves
        // the other prompts are down: "sorry" means that neither loading prompt is up.
        std::string s;
        for (auto [obj, name] : {std::pair{loading, "loading"}, {sorry, "sorry"}, {inter, "inter"}}) {
            if (obj->activeSelf()) {
                s += (s.empty() ? "" : " ") + std::string(name);
            }
        }
        return s;
    }

    bool loggedAnError() {
        // The match is case-sensitive and covers only lines logged since the constructor cleared
        // the log.
        for (const std::string& line : rt.log().lines()) {
            if (line.find("error") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // These pointers are borrowed: the runtime owns the objects, so none may be used once the root
    // is destroyed.
    SceneObject* root = nullptr;
    AdLoading* adLoading = nullptr;
    SceneObject* loading = nullptr;
    SceneObject* sorry = nullptr;
    SceneObject* inter = nullptr;
};

TEST_F(Prompts, BuiltHiddenWithTheirReferences) {
    ASSERT_TRUE(root && adLoading && loading && sorry && inter);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(adLoading->LoadingPrompt.tryGet(), loading);
    EXPECT_EQ(adLoading->SorryPrompt.tryGet(), sorry);
    EXPECT_EQ(adLoading->InterLoadingPrompt.tryGet(), inter);
    EXPECT_NE(loading->getComponent<LoadingAd>(), nullptr);
    EXPECT_NE(inter->getComponent<LoadingAd>(), nullptr);
    EXPECT_TRUE(root->persistent()); // marked when it started
}

TEST_F(Prompts, RewardedRequestOpensAndLoadedClosesTheLoadingPrompt) {
    engine->videoAd();
    EXPECT_EQ(take(), "OnLoadingAd unit:LoadRewarded");
    EXPECT_EQ(shown(), "loading");
    engine->showVideoAfterResponse(true);
    EXPECT_EQ(take(), "OnAdLoaded unit:ShowRewarded");
    EXPECT_EQ(shown(), "");
}

TEST_F(Prompts, UsedUpRewardedListSwapsLoadingForSorryAndSorryOkClosesIt) {
    engine->videoadPriority = ids({3, 3});
    engine->videoAd();
    engine->showVideoAfterResponse(false); // falls back to the second entry: the prompt stays
    EXPECT_EQ(shown(), "loading");
    engine->showVideoAfterResponse(false);
    // OnAdLoaded is raised although nothing loaded: it closes the loading prompt before
    // OnSorryPrompt opens the other, so the two are never left up together.
    EXPECT_EQ(take(), "OnLoadingAd unit:LoadRewarded unit:LoadRewarded OnAdLoaded OnSorryPrompt");
    EXPECT_EQ(shown(), "sorry");
    adLoading->SorryOk();
    EXPECT_EQ(shown(), "");
}

TEST_F(Prompts, OfflineRewardedRequestShowsSorry) {
    app->setReachability(NetworkReachability::NotReachable);
    engine->videoAd();
    EXPECT_EQ(shown(), "sorry");
}

TEST_F(Prompts, InterstitialPromptOpensOnlineAndClosesWhenLoadedOrUsedUp) {
    engine->fullAd();
    EXPECT_EQ(shown(), "inter");
    engine->showAfterResponse(true);
    EXPECT_EQ(take(), "OnInterLoadingAd unit:LoadInterstitial OnInterAdLoaded unit:ShowInterstitial");
    EXPECT_EQ(shown(), "");

    engine->fullAd();
    engine->showAfterResponse(false); // the only entry failed: the list is used up
    // An empty result also shows that a failed interstitial, unlike a failed rewarded ad, opens no
    // sorry prompt.
    EXPECT_EQ(shown(), "");
}

TEST_F(Prompts, OfflineInterstitialShowsNothingEvenWhenTheEventArrives) {
    app->setReachability(NetworkReachability::NotReachable);
    engine->fullAd(); // the engine itself stays silent offline
    EXPECT_EQ(take(), "");
    adLoading->EnableInterAdPrompt(); // and the prompt checks again when told directly
    EXPECT_EQ(shown(), "");
    app->setReachability(NetworkReachability::ViaCarrierDataNetwork);
    adLoading->EnableInterAdPrompt();
    EXPECT_EQ(shown(), "inter");
}

TEST_F(Prompts, LoadedEventsForHiddenPromptsChangeNothingAndRaiseNoError) {
    engine->videoAd();
    engine->showVideoAfterResponse(true);
    engine->showVideoAfterResponse(true); // a second report: the prompt is already closed
    engine->fullAd();
    engine->showAfterResponse(true);
    engine->showAfterResponse(true);
    rt.step(0.1f);
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(loggedAnError());
}

TEST_F(Prompts, TwoLoadingEventsInARowKeepTheBarGoing) {
    engine->videoAd();
    // The bar counts the 0.1 s frame it opened in plus this one, 1.6 s of 15, or about 0.107. A
    // restart would count only the latest frame and drop to 0.1, which the comparison below would
    // catch.
    rt.step(1.5f);
    const float before = loading->findChild("Panel/Bar/Fill")->getComponent<UiSprite>()->fillAmount;
    engine->videoAd(); // already up: no restart
    EXPECT_EQ(shown(), "loading");
    EXPECT_FLOAT_EQ(loading->findChild("Panel/Bar/Fill")->getComponent<UiSprite>()->fillAmount, before);
    // A second bar started beside the first would make this 2.
    EXPECT_EQ(rt.routineCount(), 1u);
}

TEST_F(Prompts, EachEnableHoldsExactlyOneSubscriptionPerEvent) {
    // The probe of the fixture holds one subscription of its own per event.
    auto counts = [] {
        return std::vector<size_t>{
            AdEngine::OnLoadingAd.subscriberCount(), AdEngine::OnAdLoaded.subscriberCount(),
            AdEngine::OnSorryPrompt.subscriberCount(), AdEngine::OnInterLoadingAd.subscriberCount(),
            AdEngine::OnInterAdLoaded.subscriberCount()};
    };
    // Parentheses matter here: five elements of value 2 or 1, one per event. Braces would build
    // the two-element list {5, 2}.
    const std::vector<size_t> withPrompts(5, 2), probeOnly(5, 1);
    EXPECT_EQ(counts(), withPrompts);
    // Repeating the cycle exposes a subscription that is added on enable but not removed on
    // disable, as the counts would climb from 2 to 3 and on.
    for (int cycle = 0; cycle < 3; ++cycle) {
        adLoading->setEnabled(false);
        EXPECT_EQ(counts(), probeOnly);
        adLoading->setEnabled(true);
        EXPECT_EQ(counts(), withPrompts);
    }
    root->setActive(false); // deactivating the object disables the component as well
    EXPECT_EQ(counts(), probeOnly);
    root->setActive(true);
    EXPECT_EQ(counts(), withPrompts);

    // What was removed is the prompts' own: the probe still hears every event, the prompts none.
    adLoading->setEnabled(false);
    engine->videoAd();
    engine->fullAd();
    EXPECT_EQ(take(), "OnLoadingAd unit:LoadRewarded OnInterLoadingAd unit:LoadInterstitial");
    EXPECT_EQ(shown(), "");
    adLoading->setEnabled(true);
    // The earlier request is still unanswered, yet a new one raises OnLoadingAd again, which gives
    // the re-enabled component something to react to.
    engine->videoAd();
    EXPECT_EQ(shown(), "loading");
}

TEST_F(Prompts, DestroyingThePromptsRemovesTheirSubscriptions) {
    rt.destroy(*root);
    rt.step(0.1f);
    // The events outlive the scene object, so a subscription left here would call into a destroyed
    // component at the next request.
    EXPECT_EQ(AdEngine::OnLoadingAd.subscriberCount(), 1u);
    EXPECT_EQ(AdEngine::OnInterAdLoaded.subscriberCount(), 1u);
    engine->videoAd();
    EXPECT_FALSE(loggedAnError());
}

// Scene loads --------------------------------------------------------------------------------------------

TEST(PromptScenes, PromptsSurviveSceneLoadsAndASecondLoadAddsACopyThatAlsoReacts) {
    // This test runs without the fixture, so there is no probe and the subscriber counts are those
    // of the prompts alone.
    Runtime rt({.echoLog = false});
    rt.setService<Application>(std::make_shared<Application>(rt));
    rt.registerScene("first", [](Runtime& r) { addAdPrompts(r, {}); });
    rt.registerScene("game", [](Runtime& r) { r.createObject("Road"); });
    rt.loadSceneNow("first");
    // The prompts must start before the next load, since starting is what marks them persistent.
    rt.step(0.1f);
    rt.loadSceneNow("game");
    rt.step(0.1f);
    ASSERT_NE(rt.find("AdLoading"), nullptr);
    EXPECT_EQ(AdEngine::OnLoadingAd.subscriberCount(), 1u);

    // The first copy is still alive, and building the scene again does not look for it, so a
    // second one joins it.
    rt.loadSceneNow("first");
    rt.step(0.1f);
    rt.loadSceneNow("game");
    rt.step(0.1f);
    std::vector<SceneObject*> copies;
    // `find` returns a single object, so counting the copies takes a walk over all of them.
    for (SceneObject* o : rt.objects()) {
        if (o->name() == "AdLoading") {
            copies.push_back(o);
        }
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(AdEngine::OnSorryPrompt.subscriberCount(), 2u);
    // No engine exists in this test, so the event is raised by invoking each subscriber directly;
    // each copy must then open its own sorry prompt.
    for (const auto& s : *AdEngine::OnSorryPrompt.subscribers()) {
        s.invoke("OnSorryPrompt");
    }
    for (SceneObject* c : copies) {
        EXPECT_TRUE(c->findChild("SorryPrompt")->activeSelf());
    }
}

} // namespace
