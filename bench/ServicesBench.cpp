// Costs of the platform services on the frame and at their calls.
//
//   BM_AnalyticsFrame: one frame of a runtime whose only system records frame times with performance
//             reporting on (a report every 600 frames). "allocs_per_frame" counts heap allocations per
//             frame, the reports' included; "allocating_frames_per_600" is 1 when only the frame that
//             writes the report allocates.
//   BM_IdleFrame: the same frame without the system, the baseline.
//   BM_FrameTimeStats: percentiles of one 10 s window at 60 frames per second.
//   BM_HttpPollIdle: the client's per-frame poll with nothing in flight.
//   BM_AnalyticsEvent: one event line written to the file.
//   BM_PrefsGetInt / BM_PrefsSetInt: a read, and a write committed to the log (synced later by the
//             store's own thread), of the SQLite store.

#include "platform/services/Analytics.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

// Counting allocation functions: every form is replaced so each allocation pairs with free().

namespace {

std::string scratchDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/skarvel-bench-XXXXXX";
    char* made = ::mkdtemp(base.data());
    return made ? std::string(made) : std::filesystem::temp_directory_path().string();
}

void BM_AnalyticsFrame(benchmark::State& state) {
    const std::string dir = scratchDir();
    {
        sk::Runtime rt({.echoLog = false});
        auto analytics = std::make_shared<sk::Analytics>(rt, dir + "/analytics.jsonl");
        analytics->enablePerformanceReporting();
        rt.addSystem<sk::AnalyticsSystem>(rt, analytics);
        for (int i = 0; i < 60; ++i) {
            rt.step(1.0f / 60);
        }
        const uint64_t before = skbench::allocationCount();
        uint64_t allocatingFrames = 0;
        for (auto _ : state) {
            const uint64_t at = skbench::allocationCount();
            rt.step(1.0f / 60);
            allocatingFrames += skbench::allocationCount() != at;
        }
        const auto frames = static_cast<double>(state.iterations());
        state.counters["allocs_per_frame"] =
            benchmark::Counter(static_cast<double>(skbench::allocationCount() - before) / frames);
        // 1.0 when only the frame that writes the report allocates.
        state.counters["allocating_frames_per_600"] =
            benchmark::Counter(static_cast<double>(allocatingFrames) * 600.0 / frames);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AnalyticsFrame);

// The baseline of BM_AnalyticsFrame: one frame of a runtime without any system.
void BM_IdleFrame(benchmark::State& state) {
    sk::Runtime rt({.echoLog = false});
    for (auto _ : state) {
        rt.step(1.0f / 60);
    }
}
BENCHMARK(BM_IdleFrame);

void BM_FrameTimeStats(benchmark::State& state) {
    std::vector<float> source(600);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> ms(14.0f, 40.0f);
    for (float& v : source) {
        v = ms(rng);
    }
    std::vector<float> work(source.size());
    for (auto _ : state) {
        work = source;
        benchmark::DoNotOptimize(sk::computeFrameTimeStats(work.data(), work.size()));
    }
}
BENCHMARK(BM_FrameTimeStats);

void BM_HttpPollIdle(benchmark::State& state) {
    sk::Runtime rt({.echoLog = false});
    sk::HttpClient client(rt);
    for (auto _ : state) {
        client.poll();
    }
}
BENCHMARK(BM_HttpPollIdle);

void BM_AnalyticsEvent(benchmark::State& state) {
    const std::string dir = scratchDir();
    {
        sk::Runtime rt({.echoLog = false});
        sk::Analytics analytics(rt, dir + "/analytics.jsonl");
        for (auto _ : state) {
            analytics.CustomEvent("Scene Change", {{"Scene Name", "Tarrowind"}, {"time_elapsed", 0.016}});
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AnalyticsEvent);

void BM_PrefsGetInt(benchmark::State& state) {
    const std::string dir = scratchDir();
    {
        sk::DeviceLog log;
        sk::SqlitePreferenceStore store(dir + "/prefs.sqlite", log);
        store.SetInt("bestScore", 1234);
        for (auto _ : state) {
            benchmark::DoNotOptimize(store.GetInt("bestScore", 0));
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefsGetInt);

void BM_PrefsSetInt(benchmark::State& state) {
    const std::string dir = scratchDir();
    {
        sk::DeviceLog log;
        sk::SqlitePreferenceStore store(dir + "/prefs.sqlite", log);
        int n = 0;
        for (auto _ : state) {
            store.SetInt("number", ++n);
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefsSetInt)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
