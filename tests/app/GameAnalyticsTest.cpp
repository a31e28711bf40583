// The game's own analytics events: the run at its game over and the ad events from the ad trace.

#include "app/GameAnalytics.h"
#include "app/InputScript.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "platform/input/ScriptedInput.h"
#include "platform/services/Analytics.h"
#include "replay/ReplayStore.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace sk;
using nlohmann::json;

namespace {

std::vector<json> eventsNamed(const std::string& path, const std::string& name) {
    std::vector<json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line);
        if (j["name"] == name) {
            out.push_back(std::move(j));
        }
    }
    return out;
}

} // namespace

TEST(GameAnalytics, AGameOverWritesTheRunWithItsReplayId) {
    sktest::TestEngine e;
    e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
    std::ifstream script("scenes/scripts/showcase.input"); // tests run from the source folder
    std::stringstream text;
    text << script.rdbuf();
    ScriptedInput input = ScriptedInput::parse(text.str());
    app::findTapTargets(input, *e);
    e->setInputSource(&input);
    e->loadSceneNow(app::registerScenes(*e));
    e.run(1700); // the showcase's tank runs dry before this
    e->setInputSource(nullptr);

    const std::string lines = e.dataDir + "/analytics.jsonl";
    const auto runs = eventsNamed(lines, "run");
    ASSERT_EQ(runs.size(), 1u);
    const json& p = runs[0]["params"];
    EXPECT_EQ(p["ended"], "fuel");
    EXPECT_EQ(p["fuel"], 0);
    EXPECT_GT(p["score"].get<int>(), 100);
    EXPECT_EQ(p["best"], p["score"]); // the first run on a fresh device is its best
    EXPECT_NEAR(p["seconds"].get<double>(), 20.0, 5.0);
    // The replay id names the run the store kept, which holds the same frames and score.
    auto best = replay::ReplayStore::bestRun(e.dataDir + "/replays");
    for (int i = 0; i < 500 && !best; ++i) { // written on the store's own thread
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        best = replay::ReplayStore::bestRun(e.dataDir + "/replays");
    }
    ASSERT_TRUE(best);
    EXPECT_EQ(p["replay_id"], best->runId);
    EXPECT_EQ(p["score"], best->score);
    EXPECT_GT(p["frames"].get<int>(), 1000);
    EXPECT_GT(runs[0]["frame"].get<int64_t>(), p["frames"].get<int64_t>()); // the runtime counts the menu too
    EXPECT_TRUE(runs[0]["install"].is_string()) << "the showcase accepts the consent first";
}

TEST(GameAnalytics, AdEventsFollowTheTrace) {
    sktest::TestEngine e;
    AdTrace& t = *AdTrace::active();
    const SdkId unit = SdkId::UnitSdk;
    // A rewarded video loaded ahead, shown and watched to its end; an interstitial with no fill.
    t.engineCall(unit, "LoadRewarded");
    e.run(30); // half a second
    t.loadAnswered(unit, AdFormat::Rewarded, true);
    t.engineCall(unit, "ShowRewarded");
    AdTrace::heard(unit, AdFormat::Rewarded, "OnShowComplete", AdTrace::News::ShowEnded, "completed");
    t.engineCall(unit, "LoadInterstitial");
    e.run(6);
    AdTrace::heard(unit, AdFormat::Interstitial, "OnLoadFailed", AdTrace::News::LoadFailed, "no fill");
    t.loadAnswered(unit, AdFormat::Interstitial, false);
    t.engineCall(unit, "ShowInterstitial"); // asked for without an ad ready
    AdTrace::heard(unit, AdFormat::Interstitial, "OnShowFailed", AdTrace::News::ShowFailed, "not ready");

    struct Want {
        const char* format;
        const char* action;
        const char* result;
        const char* reason;
        double latencyMs;
        bool preloaded;
    };
    const Want want[] = {
        {"rewarded", "request", "", "", 0, false},
        {"rewarded", "fill", "loaded", "", 500, false},
        {"rewarded", "show", "", "", 0, true},
        {"rewarded", "reward", "completed", "", 0, false},
        {"rewarded", "close", "completed", "", 0, false},
        {"interstitial", "request", "", "", 0, false},
        {"interstitial", "fail", "failed", "no fill", 100, false},
        {"interstitial", "show", "", "", 0, false},
        {"interstitial", "fail", "show_failed", "not ready", 0, false},
    };
    const auto ads = eventsNamed(e.dataDir + "/analytics.jsonl", "ad");
    ASSERT_EQ(ads.size(), std::size(want));
    for (size_t i = 0; i < ads.size(); ++i) {
        const json& p = ads[i]["params"];
        SCOPED_TRACE(p.dump());
        EXPECT_EQ(p["format"], want[i].format);
        EXPECT_EQ(p["action"], want[i].action);
        EXPECT_EQ(p["result"], want[i].result);
        EXPECT_EQ(p["reason"], want[i].reason);
        EXPECT_NEAR(p["latency_ms"].get<double>(), want[i].latencyMs, 1.0);
        EXPECT_EQ(p["preloaded"], want[i].preloaded);
        EXPECT_EQ(p["sdk_id"], 3);
        EXPECT_EQ(p["sdk"], sdkName(unit)); // "UnitSdk" once the ad scene set-up described it
        EXPECT_TRUE(ads[i].contains("session") && ads[i].contains("frame") && ads[i].contains("time"));
    }
}
