// The game's frames while its three configuration posts meet a failing server, against the idle frames of
// the same run: the worst frame from the posts to the last failure, over the median idle frame (target:
// under 2). The game's own engine runs its first scene (every system and service the front-ends install,
// software rendering at the phone's size, silent audio) on a first launch.
//
// One benchmark per fault, served by the tests' fault server on 127.0.0.1: a 500, a malformed list just
// under the reply cap (the longest body the parser ever reads), a 10 MB body, a gzip bomb (64 MiB of
// zeros, 64 KB on the wire), a reset in the middle of the body, a server that accepts and never answers,
// and one that sends a byte a second (both ended by a 1 s time-out).
//
// Procedure: the runtime starts against an address where nothing listens, so its own start-up exchange
// fails at once; 300 idle frames are timed; then, inside one frame step, the address is switched to the
// fault server and the engine posts its three requests; frames are timed until the client has nothing in
// flight. Frames are paced at 4 ms.
//
// Counters (microseconds, medians over the repetitions): idle_median_us, idle_worst_us (the machine's
// noise), inflight_worst_us, ratio (inflight_worst_us / idle_median_us), ratio_max (largest of one run).

#include "ads/engine/AdEngine.h"
#include "app/Engine.h"
#include "platform/audio/AudioOutput.h"
#include "platform/services/HttpClient.h"
#include "support/BenchTrigger.h"
#include "support/FaultServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace sk;
using sktest::Fault;
using sktest::FaultServer;

namespace {

using Clock = std::chrono::steady_clock;

double stepMicros(Runtime& rt) {
    const auto t0 = Clock::now();
    rt.step(1.f / 60.f);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void pace() {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

Fault faultOf(int kind) {
    switch (kind) {
    case 0:
        return Fault::reply(500, "3");
    case 1: {
        std::string body;
        while (body.size() + 2 < 65536) {
            body += "7#";
        }
        return Fault::reply(200, body + "x");
    }
    case 2:
        return Fault::reply(200, std::string(10u << 20, '7'));
    case 3:
        return Fault::reply(200, sktest::gzipOfZeros(64u << 20), {"Content-Encoding: gzip"});
    case 4:
        return Fault::of(Fault::Kind::ResetMidBody, std::string(4000, '3'));
    case 5:
        return Fault::of(Fault::Kind::Silent);
    default:
        return Fault::of(Fault::Kind::Trickle, "3");
    }
}

void BM_ConfigFault(benchmark::State& state) {
    FaultServer server(faultOf(static_cast<int>(state.range(0))));
    std::vector<double> idleMedian, idleWorst, inflightWorst, ratio;
    for (auto _ : state) {
        const std::string dir =
            (std::filesystem::temp_directory_path() / ("skarvel-bench-faults-" + std::to_string(::getpid())))
                .string();
        std::filesystem::remove_all(dir);
        auto rt = std::make_unique<Runtime>(RuntimeOptions{.echoLog = false});
        rt->settings().useEnvironment(false);
        rt->settings().set("app.data-dir", dir);
        rt->settings().set("adconfig.base-url",
                           "http://127.0.0.1:" + std::to_string(FaultServer::closedPort()));
        rt->settings().set("http.timeout-ms", "1000");
        app::installEngine(*rt, app::EngineConfig{});
        rt->loadSceneNow(app::registerScenes(*rt));
        HttpClient& http = rt->system<HttpClient>();
        for (int i = 0; i < 120 || (http.inFlight() > 0 && i < 2000); ++i) {
            rt->step(1.f / 60.f);
            pace();
        }
        std::vector<double> idle, inflight;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(stepMicros(*rt));
            pace();
        }
        SceneObject& holder = rt->createObject("BenchTrigger");
        rt->dontDestroyOnLoad(holder);
        BenchTrigger& trigger = holder.addComponent<BenchTrigger>();
        rt->step(1.f / 60.f);
        pace();
        Runtime* r = rt.get();
        trigger.action = [r, &server] {
            r->settings().set("adconfig.base-url", server.baseUrl());
            AdEngine& engine = *AdEngine::_instance;
            engine.FetchBannerDetail();
            engine.FetchIntertetialDetail();
            engine.FetchVideoAddDetail();
        };
        inflight.push_back(stepMicros(*rt));
        pace();
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (http.inFlight() > 0 && Clock::now() < giveUp) {
            inflight.push_back(stepMicros(*rt));
            pace();
        }
        inflight.push_back(stepMicros(*rt)); // the frame after: the routines hand the failures to the engine
        if (http.inFlight() > 0) {
            state.SkipWithError("the requests did not end");
            break;
        }
        idleMedian.push_back(median(idle));
        idleWorst.push_back(worst(idle));
        inflightWorst.push_back(worst(inflight));
        ratio.push_back(worst(inflight) / median(idle));
        rt.reset();
        std::filesystem::remove_all(dir);
    }
    state.counters["idle_median_us"] = median(idleMedian);
    state.counters["idle_worst_us"] = median(idleWorst);
    state.counters["inflight_worst_us"] = median(inflightWorst);
    state.counters["ratio"] = median(ratio);
    state.counters["ratio_max"] = worst(ratio);
}

} // namespace

BENCHMARK(BM_ConfigFault)
    ->ArgName("fault")
    ->DenseRange(0, 6)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
