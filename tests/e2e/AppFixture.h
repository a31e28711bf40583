#pragma once
// The whole app, headless: every scene registered as the front-ends register them, started in the first
// scene "Splash" over a data folder that lives for the whole test, so a test can launch the app, end it
// and launch it again over what the first launch stored. Input is a ScriptedInput timeline, written as
// the run goes, the way a tester watching the screen acts: tap what is on screen, press a key, tilt.

#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "platform/input/ScriptedInput.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/PreferenceStore.h"
#include "platform/ui/UiSystem.h"
#include "scenes/Splash.h"
#include "scenes/Tarrowind.h"
#include "shell/PrefsKeys.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sktest {

struct LaunchOptions {
    /// Store "isPrivacyPolicy" = 2 before the launch, as an earlier launch that was accepted leaves it.
    bool consentGiven = true;
    bool drawing = false;
    int width = 450;
    int height = 800;
    /// The ad configuration server; by default an address where nothing listens, so no ad is served.
    std::string adServer = "http://127.0.0.1:9";
    /// Further settings, as --set gives them (the UnitSdk sandbox's behaviour, for example).
    std::vector<std::pair<std::string, std::string>> settings = {};
};

class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        const char* dir = std::getenv("SKARVEL_CAPTURE_DIR");
        captureDir = dir ? dir : dataDir + "-frames";
        std::filesystem::create_directories(captureDir);
    }
    ~AppFixture() override { end(); }

    /// Starts the app in its first scene over the test's data folder (ending a running launch first).
    void launch(const LaunchOptions& o = {}) {
        end();
        script = sk::ScriptedInput();
        engine = std::make_unique<TestEngine>(TestEngineOptions{.width = o.width,
                                                                .height = o.height,
                                                                .drawing = o.drawing,
                                                                .dataDir = dataDir.c_str(),
                                                                .settings = o.settings});
        sk::Runtime& rt = **engine;
        rt.settings().set("adconfig.base-url", o.adServer);
        // The flows follow each ad from its break on, as loading on demand has it; a test of the
        // shipped preloading names "ads.preload" itself.
        rt.settings().set("ads.preload", "false");
        for (const auto& [name, value] : o.settings) {
            rt.settings().set(name, value);
        }
        if (o.consentGiven) {
            sk::PrefsKeys::isPrivacyPolicy.set(prefs(), sk::PrefsKeys::PrivacyGiven);
        }
        sceneLoads.clear();
        rt.onSceneLoaded([this](const std::string& name) { sceneLoads.push_back(name); });
        sk::registerSplash(rt);
        sk::registerTarrowind(rt);
        rt.setInputSource(&script);
        rt.loadSceneNow(sk::kSplashScene);
    }
    /// Ends the running launch, as closing the app does.
    void end() {
        if (engine) {
            (*engine)->setInputSource(nullptr);
            engine.reset();
        }
    }

    sk::Runtime& rt() { return **engine; }
    sk::PreferenceStore& prefs() { return rt().service<sk::PreferenceStore>(); }
    sk::DesktopActivity& activity() { return rt().service<sk::DesktopActivity>(); }
    int64_t frame() { return rt().time().frameCount; }

    /// The running game scene's controller, or null before it has started.
    sk::GameController* controller() {
        sk::SceneObject* o = rt().find(sk::GameController::ObjectName);
        sk::GameController* g = o ? o->getComponent<sk::GameController>() : nullptr;
        return g && g->started() ? g : nullptr;
    }
    sk::GameController& gc() {
        sk::GameController* g = controller();
        if (!g) {
            throw std::runtime_error("the game scene's controller is not running");
        }
        return *g;
    }
    /// A live object by name, anywhere (also inactive ones); throws when there is none.
    sk::SceneObject& named(const std::string& name) {
        for (sk::SceneObject* o : rt().objects()) {
            if (o->name() == name) {
                return *o;
            }
        }
        throw std::runtime_error("no object named " + name);
    }

    void run(int frames) { engine->run(frames); }
    /// Steps frames until the condition holds; false when it did not within `frames`.
    bool runUntil(const std::function<bool()>& condition, int frames,
                  const std::function<void()>& each = {}) {
        for (int i = 0; i < frames; ++i) {
            if (each) {
                each();
            }
            run(1);
            if (condition()) {
                return true;
            }
        }
        return false;
    }
    /// Waits for the game scene to run (at most two seconds).
    void waitForGame() {
        ASSERT_TRUE(runUntil([&] { return controller() != nullptr; }, 120));
    }

    /// Taps (press, release on the next frame) a screen point in pixels, origin bottom-left.
    void tapAt(float x, float y) {
        script.at(frame() + 1, "tap", {std::to_string(x), std::to_string(y)});
        run(2);
    }
    /// Taps where the game camera shows the object.
    void tapWorld(const sk::ObjectRef& obj) {
        const sk::Vec3 p = gc().MainCam->worldToScreenPoint(obj->transform().position());
        tapAt(p.x, p.y);
    }
    /// Taps the centre of a widget on the screen-space canvas.
    void tapWidget(const sk::SceneObject& widget) {
        const sk::UiCanvas canvas{rt().screenSize()};
        const sk::Vec3 p = widget.transform().position();
        tapAt(canvas.screen.x * 0.5f + p.x * canvas.scale(), canvas.screen.y * 0.5f + p.y * canvas.scale());
    }
    /// Taps the centre of a rectangle given in top-left pixels, as the GUI pass places its buttons.
    void tapGui(sk::Rect r) { tapAt(r.x + r.width / 2, rt().screenSize().y - (r.y + r.height / 2)); }
    /// A key goes down this frame and up the next (two frames).
    void pressKey(const std::string& name) {
        script.at(frame() + 1, "key", {name});
        run(2);
    }

    /// Runs one frame drawn in full (world, widgets, GUI pass) and writes it as <name>.png in the capture
    /// folder.
    void capture(const std::string& name) {
        sk::RenderSystem& render = rt().system<sk::RenderSystem>();
        const bool was = render.drawingEnabled();
        render.setDrawingEnabled(true);
        run(1);
        render.setDrawingEnabled(was);
        ASSERT_TRUE(render.capturePng(captureDir + "/" + name + ".png"));
    }

    int callsOf(const std::string& method) {
        return static_cast<int>(std::count_if(activity().calls().begin(), activity().calls().end(),
                                              [&](const auto& c) { return c.method == method; }));
    }
    std::vector<std::string> activityCalls() {
        std::vector<std::string> out;
        for (const auto& c : activity().calls()) {
            out.push_back(c.method);
        }
        return out;
    }

    // Driving ------------------------------------------------------------------------------------------

    sk::SceneObject& car() { return *gc().PlayerCarObj; }
    sk::PlayerCarController& carController() { return car().requireComponent<sk::PlayerCarController>(); }

    /// Tilts sideways so that the car reaches x (2 units per g and frame, at most 1 g).
    void steerTo(float x) {
        const float tilt = std::clamp((x - car().transform().position().x) / 2.0f, -1.0f, 1.0f);
        script.at(frame() + 1, "tilt", {std::to_string(tilt), "-1", "0"});
    }

    /// Everything that comes down the road, with what touching it means.
    struct Threat {
        sk::Vec3 at;
        bool traffic;
    };
    std::vector<Threat> threats() {
        std::vector<Threat> out;
        for (sk::SceneObject* o : rt().objects()) {
            const std::string& n = o->name();
            const bool traffic = n.find("Traffic") != std::string::npos;
            if (traffic || n.find("Caution") != std::string::npos || n.find("fuelCar") != std::string::npos) {
                out.push_back({o->transform().position(), traffic});
            }
        }
        return out;
    }

    /// Steers into the nearest traffic car coming down (a crash; fuel tankers on the way are collected).
    void chaseTraffic() {
        const sk::Vec3 me = car().transform().position();
        float best = 1e9f, target = me.x;
        for (const Threat& t : threats()) {
            if (t.traffic && t.at.y > me.y && t.at.y - me.y < best) {
                best = t.at.y - me.y;
                target = std::clamp(t.at.x, -18.0f, 18.0f);
            }
        }
        steerTo(target);
    }

    /// Keeps the car on a lane centre (it then overlaps no other lane) with nothing coming down it, and
    /// does not cross a lane where something is level with the car.
    void dodge() {
        const sk::Vec3 me = car().transform().position();
        const auto list = threats();
        const auto laneOf = [](float x) { return static_cast<int>(std::lround(x / 5)); };
        const auto clear = [&](int lane, float above, float below) {
            for (const Threat& t : list) {
                if (laneOf(t.at.x) == lane && t.at.y - me.y < above && me.y - t.at.y < below) {
                    return false;
                }
            }
            return true;
        };
        const int here = laneOf(me.x);
        int target = here;
        int bestDistance = 100;
        for (int lane = -3; lane <= 3; ++lane) {
            bool path = true;
            for (int l = std::min(here, lane); l <= std::max(here, lane); ++l) {
                path = path && clear(l, 12, 10);
            }
            if (path && clear(lane, 60, 10) && std::abs(lane - here) < bestDistance) {
                bestDistance = std::abs(lane - here);
                target = lane;
            }
        }
        steerTo(static_cast<float>(target * 5));
    }

    /// Taps the start button and waits for play (the count-down takes about three seconds).
    void startPlaying() {
        waitForGame();
        tapWorld(gc().startButtonObj);
        ASSERT_TRUE(gc().isAnimate);
        ASSERT_TRUE(runUntil([&] { return gc().startGameFlag(); }, 300));
        run(1);
    }

    /// Plays until the car crashes into traffic (at most 20 s).
    void crashIntoTraffic() {
        ASSERT_TRUE(
            runUntil([&] { return sk::PlayerCarController::isDead; }, 60 * 20, [&] { chaseTraffic(); }))
            << "no crash within 20 s";
    }

    std::string dataDir = freshTempDir("e2e");
    std::string captureDir;
    std::unique_ptr<TestEngine> engine;
    sk::ScriptedInput script;
    std::vector<std::string> sceneLoads;
};

} // namespace sktest
