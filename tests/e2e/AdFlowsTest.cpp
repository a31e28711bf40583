// End-to-end flows with ads served: the development ad configuration server runs in-process on
// 127.0.0.1 and the UnitSdk sandbox serves the banner and the rewarded video. The exit prompt of the
// shell overlay over the game's menu, and a rewarded video watched from the menu's offer.

#include "AppFixture.h"

#include "ads/engine/AdEngine.h"
#include "ads/prompts/AdCoVideoAdCalling.h"
#include "platform/adsdk/UnitSdk.h"
#include "platform/services/Application.h"
#include "shell/StorePage.h"
#include "shell/corvalith_engine.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <chrono>
#include <thread>

using namespace sk;
using namespace sktest;

namespace {

class AdFlows : public AppFixture {
protected:
    AdFlows() {
        AdConfigOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.banner = "3";
        options.inter = "3~1";
        options.reward = "3";
        server = std::make_unique<AdConfigServer>(options, [](const std::string&) {});
        EXPECT_GT(server->start(), 0);
    }
    ~AdFlows() override {
        end();
        server->stop();
    }

    /// Launches against the server (consent given) and waits for the game and the three lists.
    void launchServed(LaunchOptions o = {}) {
        o.adServer = server->baseUrl();
        o.settings.insert(
            o.settings.end(),
            {{"unitsdk.init-delay", "0.2"}, {"unitsdk.latency", "0.3"}, {"unitsdk.duration", "1.5"}});
        launch(o);
    }
    /// Steps frames until the engine holds all three lists from the server (at most 10 s of real time).
    void waitForAdLists() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const auto filled = [] {
            AdEngine* e = AdEngine::_instance.tryGet();
            return e && !e->bannerPriority.empty() && !e->fulladPriority.empty() &&
                   !e->videoadPriority.empty();
        };
        while (!filled() && std::chrono::steady_clock::now() < giveUp) {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(filled()) << "no configuration reply from the server";
    }

    UnitSdk& sdk() { return rt().system<UnitSdk>(); }
    const std::vector<Rect>& promptButtons() { return rt().system<UiSystem>().gui().buttonsThisFrame(); }
    AdCoVideoAdCalling& offer() { return *rt().findComponent<AdCoVideoAdCalling>(); }

    std::unique_ptr<AdConfigServer> server;
};

} // namespace

TEST_F(AdFlows, BackKeyRaisesTheExitPromptWhoseButtonsGoBackRateAndExit) {
    launchServed({.drawing = true});
    waitForGame();
    waitForAdLists();
    run(60);
    GameController& g = gc();
    ASSERT_TRUE(g.mainmenu->activeInHierarchy());

    pressKey("Escape");
    EXPECT_TRUE(corvalith_engine::is_show_prompt);
    EXPECT_FALSE(g.mainmenu->activeSelf());
    EXPECT_FALSE(g.playbtn->activeSelf());
    EXPECT_FALSE(offer().AdCoButton->activeInHierarchy()) << "the offer goes with the menu";
    EXPECT_FALSE(AdEngine::_instance->is_banner);
    ASSERT_EQ(promptButtons().size(), 3u) << "exit, rate us and back drawn";
    capture("e2e-exit-prompt");

    // Back: the prompt closes in the GUI pass of the release frame, the menu returns in the next frame
    // and asks for the banner. The first request of the session only loads it (UnitSdk shows a loaded
    // banner at the next request).
    const size_t sdkCallsBefore = sdk().calls().size();
    tapGui(promptButtons()[2]);
    EXPECT_FALSE(corvalith_engine::is_show_prompt);
    EXPECT_TRUE(corvalith_engine::is_active_menu);
    EXPECT_FALSE(g.mainmenu->activeSelf());
    run(1);
    EXPECT_FALSE(corvalith_engine::is_active_menu);
    EXPECT_TRUE(g.mainmenu->activeSelf());
    EXPECT_TRUE(g.playbtn->activeSelf());
    EXPECT_TRUE(AdEngine::_instance->is_banner);
    ASSERT_GT(sdk().calls().size(), sdkCallsBefore);
    EXPECT_EQ(sdk().calls().back(), "bannerLoad Banner_Android");
    ASSERT_TRUE(runUntil([&] { return sdk().bannerIsLoaded(); }, 60));

    // Round two: the loaded banner is on screen in the frame after the back choice.
    pressKey("Escape");
    tapGui(promptButtons()[2]);
    EXPECT_FALSE(sdk().bannerVisible());
    run(1);
    EXPECT_TRUE(g.mainmenu->activeSelf());
    EXPECT_TRUE(sdk().bannerVisible());
    EXPECT_FALSE(g.isAnimate);
    capture("e2e-menu-after-exit-prompt");

    // The prompt hides the banner again; rate us twice opens the store page each time and keeps the
    // prompt; the start button lying under the rate-us button is not pressed.
    pressKey("Escape");
    ASSERT_TRUE(corvalith_engine::is_show_prompt);
    EXPECT_FALSE(sdk().bannerVisible());
    const Rect rate = promptButtons()[1];
    tapGui(rate);
    run(2);
    tapGui(rate);
    run(2);
    const auto& opened = rt().service<Application>().openedUrls();
    EXPECT_EQ(opened,
              (std::vector<std::string>{storePageUrl(rt().settings()), storePageUrl(rt().settings())}));
    EXPECT_TRUE(corvalith_engine::is_show_prompt);
    EXPECT_EQ(promptButtons().size(), 3u);
    EXPECT_FALSE(g.isAnimate);
    EXPECT_FALSE(g.mainmenu->activeSelf());
    EXPECT_FALSE(sdk().bannerVisible());

    // Exit quits the app.
    EXPECT_FALSE(rt().quitRequested());
    tapGui(promptButtons()[0]);
    EXPECT_TRUE(rt().quitRequested());
}

TEST_F(AdFlows, RewardedVideoFromTheMenuPaysACoinShownOnTheTotal) {
    launchServed({.drawing = true});
    PrefsKeys::Total_money.set(prefs(), 4);
    waitForGame();
    waitForAdLists();
    AdCoVideoAdCalling& o = offer();
    ASSERT_TRUE(runUntil([&] { return o.AdCoButton->activeInHierarchy(); }, 60));
    const UiLabel& total = *o.homeCoinsLbl->getComponent<UiLabel>();
    EXPECT_EQ(total.text, "4");
    run(60);
    capture("e2e-menu-with-offer");

    tapWidget(*o.AdCoButton);
    SceneObject& loading = *named("AdLoading").findChild("LoadingPrompt");
    EXPECT_TRUE(loading.activeSelf());
    EXPECT_TRUE(AdEngine::_instance->rewardedAd);
    EXPECT_FALSE(gc().isAnimate) << "the tap on the offer is not a tap on the start button";

    // The sandbox loads the video and plays it with the game paused, until its count-down completes.
    ASSERT_TRUE(runUntil([&] { return sdk().fullScreen().has_value(); }, 120));
    EXPECT_FALSE(loading.activeSelf());
    EXPECT_EQ(sdk().fullScreen()->format, UnitSdk::FullScreenFormat::Rewarded);
    EXPECT_TRUE(rt().paused());
    run(30);
    capture("e2e-rewarded-video");
    SceneObject& congo = *o.VideoAddCongoPrompt;
    ASSERT_TRUE(runUntil([&] { return congo.activeSelf(); }, 60 * 4));
    EXPECT_FALSE(rt().paused());
    EXPECT_EQ(congo.findChild("videoBg/videoAmount")->getComponent<UiLabel>()->text, "1");
    capture("e2e-reward-prompt");

    // The prompt's dimming takes a tap meant for the start button behind it.
    tapWorld(gc().startButtonObj);
    EXPECT_TRUE(congo.activeSelf());
    EXPECT_FALSE(gc().isAnimate);

    tapWidget(*congo.findChild("videoBg/okBtn"));
    EXPECT_FALSE(congo.activeSelf());
    EXPECT_EQ(PrefsKeys::Total_money.get(prefs()), 5);
    EXPECT_EQ(total.text, "5");
    EXPECT_FALSE(gc().isAnimate);
    capture("e2e-reward-claimed");
}
