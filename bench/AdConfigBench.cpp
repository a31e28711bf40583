// Frame steps of a runtime with the ad engine while its three configuration posts (and the start-up
// GET) wait on a server that answers after 2 s, against idle frame steps of the same runtime once the
// replies are in (the runtime is warmed up by 60 frames before the engine is created). The frame carries the
// software renderer at the phone's screen size, as the game's frame does. Reported as counters: idle median
// and worst, in-flight median and worst (microseconds), and the ratio of the worst in-flight step to the idle
// median.

#include "ads/engine/AdEngine.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Screen.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace sk;

namespace {

using Clock = std::chrono::steady_clock;

double stepMicros(Runtime& rt) {
    const auto t0 = Clock::now();
    rt.step(1.f / 60.f);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_FrameStepWhileConfigInFlight(benchmark::State& state) {
    AdConfigOptions options;
    options.port = 0;
    options.delayMs = 2000;
    AdConfigServer server(options, [](const std::string&) {});
    if (server.start() < 0) {
        state.SkipWithError("cannot start the configuration server");
        return;
    }
    std::vector<double> inflight, idle;
    for (auto _ : state) {
        auto rt = std::make_unique<Runtime>(RuntimeOptions{.echoLog = false});
        rt->settings().useEnvironment(false);
        rt->settings().set("app.data-dir", (std::filesystem::temp_directory_path() /
                                            ("skarvel-bench-" + std::to_string(::getpid())))
                                               .string());
        rt->settings().set("adconfig.base-url", server.baseUrl());
        rt->setService<Application>(std::make_shared<Application>(*rt));
        rt->setService<Screen>(std::make_shared<Screen>(*rt));
        rt->addSystem<HttpClient>(*rt);
        rt->addSystem<RenderSystem>(*rt);
        // Warm up first: the framebuffer's first allocation and the like are no cost of the transfers.
        for (int i = 0; i < 60; ++i) {
            rt->step(1.f / 60.f);
        }
        rt->createObject("AdEngine").addComponent<AdEngine>(); // its start-up GET leaves now
        AdEngine& engine = *AdEngine::_instance;

        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (rt->routineCount() > 0 && Clock::now() < deadline) {
            inflight.push_back(stepMicros(*rt));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        if (engine.bannerPriority.empty()) {
            state.SkipWithError("the replies did not arrive");
            break;
        }
        for (int i = 0; i < 300; ++i) {
            idle.push_back(stepMicros(*rt));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        rt.reset(); // closes the kept-alive connections before the server stops
    }
    server.stop();
    if (inflight.empty() || idle.empty()) {
        return;
    }
    const double idleMedian = median(idle);
    state.counters["frames_in_flight"] = static_cast<double>(inflight.size());
    state.counters["idle_median_us"] = idleMedian;
    state.counters["idle_worst_us"] = *std::max_element(idle.begin(), idle.end());
    state.counters["inflight_median_us"] = median(inflight);
    state.counters["inflight_worst_us"] = *std::max_element(inflight.begin(), inflight.end());
    const auto worst = std::max_element(inflight.begin(), inflight.end());
    state.counters["inflight_worst_frame"] = static_cast<double>(worst - inflight.begin());
    std::vector<double> later(inflight.begin() + std::min<size_t>(3, inflight.size()), inflight.end());
    if (!later.empty()) {
        state.counters["inflight_worst_after_frame3_us"] = *std::max_element(later.begin(), later.end());
    }
    state.counters["worst_inflight_over_idle_median"] =
        *std::max_element(inflight.begin(), inflight.end()) / idleMedian;
}

} // namespace

BENCHMARK(BM_FrameStepWhileConfigInFlight)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
