// A new ad SDK is one description and one registration line: the test-only TestSdk (id 8) then takes
// part in the fallback, the inspector, the report and the settings checks with nothing else touched.

#include "ads/engine/AdSdkDescription.h"
#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "ads/inspector/AdInspector.h"
#include "ads/inspector/AdsReport.h"
#include "ads/scene/AdSceneSetup.h"
#include "ads/support/AdFakes.h"
#include "ads/support/TestSdk.h"
#include "app/CommandLine.h"
#include "app/PageSettings.h"
#include "platform/core/Settings.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace sk;
using sktest::ids;
using sktest::kTestSdk;

namespace {

class NewSdk : public ::testing::Test {
protected:
    NewSdk() {
        registerAdSdks();                          // the game's SDKs
        AdSdks::add(sktest::testSdkDescription()); // the one registration line of the new one
    }
    ~NewSdk() override { AdSdks::remove(kTestSdk); }

    /// The game's ad objects, with the development set of SDKs, once the configuration posts have failed.
    void boot() {
        Settings& s = e->settings();
        s.set("adconfig.base-url", "http://127.0.0.1:1"); // nothing listens: every list stays empty
        s.set("ads.dev-all-sdks", "true");
        s.set("ads.preload", "false");
        s.set("ads.inspector", "true");
        s.set("unitsdk.init-delay", "0");
        s.set("unitsdk.latency", "0.2");
        installAdTrace(*e);
        inspector = &installAdInspector(*e);
        e->registerScene("Boot", [](Runtime& rt) { addAdObjects(rt); });
        e->loadSceneNow("Boot");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (e->routineCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            e.run(1, 1.f / 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(e->routineCount(), 0u);
    }

    std::string events() {
        std::string out;
        const auto report = adsReport(*e);
        for (const auto& ev : report["events"]) {
            out += ev["source"].get<std::string>() + ": " + ev["text"].get<std::string>() + " | ";
        }
        return out;
    }

    sktest::TestEngine e;
    AdInspector* inspector = nullptr;
};

TEST_F(NewSdk, TakesPartInTheFallbackTheInspectorAndTheReport) {
    boot();
    AdEngine& engine = *AdEngine::_instance;
    // The development set admits it for the formats it serves, and only those.
    const auto has = [](const std::vector<SdkId>& set) {
        return std::find(set.begin(), set.end(), kTestSdk) != set.end();
    };
    EXPECT_TRUE(has(engine.FullsdkArray));
    EXPECT_TRUE(has(engine.RewardedsdkArray));
    EXPECT_FALSE(has(engine.BannersdkArray));

    engine.fulladPriority = ids({8, 3});
    engine.initializefulladSdk();
    ASSERT_EQ(engine.fulladPriority, ids({8, 3}));

    // The inspector offers it and arms its sandbox setting from the description's prefix.
    inspector->chooseSdk(kTestSdk);
    EXPECT_EQ(inspector->perform(AdInspector::Action::FailNextLoad), "TestSdk: the next load fails");
    EXPECT_EQ(e->settings().get("testsdk.fill"), "false");

    // Its failed load falls back to the next SDK of the list, which fills.
    engine.fullAd();
    e.run(30, 1.f / 30);
    const std::string trace = events();
    EXPECT_NE(
        trace.find("engine > TestSdk: LoadInterstitial | TestSdk > engine: interstitial failed to load | "
                   "engine > UnitSdk: LoadInterstitial"),
        std::string::npos)
        << trace;
    EXPECT_NE(trace.find("engine > UnitSdk: ShowInterstitial"), std::string::npos) << trace;
    EXPECT_FALSE(e->settings().has("testsdk.fill")) << "the inspector puts the setting back after the answer";

    const auto report = adsReport(*e);
    bool listed = false;
    for (const auto& sdk : report["sdks"]) {
        if (sdk["id"] == 8) {
            listed = true;
            EXPECT_EQ(sdk["name"], "TestSdk");
            EXPECT_EQ(sdk["adapter"], true);
            EXPECT_EQ(sdk["initialised"], true);
        }
    }
    EXPECT_TRUE(listed) << report["sdks"].dump();
}

TEST_F(NewSdk, ItsSandboxSettingsAreCheckedAndOnlyItsBehaviourMayComeFromAnAddress) {
    const struct {
        const char* name;
        const char* value;
        bool accepted;
    } values[] = {
        {"testsdk.fill", "false", true},
        {"testsdk.fill", "maybe", false},
        {"testsdk.latency", "2.5", true},
        {"testsdk.latency", "61", false},
        {"testsdk.slot.rewarded.latency", "abc", false},
        {"testsdk.account-id", "anything", true},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(std::string(v.name) + "=" + v.value);
        Settings s;
        s.useEnvironment(false);
        s.set(v.name, v.value);
        const std::string problem = app::checkSettings(s);
        EXPECT_EQ(problem.empty(), v.accepted) << problem;
        if (!v.accepted) {
            EXPECT_NE(problem.find(v.name), std::string::npos) << problem;
        }
    }
    EXPECT_TRUE(settableFromAddress("testsdk.fill"));
    EXPECT_TRUE(settableFromAddress("testsdk.slot.interstitial.latency"));
    EXPECT_FALSE(settableFromAddress("testsdk.account-id"));
    EXPECT_FALSE(settableFromAddress("testsdk.slot.interstitial.account-id"));
    EXPECT_FALSE(settableFromAddress("testsdk.unknown"));
}

} // namespace
