// What presenting a frame in a desktop window costs, at the phone sizes the game is played at, against
// one memcpy of the same framebuffer in the same run. Needs a display (DISPLAY, e.g. Xvfb with a screen
// of at least 1440x3200); without one every benchmark says it was skipped.
//
// BM_Present/<width>/<height>/<path>:
//   path 0, the window's former way: a clear, the upload, the copy and the present;
//   path 1, SdlPresenter's way for a frame changed whole: the upload, the copy, the present (no clear);
//   path 2, locked: the texture locked and the frame copied into it, then the copy and the present;
//   path 3, the upload alone (SDL_UpdateTexture).
// A still screen costs SdlPresenter nothing (no upload, no present).
// Counters: "upload_ms" the median time of putting the pixels in the texture, "present_ms" the whole
// displayed frame, "memcpy_ms" one memcpy of the framebuffer, "renderer" 1 for a hardware-accelerated
// renderer. BM_FramebufferMemcpy/<width>/<height> is the baseline alone.

#include "platform/render/Framebuffer.h"
#include "platform/sdl/SdlLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace sk;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

/// A frame of the game's size with something in it, so nothing can skip the work.
Framebuffer makeFrame(int w, int h) {
    Framebuffer fb(w, h);
    uint32_t* p = fb.pixels();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        p[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    return fb;
}

void BM_Present(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int path = static_cast<int>(state.range(2));
    const char* display = std::getenv("DISPLAY");
    std::string why;
    const SdlLibrary* lib = display && *display ? sdlLibrary(&why) : nullptr;
    if (!lib || lib->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display to open a window on (run under Xvfb with a 1600x3300 screen)");
        return;
    }
    const SdlLibrary& sdl = *lib;
    SDL_Window* window = sdl.CreateWindow("present", 0, 0, w, h, SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? sdl.CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    SDL_RendererInfo info{};
    sdl.GetRendererInfo(renderer, &info);
    Framebuffer fb = makeFrame(w, h);
    std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
    SDL_Texture* texture =
        sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    std::vector<double> uploads, presents, copies;
    for (auto _ : state) {
        // The baseline, in the same run: one copy of the framebuffer.
        auto t = Clock::now();
        std::memcpy(copy.data(), fb.pixels(), copy.size() * 4);
        benchmark::DoNotOptimize(copy.data());
        copies.push_back(msSince(t));
        fb.pixels()[0] ^= 1; // a new frame

        const auto start = Clock::now();
        if (path == 0) {
            t = Clock::now();
            sdl.UpdateTexture(texture, nullptr, fb.pixels(), w * 4);
            uploads.push_back(msSince(t));
            sdl.RenderClear(renderer);
            sdl.RenderCopy(renderer, texture, nullptr, nullptr);
            sdl.RenderPresent(renderer);
        } else if (path == 1) {
            t = Clock::now();
            sdl.UpdateTexture(texture, nullptr, fb.pixels(), w * 4);
            uploads.push_back(msSince(t));
            sdl.RenderCopy(renderer, texture, nullptr, nullptr);
            sdl.RenderPresent(renderer);
        } else if (path == 2) {
            t = Clock::now();
            void* pixels = nullptr;
            int pitch = 0;
            if (sdl.LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
                for (int y = 0; y < h; ++y) {
                    std::memcpy(static_cast<char*>(pixels) + static_cast<size_t>(y) * pitch,
                                fb.pixels() + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
                }
                sdl.UnlockTexture(texture);
            }
            uploads.push_back(msSince(t));
            sdl.RenderCopy(renderer, texture, nullptr, nullptr);
            sdl.RenderPresent(renderer);
        } else {
            t = Clock::now();
            sdl.UpdateTexture(texture, nullptr, fb.pixels(), w * 4);
            uploads.push_back(msSince(t));
        }
        presents.push_back(msSince(start));
        SDL_Event e;
        while (sdl.PollEvent(&e)) {
        }
    }
    state.counters["upload_ms"] = median(uploads);
    state.counters["present_ms"] = median(presents);
    state.counters["memcpy_ms"] = median(copies);
    state.counters["renderer"] = (info.flags & SDL_RENDERER_ACCELERATED) ? 1 : 0;
    state.SetLabel(info.name ? info.name : "");
    sdl.DestroyTexture(texture);
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
}

void BM_FramebufferMemcpy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Framebuffer fb = makeFrame(w, h);
    std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
    for (auto _ : state) {
        std::memcpy(copy.data(), fb.pixels(), copy.size() * 4);
        benchmark::DoNotOptimize(copy.data());
    }
}

void sizes(benchmark::internal::Benchmark* b, bool paths) {
    for (const auto& [w, h] : {std::pair{450, 800}, std::pair{1080, 2400}, std::pair{1440, 3200}}) {
        if (paths) {
            for (int path = 0; path < 4; ++path) {
                b->Args({w, h, path});
            }
        } else {
            b->Args({w, h});
        }
    }
}

BENCHMARK(BM_Present)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); })
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramebufferMemcpy)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, false); })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
