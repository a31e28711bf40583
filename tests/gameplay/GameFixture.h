#pragma once
// The runtime a gameplay test needs: tweens, physics and visibility (no drawing), the services the run
// calls (memory preferences, screen, application, the desktop activity), an ad engine whose UnitSdk
// is a recording fake, a test input source, and a small "Tarrowind" scene made of plain objects whose
// names and places are the ones the run controller works with.

#include "ads/engine/AdEngine.h"
#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "gameplay/ScrollingUvs.h"
#include "gameplay/SoundController.h"
#include "platform/audio/AudioSource.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Runtime.h"
#include "platform/services/PreferenceStore.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sktest {

/// UnitSdk as the ad engine sees it, recording every call.
class FakeUnitSdk : public sk::AdSdkAdapter {
public:
    std::vector<std::string> calls;
    void InitializeAds(sk::AdEngine&) override { calls.push_back("InitializeAds"); }
    void ShowBanner(sk::AdEngine&, sk::BannerPos pos) override {
        calls.push_back(pos == sk::BannerPos::Bottom_Center ? "ShowBanner(bottom)" : "ShowBanner(top)");
    }
    void HideBanner(sk::AdEngine&) override { calls.push_back("HideBanner"); }
    void LoadInterstitial(sk::AdEngine&) override { calls.push_back("LoadInterstitial"); }
    void ShowInterstitial(sk::AdEngine&) override { calls.push_back("ShowInterstitial"); }
    void LoadRewarded(sk::AdEngine&) override { calls.push_back("LoadRewarded"); }
    void ShowRewarded(sk::AdEngine&) override { calls.push_back("ShowRewarded"); }
    int count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

/// Input written by the test: a tilt that holds, and pointer actions played one per frame.
class TestInput : public sk::InputSource {
public:
    sk::Vec3 acceleration{0, -1, 0};
    std::deque<std::function<void(sk::InputState&)>> actions;
    void sample(sk::InputState& state, int64_t, double, sk::Vec2) override {
        state.beginFrame();
        state.acceleration = acceleration;
        if (!actions.empty()) {
            actions.front()(state);
            actions.pop_front();
        }
    }
};

/// Preferences that count the writes, so "nothing stored" can be checked.
class CountingPrefs : public sk::MemoryPreferenceStore {
public:
    int writes = 0;
    void SetInt(const std::string& key, int value) override {
        ++writes;
        MemoryPreferenceStore::SetInt(key, value);
    }
};

/// How the small scene is made.
struct RunSceneOptions {
    int countdownFrames = 4; ///< entries of NumberTextrues
    float animationSpeed = 8;
    int traffic = 1;  ///< traffic templates ("TrafficCar")
    int cautions = 1; ///< caution templates ("CautionBlock")
    int trees = 3;    ///< tree templates ("Tree")
    bool spawnColliders = false;
    std::vector<float> limits{-21, 15};
    std::vector<float> topLimits{-24, 8};
    bool privacyPromptShown = true; ///< as the scene leaves it before start-up hides it
};

class GameFixture : public ::testing::Test {
protected:
    GameFixture();
    ~GameFixture() override;

    /// Registers the small scene as "Tarrowind" and loads it.
    void loadRun(RunSceneOptions options = {});
    /// Runs frames of dt seconds.
    void frames(int count, float dt = 1.0f / 60.0f);
    /// Presses the pointer over the object in one frame and releases it in the next (two frames).
    void tap(const sk::SceneObject& obj);
    /// Presses and releases at a screen point (pixels, origin bottom-left).
    void tapAt(sk::Vec2 pixels);
    /// Taps the start button and runs frames until play has begun (at most 10 s), then one more frame in
    /// which the car and the counter start.
    void startRun();

    sk::GameController& gc();
    sk::SceneObject& named(const std::string& name);
    /// Every live object whose name starts with `prefix`.
    std::vector<sk::SceneObject*> objectsNamed(const std::string& prefix);
    bool sourcePlaying(int index);

    sk::Runtime rt{{.echoLog = false}};
    TestInput input;
    std::shared_ptr<CountingPrefs> prefs;
    std::shared_ptr<sk::DesktopActivity> activity;
    std::shared_ptr<FakeUnitSdk> unit;
    std::string dataFolder;
    int sceneLoads = 0;
    RunSceneOptions options;
};

/// Builds the small scene into the runtime (the builder registered as "Tarrowind").
void buildRunScene(sk::Runtime& rt, const RunSceneOptions& options);

/// The submitScoreOnGBoard calls recorded by the activity, as "score/board".
std::vector<std::string> submittedScores(const sk::DesktopActivity& activity);

} // namespace sktest
