#pragma once
// The fixture of the adapter tests: a runtime with the Application service and a tap source, one SDK's
// sandbox driven through its real adapter by an ad engine, and the one trace in which the engine's
// events and the recording fakes' calls appear. A test makes its adapter, then calls startEngine.

#include "ads/engine/AdEngine.h"
#include "ads/support/AdFakes.h"
#include "platform/services/Application.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"
#include "support/TapSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sktest {

template <class Sdk> class AdapterFixture : public ::testing::Test {
protected:
    /// `tag` names the data folder; `settings` are the sandbox's, set before anything is made.
    AdapterFixture(const std::string& tag,
                   std::initializer_list<std::pair<const char*, const char*>> settings)
        : rt({.echoLog = false}) {
        rt.settings().useEnvironment(false);
        // These tests follow each request from its break on, as loading on demand has it.
        rt.settings().set("ads.preload", "false");
        rt.settings().set("app.data-dir", (std::filesystem::temp_directory_path() /
                                           ("skarvel-" + tag + "-" + std::to_string(::getpid())))
                                              .string());
        for (const auto& [name, value] : settings) {
            rt.settings().set(name, value);
        }
        rt.setInputSource(&input);
        app = std::make_shared<sk::Application>(rt);
        rt.setService<sk::Application>(app);
    }

    /// The player accepted the privacy policy at an earlier launch.
    void consentGiven() {
        auto prefs = std::make_shared<sk::MemoryPreferenceStore>();
        sk::PrefsKeys::isPrivacyPolicy.set(*prefs, sk::PrefsKeys::PrivacyGiven);
        rt.setService<sk::PreferenceStore>(prefs);
    }

    /// Registers `adapters`, creates the engine (with `supported` as its three supported sets unless it
    /// is empty) and the event probe, and runs the engine's first frame of `dt` seconds. Its
    /// configuration requests find no HTTP client and are logged.
    void startEngine(std::initializer_list<std::pair<sk::SdkId, std::shared_ptr<sk::AdSdkAdapter>>> adapters,
                     const std::vector<sk::SdkId>& supported, float dt = 0.1f) {
        for (const auto& [id, adapter] : adapters) {
            sk::AdEngine::sdkAdapters.add(id, adapter);
        }
        engine = &rt.createObject("AdEngine").template addComponent<sk::AdEngine>();
        if (!supported.empty()) {
            engine->BannersdkArray = engine->FullsdkArray = engine->RewardedsdkArray = supported;
        }
        probe = &rt.createObject("Probe").template addComponent<EventProbe>(
            [&](EventProbe& p) { p.trace = &trace; });
        probe->subscribeAll();
        rt.step(dt);
        trace.clear();
    }

    /// A recording UnitSdk fake beside the adapter under test, with the supported sets of all three SDKs.
    void startEngineWithFakeUnit(sk::SdkId id, std::shared_ptr<sk::AdSdkAdapter> adapter) {
        unit = std::make_shared<FakeUnit>(trace);
        startEngine({{sk::SdkId::UnitSdk, unit}, {id, std::move(adapter)}}, ids({3, 4, 6}));
    }

    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            rt.step(dt);
        }
    }
    /// The trace so far, then cleared.
    std::string take() {
        std::string s = joined(trace);
        trace.clear();
        return s;
    }
    /// The SDK's calls since the last look.
    std::string sdkCalls() {
        std::string s;
        const auto& c = sdk->calls();
        for (size_t i = seenCalls; i < c.size(); ++i) {
            s += (s.empty() ? "" : ", ") + c[i];
        }
        seenCalls = c.size();
        return s;
    }
    /// Taps the close button of the full-screen ad on screen and runs two frames.
    void tapClose() {
        ASSERT_TRUE(sdk->fullScreen());
        input.tapAt = centre(sdk->fullScreen()->closeButton);
        frames(2);
    }

    sk::Runtime rt;
    TapSource input;
    Trace trace;
    std::shared_ptr<sk::Application> app;
    Sdk* sdk = nullptr;
    std::shared_ptr<FakeUnit> unit;
    sk::AdEngine* engine = nullptr;
    EventProbe* probe = nullptr;
    size_t seenCalls = 0;
};

} // namespace sktest
