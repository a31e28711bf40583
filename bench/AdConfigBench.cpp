// Game frames while the ad engine's three configuration posts are in flight, against idle frames of the
// same run, over HTTP and HTTPS.
//
// One procedure on two runtimes, each over HTTP and over HTTPS. The target, a worst in-flight frame at most
// 1.2 times the idle frame over HTTP and over HTTPS, is read against the game frame; the bare runtime's
// figures are the HTTP client's own cost per frame, shown for what it is.
//   BM_ConfigInFlight_BareRuntime(Https): a runtime with only the HTTP client, the two services the ad
//       engine reads and the ad engine itself: no rendering, no scene. Its idle frame costs a microsecond or
//       two, so any system call of a transfer makes a large ratio here.
//   BM_ConfigInFlight_GameFrame(Https): the game's own engine (every system and service the front-ends
//       install, software rendering at the phone's screen size, silent audio) running the game's first
//       scene on a launch after the one where consent was given. Over HTTPS the slow servers have a
//       certificate of their own, trusted through "http.ca-file" naming a bundle of the system's CA
//       certificates plus that one, so each TLS connection costs what one to a real server costs.
//
// Procedure: the runtime starts, consent given, against a configuration server that answers at once, and
// is stepped until its own start-up exchange is over and its scene has settled. Then idle trials and
// exchanges alternate, an idle trial first and last (I X I X ... X I). An idle trial times as many frames
// as the exchange before it. Each exchange has a server of its own that waits 0.4 s before each reply (a
// new host:port, so every transfer sets up a connection of its own and, over HTTPS, makes a full handshake,
// as on a real start; all of them are started before the runtime); inside one frame step the address is
// switched to it and the ad engine posts its three configuration requests (FetchBannerDetail,
// FetchIntertetialDetail, FetchVideoAddDetail, as at its start); frames are timed from that frame to the one
// that hands over the last reply, every one of them counted. As a front-end does, each frame step is followed
// by Runtime::betweenFrames, timed on its own, and frames are paced at 4 ms so the other threads get to run
// between them.
//
// The statistic. This machine's frames drift by a factor of two over stretches of a few hundred
// milliseconds (other programs, the host), and one frame in a few hundred is two or three times the
// median whatever the game does, so the plainly worst frame says little about the network. Two steps take
// that out and keep any cost the network adds to a frame:
//   1. each frame is divided by the median frame of the idle trials next to it (before and after), which
//      removes the slow drift;
//   2. for each frame position of an exchange (counted from the post for the first half of the shortest
//      exchange, back from the last reply for the rest) the median over the exchanges is taken, which
//      removes one-off hiccups. A cost at the same point of every exchange (the post, a hand-over, a
//      connection set-up or handshake running beside the frame, the replies) stays in.
// typical_ratio is the worst of those per-position medians (target: at most 1.2). The same statistic over
// the idle trials (each against the idle trials two places away, as long and as far from it as an
// exchange's neighbours are), idle_typical_ratio, is what the machine alone gives: the floor that
// typical_ratio is to be read against.
//
// Counters (microseconds of wall time of Runtime::step unless named otherwise):
//   exchanges, frames_per_exchange    how many exchanges were timed, and their median length in frames
//   idle_median_us                    the median of every idle frame
//   raw_worst_us, raw_ratio           the worst frame of every exchange, plainly, and over idle_median_us
//   raw_idle_worst_us, raw_idle_ratio the worst idle frame, plainly, and over idle_median_us
//   typical_ratio, idle_typical_ratio the statistic above and its floor
//   post_ratio, next_ratio, replies_ratio
//                                     the frame that posts, the one after it and the one that hands over the
//                                     last reply: the median over the exchanges of each over its idle trials'
//                                     median frame
//   between_worst_us                  the worst Runtime::betweenFrames call of an exchange (median over the
//                                     exchanges): work the client does outside the frames
//   framework_typical_ratio           typical_ratio with each frame's betweenFrames call added to it: the
//                                     main thread's whole work per frame, inside the frame or not
//   cpu_typical_ratio, cpu_idle_typical_ratio
//                                     the statistic from the main thread's own CPU time in each step: what
//                                     the frame itself did, without the time other programs took the core
//                                     from it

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
#include <memory>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace sk;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyDelayMs = 400;
constexpr int kExchanges = 32;
/// Frames an idle trial times before the first exchange has shown how long one is.
constexpr size_t kFirstIdleFrames = 90;

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double micros(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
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

/// The frames of one idle trial or one exchange: the wall and CPU time of each frame step and the wall
/// time of the betweenFrames call after it, in microseconds.
struct Trial {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> between;

    void frame(Runtime& rt) {
        const double cpu0 = threadCpuMicros();
        const auto t0 = Clock::now();
        rt.step(1.f / 60.f);
        const auto t1 = Clock::now();
        const double cpu1 = threadCpuMicros();
        rt.betweenFrames();
        const auto t2 = Clock::now();
        wall.push_back(micros(t0, t1));
        cpu.push_back(cpu1 - cpu0);
        between.push_back(micros(t1, t2));
        pace();
    }
    std::vector<double> withBetween() const {
        std::vector<double> out(wall);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] += between[i];
        }
        return out;
    }
};

AdConfigOptions serverOptions(int delayMs, bool tls) {
    AdConfigOptions o;
    o.port = 0;
    o.delayMs = delayMs;
    o.tls = tls;
    if (tls) {
        // Every slow server of a run serves the certificate made in this folder by the first one.
        o.tlsDir =
            (std::filesystem::temp_directory_path() / ("skarvel-bench-tls-" + std::to_string(::getpid())))
                .string();
    }
    return o;
}

/// The server the runtime starts against (answers at once) and the slow ones of the exchanges, one for each
/// exchange, all kept until the runtime has closed its connections.
struct Servers {
    bool tls;
    AdConfigServer fast{serverOptions(0, false), [](const std::string&) {}};
    std::vector<std::unique_ptr<AdConfigServer>> slow;
    std::string caFile; ///< with TLS: the system's CA bundle plus the slow servers' certificate

    explicit Servers(bool withTls) : tls(withTls) {}
    ~Servers() {
        slow.clear();
        if (tls) {
            std::filesystem::remove_all(serverOptions(0, true).tlsDir);
        }
    }

    /// A new slow server; null when it cannot start.
    AdConfigServer* startSlow() {
        slow.push_back(
            std::make_unique<AdConfigServer>(serverOptions(kReplyDelayMs, tls), [](const std::string&) {}));
        AdConfigServer& s = *slow.back();
        if (s.start() <= 0) {
            return nullptr;
        }
        if (tls && caFile.empty()) {
            caFile = (std::filesystem::path(s.certificatePath()).parent_path() / "bundle.pem").string();
            std::ofstream out(caFile, std::ios::binary);
            std::ifstream system("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
            std::ifstream own(s.certificatePath(), std::ios::binary);
            out << system.rdbuf() << "\n" << own.rdbuf();
            if (!out) {
                return nullptr;
            }
        }
        return &s;
    }
};

std::string dataDir(const char* variant) {
    return (std::filesystem::temp_directory_path() /
            ("skarvel-bench-" + std::string(variant) + "-" + std::to_string(::getpid())))
        .string();
}

/// Steps `rt` until its start-up exchange is over and it has run 120 frames with nothing in flight, and at
/// least 300 in all (the splash has made way for the game scene by then).
bool settle(Runtime& rt, std::string& error) {
    HttpClient& http = rt.system<HttpClient>();
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    int quiet = 0;
    for (int frames = 0; (quiet < 120 || frames < 300) && Clock::now() < giveUp; ++frames) {
        rt.step(1.f / 60.f);
        rt.betweenFrames();
        quiet = AdEngine::_instance && http.inFlight() == 0 ? quiet + 1 : 0;
        pace();
    }
    if (!AdEngine::_instance || AdEngine::_instance->bannerPriority.empty()) {
        error = "the start-up exchange did not finish";
        return false;
    }
    return true;
}

/// One exchange: the three posts to `slow`, made inside a frame step, and every frame to the one that
/// hands over the last reply.
bool exchange(Runtime& rt, BenchTrigger& trigger, AdConfigServer& slow, Trial& trial, std::string& error) {
    HttpClient& http = rt.system<HttpClient>();
    trigger.action = [&rt, &slow] {
        rt.settings().set("adconfig.base-url", slow.baseUrl());
        AdEngine& engine = *AdEngine::_instance;
        engine.FetchBannerDetail();
        engine.FetchIntertetialDetail();
        engine.FetchVideoAddDetail();
    };
    trial.frame(rt); // the frame that posts
    if (http.inFlight() != 3) {
        error = "the three posts were not issued";
        return false;
    }
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (http.inFlight() > 0 && Clock::now() < giveUp) {
        trial.frame(rt);
    }
    if (http.inFlight() > 0 || slow.posts().size() != 3) {
        error = "the replies did not arrive";
        return false;
    }
    return true;
}

/// The worst, over the frame positions, of the median over the trials at that position. Positions are
/// counted from the start for the first half of the shortest trial and from the end for the rest.
double typicalWorst(const std::vector<std::vector<double>>& series) {
    if (series.empty()) {
        return 0;
    }
    size_t shortest = series.front().size();
    for (const auto& s : series) {
        shortest = std::min(shortest, s.size());
    }
    double result = 0;
    std::vector<double> atPosition;
    for (size_t i = 0; i < shortest; ++i) {
        atPosition.clear();
        for (const auto& s : series) {
            atPosition.push_back(i < shortest / 2 ? s[i] : s[s.size() - shortest + i]);
        }
        result = std::max(result, median(atPosition));
    }
    return result;
}

/// Trials in the order they ran: idle ones at even places, exchanges at odd ones, an idle one last.
struct Timeline {
    std::vector<Trial> trials;

    /// The median frame of the idle trials at places `a` and `b` (of `field`).
    template <class Field> double reference(size_t a, size_t b, Field field) const {
        std::vector<double> frames = field(trials[a]);
        const std::vector<double> more = field(trials[b]);
        frames.insert(frames.end(), more.begin(), more.end());
        return median(frames);
    }

    /// Each exchange's frames over its neighbouring idle trials' median, and the same for each idle trial
    /// that has idle trials two places away on both sides.
    template <class Field>
    void relative(Field field, std::vector<std::vector<double>>& exchanges,
                  std::vector<std::vector<double>>& idle) const {
        for (size_t i = 1; i + 1 < trials.size(); ++i) {
            const bool isExchange = i % 2 == 1;
            if (!isExchange && (i < 2 || i + 2 >= trials.size())) {
                continue;
            }
            const double ref = isExchange ? reference(i - 1, i + 1, field) : reference(i - 2, i + 2, field);
            std::vector<double> r = field(trials[i]);
            for (double& v : r) {
                v /= ref;
            }
            (isExchange ? exchanges : idle).push_back(std::move(r));
        }
    }
};

void report(benchmark::State& state, const Timeline& t) {
    const auto wall = [](const Trial& x) { return x.wall; };
    const auto cpu = [](const Trial& x) { return x.cpu; };
    const auto whole = [](const Trial& x) { return x.withBetween(); };
    std::vector<double> idleFrames, exchangeFrames, lengths, betweenWorst;
    for (size_t i = 0; i < t.trials.size(); ++i) {
        const Trial& x = t.trials[i];
        std::vector<double>& into = i % 2 == 1 ? exchangeFrames : idleFrames;
        into.insert(into.end(), x.wall.begin(), x.wall.end());
        if (i % 2 == 1) {
            lengths.push_back(static_cast<double>(x.wall.size()));
            betweenWorst.push_back(worst(x.between));
        }
    }
    const double idleMedian = median(idleFrames);
    state.counters["exchanges"] = static_cast<double>(lengths.size());
    state.counters["frames_per_exchange"] = median(lengths);
    state.counters["idle_median_us"] = idleMedian;
    state.counters["raw_worst_us"] = worst(exchangeFrames);
    state.counters["raw_ratio"] = worst(exchangeFrames) / idleMedian;
    state.counters["raw_idle_worst_us"] = worst(idleFrames);
    state.counters["raw_idle_ratio"] = worst(idleFrames) / idleMedian;

    std::vector<std::vector<double>> ex, idle;
    t.relative(wall, ex, idle);
    state.counters["typical_ratio"] = typicalWorst(ex);
    state.counters["idle_typical_ratio"] = typicalWorst(idle);
    std::vector<double> post, next, replies;
    for (const auto& r : ex) {
        post.push_back(r.front());
        next.push_back(r.size() > 2 ? r[1] : 0);
        replies.push_back(r.back());
    }
    state.counters["post_ratio"] = median(post);
    state.counters["next_ratio"] = median(next);
    state.counters["replies_ratio"] = median(replies);
    state.counters["between_worst_us"] = median(betweenWorst);

    ex.clear();
    idle.clear();
    t.relative(whole, ex, idle);
    state.counters["framework_typical_ratio"] = typicalWorst(ex);
    ex.clear();
    idle.clear();
    t.relative(cpu, ex, idle);
    state.counters["cpu_typical_ratio"] = typicalWorst(ex);
    state.counters["cpu_idle_typical_ratio"] = typicalWorst(idle);
}

template <class Setup> void runVariant(benchmark::State& state, const char* variant, bool tls, Setup setUp) {
    for (auto _ : state) {
        Servers servers(tls);
        // Every exchange's server is started here, before any frame: a new server starts a pool of threads
        // (and over HTTPS reads its certificate and key), work of the test server's and no part of a frame.
        bool started = servers.fast.start() > 0;
        for (int e = 0; e < kExchanges && started; ++e) {
            started = servers.startSlow() != nullptr;
        }
        if (!started) {
            state.SkipWithError("cannot start the configuration servers");
            return;
        }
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
        std::string error;
        if (!settle(*rt, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        SceneObject& holder = rt->createObject("BenchTrigger");
        rt->dontDestroyOnLoad(holder);
        BenchTrigger& trigger = holder.addComponent<BenchTrigger>();
        rt->step(1.f / 60.f); // the trigger's own start is no part of any trial

        Timeline timeline;
        size_t idleFrames = kFirstIdleFrames;
        for (int e = 0; e <= kExchanges; ++e) {
            Trial& idle = timeline.trials.emplace_back();
            for (size_t i = 0; i < idleFrames; ++i) {
                idle.frame(*rt);
            }
            if (e == kExchanges) {
                break;
            }
            Trial& x = timeline.trials.emplace_back();
            if (!exchange(*rt, trigger, *servers.slow[static_cast<size_t>(e)], x, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            idleFrames = x.wall.size();
        }
        rt.reset(); // closes the kept-alive connections before the servers stop
        std::filesystem::remove_all(dir);
        report(state, timeline);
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

BENCHMARK(BM_ConfigInFlight_BareRuntime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfigInFlight_BareRuntimeHttps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfigInFlight_GameFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfigInFlight_GameFrameHttps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
