// Replays: how fast a recorded run is verified, and what recording costs a frame.
//
// BM_VerifyShowcase: the showcase run (played once by the real game, as bench_showcase plays it, and
//   recorded) verified with replay::verify on one core, from the file's bytes to the result: counters
//   frames_per_s (at least 6000, a hundred times real time), us_per_frame and realtime_x.
// BM_IdleFrame: the baseline in the same run: a frame of the verification's runtime with the game scene
//   loaded and nothing pressed (the menu standing), us_per_frame.
// BM_RecordFrame: the recorder's own work for a frame of play (the input copied and delta-coded, the
//   frame's digest bit, a checkpoint every 60th frame) on the real game in the middle of the showcase
//   run, with an input that changes every frame: ns_per_frame (at most 2000) and allocs_per_frame (0 in
//   steady frames; the buffers are reserved when the run begins), beside the whole frame's median
//   (frame_median_us) of the same game.

#include "replay/Replay.h"
#include "replay/RunRecorder.h"
#include "replay/Simulation.h"
#include "support/AllocationCounter.h"
#include "support/GameSession.h"

#include <benchmark/benchmark.h>

namespace {

/// The showcase run's replay file, played once by the game.
const std::vector<std::uint8_t>& showcaseReplay() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> file;
        skbench::GameSession game(450, 800, sk::ScriptedInput::load(skbench::showcasePath()));
        game.rt->addSystem<sk::replay::RunRecorder>(*game.rt,
                                                    [&](sk::replay::RecordedRun run) { file = run.file(); });
        for (int f = 0; f < 2000 && file.empty(); ++f) {
            game.step();
        }
        return file;
    }();
    return bytes;
}

void BM_VerifyShowcase(benchmark::State& state) {
    const auto& bytes = showcaseReplay();
    const auto header = sk::replay::readHeader(bytes, nullptr);
    if (!header) {
        state.SkipWithError("the showcase run was not recorded");
        return;
    }
    (void)sk::replay::verify(bytes, 1'000'000); // the art and sound banks, made once per process
    std::uint64_t frames = 0;
    bool matched = true;
    for (auto _ : state) {
        const sk::replay::VerifyResult r = sk::replay::verify(bytes, 1'000'000);
        matched = matched && r.status == sk::replay::VerifyResult::Status::Matches;
        frames += header->leadIn + header->frames;
    }
    if (!matched) {
        state.SkipWithError("the showcase replay did not match");
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["us_per_frame"] = benchmark::Counter(
        static_cast<double>(frames) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["run_frames"] = header->frames;
}

void BM_IdleFrame(benchmark::State& state) {
    sk::replay::FileHeader h;
    h.screenW = 450;
    h.screenH = 800;
    h.generator = {1, 2, 3, 4};
    auto rt = sk::replay::makeSimulation(h);
    rt->loadSceneNow("Tarrowind");
    for (int i = 0; i < 120; ++i) {
        rt->step(1.0f / 60.0f);
    }
    std::uint64_t frames = 0;
    for (auto _ : state) {
        rt->step(1.0f / 60.0f);
        ++frames;
    }
    state.counters["us_per_frame"] = benchmark::Counter(
        static_cast<double>(frames) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RecordFrame(benchmark::State& state) {
    skbench::GameSession game(450, 800, sk::ScriptedInput::load(skbench::showcasePath()));
    auto& recorder = game.rt->addSystem<sk::replay::RunRecorder>(*game.rt, [](sk::replay::RecordedRun) {});
    std::vector<double> frameTimes;
    frameTimes.reserve(700);
    for (int f = 0; f < 600; ++f) {
        const double t = game.step();
        if (f >= 400) {
            frameTimes.push_back(t);
        }
    }
    if (!recorder.recording()) {
        state.SkipWithError("the run is not being recorded at frame 600");
        return;
    }
    sk::InputState& input = game.rt->input();
    std::uint64_t frames = 0, allocs = 0;
    float x = 0;
    for (auto _ : state) {
        x = x > 0.5f ? -0.5f : x + 1.0f / 4096.0f; // a new value every frame, as a phone's sensor gives
        input.acceleration.x = x;
        const std::uint64_t before = skbench::allocationCount();
        recorder.onStage(sk::FrameStage::Input);
        recorder.onStage(sk::FrameStage::EndOfFrame);
        allocs += skbench::allocationCount() - before;
        ++frames;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["frame_median_us"] = skbench::quantile(frameTimes, 0.5);
}

} // namespace

BENCHMARK(BM_VerifyShowcase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);
// 6000 recorded frames (100 s of play that changes every frame) stay within the reserved buffers.
BENCHMARK(BM_RecordFrame)->Iterations(6000)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
