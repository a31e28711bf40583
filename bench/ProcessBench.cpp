// The whole `skarvel` program, started in a process of its own as a player (or scripts/run.sh) starts
// it, beside a trivial process started the same way in the same run (the cost of a process and its
// exit, nothing of ours). SKARVEL_BENCH_PROGRAM=<path> measures another build of the program instead
// (for example main before a change), so two builds can be compared on one machine in one session.
//
// BM_PeakMemory/server:<s>/later:<l>: the showcase script headless at 720x1280 for 3000 frames (the
// menu, a run until the tank runs dry, the game-over interstitial and screen), with the generated art
// and sound already in their cache. later:0 is a first launch (a fresh data folder: the consent dialog
// first), later:1 a launch after it in the same data folder (consent given, a best score stored).
// server:1 with the development ad server in this process (lists, banners, the interstitial), server:0
// with no server listening (every request refused).
//   peak_rss_mib        the program's peak resident memory (the kernel's high-water mark), median
//   baseline_rss_mib    the same for /bin/sleep 0.05 (long enough to be read while it runs)
//   wall_ms             the program's wall time, median
//
// BM_FirstFrame: the program from exec to its first frame drawn and its exit (--frames 1), 720x1280,
// the asset cache warm; median_ms against baseline_ms (/bin/true).
// BM_FirstLaunch: the same on a first launch: a fresh data folder and an empty asset cache every time
// (the program has only what its build or package made for it).

#include "support/GameSession.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

#ifndef SKARVEL_PROGRAM
#error "SKARVEL_PROGRAM names the built program"
#endif

struct Outcome {
    double wallMs = 0;
    double peakMib = 0;
    int status = -1;
};

/// The resident high-water mark of a running process in MiB, from /proc (0 when it is gone). The
/// kernel's figure for a child after its end (wait4's ru_maxrss) also counts the memory of the process
/// it was spawned from, so the program's own is read while it runs.
double highWaterMib(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) {
        return 0;
    }
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::atof(line + 6);
        }
    }
    std::fclose(f);
    return kb / 1024.0;
}

/// Runs a program to its end with its output thrown away: its wall time and, when `watchMemory`, its
/// peak resident memory, read every 2 ms while it runs (VmHWM only grows, so a read misses at most the
/// growth of the last 2 ms).
Outcome runProcess(const std::vector<std::string>& args, bool watchMemory = false) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    Outcome o;
    const auto t0 = skbench::Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        pid_t ended = 0;
        while (watchMemory && (ended = waitpid(pid, &status, WNOHANG)) == 0) {
            o.peakMib = std::max(o.peakMib, highWaterMib(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!watchMemory) {
            ended = waitpid(pid, &status, 0);
        }
        o.wallMs = std::chrono::duration<double, std::milli>(skbench::Clock::now() - t0).count();
        if (ended == pid) {
            o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&files);
    return o;
}

/// The program measured: this build's, or the one named by SKARVEL_BENCH_PROGRAM (another build of it,
/// for a before-and-after comparison in one run).
std::string programPath() {
    const char* other = std::getenv("SKARVEL_BENCH_PROGRAM");
    return other && *other ? other : SKARVEL_PROGRAM;
}

std::string scratch(const std::string& what) {
    return (std::filesystem::temp_directory_path() /
            ("skarvel-bench-process-" + what + "-" + std::to_string(::getpid())))
        .string();
}

/// The program's arguments for a headless run in `data` with the shared asset cache `cache`.
std::vector<std::string> program(const std::string& data, const std::string& cache, int frames,
                                 const std::string& server) {
    std::vector<std::string> a = {
        programPath(), "--headless",
        "--size",      "720x1280",
        "--frames",    std::to_string(frames),
        "--input",     skbench::showcasePath(),
        "--set",       "app.data-dir=" + data,
        "--set",       "assets.cache-dir=" + cache,
        "--set",       "adconfig.base-url=" + (server.empty() ? "http://127.0.0.1:9" : server)};
    return a;
}

/// Fills the asset cache the way the first launch on a device does.
void warmCache(const std::string& cache) {
    const std::string data = scratch("warm");
    runProcess(program(data, cache, 1, ""));
    std::filesystem::remove_all(data);
}

void BM_PeakMemory(benchmark::State& state) {
    const std::string server = state.range(0) != 0 ? skbench::adServer().baseUrl() : "";
    const bool later = state.range(1) != 0;
    const std::string cache = scratch("cache");
    warmCache(cache);
    const std::string data = scratch("data");
    std::vector<double> peak, wall, basePeak;
    for (auto _ : state) {
        std::filesystem::remove_all(data);
        if (later) {
            runProcess(program(data, cache, 3000, server)); // the first launch: consent given, a best score
        }
        const Outcome o = runProcess(program(data, cache, 3000, server), true);
        if (o.status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        peak.push_back(o.peakMib);
        wall.push_back(o.wallMs);
        basePeak.push_back(runProcess({"/bin/sleep", "0.05"}, true).peakMib);
    }
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(cache);
    state.counters["peak_rss_mib"] = skbench::quantile(peak, 0.5);
    state.counters["baseline_rss_mib"] = skbench::quantile(basePeak, 0.5);
    state.counters["wall_ms"] = skbench::quantile(wall, 0.5);
}

void BM_FirstFrame(benchmark::State& state) {
    const std::string cache = scratch("cache1");
    const std::string data = scratch("data1");
    warmCache(cache);
    runProcess(program(data, cache, 1, "")); // a data folder of an earlier launch
    std::vector<double> times, base;
    for (auto _ : state) {
        const Outcome o = runProcess(program(data, cache, 1, ""));
        if (o.status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        times.push_back(o.wallMs);
        base.push_back(runProcess({"/bin/true"}).wallMs);
    }
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(data);
    state.counters["median_ms"] = skbench::quantile(times, 0.5);
    state.counters["baseline_ms"] = skbench::quantile(base, 0.5);
}

void BM_FirstLaunch(benchmark::State& state) {
    const std::string cache = scratch("cache2");
    const std::string data = scratch("data2");
    std::vector<double> times, base;
    for (auto _ : state) {
        std::filesystem::remove_all(cache);
        std::filesystem::remove_all(data);
        const Outcome o = runProcess(program(data, cache, 1, ""));
        if (o.status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        times.push_back(o.wallMs);
        base.push_back(runProcess({"/bin/true"}).wallMs);
    }
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(data);
    state.counters["median_ms"] = skbench::quantile(times, 0.5);
    state.counters["baseline_ms"] = skbench::quantile(base, 0.5);
}

} // namespace

BENCHMARK(BM_FirstLaunch)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemory)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"server", "later"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstFrame)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
