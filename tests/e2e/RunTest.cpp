// End-to-end runs of the real game: the app's first scene (consent already given) hands over to
// "Tarrowind", and every touch and tilt goes through a ScriptedInput timeline. The timeline is written
// as the run goes, the way a tester watching the screen would act: tap what is on screen, steer the
// car into the next traffic car, or steer it clear of everything until the tank runs dry.

#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "gameplay/SoundController.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/ScriptedInput.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "scenes/Splash.h"
#include "scenes/Tarrowind.h"
#include "shell/PrefsKeys.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace sk;
using namespace sktest;

namespace {

class GameRun : public ::testing::Test {
protected:
    GameRun() {
        Runtime& rt = *engine;
        rt.settings().set("adconfig.base-url", "http://127.0.0.1:9"); // no ad server: no ad is ever served
        PrefsKeys::isPrivacyPolicy.set(prefs(), PrefsKeys::PrivacyGiven);
        registerSplash(rt);
        registerTarrowind(rt);
        rt.setInputSource(&script);
        const char* dir = std::getenv("SKARVEL_CAPTURE_DIR");
        captureDir = dir ? dir : engine.dataDir + "/frames";
        std::filesystem::create_directories(captureDir);
        rt.loadSceneNow(kSplashScene);
    }
    ~GameRun() override { engine->setInputSource(nullptr); }

    PreferenceStore& prefs() { return engine->service<PreferenceStore>(); }
    DesktopActivity& activity() { return engine->service<DesktopActivity>(); }

    GameController* controller() {
        SceneObject* o = engine->find(GameController::ObjectName);
        GameController* g = o ? o->getComponent<GameController>() : nullptr;
        return g && g->started() ? g : nullptr;
    }
    GameController& gc() {
        GameController* g = controller();
        if (!g) {
            throw std::runtime_error("the game scene's controller is not running");
        }
        return *g;
    }
    SceneObject& car() { return *gc().PlayerCarObj; }
    PlayerCarController& carController() { return car().requireComponent<PlayerCarController>(); }

    /// Steps frames until the condition holds; false when it did not within `frames`.
    bool runUntil(const std::function<bool()>& condition, int frames,
                  const std::function<void()>& each = {}) {
        for (int i = 0; i < frames; ++i) {
            if (each) {
                each();
            }
            engine.run(1);
            if (condition()) {
                return true;
            }
        }
        return false;
    }
    void run(int frames) { engine.run(frames); }

    /// Taps (press, release on the next frame) where the main camera shows the object.
    void tap(const ObjectRef& obj) {
        const Vec3 p = gc().MainCam->worldToScreenPoint(obj->transform().position());
        script.at(engine->time().frameCount + 1, "tap", {std::to_string(p.x), std::to_string(p.y)});
        run(2);
    }
    /// Tilts sideways so that the car reaches x (2 units per g and frame, at most 1 g).
    void steerTo(float x) {
        const float tilt = std::clamp((x - car().transform().position().x) / 2.0f, -1.0f, 1.0f);
        script.at(engine->time().frameCount + 1, "tilt", {std::to_string(tilt), "-1", "0"});
    }
    /// Draws the current frame and writes it as <name>.png.
    void capture(const std::string& name) {
        RenderSystem& render = engine->system<RenderSystem>();
        render.setDrawingEnabled(true);
        render.render();
        render.setDrawingEnabled(false);
        ASSERT_TRUE(render.capturePng(captureDir + "/" + name + ".png"));
    }

    /// Everything that comes down the road, with what touching it means.
    struct Threat {
        Vec3 at;
        bool traffic;
    };
    std::vector<Threat> threats() {
        std::vector<Threat> out;
        for (SceneObject* o : engine->objects()) {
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
        const Vec3 me = car().transform().position();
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
        const Vec3 me = car().transform().position();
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
        ASSERT_TRUE(runUntil([&] { return controller() != nullptr; }, 120));
        tap(gc().startButtonObj);
        ASSERT_TRUE(gc().isAnimate);
        ASSERT_TRUE(runUntil([&] { return gc().startGameFlag(); }, 300));
        run(1);
    }

    /// Checks the game-over screen once the count-up and the play-again button have arrived.
    void expectGameOverScreen(int score, int best) {
        GameController& g = gc();
        EXPECT_TRUE(g.GameOverMenu->activeSelf());
        EXPECT_EQ(g.GameOverMenu->transform().position(), (Vec3{0, 0, -5}));
        EXPECT_EQ(g.PlayAgain->transform().localPosition, (Vec3{0, -17, -2}));
        EXPECT_EQ(g.finalScoreText->text, std::to_string(score));
        EXPECT_EQ(g.bestScoreText->text, std::to_string(best));
        EXPECT_FALSE(g.ScoreDeAcetive->activeSelf());
        EXPECT_FALSE(g.FuelDeAcetive->activeSelf());
        EXPECT_FLOAT_EQ(SoundController::Static->bgSound->volume, 0);
        EXPECT_FALSE(g.BgSoundObj->requireComponent<AudioSource>().enabled());
        EXPECT_FLOAT_EQ(SoundController::Static->scoreCount->volume, 0);
        EXPECT_EQ(engine->service<Screen>().sleepTimeout, Screen::SystemSetting);
        EXPECT_EQ(PrefsKeys::bestScore.get(prefs()), best);
        EXPECT_EQ(activity().leaderboardEntries(),
                  (std::vector<DesktopActivity::LeaderboardEntry>{{"Best Score", best}}));
    }

    int submittedScores() {
        int n = 0;
        for (const auto& call : activity().calls()) {
            n += call.method == "submitScoreOnGBoard" ? 1 : 0;
        }
        return n;
    }

    /// No handler of the run failed (ad requests without a server may log their own lines).
    void expectNoGameplayErrors() {
        for (const std::string& line : engine->log().lines()) {
            for (const char* who :
                 {"GameController", "PlayerCarController", "ScoreIndicater", "SoundController",
                  "ScrollingUvs", "TrafficCarController", "CautionMovement", "FuelMover"}) {
                EXPECT_EQ(line.find(std::string("component ") + who), std::string::npos) << line;
            }
        }
    }

    TestEngine engine{{.drawing = false}};
    ScriptedInput script;
    std::string captureDir;
};

} // namespace

TEST_F(GameRun, CrashIntoTrafficThenPlayAgain) {
    ASSERT_TRUE(runUntil([&] { return controller() != nullptr; }, 120)) << "the first scene loads Tarrowind";
    run(20);
    capture("e2e-menu");
    EXPECT_EQ(submittedScores(), 1) << "the stored best is submitted at start-up";

    startPlaying();
    ASSERT_TRUE(runUntil([&] { return PlayerCarController::isDead; }, 60 * 20, [&] { chaseTraffic(); }))
        << "no crash within 20 s";
    EXPECT_TRUE(carController().crashHandled()) << "the run ended by a crash, not an empty tank";
    EXPECT_EQ(car().requireComponent<Renderer>().material()->mainTexture()->name, "playerCarCrashed");
    const int first = ScoreIndicater::ScoreCount;
    EXPECT_GT(first, 0);
    run(1);
    capture("e2e-crash");

    run(60 * 5);
    capture("e2e-game-over");
    expectGameOverScreen(first, first);
    EXPECT_TRUE(gc().newBestscore->activeSelf());

    // Play again: a fresh copy of the scene; the run flag stays set until the car starts again.
    const uint64_t before = gc().serial();
    tap(gc().PlayAgain->findChild("Playagain")->ref());
    ASSERT_TRUE(runUntil([&] { return controller() && gc().serial() != before; }, 10));
    EXPECT_TRUE(PlayerCarController::isDead);
    EXPECT_FALSE(gc().startGameFlag());
    run(10);
    capture("e2e-menu-again");

    startPlaying();
    EXPECT_FALSE(PlayerCarController::isDead);
    // A short second run: steer clear for a while, then crash.
    run(1);
    ASSERT_TRUE(runUntil([&] { return ScoreIndicater::ScoreCount >= 120 || PlayerCarController::isDead; },
                         600, [&] { dodge(); }));
    ASSERT_TRUE(runUntil([&] { return PlayerCarController::isDead; }, 60 * 20, [&] { chaseTraffic(); }));
    const int second = ScoreIndicater::ScoreCount;
    run(60 * 5);
    const int best = std::max(first, second);
    expectGameOverScreen(second, best);
    EXPECT_EQ(gc().newBestscore->activeSelf(), second > first);
    capture("e2e-game-over-again");
    expectNoGameplayErrors();
}

TEST_F(GameRun, EmptyTankEndsTheRunAtAThousand) {
    startPlaying();
    ASSERT_FALSE(runUntil([&] { return PlayerCarController::isDead; }, 90, [&] { dodge(); }));
    // The in-game display has come down and counts.
    EXPECT_EQ(gc().ingameUi->transform().position(), (Vec3{0, 0, 0}));
    ScoreIndicater& counter = gc().scoreObj->requireComponent<ScoreIndicater>();
    EXPECT_EQ(counter.ScoreCountText->text, "Score:" + std::to_string(ScoreIndicater::ScoreCount - 1));
    EXPECT_EQ(counter.FuelCountText->text, "Fuel:" + std::to_string(ScoreIndicater::FuelCount + 1));
    capture("e2e-dodging");
    ASSERT_TRUE(runUntil([&] { return PlayerCarController::isDead; }, 60 * 25, [&] { dodge(); }));
    ASSERT_FALSE(carController().crashHandled())
        << "the dodging run crashed at score " << ScoreIndicater::ScoreCount;
    EXPECT_EQ(ScoreIndicater::FuelCount, 0);
    EXPECT_EQ(ScoreIndicater::ScoreCount, 1000);
    EXPECT_EQ(counter.FuelCountText->text, "Fuel:1");
    EXPECT_EQ(car().requireComponent<Renderer>().material()->mainTexture()->name, "playerCar");
    run(1);
    capture("e2e-empty-tank");
    run(60 * 5);
    capture("e2e-empty-game-over");
    expectGameOverScreen(1000, 1000);
    expectNoGameplayErrors();
}
