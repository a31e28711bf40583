#pragma once
// A runtime with one AdEngine whose SDK adapters are the scripted fakes, and an EventProbe subscribed
// to the five events. The SDKs are described as in the game (their names, the development set). The
// preference store holds a consent given at an earlier launch. No HTTP client is installed: the engine's
// requests are left out, and the tests fill the lists themselves.

#include "ads/scene/AdSceneSetup.h"
#include "ads/support/AdFakes.h"
#include "platform/services/Application.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace sktest {

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : rt({.echoLog = false}) {
        sk::registerAdSdks();
        rt.settings().useEnvironment(false);
        // These tests follow each request from its break on, as loading on demand has it.
        rt.settings().set("ads.preload", "false");
        dataDir = std::filesystem::temp_directory_path() / ("skarvel-ads-" + std::to_string(::getpid()));
        rt.settings().set("app.data-dir", dataDir.string());
        app = std::make_shared<sk::Application>(rt);
        rt.setService<sk::Application>(app);
        prefs = std::make_shared<sk::MemoryPreferenceStore>();
        sk::PrefsKeys::isPrivacyPolicy.set(*prefs, sk::PrefsKeys::PrivacyGiven);
        rt.setService<sk::PreferenceStore>(prefs);
        unit = std::make_shared<FakeUnit>(trace);
        zone = std::make_shared<FakeZone>(trace);
        placement = std::make_shared<FakePlacement>(trace);
        registerFakes(unit, zone, placement);
        engine = &rt.createObject("AdEngine").addComponent<sk::AdEngine>();
        probe = &rt.createObject("Probe").addComponent<EventProbe>([&](EventProbe& p) { p.trace = &trace; });
        probe->subscribeAll();
        trace.clear();
    }

    /// The trace so far, then cleared.
    std::string take() {
        std::string s = joined(trace);
        trace.clear();
        return s;
    }

    std::filesystem::path dataDir;
    sk::Runtime rt;
    Trace trace;
    std::shared_ptr<sk::Application> app;
    std::shared_ptr<sk::MemoryPreferenceStore> prefs;
    std::shared_ptr<FakeUnit> unit;
    std::shared_ptr<FakeZone> zone;
    std::shared_ptr<FakePlacement> placement;
    sk::AdEngine* engine = nullptr;
    EventProbe* probe = nullptr;
};

} // namespace sktest
