// Cost of drawing one frame like the game's, against copying the framebuffer once.
//
// The frame is 720x1280: a full-screen grass quad and a full-screen road quad, both repeating and
// scrolled every frame (the road has transparent shoulders with soft edges, so grass shows at the
// sides), 15 alpha-blended sprites (cars, trees, a fuel car) and 3 text lines. The time of one memcpy
// of that framebuffer is measured in the same run; "frame_over_memcpy" is the ratio (the target is at
// most 6). "allocs_per_frame" counts heap allocations per timed frame (drawing makes none; the few
// counted come from the benchmark library around the timed loop).
//
//   BM_FramebufferMemcpy: one memcpy of 720 * 1280 * 4 bytes.
//   BM_GameFrame: the frame above with the game's filters: road and sprites bilinear, grass nearest.
//   BM_GameFrameNearestGround: road and grass nearest.
//   BM_GameFrameAllBilinear: every texture bilinear.

#include "platform/render/Pixel.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Counting allocation functions ---------------------------------------------------------------------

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

double memcpyMicros() {
    std::vector<uint32_t> a(static_cast<size_t>(kWidth) * kHeight, 0x12345678u), b(a.size());
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + 50, times.end());
    return times[50];
}

void BM_FramebufferMemcpy(benchmark::State& state) {
    std::vector<uint32_t> a(static_cast<size_t>(kWidth) * kHeight, 0x12345678u), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size() * 4));
}

void runFrames(benchmark::State& state, FilterMode road, FilterMode grass) {
    GameFrame frame(road, grass);
    const double copy = memcpyMicros();
    double total = 0;
    const uint64_t allocsBefore = skbench::allocationCount();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame.step();
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::micro>(t1 - t0).count();
        benchmark::DoNotOptimize(frame.rs.framebuffer().pixels());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_us"] = total / frames;
    state.counters["memcpy_us"] = copy;
    state.counters["frame_over_memcpy"] = total / frames / copy;
    state.counters["allocs_per_frame"] =
        static_cast<double>(skbench::allocationCount() - allocsBefore) / frames;
}

void BM_GameFrame(benchmark::State& state) {
    runFrames(state, FilterMode::Bilinear, FilterMode::Nearest);
}
void BM_GameFrameNearestGround(benchmark::State& state) {
    runFrames(state, FilterMode::Nearest, FilterMode::Nearest);
}
void BM_GameFrameAllBilinear(benchmark::State& state) {
    runFrames(state, FilterMode::Bilinear, FilterMode::Bilinear);
}

} // namespace

BENCHMARK(BM_FramebufferMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameNearestGround)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameAllBilinear)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
