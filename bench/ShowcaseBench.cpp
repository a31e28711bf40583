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

#include "support/AllocationCounter.h"
#include "support/GameSession.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFrames = 2000;

void BM_Showcase(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<double> times;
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

} // namespace

BENCHMARK(BM_Showcase)->Args({720, 1280})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
