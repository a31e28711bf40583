// Frame steps while the ad engine's three configuration posts wait on a server that answers after 2 s,
// against idle frame steps of the same run.
//
// One procedure on two runtimes (the game's also over HTTPS). The target, a worst in-flight frame at most
// 1.2 times the idle frame over HTTP and over HTTPS, is read against the game frame; the bare runtime's
// ratio is the HTTP client's own cost per frame, shown for what it is.
//   BM_ConfigInFlight_BareRuntime: a runtime with only the HTTP client, the two services the ad engine
//       reads and the ad engine itself: no rendering, no scene. Its idle frame costs a microsecond or
//       two, so any system call of a transfer makes a large ratio here.
//   BM_ConfigInFlight_BareRuntimeHttps: the same over HTTPS (the slow server as in GameFrameHttps below): the
//       client's own cost per frame with the TLS handshakes of three new connections.
//   BM_ConfigInFlight_GameFrame: the game's own engine (every system and service the front-ends install,
//       software rendering at the phone's screen size, silent audio) running the game's first scene on
//       a launch after the one where consent was given (splash logo, the persistent ad objects with the
//       ad SDK sandboxes, nothing else stored). Its idle frame is the frame the player sees while the
//       game starts.
//   BM_ConfigInFlight_GameFrameHttps: the same over HTTPS: the slow server has a certificate of its own,
//       trusted through "http.ca-file" naming a bundle of the system's CA certificates plus that one.
//
// Procedure: the runtime starts, consent given, against a configuration server that answers at once, so
// its own start-up exchange ends during the warm-up. Then 300 idle frames are timed. Then, inside one frame
// step, the address is switched to a second server that waits 2 s before each reply and the ad engine posts
// its three configuration requests (FetchBannerDetail, FetchIntertetialDetail, FetchVideoAddDetail, as at its
// start). The second server is a new host:port, so every transfer sets up a connection of its own, as on
// a real start. Frames are timed until the client has nothing in flight; the last of them hands the
// replies to the engine. Frames are paced at 4 ms so the server threads get to run between them.
//
// Counters (microseconds, wall time of Runtime::step unless named cpu_; medians over the repetitions of the
// whole run):
//   idle_median_us, idle_worst_us     idle frames (the worst idle frame is the machine's noise floor)
//   issue_us                          the frame that posts the three requests
//   setup_us                          the frame after it (the first poll of the new transfers)
//   waiting_worst_us                  the worst frame from the post to the one before the replies
//   replies_us                        the frame in which the replies arrive and are handled
//   inflight_worst_us                 the worst of all of them
//   ratio                             inflight_worst_us / idle_median_us (target: at most 1.2)
//   ratio_waiting                     waiting_worst_us / idle_median_us
//   idle_worst_over_median            idle_worst_us / idle_median_us: what scheduling noise alone gives
//   ratio_max                         the largest ratio of a single repetition
//   typical_worst_us                  for each frame of the exchange, the median over the repetitions (frames
//                                     counted from the post for the first half of the shortest exchange,
//                                     back from the replies for the rest), and the worst of those: a cost
//                                     that comes back at the same point of every exchange (a connection
//                                     set-up, a handshake step, the replies) stays in, a hiccup of the
//                                     machine in one repetition drops out
//   typical_ratio                     typical_worst_us / idle_median_us (target: at most 1.2)
//   idle_typical_over_median          the same statistic over the idle frames: its noise floor
//   local_ratio                       the same statistic over each frame's ratio to the median of the 31
//                                     frames around it (itself included): how far a frame stands out from
//                                     its neighbours. The game's own frames vary by a factor of two over a
//                                     second (what the scene draws); a frame that does the network's work
//                                     stands out from the frames around it, a slow stretch of the game
//                                     does not (target: at most 1.2)
//   idle_local_ratio                  the same over the idle frames: its noise floor
//   cpu_idle_median_us, cpu_inflight_worst_us, cpu_ratio
//                                     the same from the main thread's own CPU time in each step: what the
//                                     frame itself did, without the time other programs of a busy machine
//                                     took the core from it (wall time minus that noise)

#include "ads/engine/AdEngine.h"
#include "app/Engine.h"
#include "platform/audio/AudioOutput.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "shell/PrefsKeys.h"
#include "support/BenchTrigger.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace sk;

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

/// One frame step's wall time and the main thread's CPU time in it, in microseconds.
struct StepTime {
    double wall;
    double cpu;
};

StepTime stepMicros(Runtime& rt) {
    const double cpu0 = threadCpuMicros();
    const auto t0 = Clock::now();
    rt.step(1.f / 60.f);
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return {wall, threadCpuMicros() - cpu0};
}

void pace() {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

/// The server the runtime starts against (answers at once) and the slow one of the measured exchange.
struct Servers {
    AdConfigServer fast;
    AdConfigServer slow;
    std::string caFile; ///< with TLS: the system's CA bundle plus the slow server's certificate

    static AdConfigOptions options(int delayMs, bool tls) {
        AdConfigOptions o;
        o.port = 0;
        o.delayMs = delayMs;
        o.tls = tls;
        if (tls) {
            o.tlsDir =
                (std::filesystem::temp_directory_path() / ("skarvel-bench-tls-" + std::to_string(::getpid())))
                    .string();
        }
        return o;
    }
    explicit Servers(bool tls)
        : fast(options(0, false), [](const std::string&) {}),
          slow(options(2000, tls), [](const std::string&) {}) {}
    ~Servers() {
        if (!caFile.empty()) {
            std::filesystem::remove_all(std::filesystem::path(caFile).parent_path());
        }
    }

    bool start() {
        if (fast.start() <= 0 || slow.start() <= 0) {
            return false;
        }
        if (slow.certificatePath().empty()) {
            return true;
        }
        // A bundle of the system's size, so each TLS connection costs what one to a real server costs.
        caFile = (std::filesystem::path(slow.certificatePath()).parent_path() / "bundle.pem").string();
        std::ofstream out(caFile, std::ios::binary);
        std::ifstream system("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
        std::ifstream own(slow.certificatePath(), std::ios::binary);
        out << system.rdbuf() << "\n" << own.rdbuf();
        return static_cast<bool>(out);
    }
};

/// One run's figures.
struct Run {
    std::vector<double> idle;
    std::vector<double> inflight; ///< [0] is the frame that posts, back() the one that takes the replies
    std::vector<double> idleCpu;
    std::vector<double> inflightCpu;

    void addIdle(StepTime t) {
        idle.push_back(t.wall);
        idleCpu.push_back(t.cpu);
    }
    void addInFlight(StepTime t) {
        inflight.push_back(t.wall);
        inflightCpu.push_back(t.cpu);
    }
};

std::string dataDir(const char* variant) {
    return (std::filesystem::temp_directory_path() /
            ("skarvel-bench-" + std::string(variant) + "-" + std::to_string(::getpid())))
        .string();
}

/// Warms `rt` up until its start-up exchange is over, times idle frames, then the triggered exchange.
bool measure(Runtime& rt, const Servers& servers, Run& run, std::string& error) {
    HttpClient& http = rt.system<HttpClient>();
    auto giveUp = Clock::now() + std::chrono::seconds(10);
    int settled = 0;
    while (settled < 120 && Clock::now() < giveUp) {
        rt.step(1.f / 60.f);
        settled = AdEngine::_instance && http.inFlight() == 0 ? settled + 1 : 0;
        pace();
    }
    if (!AdEngine::_instance || AdEngine::_instance->bannerPriority.empty()) {
        error = "the start-up exchange did not finish";
        return false;
    }
    for (int i = 0; i < 300; ++i) {
        run.addIdle(stepMicros(rt));
        pace();
    }

    SceneObject& holder = rt.createObject("BenchTrigger");
    rt.dontDestroyOnLoad(holder);
    BenchTrigger& trigger = holder.addComponent<BenchTrigger>();
    rt.step(1.f / 60.f); // the trigger's own start is no part of the exchange
    pace();
    trigger.action = [&rt, &servers] {
        rt.settings().set("adconfig.base-url", servers.slow.baseUrl());
        AdEngine& engine = *AdEngine::_instance;
        engine.FetchBannerDetail();
        engine.FetchIntertetialDetail();
        engine.FetchVideoAddDetail();
    };
    const size_t postsBefore = servers.slow.posts().size();
    run.addInFlight(stepMicros(rt)); // the frame that posts
    pace();
    if (http.inFlight() != 3) {
        error = "the three posts were not issued";
        return false;
    }
    giveUp = Clock::now() + std::chrono::seconds(10);
    while (http.inFlight() > 0 && Clock::now() < giveUp) {
        run.addInFlight(stepMicros(rt));
        pace();
    }
    if (http.inFlight() > 0 || servers.slow.posts().size() != postsBefore + 3) {
        error = "the replies did not arrive";
        return false;
    }
    return true;
}

/// The worst, over the frame positions, of the median over the repetitions at that position. Positions
/// are counted from the start for the first half of the shortest series and from the end for the rest.
double typicalWorst(const std::vector<const std::vector<double>*>& series) {
    size_t shortest = series.front()->size();
    for (const auto* s : series) {
        shortest = std::min(shortest, s->size());
    }
    double result = 0;
    std::vector<double> atPosition;
    for (size_t i = 0; i < shortest; ++i) {
        atPosition.clear();
        for (const auto* s : series) {
            atPosition.push_back(i < shortest / 2 ? (*s)[i] : (*s)[s->size() - shortest + i]);
        }
        result = std::max(result, median(atPosition));
    }
    return result;
}

/// Each frame over the median of the 31 frames around it (fewer at the ends).
std::vector<double> overNeighbours(const std::vector<double>& frames) {
    constexpr size_t half = 15;
    std::vector<double> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        const size_t from = i < half ? 0 : i - half;
        const size_t to = std::min(frames.size(), i + half + 1);
        out.push_back(frames[i] /
                      median(std::vector<double>(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                                 frames.begin() + static_cast<std::ptrdiff_t>(to))));
    }
    return out;
}

void report(benchmark::State& state, const std::vector<Run>& runs) {
    std::vector<double> idleMedian, idleWorst, issue, setup, waiting, replies, inflight, ratio, ratioWaiting,
        noise, cpuIdle, cpuInflight, cpuRatio;
    for (const Run& r : runs) {
        const double im = median(r.idle);
        const std::vector<double> waitingFrames(r.inflight.begin(), r.inflight.end() - 1);
        idleMedian.push_back(im);
        idleWorst.push_back(worst(r.idle));
        issue.push_back(r.inflight[0]);
        setup.push_back(r.inflight.size() > 2 ? r.inflight[1] : 0);
        waiting.push_back(worst(waitingFrames));
        replies.push_back(r.inflight.back());
        inflight.push_back(worst(r.inflight));
        ratio.push_back(worst(r.inflight) / im);
        ratioWaiting.push_back(worst(waitingFrames) / im);
        noise.push_back(worst(r.idle) / im);
        const double cim = median(r.idleCpu);
        cpuIdle.push_back(cim);
        cpuInflight.push_back(worst(r.inflightCpu));
        cpuRatio.push_back(worst(r.inflightCpu) / cim);
    }
    state.counters["frames_in_flight"] = static_cast<double>(runs.front().inflight.size());
    state.counters["idle_median_us"] = median(idleMedian);
    state.counters["idle_worst_us"] = median(idleWorst);
    state.counters["issue_us"] = median(issue);
    state.counters["setup_us"] = median(setup);
    state.counters["waiting_worst_us"] = median(waiting);
    state.counters["replies_us"] = median(replies);
    state.counters["inflight_worst_us"] = median(inflight);
    state.counters["ratio"] = median(ratio);
    state.counters["ratio_waiting"] = median(ratioWaiting);
    state.counters["idle_worst_over_median"] = median(noise);
    state.counters["ratio_max"] = worst(ratio);
    std::vector<const std::vector<double>*> idleSeries, inflightSeries;
    for (const Run& r : runs) {
        idleSeries.push_back(&r.idle);
        inflightSeries.push_back(&r.inflight);
    }
    state.counters["typical_worst_us"] = typicalWorst(inflightSeries);
    state.counters["typical_ratio"] = typicalWorst(inflightSeries) / median(idleMedian);
    state.counters["idle_typical_over_median"] = typicalWorst(idleSeries) / median(idleMedian);
    std::vector<std::vector<double>> idleLocal, inflightLocal;
    for (const Run& r : runs) {
        idleLocal.push_back(overNeighbours(r.idle));
        inflightLocal.push_back(overNeighbours(r.inflight));
    }
    std::vector<const std::vector<double>*> idleLocalSeries, inflightLocalSeries;
    for (size_t i = 0; i < runs.size(); ++i) {
        idleLocalSeries.push_back(&idleLocal[i]);
        inflightLocalSeries.push_back(&inflightLocal[i]);
    }
    state.counters["local_ratio"] = typicalWorst(inflightLocalSeries);
    state.counters["idle_local_ratio"] = typicalWorst(idleLocalSeries);
    state.counters["cpu_idle_median_us"] = median(cpuIdle);
    state.counters["cpu_inflight_worst_us"] = median(cpuInflight);
    state.counters["cpu_ratio"] = median(cpuRatio);
}

template <class Setup> void runVariant(benchmark::State& state, const char* variant, bool tls, Setup setUp) {
    Servers servers(tls);
    if (!servers.start()) {
        state.SkipWithError("cannot start the configuration servers");
        return;
    }
    std::vector<Run> runs;
    for (auto _ : state) {
        auto rt = std::make_unique<Runtime>(RuntimeOptions{.echoLog = false});
        rt->settings().useEnvironment(false);
        const std::string dir = dataDir(variant);
        std::filesystem::remove_all(dir); // a first launch every time
        rt->settings().set("app.data-dir", dir);
        rt->settings().set("adconfig.base-url", servers.fast.baseUrl());
        if (!servers.caFile.empty()) {
            rt->settings().set("http.ca-file", servers.caFile);
        }
        setUp(*rt);
        Run run;
        std::string error;
        if (!measure(*rt, servers, run, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        runs.push_back(std::move(run));
        rt.reset(); // closes the kept-alive connections before the servers stop
        std::filesystem::remove_all(dir);
    }
    if (!runs.empty()) {
        report(state, runs);
    }
}

/// Consent given at an earlier launch: the ad engine posts its requests as it starts.
void giveConsent(Runtime& rt, std::shared_ptr<PreferenceStore> store = nullptr) {
    if (store) {
        rt.setService<PreferenceStore>(store);
    }
    PrefsKeys::isPrivacyPolicy.set(rt.service<PreferenceStore>(), PrefsKeys::PrivacyGiven);
}

void startBare(Runtime& rt) {
    rt.setService<Application>(std::make_shared<Application>(rt));
    rt.setService<Screen>(std::make_shared<Screen>(rt));
    giveConsent(rt, std::make_shared<MemoryPreferenceStore>());
    rt.addSystem<HttpClient>(rt);
    SceneObject& engine = rt.createObject("AdEngine");
    engine.addComponent<AdEngine>();
    rt.dontDestroyOnLoad(engine);
}

void BM_ConfigInFlight_BareRuntime(benchmark::State& state) {
    runVariant(state, "bare", false, startBare);
}

void BM_ConfigInFlight_BareRuntimeHttps(benchmark::State& state) {
    runVariant(state, "bare-https", true, startBare);
}

void startGame(Runtime& rt) {
    app::installEngine(rt, app::EngineConfig{});
    giveConsent(rt);
    rt.loadSceneNow(app::registerScenes(rt));
}

void BM_ConfigInFlight_GameFrame(benchmark::State& state) {
    runVariant(state, "game", false, startGame);
}

void BM_ConfigInFlight_GameFrameHttps(benchmark::State& state) {
    runVariant(state, "game-https", true, startGame);
}

} // namespace

BENCHMARK(BM_ConfigInFlight_BareRuntime)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfigInFlight_BareRuntimeHttps)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfigInFlight_GameFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfigInFlight_GameFrameHttps)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
