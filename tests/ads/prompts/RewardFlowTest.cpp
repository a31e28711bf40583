// Whole flows over the full engine: the persistent ad objects and prompts of the first scene, the offer
// in the game scene, the UnitSdk sandbox serving the ads, and taps on the widgets.

#include "ads/engine/AdEngine.h"
#include "ads/prompts/AdCoVideoAdCalling.h"
#include "ads/prompts/AdPromptsScene.h"
#include "ads/scene/AdSceneSetup.h"
#include "ads/support/AdFakes.h"
#include "platform/adsdk/UnitSdk.h"
#include "platform/input/ScriptedInput.h"
#include "platform/services/Application.h"
#include "platform/services/PreferenceStore.h"
#include "platform/ui/UiSystem.h"
#include "scenes/art/ArtBank.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace sk;
using sktest::ids;

namespace {

/// The game's art, painted once for the whole test program.
const ArtBank& sharedArt() {
    static const ArtBank bank = ArtBank::generate();
    return bank;
}

constexpr float kFrame = 1.f / 30.f;

class Flow : public ::testing::Test {
protected:
    explicit Flow(bool drawing = false) : e({.width = 720, .height = 1280, .drawing = drawing}) {
        Settings& s = e->settings();
        s.set("adconfig.base-url", "http://127.0.0.1:1"); // nothing listens: every list stays empty
        s.set("unitsdk.init-delay", "0");
        s.set("unitsdk.latency", "0.3");
        s.set("unitsdk.duration", "1");
        e->setInputSource(&input);
    }
    ~Flow() override { e->setInputSource(nullptr); }

    /// The first scene with the ad objects and prompts, then the game scene with the offer, and the
    /// priority lists the configuration server would have sent.
    void boot(std::vector<SdkId> rewarded = ids({3}), std::vector<SdkId> interstitial = ids({3})) {
        e->registerScene("Boot", [this](Runtime& rt) {
            addAdObjects(rt);
            addAdPrompts(rt, art);
        });
        e->registerScene("Tarrowind", [this](Runtime& rt) { offer = &addRewardOffer(rt, art); });
        e->loadSceneNow("Boot");
        e.run(2, kFrame);
        e->loadSceneNow("Tarrowind");
        // Wait for the engine's configuration requests to fail, so no late reply touches the lists.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (e->routineCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            e.run(1, kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(e->routineCount(), 0u);
        AdEngine& engine = *AdEngine::_instance;
        engine.videoadPriority = std::move(rewarded);
        engine.initializevideoadSdk();
        engine.fulladPriority = std::move(interstitial);
        engine.initializefulladSdk();
        e.run(2, kFrame);
        prompts = e->find("AdLoading");
        ASSERT_NE(prompts, nullptr);
        ASSERT_NE(offer, nullptr);
    }

    SceneObject& prompt(const char* name) const { return *prompts->findChild(name); }
    SceneObject& congo() const { return *offer->VideoAddCongoPrompt; }
    std::string label(SceneObject& root, const char* path) const {
        return root.findChild(path)->getComponent<UiLabel>()->text;
    }
    PreferenceStore& store() { return e->service<PreferenceStore>(); }
    UnitSdk& sdk() { return e->system<UnitSdk>(); }

    /// Taps the centre of a widget (press this frame, release the next) and runs those frames.
    void tap(SceneObject& widget) {
        const UiCanvas canvas{e->screenSize()};
        const Vec3 p = widget.transform().position();
        const float x = canvas.screen.x * 0.5f + p.x * canvas.scale();
        const float y = canvas.screen.y * 0.5f + p.y * canvas.scale();
        input.at(e->time().frameCount + 1, "tap", {std::to_string(x), std::to_string(y)});
        e.run(2, kFrame);
    }

    /// Runs frames until `done` holds; false after `seconds` of frames.
    bool runUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += kFrame) {
            if (done()) {
                return true;
            }
            e.run(1, kFrame);
        }
        return done();
    }

    AdPromptArt art{sharedArt().panel, sharedArt().coinIcon};
    sktest::TestEngine e;
    ScriptedInput input;
    SceneObject* prompts = nullptr;
    AdCoVideoAdCalling* offer = nullptr;
};

struct LanguageCase {
    const char* language;
    const char* title;
    const char* received;
    const char* claim;
};

class RewardedFromTheMenu : public Flow, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(RewardedFromTheMenu, LoadingPromptVideoRewardPromptAndClaim) {
    const LanguageCase c = GetParam();
    store().SetInt("Total_money", 7);
    if (*c.language) {
        store().SetString("language_select", c.language);
    }
    boot();
    SceneObject& button = *offer->AdCoButton;
    ASSERT_TRUE(button.activeInHierarchy());
    SceneObject& loading = prompt("LoadingPrompt");

    tap(button);
    ASSERT_TRUE(loading.activeSelf());
    EXPECT_TRUE(AdEngine::_instance->rewardedAd);
    e.run(3, kFrame);
    const UiSprite& fill = *loading.findChild("Panel/Bar/Fill")->getComponent<UiSprite>();
    EXPECT_GT(fill.fillAmount, 0.f);
    EXPECT_LT(fill.fillAmount, 0.1f);
    EXPECT_EQ(label(loading, "Panel/Percentage"),
              std::to_string(static_cast<int>(fill.fillAmount * 100)) + "%");

    // The sandbox loads the video: the prompt closes and the video plays with the game paused.
    ASSERT_TRUE(runUntil([&] { return sdk().fullScreen().has_value(); }, 2));
    EXPECT_FALSE(loading.activeSelf());
    EXPECT_EQ(sdk().fullScreen()->format, UnitSdk::FullScreenFormat::Rewarded);
    EXPECT_TRUE(e->paused());
    ASSERT_TRUE(runUntil([&] { return congo().activeSelf(); }, 3));
    EXPECT_FALSE(sdk().fullScreen().has_value());
    EXPECT_FALSE(AdEngine::rewardPending);

    EXPECT_EQ(label(congo(), "videoBg/lbl"), c.title);
    EXPECT_EQ(label(congo(), "videoBg/lbl_2"), c.received);
    EXPECT_EQ(label(congo(), "videoBg/okBtn/Label"), c.claim);
    EXPECT_EQ(label(congo(), "videoBg/videoAmount"), "1");

    tap(*congo().findChild("videoBg/okBtn"));
    EXPECT_FALSE(congo().activeSelf());
    EXPECT_EQ(store().GetInt("Total_money"), 8);
    EXPECT_EQ(offer->homeCoinsLbl->getComponent<UiLabel>()->text, "8");
    e.run(10, kFrame);
    EXPECT_FALSE(congo().activeSelf());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RewardedFromTheMenu,
    ::testing::Values(LanguageCase{"english", "Rewards!", "You have received", "Claim"},
                      LanguageCase{"russian", "Награды!", "Вы получили", "Запрос"},
                      LanguageCase{"dutch", "Well done!", "Your reward is ready", "Collect"},
                      LanguageCase{"", "Well done!", "Your reward is ready", "Collect"}),
    [](const auto& info) { return std::string(*info.param.language ? info.param.language : "absent"); });

TEST_F(Flow, OfflineTheOfferIsHiddenAndARequestShowsTheSorryPromptWhoseOkClosesIt) {
    boot();
    EXPECT_TRUE(offer->AdCoButton->activeInHierarchy());
    e->service<Application>().setReachability(NetworkReachability::NotReachable);
    e.run(1, kFrame);
    EXPECT_FALSE(offer->AdCoButton->activeInHierarchy());
    AdEngine::_instance->videoAd();
    e.run(1, kFrame);
    SceneObject& sorry = prompt("SorryPrompt");
    ASSERT_TRUE(sorry.activeSelf());
    EXPECT_FALSE(prompt("LoadingPrompt").activeSelf());
    tap(*sorry.findChild("Panel/OkBtn"));
    EXPECT_FALSE(sorry.activeSelf());
}

TEST_F(Flow, EveryRewardedSdkFailingClosesTheLoadingPromptAndOpensSorry) {
    e->settings().set("unitsdk.unit.Rewarded_Android.fill", "false");
    boot(ids({3, 3}));
    tap(*offer->AdCoButton);
    SceneObject& loading = prompt("LoadingPrompt");
    SceneObject& sorry = prompt("SorryPrompt");
    EXPECT_TRUE(loading.activeSelf());
    ASSERT_TRUE(runUntil([&] { return sorry.activeSelf(); }, 3));
    EXPECT_FALSE(loading.activeSelf());
    EXPECT_EQ(AdEngine::_instance->videoAdPriorityIndex, 1); // both entries were tried
    EXPECT_FALSE(sdk().fullScreen().has_value());

    // Tapping the dimmed screen around the prompt does not reach the offer button under it.
    tap(*offer->AdCoButton);
    EXPECT_TRUE(sorry.activeSelf());
    EXPECT_FALSE(loading.activeSelf());
}

TEST_F(Flow, GameOverInterstitialShowsItsLoadingPromptUntilLoaded) {
    e->settings().set("unitsdk.unit.Interstitial_Android.show", "completed");
    e->settings().set("unitsdk.unit.Interstitial_Android.duration", "0.5");
    boot();
    SceneObject& inter = prompt("InterLoadingPrompt");
    AdEngine::_instance->fullAd(); // as the game over asks
    ASSERT_TRUE(inter.activeSelf());
    e.run(2, kFrame);
    EXPECT_GT(inter.findChild("Panel/Bar/Fill")->getComponent<UiSprite>()->fillAmount, 0.f);
    ASSERT_TRUE(runUntil([&] { return sdk().fullScreen().has_value(); }, 2));
    EXPECT_FALSE(inter.activeSelf());
    EXPECT_EQ(sdk().fullScreen()->format, UnitSdk::FullScreenFormat::Interstitial);
    ASSERT_TRUE(runUntil([&] { return !e->paused(); }, 2));
    e.run(5, kFrame);
    EXPECT_FALSE(inter.activeSelf());
    EXPECT_FALSE(congo().activeSelf()); // an interstitial earns nothing
}

TEST_F(Flow, OfflineGameOverShowsNoPrompt) {
    boot();
    e->service<Application>().setReachability(NetworkReachability::NotReachable);
    AdEngine::_instance->fullAd();
    e.run(30, kFrame);
    for (const char* name : {"LoadingPrompt", "SorryPrompt", "InterLoadingPrompt"}) {
        EXPECT_FALSE(prompt(name).activeSelf()) << name;
    }
}

TEST_F(Flow, ASlowVideoGivesUpAtTheLoadingPromptsTimeAndIsShownAtTheNextRequest) {
    e->settings().set("unitsdk.unit.Rewarded_Android.latency", "20");
    boot();
    SceneObject& loading = prompt("LoadingPrompt");
    SceneObject& sorry = prompt("SorryPrompt");
    tap(*offer->AdCoButton);
    e.run(static_cast<int>(14.5f / kFrame), kFrame);
    EXPECT_TRUE(loading.activeSelf());
    const int before = std::stoi(label(loading, "Panel/Percentage"));
    EXPECT_GE(before, 95);
    EXPECT_LT(before, 100);
    e.run(static_cast<int>(1.f / kFrame), kFrame);
    EXPECT_FALSE(loading.activeSelf());
    EXPECT_TRUE(sorry.activeSelf()) << "the request is answered";
    tap(*sorry.findChild("Panel/OkBtn"));
    EXPECT_FALSE(sorry.activeSelf());
    // The video arrives later: it is kept, not shown over whatever the player does now.
    EXPECT_FALSE(runUntil([&] { return sdk().fullScreen().has_value(); }, 6));
    // The next request shows it at once, and it pays as usual.
    tap(*offer->AdCoButton);
    EXPECT_TRUE(sdk().fullScreen().has_value());
    ASSERT_TRUE(runUntil([&] { return congo().activeSelf(); }, 3));
}

} // namespace
