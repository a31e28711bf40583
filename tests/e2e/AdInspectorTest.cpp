// The ad inspector over the real app, with the development ad configuration server in-process on
// 127.0.0.1: nowhere when it is off; F1 opens it over the running game, which goes on and gets none of
// its taps; its actions drive one SDK; the ads report tells what the layer did at game over.

#include "AppFixture.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "ads/inspector/AdInspector.h"
#include "ads/inspector/AdsReport.h"
#include "platform/adsdk/UnitSdk.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace sk;
using namespace sktest;
using json = nlohmann::ordered_json;

namespace {

class AdInspectorFlows : public AppFixture {
protected:
    AdInspectorFlows() {
        AdConfigOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.banner = "3#6";
        options.inter = "3#4~1";
        options.reward = "3";
        server = std::make_unique<AdConfigServer>(options, [](const std::string&) {});
        EXPECT_GT(server->start(), 0);
    }
    ~AdInspectorFlows() override {
        end();
        server->stop();
    }

    /// Launches against the server with the inspector on (or off), recording the ad layer.
    void launchInspected(LaunchOptions o = {}, bool inspector = true) {
        o.adServer = server->baseUrl();
        o.settings.insert(o.settings.end(), {{"unitsdk.init-delay", "0.2"},
                                             {"unitsdk.latency", "0.3"},
                                             {"unitsdk.duration", "1.5"},
                                             {"ads.inspector", inspector ? "true" : "false"}});
        launch(o);
        installAdTrace(rt());
    }
    void waitForAdLists() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const auto answered = [&] {
            const json r = adsReport(rt());
            for (const char* f : {"banner", "interstitial", "rewarded"}) {
                if (r["requests"][f]["state"] != "answered") {
                    return false;
                }
            }
            return true;
        };
        while (!answered() && std::chrono::steady_clock::now() < giveUp) {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(answered()) << adsReportText(adsReport(rt()));
    }
    AdInspector& inspector() { return rt().system<AdInspector>(); }
    UnitSdk& unit() { return rt().system<UnitSdk>(); }
    void tapButton(const std::string& label) {
        const std::optional<Rect> r = inspector().buttonRect(label);
        ASSERT_TRUE(r.has_value()) << "no button " << label;
        tapGui(*r);
    }
    static const json& sdkIn(const json& report, int id) {
        for (const json& s : report["sdks"]) {
            if (s["id"] == id) {
                return s;
            }
        }
        throw std::runtime_error("no SDK " + std::to_string(id));
    }
    static bool hasEvent(const json& report, const std::string& text) {
        for (const json& e : report["events"]) {
            if (e["text"] == text) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<AdConfigServer> server;
};

} // namespace

TEST_F(AdInspectorFlows, IsNowhereWhenTheSettingIsOff) {
    launchInspected({}, false);
    waitForGame();
    pressKey("F1");
    inspector().setOpen(true);
    run(2);
    EXPECT_FALSE(inspector().isOpen());
    EXPECT_FALSE(inspector().buttonRect("Close").has_value()) << "nothing drawn";
    tapWorld(gc().startButtonObj);
    EXPECT_TRUE(gc().isAnimate) << "taps reach the game";
}

TEST_F(AdInspectorFlows, F1OpensItOverTheGameWhichGoesOnWithoutItsTaps) {
    launchInspected({.drawing = true});
    waitForGame();
    waitForAdLists();
    pressKey("F1");
    ASSERT_TRUE(inspector().isOpen());
    const double before = rt().time().time;
    run(30);
    EXPECT_FALSE(rt().paused());
    EXPECT_GT(rt().time().time, before + 0.4) << "the game goes on behind it";
    capture("ad-inspector-450x800-config");

    // A tap on the start button, which lies under the panel, is the inspector's.
    tapWorld(gc().startButtonObj);
    EXPECT_FALSE(gc().isAnimate);
    tapButton("SDKs");
    EXPECT_EQ(inspector().page(), AdInspector::Page::Sdks);
    capture("ad-inspector-450x800-sdks");

    pressKey("F1");
    EXPECT_FALSE(inspector().isOpen());
    tapWorld(gc().startButtonObj);
    EXPECT_TRUE(gc().isAnimate) << "closed, taps reach the game again";
}

TEST_F(AdInspectorFlows, ForcedFailureThenATestInterstitialThroughTheChosenSdk) {
    launchInspected({.drawing = true});
    waitForGame();
    waitForAdLists();
    ASSERT_TRUE(runUntil([&] { return sdkIn(adsReport(rt()), 3)["initialised"].get<bool>(); }, 120));
    pressKey("F1");
    tapButton("Actions");
    tapButton("UnitSdk");
    EXPECT_EQ(inspector().chosenSdk(), SdkId::UnitSdk);

    // The next load fails through the sandbox setting, which is put back once that load is answered.
    tapButton("Fail next load");
    EXPECT_EQ(rt().settings().get("unitsdk.fill"), "false");
    tapButton("Interstitial");
    ASSERT_TRUE(runUntil([&] { return inspector().status().find("load failed") != std::string::npos; }, 120))
        << inspector().status();
    run(1);
    EXPECT_FALSE(rt().settings().has("unitsdk.fill"));
    json r = adsReport(rt());
    EXPECT_EQ(sdkIn(r, 3)["formats"]["interstitial"]["state"], "failed");
    EXPECT_EQ(sdkIn(r, 3)["formats"]["interstitial"]["reason"], "no fill for this ad unit")
        << "the SDK's own words";

    // Again: it loads and is shown over the game; the game's own request and prompts take no part.
    tapButton("Interstitial");
    ASSERT_TRUE(runUntil([&] { return unit().fullScreen().has_value(); }, 120)) << inspector().status();
    EXPECT_EQ(unit().fullScreen()->format, UnitSdk::FullScreenFormat::Interstitial);
    EXPECT_TRUE(rt().paused());
    r = adsReport(rt());
    EXPECT_EQ(sdkIn(r, 3)["formats"]["interstitial"]["state"], "showing");
    EXPECT_TRUE(hasEvent(r, "test interstitial through UnitSdk"));
    EXPECT_FALSE(hasEvent(r, "OnInterLoadingAd"));
    EXPECT_FALSE(hasEvent(r, "OnInterAdLoaded"));

    // Closed with its X: the show ended as the SDK says, and the game runs again.
    tapAt(unit().fullScreen()->closeButton.x + 4, unit().fullScreen()->closeButton.y + 4);
    ASSERT_TRUE(runUntil([&] { return !rt().paused(); }, 60));
    run(1);
    r = adsReport(rt());
    EXPECT_EQ(sdkIn(r, 3)["formats"]["interstitial"]["state"], "idle");
    EXPECT_EQ(sdkIn(r, 3)["formats"]["interstitial"]["lastShow"]["result"], "completed");
}

TEST_F(AdInspectorFlows, TheReportTellsWhatTheLayerDidAtGameOver) {
    launchInspected();
    waitForAdLists();
    startPlaying();
    crashIntoTraffic();
    ASSERT_TRUE(runUntil([&] { return unit().fullScreen().has_value(); }, 240));

    const std::string path = dataDir + "/report.json";
    ASSERT_TRUE(writeAdsReport(rt(), path));
    std::ifstream in(path);
    const json r = json::parse(in);
    // The replies as the server sent them, with the ids the supported set drops marked.
    EXPECT_EQ(r["requests"]["banner"]["body"], "3#6");
    EXPECT_EQ(r["requests"]["banner"]["parsed"],
              json::parse(R"([{"id":3,"supported":true},{"id":6,"supported":false}])"));
    EXPECT_EQ(r["requests"]["interstitial"]["mode"], 1);
    EXPECT_EQ(r["lists"]["interstitial"]["list"], json::parse("[3]"));
    // Game over: the banner, then the interstitial from UnitSdk, loaded and on screen.
    const json& unitSdk = sdkIn(r, 3);
    EXPECT_TRUE(unitSdk["initialised"].get<bool>());
    EXPECT_EQ(unitSdk["formats"]["interstitial"]["state"], "showing");
    EXPECT_EQ(unitSdk["formats"]["interstitial"]["lastLoad"]["result"], "loaded");
    EXPECT_TRUE(hasEvent(r, "OnInterLoadingAd"));
    EXPECT_TRUE(hasEvent(r, "OnInterAdLoaded"));
    EXPECT_TRUE(r["banner"]["wanted"].get<bool>());
    EXPECT_EQ(sdkIn(r, 4)["formats"]["interstitial"]["loads"], 0) << "ZoneSdk was filtered out";
}

TEST_F(AdInspectorFlows, ReadableOnATallPhone) {
    launchInspected({.drawing = true, .width = 1080, .height = 2400});
    waitForGame();
    waitForAdLists();
    ASSERT_TRUE(runUntil([&] { return sdkIn(adsReport(rt()), 3)["initialised"].get<bool>(); }, 120));
    inspector().setOpen(true);
    inspector().perform(AdInspector::Action::FailNextLoad);
    inspector().perform(AdInspector::Action::LoadInterstitial);
    ASSERT_TRUE(runUntil([&] { return !rt().settings().has("unitsdk.fill"); }, 120));
    inspector().perform(AdInspector::Action::LoadRewarded);
    ASSERT_TRUE(runUntil([&] { return unit().fullScreen().has_value(); }, 120));
    ASSERT_TRUE(runUntil([&] { return !rt().paused(); }, 240)) << "the video plays out";
    run(30);
    inspector().setPage(AdInspector::Page::Sdks);
    capture("ad-inspector-1080x2400-sdks");
    inspector().setPage(AdInspector::Page::Events);
    capture("ad-inspector-1080x2400-events");
    inspector().setPage(AdInspector::Page::Actions);
    capture("ad-inspector-1080x2400-actions");
    const std::optional<Rect> close = inspector().buttonRect("Close");
    ASSERT_TRUE(close.has_value());
    EXPECT_GE(close->height, 60.f) << "buttons grow with the screen";
    EXPECT_LE(close->x + close->width, 1080.f);
}

TEST_F(AdInspectorFlows, SlowLoadRepostCopyAndPause) {
    launchInspected({.drawing = true, .settings = {{"ads.inspector.slow-seconds", "1.5"}}});
    waitForGame();
    waitForAdLists();
    pressKey("F1");
    tapButton("Actions");

    // A slow load: the sandbox answers after 1.5 s instead of 0.3 s, then the latency is put back.
    tapButton("Slow next load");
    EXPECT_EQ(rt().settings().get("unitsdk.latency"), "1.5");
    tapButton("Rewarded video");
    const int64_t asked = frame();
    ASSERT_TRUE(runUntil([&] { return unit().fullScreen().has_value(); }, 240)) << inspector().status();
    EXPECT_GE(frame() - asked, 85) << "about 1.5 s at 60 frames a second";
    EXPECT_EQ(unit().fullScreen()->format, UnitSdk::FullScreenFormat::Rewarded);
    ASSERT_TRUE(runUntil([&] { return !rt().paused(); }, 240)) << "the video plays out";
    run(1);
    EXPECT_EQ(rt().settings().get("unitsdk.latency"), "0.3") << "the launch's own value is back";

    // Posted again: each list is read afresh, not appended to.
    tapButton("Re-post config");
    EXPECT_EQ(inspector().status(), "configuration requests posted again");
    waitForAdLists();
    const json r = adsReport(rt());
    EXPECT_EQ(r["lists"]["banner"]["list"], json::parse("[3]"));
    EXPECT_EQ(r["lists"]["interstitial"]["list"], json::parse("[3]"));

    // Headless, the copied report is a file in the data folder.
    tapButton("Copy report");
    EXPECT_EQ(inspector().status(), "report written to " + dataDir + "/ads-report.txt");
    std::ifstream in(dataDir + "/ads-report.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("  banner: answered, " + server->baseUrl() + "/sdk/banner.aspx, HTTP 200"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("UnitSdk (3): initialised"), std::string::npos) << text;

    // Paused only when asked, and still driven while paused.
    tapButton("Pause game");
    run(2);
    EXPECT_TRUE(rt().paused());
    const double pausedAt = rt().time().time;
    run(30);
    EXPECT_EQ(rt().time().time, pausedAt);
    tapButton("Resume game");
    EXPECT_FALSE(rt().paused());
}
