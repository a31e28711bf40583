/*
 * Checks how scenes replace each other: loadSceneNow acts at once, while loadScene waits for the
 * end of the next step. A load removes ordinary objects, keeps persistent ones and then tells the
 * listeners, and an unregistered name leaves the active scene as it was.
 */
#include "support/Recorder.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::CallLog;
using sktest::Recorder;

TEST(SceneLoad, ReloadKeepsPersistentObjectsAndNotifies) {
    CallLog log;
    Runtime rt({.echoLog = false});
    int builds = 0;
    rt.registerScene("First", [&](Runtime& r) {
        SceneObject& keep = r.createObject("Keeper");
        keep.addComponent<Recorder>([&](Recorder& c) {
            c.log = &log;
            c.tag = "keep";
        });
        r.dontDestroyOnLoad(keep);
        r.createObject("Temp");
    });
    rt.registerScene("Game", [&](Runtime& r) {
        ++builds;
        r.createObject("Level");
    });
    std::vector<std::string> loaded;
    rt.onSceneLoaded(
        [&](const std::string& n) { loaded.push_back(n + "@" + std::to_string(rt.time().frameCount)); });
    rt.loadSceneNow("First");
    EXPECT_EQ(rt.activeSceneName(), "First");
    rt.step(0.1f);
    rt.loadScene("Game");
    EXPECT_NE(rt.find("Temp"), nullptr); // load waits for the end of the frame
    rt.step(0.1f);
    EXPECT_EQ(rt.find("Temp"), nullptr);
    EXPECT_NE(rt.find("Keeper"), nullptr);
    EXPECT_NE(rt.find("Level"), nullptr);
    rt.loadScene("Game");
    rt.step(0.1f);
    EXPECT_EQ(builds, 2);
    // Keeper and the newest Level; the Level of the first load went with the reload.
    EXPECT_EQ(rt.objectCount(), 2u);
    // First loads before any step, and the two Game loads happen within the second and third
    // steps, when the frame count is already 2 and 3.
    EXPECT_EQ(loaded, (std::vector<std::string>{"First@0", "Game@2", "Game@3"}));
    EXPECT_EQ(lifecycleOnly(log), "keep:awake keep:enable keep:start");
    EXPECT_NEAR(rt.time().timeSinceLevelLoad(), 0.0, 1e-9);
}

TEST(SceneLoad, UnknownSceneIsLoggedAndIgnored) {
    Runtime rt({.echoLog = false});
    rt.registerScene("A", [](Runtime& r) { r.createObject("x"); });
    rt.loadSceneNow("A");
    rt.loadScene("Nope");
    rt.step(0.1f);
    EXPECT_EQ(rt.activeSceneName(), "A");
    EXPECT_TRUE(rt.log().contains("scene \"Nope\" is not registered"));
}
