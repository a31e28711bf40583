#pragma once
// The real game in a benchmark: the engine every front-end installs (software rendering at the given
// screen size, the mix rendered and discarded), the game's own scenes, a fresh data folder (a first
// launch) and the development ad configuration server in-process on 127.0.0.1, so the run meets the
// banner and the game-over interstitial as a player with a working ad service does. Input comes from
// the showcase script the headless front-end plays, or a part of it.

#include "app/Engine.h"
#include "app/InputScript.h"
#include "platform/audio/AudioOutput.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/Runtime.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef SKARVEL_SOURCE_DIR
#error "SKARVEL_SOURCE_DIR names the source tree (the showcase script is read from it)"
#endif

namespace skbench {

using Clock = std::chrono::steady_clock;

/// The showcase script: consent at frame 30, Start at 150, play until the tank runs dry (about frame
/// 1700), the interstitial closed at 1750.
inline std::string showcasePath() {
    return std::string(SKARVEL_SOURCE_DIR) + "/scenes/scripts/showcase.input";
}

/// The showcase script; its taps before the game over name their buttons, so they find them on any screen.
inline sk::ScriptedInput showcase() {
    return sk::ScriptedInput::load(showcasePath());
}

/// One development ad server for the whole benchmark program.
inline sk::AdConfigServer& adServer() {
    static sk::AdConfigServer server(
        [] {
            sk::AdConfigOptions o;
            o.port = 0;
            return o;
        }(),
        [](const std::string&) {});
    static const bool started = server.start() > 0;
    (void)started;
    return server;
}

class GameSession {
public:
    /// The game at its first frame, on a first launch at width x height, its input from `script`.
    /// `assetCache`: the folder of the generated art and sound (default: one for every benchmark run);
    /// `dataDir`: a data folder to launch in and keep (default: a fresh one, removed afterwards).
    /// `threads`: drawing threads (render.threads), 0 for the default.
    GameSession(int width, int height, sk::ScriptedInput script, std::string assetCache = "",
                std::string dataDir = "", int threads = 0)
        : m_script(std::move(script)), m_dataDir(std::move(dataDir)), m_keepData(!m_dataDir.empty()) {
        static int counter = 0;
        if (m_dataDir.empty()) {
            m_dataDir =
                (std::filesystem::temp_directory_path() /
                 ("skarvel-bench-game-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                    .string();
            std::filesystem::remove_all(m_dataDir);
        }
        sk::RuntimeOptions ro;
        ro.echoLog = false;
        ro.screenWidth = width;
        ro.screenHeight = height;
        rt = std::make_unique<sk::Runtime>(ro);
        rt->settings().useEnvironment(false);
        rt->settings().set("app.data-dir", m_dataDir);
        rt->settings().set("app.open-urls", "false");
        rt->settings().set("adconfig.base-url", adServer().baseUrl());
        if (threads > 0) {
            rt->settings().set("render.threads", std::to_string(threads));
        }
        // The generated art and sound are read from one cache for every session, as a later launch does.
        rt->settings().set(
            "assets.cache-dir",
            assetCache.empty()
                ? (std::filesystem::temp_directory_path() / "skarvel-bench-asset-cache").string()
                : assetCache);
        sk::app::EngineConfig config;
        config.audio = std::make_unique<sk::NullOutput>();
        sk::app::installEngine(*rt, std::move(config));
        rt->loadSceneNow(sk::app::registerScenes(*rt));
        sk::app::findTapTargets(m_script, *rt);
        rt->setInputSource(&m_script);
    }
    ~GameSession() {
        rt->setInputSource(nullptr);
        rt.reset();
        if (!m_keepData) {
            std::filesystem::remove_all(m_dataDir);
        }
    }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    /// One frame at 60 a second, as the front-ends step it; returns its wall time in microseconds.
    double step() {
        const auto t0 = Clock::now();
        rt->step(1.f / 60.f);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(rt->system<sk::RenderSystem>().frame().pixels());
        return us;
    }
    /// Steps until the frame counter reaches `frame`.
    void runTo(int64_t frame) {
        while (rt->time().frameCount < frame) {
            rt->step(1.f / 60.f);
        }
    }

    std::unique_ptr<sk::Runtime> rt;

private:
    sk::ScriptedInput m_script;
    std::string m_dataDir;
    bool m_keepData;
};

/// Median time of one memcpy of a width x height RGBA8 framebuffer, over 101 copies.
inline double memcpyMicros(int width, int height) {
    std::vector<uint32_t> a(static_cast<size_t>(width) * static_cast<size_t>(height), 0x12345678u),
        b(a.size());
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        const auto t0 = Clock::now();
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + 50, times.end());
    return times[50];
}

/// The q-quantile (0..1) of the values.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): a non-negative index, to the nearest
    const auto i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace skbench
