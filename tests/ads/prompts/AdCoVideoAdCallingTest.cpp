// The rewarded-video offer: the button following is_reward_btn, the request, the reward prompt in the
// stored language, and the coin and gem claims.

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "ads/prompts/AdPromptsScene.h"
#include "ads/support/EngineFixture.h"
#include "platform/services/PreferenceStore.h"
#include "platform/ui/UiWidget.h"

using namespace sk;
using namespace sktest;

namespace {

// The engine comes from EngineFixture. The offer and its prompt are owned by the runtime, so the
// raw pointers here are good only while those scene objects exist.
class Offer : public EngineFixture {
protected:
    Offer() {
        store = std::make_shared<MemoryPreferenceStore>();
        // The store has to be in place before the offer is built, because the coin label is filled
        // from it at that moment.
        rt.setService<PreferenceStore>(store);
        offer = &addRewardOffer(rt, {});
        prompt = offer->VideoAddCongoPrompt.tryGet();
        // One frame lets the new components start. The log and trace are cleared after it, so a
        // test sees only what it causes itself.
        rt.step(0.1f);
        rt.log().clear();
        trace.clear();
    }

    // The path starts at the prompt, and the child and its label must exist, since both are used
    // without a check.
    std::string text(const char* path) const {
        return prompt->findChild(path)->getComponent<UiLabel>()->text;
    }
    std::string coinsLabel() const { return offer->homeCoinsLbl->getComponent<UiLabel>()->text; }

    std::shared_ptr<MemoryPreferenceStore> store;
    AdCoVideoAdCalling* offer = nullptr;
    SceneObject* prompt = nullptr;
};

TEST_F(Offer, BuiltWithThePromptClosedAndTheStoredCoinTotal) {
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(prompt->activeSelf());
    EXPECT_EQ(offer->amountForVideo, 0);
    EXPECT_EQ(coinsLabel(), "0");
    for (const char* path : {"videoBg/lbl", "videoBg/lbl_2", "videoBg/okBtn/Label", "videoBg/videoAmount"}) {
        EXPECT_NE(prompt->findChild(path)->getComponent<UiLabel>(), nullptr) << path;
    }

    // A second runtime is needed because the fixture's offer was already built on an empty store.
    // Here the total of 240 is stored first, so the label must show it from the start.
    Runtime other({.echoLog = false});
    auto stored = std::make_shared<MemoryPreferenceStore>();
    stored->SetInt("Total_money", 240);
    other.setService<PreferenceStore>(stored);
    AdCoVideoAdCalling& second = addRewardOffer(other, {});
    EXPECT_EQ(second.homeCoinsLbl->getComponent<UiLabel>()->text, "240");
}

TEST_F(Offer, ButtonFollowsTheFlagThatTheEngineSetsEveryFrame) {
    SceneObject& exitButton = rt.createObject("AdCoButton_exit");
    offer->AdCoButton_exit = exitButton;
    EXPECT_FALSE(offer->AdCoButton->activeSelf()); // no rewarded list: no request could follow
    engine->videoadPriority = ids({3});
    rt.step(0.1f);
    EXPECT_TRUE(offer->AdCoButton->activeSelf());

    // A running engine writes the flag in every frame and would overwrite the values set below.
    // Once it is disabled, the offer sees exactly what the test sets.
    engine->setEnabled(false);
    AdCoVideoAdCalling::is_reward_btn = false;
    rt.step(0.1f);
    EXPECT_FALSE(offer->AdCoButton->activeSelf());
    EXPECT_FALSE(exitButton.activeSelf());

    AdCoVideoAdCalling::is_reward_btn = true;
    rt.step(0.1f);
    EXPECT_TRUE(offer->AdCoButton->activeSelf());
    EXPECT_TRUE(exitButton.activeSelf());

    // Nothing clears the flag: with the engine gone the offer stays.
    rt.destroy(engine->object());
    // The flag is static and outlives the engine. Several frames pass, so the destruction is done
    // and the offer has updated without an engine.
    for (int i = 0; i < 3; ++i) {
        rt.step(0.1f);
    }
    EXPECT_TRUE(offer->AdCoButton->activeSelf());
}

TEST_F(Offer, ButtonAsksTheEngineForARewardedVideo) {
    engine->videoadPriority = ids({3});
    SceneObject* target = offer->AdCoButton->getComponent<UiButton>()->target.tryGet();
    // The button holds its target and a method name as text. The test checks both and then sends
    // that same name by hand, so the path of a press is covered without any input.
    ASSERT_EQ(target, &offer->object());
    EXPECT_EQ(offer->AdCoButton->getComponent<UiButton>()->method, "onVideoAddCalling");
    EXPECT_EQ(target->sendMessage("onVideoAddCalling"), 1);
    EXPECT_EQ(take(), "OnLoadingAd unit:LoadRewarded");
    EXPECT_TRUE(engine->rewardedAd);
}

TEST_F(Offer, WatchedVideoOpensThePromptNextFrameAndTheCoinClaimPaysOnce) {
    AdEngine::rewardPending = true;
    AdEngine::rewardPending = true; // two reports before the next frame are one reward
    rt.step(0.1f);
    EXPECT_FALSE(AdEngine::rewardPending);
    EXPECT_TRUE(prompt->activeSelf());
    EXPECT_EQ(offer->amountForVideo, 1); // outside "home"
    EXPECT_EQ(text("videoBg/videoAmount"), "1");

    // The total changes after the reward came in but before the claim. The claim has to read the
    // store at the press: 41 + 1 = 42, whatever the label showed before.
    store->SetInt("Total_money", 41);
    offer->videoOkyBtn();
    EXPECT_EQ(store->GetInt("Total_money"), 42);
    EXPECT_EQ(coinsLabel(), "42");
    EXPECT_EQ(offer->amountForVideo, 0);
    EXPECT_FALSE(prompt->activeSelf());

    // The first claim set the amount to 0, so a repeated press adds 0 to 42.
    offer->videoOkyBtn(); // a second press adds nothing
    EXPECT_EQ(store->GetInt("Total_money"), 42);
    // The pending flag was used up when the prompt opened, so a further frame does not open it
    // again.
    rt.step(0.1f);
    EXPECT_FALSE(prompt->activeSelf());
}

TEST_F(Offer, GemClaimAddsToTheGemTotalOnly) {
    AdEngine::rewardPending = true;
    rt.step(0.1f);
    offer->videoOkyBtn1();
    EXPECT_EQ(store->GetInt("Total_gem"), 1);
    // Asks for the key and not for its value: the gem claim must not write the coin total at all,
    // not even as 0.
    EXPECT_FALSE(store->HasKey("Total_money"));
    EXPECT_EQ(coinsLabel(), "0");
    EXPECT_EQ(offer->amountForVideo, 0);
    EXPECT_FALSE(prompt->activeSelf());
    offer->videoOkyBtn1();
    EXPECT_EQ(store->GetInt("Total_gem"), 1);
}

TEST_F(Offer, ClaimButtonIsBoundToTheChosenCurrency) {
    EXPECT_EQ(prompt->findChild("videoBg/okBtn")->getComponent<UiButton>()->method, "videoOkyBtn");
    RewardOfferLayout gems;
    gems.currency = RewardCurrency::Gems;
    // The default layout pays coins, so only this second offer needs a layout of its own. The
    // currency decides nothing but the method name on the claim button, and each method adds to
    // its own total.
    AdCoVideoAdCalling& second = addRewardOffer(rt, {}, gems);
    EXPECT_EQ(second.VideoAddCongoPrompt->findChild("videoBg/okBtn")->getComponent<UiButton>()->method,
              "videoOkyBtn1");
}

TEST_F(Offer, PendingRewardWaitsWhileTheOfferIsInactive) {
    offer->object().setActive(false);
    AdEngine::rewardPending = true;
    // An inactive offer gets no update, so nothing takes the reward. The flag simply stays set
    // until the first frame in which the offer is active again.
    rt.step(0.1f);
    EXPECT_TRUE(AdEngine::rewardPending);
    offer->object().setActive(true);
    rt.step(0.1f);
    EXPECT_FALSE(AdEngine::rewardPending);
    EXPECT_TRUE(prompt->activeSelf());
}

TEST_F(Offer, WithTwoOffersTheFirstToRunTakesTheReward) {
    AdCoVideoAdCalling& second = addRewardOffer(rt, {});
    // The second offer gets a frame to start before the reward arrives, so it is really competing
    // for it.
    rt.step(0.1f);
    AdEngine::rewardPending = true;
    // Both offers update in this frame. The first opens its prompt and clears the flag, so the
    // second finds nothing pending and its amount stays 0.
    rt.step(0.1f);
    EXPECT_TRUE(prompt->activeSelf());
    EXPECT_FALSE(second.VideoAddCongoPrompt->activeSelf());
    EXPECT_EQ(second.amountForVideo, 0);
}

TEST_F(Offer, PromptTextsFollowTheStoredLanguage) {
    struct Case {
        const char* language;
        const char* received;
        const char* title;
        const char* claim;
    };
    // The keys are matched exactly as spelled here, "france" and "japenese" included. The next
    // loop shows that "french" and "japanese" are not known.
    const Case known[] = {
        {"english", "You have received", "Rewards!", "Claim"},
        {"spanish", "Has recibido", "recompensas!", "Reclamación"},
        {"france", "Vous avez reçu", "Récompenses!", "revendication"},
        {"russian", "Вы получили", "Награды!", "Запрос"},
        {"korean", "당신은 받았습니다", "보상!", "청구"},
        {"portuguese", "Você recebeu", "Recompensas!", "reivindicação"},
        {"japenese", "あなたは受け取った", "報酬\xEF\xBC\x81", "請求"}, // full-width "!" (U+FF01)
        {"german", "Du hast erhalten", "Belohnt!", "Anspruch"},
        {"italian", "Hai ricevuto", "Premi!", "Richiesta"},
    };
    for (const Case& c : known) {
        store->SetString("language_select", c.language);
        // Called directly, without a pending reward or a frame. The language is read anew at each
        // call, so one offer can go through the whole table.
        offer->RewardRecieved();
        EXPECT_EQ(text("videoBg/lbl_2"), c.received) << c.language;
        EXPECT_EQ(text("videoBg/lbl"), c.title) << c.language;
        EXPECT_EQ(text("videoBg/okBtn/Label"), c.claim) << c.language;
    }

    // Any other value, or none, leaves whatever the labels hold.
    for (const char* other : {"", "English", "japanese", "french", "english ", "klingon"}) {
        // A new runtime for each value, since the fixture's labels still hold the last language of
        // the loop above. Here they hold the built-in texts, so a change would show. "English" and
        // "english " also prove that case and a trailing space count.
        Runtime fresh({.echoLog = false});
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        if (*other) {
            prefs->SetString("language_select", other);
        }
        fresh.setService<PreferenceStore>(prefs);
        AdCoVideoAdCalling& o = addRewardOffer(fresh, {});
        o.RewardRecieved();
        SceneObject& p = *o.VideoAddCongoPrompt;
        EXPECT_EQ(p.findChild("videoBg/lbl")->getComponent<UiLabel>()->text, "Well done!") << other;
        EXPECT_EQ(p.findChild("videoBg/lbl_2")->getComponent<UiLabel>()->text, "Your reward is ready")
            << other;
        EXPECT_EQ(p.findChild("videoBg/okBtn/Label")->getComponent<UiLabel>()->text, "Collect") << other;
    }
}

TEST_F(Offer, MissingPromptLabelIsLoggedAndTheNextFrameRuns) {
    engine->videoadPriority = ids({3});
    rt.destroy(*prompt->findChild("videoBg/videoAmount"));
    // This frame lets the destruction take effect before the reward looks for the label.
    rt.step(0.1f);
    AdEngine::rewardPending = true;
    rt.step(0.1f);
    EXPECT_TRUE(rt.log().contains("no child \"videoBg/videoAmount\""));
    // The missing label costs only its number: the prompt is open and the amount is set, so the
    // reward can still be claimed.
    EXPECT_TRUE(prompt->activeSelf());
    EXPECT_EQ(offer->amountForVideo, 1);
    rt.step(0.1f);
    // The offer's update still runs in the frame after the error. The engine was given a rewarded
    // list above so that the button has a reason to show.
    EXPECT_TRUE(offer->AdCoButton->activeSelf());
}

TEST(OfferScenes, HomeSceneRewardsFiftyAndEveryOtherOne) {
    // The scene name is compared exactly: "Home" and "home2" pay 1, not 50. The first entry spells
    // out the pair type, and the braced entries after it take theirs from it.
    for (auto [scene, amount] : {std::pair{"home", 50}, {"Tarrowind", 1}, {"Home", 1}, {"home2", 1}}) {
        Runtime rt({.echoLog = false});
        rt.setService<PreferenceStore>(std::make_shared<MemoryPreferenceStore>());
        AdCoVideoAdCalling* offer = nullptr;
        // The builder runs inside loadSceneNow() and fills `offer` through the captured reference.
        // The offer is therefore built as part of the named scene, which is what decides the
        // amount.
        rt.registerScene(scene, [&](Runtime& r) { offer = &addRewardOffer(r, {}); });
        rt.loadSceneNow(scene);
        rt.step(0.1f);
        AdEngine::rewardPending = true;
        rt.step(0.1f);
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->amountForVideo, amount) << scene;
        EXPECT_EQ(offer->VideoAddCongoPrompt->findChild("videoBg/videoAmount")->getComponent<UiLabel>()->text,
                  std::to_string(amount))
            << scene;
    }
}

} // namespace
