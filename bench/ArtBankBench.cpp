// Cost of painting the game's art at start-up, the pause before the first scene can show.
//
//   BM_GenerateArtBank: ArtBank::generate(), every texture.
//   BM_PaintRoad, BM_PaintCar, BM_PaintCountdown: the most expensive single pictures of each kind.

#include "scenes/art/ArtBank.h"
#include "scenes/art/Painters.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GenerateArtBank(benchmark::State& state) {
    for (auto _ : state) {
        sk::ArtBank bank = sk::ArtBank::generate(1);
        benchmark::DoNotOptimize(bank.road->pixels());
    }
}
BENCHMARK(BM_GenerateArtBank)->Unit(benchmark::kMillisecond);

void BM_PaintRoad(benchmark::State& state) {
    for (auto _ : state) {
        sk::art::Canvas c = sk::art::paintRoad(1);
        benchmark::DoNotOptimize(c.data().data());
    }
}
BENCHMARK(BM_PaintRoad)->Unit(benchmark::kMillisecond);

void BM_PaintCar(benchmark::State& state) {
    for (auto _ : state) {
        sk::art::Canvas c = sk::art::paintCar(1, sk::art::CarModel::Player, false, true);
        benchmark::DoNotOptimize(c.data().data());
    }
}
BENCHMARK(BM_PaintCar)->Unit(benchmark::kMillisecond);

void BM_PaintCountdown(benchmark::State& state) {
    for (auto _ : state) {
        sk::art::Canvas c = sk::art::paintCountdown("GO");
        benchmark::DoNotOptimize(c.data().data());
    }
}
BENCHMARK(BM_PaintCountdown)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
