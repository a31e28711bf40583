// The showcase run played in-process as the headless front-end plays it: a first launch, the consent
// dialog accepted, the menu, a run until the tank runs dry, the game-over interstitial closed and the
// game-over screen, 2000 frames at 60 a second on the real game (GameSession.h).
//
// Each frame step is timed on its own. Counters (microseconds):
//   median_us, p99_us, worst_us      over every frame but the first (the first loads fonts and draws
//                                    every picture once)
//   allocs_per_frame                 heap allocations per frame over the same frames
//   steady_allocs_per_frame          the same over the frames of play and of the screens that stand
//                                    (the menu, the run, the game-over screen), leaving out the frames
//                                    where a screen changes: 60-140, 300-460 and 1200-2000 are not
//                                    all steady, so these are the frames 200-290 and 500-1100
//
// BM_StartUpToFirstFrame/<cached>: from nothing to the first frame drawn, in-process, at 720x1280: the
// runtime and the engine of the front-ends made, the first scene loaded, one frame stepped, in a data
// folder of an earlier launch. /1 with the generated art and sound in their cache (every launch after
// the first), /0 with the cache emptied before each launch (as the first launch makes and writes it).

#include "support/AllocationCounter.h"
#include "support/GameSession.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFrames = 2000;

void BM_Showcase(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<double> times;
    // Reserved up front, so that only the game's own allocations are counted in the frames.
    times.reserve(static_cast<size_t>(kFrames) * static_cast<size_t>(state.max_iterations));
    uint64_t allocs = 0, steadyAllocs = 0;
    int steadyFrames = 0;
    for (auto _ : state) {
        skbench::GameSession game(w, h, sk::ScriptedInput::load(skbench::showcasePath()));
        game.step(); // the first frame, not counted
        for (int f = 2; f <= kFrames; ++f) {
            const uint64_t before = skbench::allocationCount();
            times.push_back(game.step());
            const uint64_t made = skbench::allocationCount() - before;
            allocs += made;
            if ((f >= 200 && f < 290) || (f >= 500 && f < 1100)) {
                steadyAllocs += made;
                ++steadyFrames;
            }
        }
    }
    state.counters["median_us"] = skbench::quantile(times, 0.5);
    state.counters["p99_us"] = skbench::quantile(times, 0.99);
    state.counters["worst_us"] = skbench::quantile(times, 1.0);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(times.size());
    state.counters["steady_allocs_per_frame"] =
        static_cast<double>(steadyAllocs) / static_cast<double>(std::max(steadyFrames, 1));
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    const std::string cache =
        (std::filesystem::temp_directory_path() / ("skarvel-bench-start-cache-" + std::to_string(::getpid())))
            .string();
    const std::string data = cache + "-data";
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(data);
    {
        skbench::GameSession first(720, 1280, {}, cache, data); // the first launch: data folder and cache
    }
    std::vector<double> times;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            std::filesystem::remove_all(cache);
            state.ResumeTiming();
        }
        const auto t0 = skbench::Clock::now();
        auto game = std::make_unique<skbench::GameSession>(720, 1280, sk::ScriptedInput{}, cache, data);
        game->step();
        times.push_back(std::chrono::duration<double, std::milli>(skbench::Clock::now() - t0).count());
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(data);
    state.counters["median_ms"] = skbench::quantile(times, 0.5);
}

} // namespace

BENCHMARK(BM_StartUpToFirstFrame)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Showcase)->Args({720, 1280})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
