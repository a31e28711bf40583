// What a preference set costs the frame that makes it. A component counts the screenshot number up the
// way the G key does (read "number", write it back plus one) from its frame step, in a runtime whose
// store is a real file in a fresh data folder; the same runtime without the set, and with the set going
// to a store in memory (one map insert), are the baselines. Every figure is one whole frame.
//
//   BM_IdleFrame:              the frame without a set.
//   BM_SetFrameInMemory:       the frame with the set, into the in-memory store.
//   BM_SetFrameOnFile:         the frame with the set, into the file, a set in every frame.
//   BM_SetFrameOnFileSpaced:   the same, with a pause after each set long enough for the store's sync
//                              thread to copy the log into the file and start it afresh, as a player's
//                              sets are spaced (its sync delay is shortened to keep the run short).
//   BM_IdleFrameSpaced:        its baseline: the frame without a set after the same pause (a frame that
//                              follows a pause starts with cold caches).
// "worst_ms" is the slowest frame of the run; a frame lasts 16.7 ms.

#include "platform/scene/Runtime.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace sk;
using Clock = std::chrono::steady_clock;

/// Counts the screenshot number up once per frame while `armed`.
struct ScreenshotCounter : Component {
    SK_COMPONENT(ScreenshotCounter)
    bool armed = false;
    void update() override {
        if (armed) {
            PreferenceStore& prefs = PrefsKeys::store(runtime());
            PrefsKeys::number.set(prefs, PrefsKeys::number.get(prefs) + 1);
        }
    }
};

std::string freshDataFolder() {
    std::string base = std::filesystem::temp_directory_path().string() + "/skarvel-prefs-bench-XXXXXX";
    char* made = ::mkdtemp(base.data());
    return made ? std::string(made) : std::filesystem::temp_directory_path().string();
}

std::shared_ptr<PreferenceStore> fileStore(const std::string& dir, DeviceLog& log,
                                           std::chrono::milliseconds syncDelay) {
    return std::make_shared<SqlitePreferenceStore>(dir + "/prefs.sqlite", log,
                                                   SqlitePreferenceStore::kBusyTimeoutMs, syncDelay);
}

enum class Store { Memory, File };

/// Steps frames, timing each; `pause` is waited untimed after every frame.
void runFrames(benchmark::State& state, Store kind, bool set, std::chrono::milliseconds syncDelay,
               std::chrono::milliseconds pause) {
    const std::string dir = freshDataFolder();
    {
        Runtime rt({.echoLog = false});
        rt.setService<PreferenceStore>(kind == Store::File ? fileStore(dir, rt.log(), syncDelay)
                                                           : std::make_shared<MemoryPreferenceStore>());
        auto& counter = rt.createObject("ScreenShot").addComponent<ScreenshotCounter>();
        for (int i = 0; i < 60; ++i) {
            rt.step(1.0f / 60);
        }
        counter.armed = set;
        double worst = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            rt.step(1.0f / 60);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(seconds);
            worst = std::max(worst, seconds);
            if (pause.count() > 0) {
                std::this_thread::sleep_for(pause);
            }
        }
        state.counters["worst_ms"] = benchmark::Counter(worst * 1e3);
        if (set) {
            benchmark::DoNotOptimize(PrefsKeys::number.get(PrefsKeys::store(rt)));
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_IdleFrame(benchmark::State& state) {
    runFrames(state, Store::File, false, SqlitePreferenceStore::kSyncDelay, {});
}
BENCHMARK(BM_IdleFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetFrameInMemory(benchmark::State& state) {
    runFrames(state, Store::Memory, true, SqlitePreferenceStore::kSyncDelay, {});
}
BENCHMARK(BM_SetFrameInMemory)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetFrameOnFile(benchmark::State& state) {
    runFrames(state, Store::File, true, SqlitePreferenceStore::kSyncDelay, {});
}
BENCHMARK(BM_SetFrameOnFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetFrameOnFileSpaced(benchmark::State& state) {
    runFrames(state, Store::File, true, std::chrono::milliseconds(10), std::chrono::milliseconds(60));
}
BENCHMARK(BM_SetFrameOnFileSpaced)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_IdleFrameSpaced(benchmark::State& state) {
    runFrames(state, Store::File, false, std::chrono::milliseconds(10), std::chrono::milliseconds(60));
}
BENCHMARK(BM_IdleFrameSpaced)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

} // namespace

BENCHMARK_MAIN();
