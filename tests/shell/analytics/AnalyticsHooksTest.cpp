/*
 * Runs AnalyticsHooks in a small runtime and checks the events it sends by reading back the file
 * the Analytics service writes. The Hooks fixture sets up the data folder, the services and two
 * empty scenes before a test adds the component. The component reports nothing until a step has
 * started it, so the tests step the runtime before they expect events.
 */
#include "shell/AnalyticsHooks.h"

#include "platform/scene/Runtime.h"
#include "platform/services/Analytics.h"
#include "platform/services/Application.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace sk;

namespace {

class Hooks : public ::testing::Test {
protected:
    Hooks() : rt({.echoLog = false}) {
        rt.settings().useEnvironment(false);
        // The process id in the name keeps test processes that run side by side out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() / ("skarvel-hooks-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "analytics.jsonl").string();
        // Tests in one process share this path, so an earlier test's file has to go or its events
        // would be counted again.
        std::filesystem::remove(path);
        rt.settings().set("app.data-dir", dir.string());
        rt.setService<Application>(std::make_shared<Application>(rt));
        analytics = std::make_shared<Analytics>(rt, path);
        rt.setService<Analytics>(analytics);
        rt.registerScene("home", [](Runtime&) {});
        rt.registerScene("Tarrowind", [](Runtime&) {});
    }

    // Reads the whole file afresh on each call, one JSON document per line. A file that does not
    // exist yet gives an empty list, and a malformed line makes parse throw, which fails the test.
    std::vector<nlohmann::json> events() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }

    Runtime rt;
    std::filesystem::path dir;
    std::string path;
    std::shared_ptr<Analytics> analytics;
};

TEST_F(Hooks, StartRegistersAndSendsGameStartThenSceneChanges) {
    rt.loadSceneNow("home");
    SceneObject& o = rt.createObject("AnalyticsHooks");
    AnalyticsHooks& hooks = o.addComponent<AnalyticsHooks>();
    rt.dontDestroyOnLoad(o);
    EXPECT_FALSE(AnalyticsHooks::instance.alive()); // set when it starts
    rt.step(0.25f);
    EXPECT_EQ(AnalyticsHooks::instance.tryGet(), &hooks);
    EXPECT_TRUE(analytics->performanceReporting());
    rt.step(0.25f);
    rt.loadSceneNow("Tarrowind");

    auto ev = events();
    // "home" was loaded before the component existed, so it gives no event: the two lines are the
    // game start and the change to Tarrowind.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_NE(ev[0]["name"], "Scene Change"); // the standard game-start event comes first
    EXPECT_EQ(ev[1]["name"], "Scene Change");
    EXPECT_EQ(ev[1]["params"]["Scene Name"], "Tarrowind");
    // Near 0 although two steps of 0.25 s have passed, so the value is not the time since the
    // runtime or the component started.
    EXPECT_NEAR(ev[1]["params"]["time_elapsed"].get<double>(), 0.0, 1e-6);
}

TEST_F(Hooks, TheSceneItComesWithIsReportedOnceLikeEveryLaterOne) {
    rt.registerScene("first", [](Runtime& r) {
        SceneObject& o = r.createObject("AnalyticsHooks");
        o.addComponent<AnalyticsHooks>();
        r.dontDestroyOnLoad(o);
    });
    rt.loadSceneNow("first");
    EXPECT_TRUE(events().empty()) << "nothing before the component starts";
    rt.step(1.0f / 60);
    rt.step(1.0f / 60);
    rt.loadSceneNow("Tarrowind");
    rt.step(1.0f / 60);
    rt.loadSceneNow("Tarrowind");

    auto ev = events();
    // The game start, then first, Tarrowind and Tarrowind again: loading the scene that is already
    // active counts as a change too.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_NE(ev[0]["name"], "Scene Change");
    std::vector<std::string> scenes;
    for (size_t i = 1; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i]["name"], "Scene Change");
        scenes.push_back(ev[i]["params"]["Scene Name"]);
        // 1.5 / 60 is 0.025 s, which allows a delay of one frame (about 0.017 s) but not of two
        // (about 0.033 s).
        EXPECT_NEAR(ev[i]["params"]["time_elapsed"].get<double>(), 0.0, 1.5 / 60);
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"first", "Tarrowind", "Tarrowind"}));
}

TEST_F(Hooks, AdCallbackEventAndALaterInstanceReplacesAnEarlierOne) {
    rt.createObject("a").addComponent<AnalyticsHooks>();
    rt.step(0.016f);
    AnalyticsHooks& second = rt.createObject("b").addComponent<AnalyticsHooks>();
    // The static handle moves when a component starts, so the second one needs this step before it
    // takes over.
    rt.step(0.016f);
    EXPECT_EQ(AnalyticsHooks::instance.tryGet(), &second);
    AnalyticsHooks::instance->Ads_ANDROID("Rewarded_Android :Load ");
    auto ev = events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back()["name"], "Quenby Ads Callback");
    EXPECT_EQ(ev.back()["params"], (nlohmann::json{{"AdUnitID_ANDROID", "Rewarded_Android :Load "}}));
}

} // namespace
