// What the bands around the play view cost: frames of the game scene "Tarrowind" in the middle of a run,
// with the bands drawn and without them, in the same run.
//
// The game's own engine (every system and service the front-ends install, software rendering, silent
// audio) on the given screen: 1080x2400 (9:20, bands of 240 rows above and below the view) and 2520x1080
// (21:9, bands of 300 columns beside it). The run is started from the start button and kept going: the
// tank is topped up and the player's car does not collide, so traffic keeps coming down the road. After
// a warm-up of 240 frames, frames are stepped in blocks of 30, in turn with the bands and without them
// (the band component and its cameras, copies and shades switched off, so the screen outside the view
// is left black as it was before the bands existed).
//
// Counters (microseconds, mean wall time of Runtime::step per frame):
//   with_bands_us, without_bands_us    the two kinds of frame
//   band_cost_us                       with_bands_us - without_bands_us
//   band_cost_pct                      band_cost_us as a share of without_bands_us
//   allocs_per_frame_with_bands, allocs_per_frame_without_bands
//                                      heap allocations per timed frame step of each kind (the bands
//                                      themselves allocate nothing once running)

#include "ads/scene/AdSceneSetup.h"
#include "app/Engine.h"
#include "gameplay/GameController.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/audio/AudioOutput.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "scenes/ScreenBands.h"
#include "scenes/Tarrowind.h"

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace sk;

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.f / 60.f;
constexpr int kBlock = 30;

class Game {
public:
    Game(int width, int height) {
        RuntimeOptions ro;
        ro.echoLog = false;
        ro.screenWidth = width;
        ro.screenHeight = height;
        rt = std::make_unique<Runtime>(ro);
        m_dataDir = std::filesystem::temp_directory_path() /
                    ("skarvel-bench-bands-" + std::to_string(::getpid()) + "-" + std::to_string(width));
        std::filesystem::create_directories(m_dataDir);
        rt->settings().useEnvironment(false);
        rt->settings().set("app.data-dir", m_dataDir.string());
        rt->settings().set("app.open-urls", "false");
        rt->settings().set("adconfig.base-url", "http://127.0.0.1:9"); // no server: no ads
        app::installEngine(*rt, {});
        addAdObjects(*rt);
        registerTarrowind(*rt);
        rt->setInputSource(&m_script);
        rt->loadSceneNow(kTarrowindScene);
        step(2);

        GameController& gc = rt->find(GameController::ObjectName)->requireComponent<GameController>();
        const Vec3 start = gc.MainCam->worldToScreenPoint(gc.startButtonObj->transform().position());
        m_script.at(rt->time().frameCount + 1, "tap", {std::to_string(start.x), std::to_string(start.y)});
        for (int i = 0; i < 600 && !gc.startGameFlag(); ++i) {
            step(1);
        }
        gc.PlayerCarObj->requireComponent<BoxCollider>().setEnabled(false);
        m_bands = rt->findComponent<ScreenBands>();
        step(240);
    }
    ~Game() {
        rt->setInputSource(nullptr);
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dataDir, ec);
    }

    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            ScoreIndicater::FuelCount = 1000;
            rt->step(kFrame);
        }
    }

    void setBands(bool on) {
        ScreenBands& bands = *m_bands;
        bands.setEnabled(on);
        if (on) {
            return; // its next late step switches on what the screen needs
        }
        for (const Ref<Camera>& c : bands.bandCameras) {
            c->setEnabled(false);
        }
        for (const Ref<Renderer>& s : bands.shades) {
            s->setEnabled(false);
        }
        for (const ScreenBands::Ground& g : bands.ground) {
            g.copy->setEnabled(false);
        }
    }

    std::unique_ptr<Runtime> rt;

private:
    ScriptedInput m_script;
    std::filesystem::path m_dataDir;
    ScreenBands* m_bands = nullptr;
};

void BM_TarrowindBands(benchmark::State& state) {
    Game game(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double with = 0, without = 0;
    int withFrames = 0, withoutFrames = 0;
    uint64_t withAllocs = 0, withoutAllocs = 0;
    int64_t frame = 0;
    for (auto _ : state) {
        const bool bands = (frame / kBlock) % 2 == 0;
        if (frame % kBlock == 0) {
            game.setBands(bands);
            game.step(1); // the switch-over frame is not counted
        }
        ScoreIndicater::FuelCount = 1000;
        const uint64_t allocs = skbench::allocationCount();
        const auto t0 = Clock::now();
        game.rt->step(kFrame);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        (bands ? withAllocs : withoutAllocs) += skbench::allocationCount() - allocs;
        (bands ? with : without) += us;
        ++(bands ? withFrames : withoutFrames);
        ++frame;
    }
    if (withFrames == 0 || withoutFrames == 0) {
        return;
    }
    const double w = with / withFrames, wo = without / withoutFrames;
    state.counters["with_bands_us"] = w;
    state.counters["without_bands_us"] = wo;
    state.counters["band_cost_us"] = w - wo;
    state.counters["band_cost_pct"] = 100.0 * (w - wo) / wo;
    state.counters["allocs_per_frame_with_bands"] = static_cast<double>(withAllocs) / withFrames;
    state.counters["allocs_per_frame_without_bands"] = static_cast<double>(withoutAllocs) / withoutFrames;
}

} // namespace

BENCHMARK(BM_TarrowindBands)
    ->Args({1080, 2400})
    ->Args({2520, 1080})
    ->Iterations(20 * kBlock)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
