// Cost of drawing the game's own frames, against one memcpy of the same framebuffer in the same run.
//
// BM_GameFrame/<width>/<height>/<screen>/<threads> runs the real game (GameSession.h: the engine of the
// front-ends, the game's scenes and generated art, the in-process ad configuration server) and times
// whole frame steps of one of its screens:
//   screen 0, menu: the main menu after the consent dialog was accepted (frames 120 on);
//   screen 1, mid-run: the showcase run from frame 420 to 1020, the world scrolling, traffic, trees,
//             tankers and the HUD;
//   screen 2, game over: the game-over panel with the final and best scores once it has come to rest,
//             frames 2100 on.
// drawn by <threads> threads (the setting render.threads). Counters: "frame_us" the median frame step,
// "p99_us" and "worst_us", "memcpy_us" one memcpy of the framebuffer (the median of copies made one
// before each timed frame, so the baseline and the frames share the machine's state), "frame_over_memcpy"
// their ratio, "changed_pct" the share of the screen drawn again per frame, "rows_filtered_per_frame"
// texel rows resampled per frame and "cache_mb" what the drawing caches hold at the end (targets: a run frame
// at most 1.0 on four threads and 1.5 on one; a still game-over screen at most 0.05, the menu 0.3), and
// "allocs_per_frame" heap allocations per timed frame (target 0).
//
// BM_DesktopPresent/<width>/<height>/<screen>: what the desktop front-end does with each game frame
// (its SdlPresenter), on SDL's offscreen video driver and its software renderer: the changed rectangle
// uploaded into a streaming texture, the texture copied to the window and presented; a still screen
// uploads and presents nothing. "present_us" its median, "presented_pct" the share of frames presented,
// "frame_us" the game frame's, "memcpy_us" the interleaved baseline.
//
// BM_FramebufferMemcpy/<width>/<height>: the baseline on its own.
//
// BM_ScreenshotMainThread/<0|1>: what saving a frame costs the main thread, encoded there or handed
// to the writer's thread.
// BM_ScreenshotKeyFrame: the frames in which the screenshot key is pressed, against the others.
//
// BM_SyntheticFrame: a small scene made here (720x1280: grass and a 256-texel road scrolled every frame,
// 15 sprites, 3 text lines), kept to look at the rasteriser apart from the game's content.

#include "app/SdlPresenter.h"
#include "gameplay/PlayerCarController.h"
#include "platform/render/Pixel.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Runtime.h"
#include "platform/sdl/SdlLibrary.h"

#include "support/AllocationCounter.h"
#include "support/GameSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace sk;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

// Deterministic value noise for the generated art.
uint32_t hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

std::shared_ptr<Texture> grassTexture(FilterMode f) {
    auto t = std::make_shared<Texture>(128, 128, f);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const uint32_t n = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 31;
            t->pixels()[y * 128 + x] = packRgba8(40 + n, 120 + n * 2, 30 + n, 255);
        }
    }
    return t;
}

// Tarmac across the middle 60%, two-texel soft edges, transparent shoulders.
std::shared_ptr<Texture> roadTexture(FilterMode f) {
    auto t = std::make_shared<Texture>(256, 256, f);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int d = std::min(x - 51, 204 - x); // distance inside the tarmac
            uint32_t a = d < 0 ? 0 : (d == 0 ? 90 : (d == 1 ? 180 : 255));
            uint32_t v = 70 + (hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 15);
            uint32_t r = v, g = v, b = v + 6;
            if ((x >= 126 && x <= 129) && (y % 64) < 32) {
                r = 240, g = 200, b = 40; // centre dashes
            }
            if (d >= 2 && d <= 5) {
                r = g = b = 235; // edge lines
            }
            t->pixels()[y * 256 + x] = packRgba8(r, g, b, a);
        }
    }
    return t;
}

// A car-like sprite: opaque body with rounded, anti-aliased corners and transparent surroundings.
std::shared_ptr<Texture> spriteTexture(int w, int h, uint32_t color, FilterMode f) {
    auto t = std::make_shared<Texture>(w, h, f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int ex = std::min(x, w - 1 - x), ey = std::min(y, h - 1 - y);
            const int e = std::min(ex, ey);
            const uint32_t a = e == 0 ? 0 : (e == 1 ? 128 : 255);
            t->pixels()[y * w + x] = (color & 0x00FFFFFFu) | (a << 24);
        }
    }
    return t;
}

struct GameFrame {
    Runtime rt{{.screenWidth = kWidth, .screenHeight = kHeight, .echoLog = false}};
    RenderSystem& rs = rt.addSystem<RenderSystem>(rt);
    std::shared_ptr<Material> road, grass;
    float scroll = 0;

    SceneObject& object(const char* name, Vec3 pos, Vec3 scale) {
        SceneObject& o = rt.createObject(name);
        o.transform().localPosition = pos;
        o.transform().localScale = scale;
        return o;
    }

    GameFrame(FilterMode roadFilter, FilterMode grassFilter) {
        // 20 units high: 64 pixels per unit, 11.25 units wide.
        object("Main Camera", {0, 0, -10}, {1, 1, 1}).addComponent<Camera>([](Camera& c) {
            c.orthographicSize = 10;
        });
        grass = std::make_shared<Material>(grassTexture(grassFilter), "grass");
        grass->setTextureScale("_MainTex", {2, 4});
        road = std::make_shared<Material>(roadTexture(roadFilter), "road");
        road->setTextureScale("_MainTex", {1, 2});
        object("grass", {0, 0, 6}, {11.25f, 20, 1}).addComponent<Renderer>([&](Renderer& r) {
            r.sharedMaterials = {grass};
        });
        object("road", {0, 0, 5}, {11.25f, 20, 1}).addComponent<Renderer>([&](Renderer& r) {
            r.sharedMaterials = {road};
        });
        const uint32_t colours[] = {0xFF2040E0u, 0xFFE04020u, 0xFF20C0F0u, 0xFFF0F0F0u, 0xFF30A030u};
        std::vector<std::shared_ptr<Material>> cars;
        for (uint32_t c : colours) {
            cars.push_back(std::make_shared<Material>(spriteTexture(32, 64, c, FilterMode::Bilinear), "car"));
        }
        auto tree =
            std::make_shared<Material>(spriteTexture(48, 48, 0xFF207020u, FilterMode::Bilinear), "tree");
        for (int i = 0; i < 10; ++i) { // traffic, the player and a fuel car
            const float x = -3.0f + static_cast<float>(i % 4) * 2.0f;
            const float y = -8.0f + static_cast<float>(i) * 1.7f;
            object("car", {x, y, 1 + static_cast<float>(i % 3)}, {1.6f, 3.2f, 1})
                .addComponent<Renderer>(
                    [&](Renderer& r) { r.sharedMaterials = {cars[static_cast<size_t>(i) % 5]}; });
        }
        for (int i = 0; i < 5; ++i) { // road-side trees
            const float x = i % 2 ? 4.6f : -4.6f;
            object("tree", {x, -8.0f + static_cast<float>(i) * 4.0f, 3}, {2, 2, 1})
                .addComponent<Renderer>([&](Renderer& r) { r.sharedMaterials = {tree}; });
        }
        const auto text = [&](const char* s, Vec3 pos, TextAnchor anchor) {
            object("text", pos, {1, 1, 1}).addComponent<TextMesh>([&](TextMesh& t) {
                t.text = s;
                t.characterSize = 0.8f;
                t.anchor = anchor;
            });
        };
        text("Score:12345", {-5.3f, 9.5f, 0}, TextAnchor::UpperLeft);
        text("Fuel:987", {5.3f, 9.5f, 0}, TextAnchor::UpperRight);
        text("Best:20480", {0, 8.3f, 0}, TextAnchor::UpperCenter);
        for (int i = 0; i < 3; ++i) {
            step(); // fonts read, glyphs and source rows cached, as a few frames into a run
        }
    }

    void step() {
        scroll += 1.f / 60;
        grass->setTextureOffset("_MainTex", {0, scroll * 0.5f});
        road->setTextureOffset("_MainTex", {0, scroll});
        rt.step(1.f / 60);
    }
};

double synthMemcpyMicros() {
    return skbench::memcpyMicros(kWidth, kHeight);
}

void BM_SyntheticFrame(benchmark::State& state) {
    GameFrame frame(FilterMode::Bilinear, FilterMode::Nearest);
    const double copy = synthMemcpyMicros();
    double total = 0;
    const uint64_t allocsBefore = skbench::allocationCount();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame.step();
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::micro>(t1 - t0).count();
        benchmark::DoNotOptimize(frame.rs.frame().pixels());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_us"] = total / frames;
    state.counters["memcpy_us"] = copy;
    state.counters["frame_over_memcpy"] = total / frames / copy;
    state.counters["allocs_per_frame"] =
        static_cast<double>(skbench::allocationCount() - allocsBefore) / frames;
}

void BM_FramebufferMemcpy(benchmark::State& state) {
    const auto w = static_cast<size_t>(state.range(0)), h = static_cast<size_t>(state.range(1));
    std::vector<uint32_t> a(w * h, 0x12345678u), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size() * 4));
}

enum GameScreen { kMenu = 0, kMidRun = 1, kGameOver = 2 };

/// One memcpy of a framebuffer between two buffers kept for the whole benchmark, timed alone: the
/// baseline of a frame, measured between the frames it is compared with, so both see the same machine.
class InterleavedMemcpy {
public:
    InterleavedMemcpy(int w, int h)
        : m_a(static_cast<size_t>(w) * static_cast<size_t>(h), 0x12345678u), m_b(m_a.size()) {}
    void once() {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(m_b.data(), m_a.data(), m_a.size() * 4);
        benchmark::ClobberMemory();
        m_times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    double median() const { return skbench::quantile(m_times, 0.5); }

private:
    std::vector<uint32_t> m_a, m_b;
    std::vector<double> m_times;
};

void BM_GameFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto screen = static_cast<GameScreen>(state.range(2));
    const auto threads = static_cast<int>(state.range(3));
    sk::ScriptedInput script;
    if (screen == kMenu) {
        script.at(30, "tap", {"@acceptBtn"}); // the consent dialog's ACCEPT, as the showcase does
    } else {
        script = skbench::showcase();
    }
    skbench::GameSession game(w, h, std::move(script), "", "", threads);
    game.runTo(screen == kMenu ? 120 : screen == kMidRun ? 420 : 2100);
    InterleavedMemcpy copy(w, h);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(state.max_iterations));
    uint64_t allocs = 0;
    double changed = 0;
    sk::RenderSystem& render = game.rt->system<sk::RenderSystem>();
    render.takeChangedPixels();
    const sk::Rasterizer::CacheStats cacheBefore = render.drawingCacheStats();
    for (auto _ : state) {
        copy.once();
        const uint64_t before = skbench::allocationCount();
        times.push_back(game.step());
        allocs += skbench::allocationCount() - before;
        const sk::PixelBounds c = render.takeChangedPixels();
        changed += c.empty() ? 0.0 : static_cast<double>(c.width()) * c.height();
    }
    const sk::Rasterizer::CacheStats cacheAfter = render.drawingCacheStats();
    state.counters["rows_filtered_per_frame"] =
        static_cast<double>(cacheAfter.rowsFiltered - cacheBefore.rowsFiltered) /
        static_cast<double>(times.size());
    state.counters["cache_mb"] = static_cast<double>(cacheAfter.bytes) / (1 << 20);
    state.counters["changed_pct"] =
        100.0 * changed / (static_cast<double>(w) * h * static_cast<double>(times.size()));
    const double median = skbench::quantile(times, 0.5);
    state.counters["frame_us"] = median;
    state.counters["p99_us"] = skbench::quantile(times, 0.99);
    state.counters["worst_us"] = skbench::quantile(times, 1.0);
    state.counters["memcpy_us"] = copy.median();
    state.counters["frame_over_memcpy"] = median / copy.median();
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(times.size());
    if (screen == kMidRun && sk::PlayerCarController::isDead) {
        state.SkipWithError("the run ended inside the timed frames");
    }
}

void BM_DesktopPresent(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto screen = static_cast<GameScreen>(state.range(2));
    std::string why;
    const sk::SdlLibrary* sdl = sk::sdlLibrary(&why);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!sdl || sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(("no SDL video: " + (sdl ? std::string(sdl->GetError()) : why)).c_str());
        return;
    }
    SDL_Window* window = sdl->CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? sdl->CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer ? sdl->CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h)
                 : nullptr;
    if (!texture) {
        state.SkipWithError(("no SDL texture: " + std::string(sdl->GetError())).c_str());
    } else {
        sk::ScriptedInput script;
        if (screen == kMenu) {
            script.at(30, "tap", {"@acceptBtn"});
        } else {
            script = skbench::showcase();
        }
        skbench::GameSession game(w, h, std::move(script));
        game.runTo(screen == kMenu ? 120 : screen == kMidRun ? 420 : 2100);
        sk::RenderSystem& render = game.rt->system<sk::RenderSystem>();
        sk::app::SdlPresenter presenter(*sdl, renderer);
        presenter.present(render, true); // the texture made and filled, as at the first frame
        InterleavedMemcpy copy(w, h);
        std::vector<double> frames, presents;
        int presented = 0;
        for (auto _ : state) {
            copy.once();
            frames.push_back(game.step());
            const auto t0 = std::chrono::steady_clock::now();
            presented += presenter.present(render, true) ? 1 : 0;
            presents.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        state.counters["frame_us"] = skbench::quantile(frames, 0.5);
        state.counters["present_us"] = skbench::quantile(presents, 0.5);
        state.counters["memcpy_us"] = copy.median();
        state.counters["presented_pct"] = 100.0 * presented / static_cast<double>(presents.size());
        state.counters["present_over_memcpy"] = skbench::quantile(presents, 0.5) / copy.median();
    }
    if (texture) {
        sdl->DestroyTexture(texture);
    }
    if (renderer) {
        sdl->DestroyRenderer(renderer);
    }
    if (window) {
        sdl->DestroyWindow(window);
    }
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
}

// The menu at 720x1280 with the screenshot key G pressed every 30th frame: the frames of the presses
// against the others of the same run ("press_us" and "idle_us" medians, "press_over_idle" their
// ratio). The key also asks for a 640x1136 screen, which the front-ends apply between frames; the
// benchmark keeps the size, so every press saves a frame of the same size.
void BM_ScreenshotKeyFrame(benchmark::State& state) {
    sk::ScriptedInput script;
    script.at(30, "tap", {"50%", "30.5%"});
    for (int f = 150; f < 150 + 30 * 40; f += 30) {
        script.at(f, "key", {"G"});
    }
    skbench::GameSession game(720, 1280, std::move(script));
    game.runTo(120);
    std::vector<double> press, idle;
    for (auto _ : state) {
        const bool pressed = (game.rt->time().frameCount + 1 - 150) % 30 == 0;
        (pressed ? press : idle).push_back(game.step());
    }
    game.rt->system<sk::RenderSystem>().waitForCaptures();
    state.counters["press_us"] = skbench::quantile(press, 0.5);
    state.counters["idle_us"] = skbench::quantile(idle, 0.5);
    state.counters["press_over_idle"] = skbench::quantile(press, 0.5) / skbench::quantile(idle, 0.5);
}

// What saving a game frame (the menu at 720x1280) costs the main thread: /0 encoding and writing the
// PNG there, /1 copying the pixels for the writer's thread (the screenshot key's way). The files go to
// a temporary folder; each capture waits for the one before it to be written, untimed.
void BM_ScreenshotMainThread(benchmark::State& state) {
    sk::ScriptedInput script;
    script.at(30, "tap", {"50%", "30.5%"});
    skbench::GameSession game(720, 1280, std::move(script));
    game.runTo(120);
    sk::RenderSystem& render = game.rt->system<sk::RenderSystem>();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("skarvel-bench-shot-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            render.capturePng(path);
        } else {
            render.capturePngLater(path);
            state.PauseTiming();
            render.waitForCaptures();
            state.ResumeTiming();
        }
    }
    std::filesystem::remove(path);
}

// Screens of phones from small to tall, each drawn on one thread and on four (the last argument).
void gameArgs(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : {std::pair{450, 800}, std::pair{720, 1280}, std::pair{1080, 1920},
                               std::pair{1080, 2400}, std::pair{1440, 3200}}) {
        for (int screen : {kMidRun, kGameOver, kMenu}) {
            for (int threads : {1, 4}) {
                b->Args({w, h, screen, threads});
            }
        }
    }
}

void memcpyArgs(benchmark::internal::Benchmark* b) {
    b->Args({450, 800})->Args({720, 1280})->Args({1080, 1920})->Args({1080, 2400})->Args({1440, 3200});
}

} // namespace

BENCHMARK(BM_FramebufferMemcpy)->Apply(memcpyArgs)->Unit(benchmark::kMicrosecond);
// Fixed frame counts: each run plays the game up to its screen first, which must not be repeated while
// the library looks for an iteration count.
BENCHMARK(BM_GameFrame)->Apply(gameArgs)->Iterations(600)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DesktopPresent)
    ->Args({720, 1280, kMidRun})
    ->Args({720, 1280, kGameOver})
    ->Args({1080, 2400, kMidRun})
    ->Args({1080, 2400, kGameOver})
    ->Args({1440, 3200, kMidRun})
    ->Args({1440, 3200, kGameOver})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ScreenshotMainThread)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ScreenshotKeyFrame)->Iterations(1200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SyntheticFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
