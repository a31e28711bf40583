// Mixing runs every frame on the main thread: once sources are playing it must not allocate.

#include "AudioTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
} // namespace

// Replacing the global allocation functions pairs malloc with free on purpose; GCC's inliner cannot see
// that and warns at -O2.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

using namespace sk;
using sktest::MixerTest;

TEST_F(MixerTest, SteadyStateMixDoesNotAllocate) {
    auto music = AudioClip::fromSamples("music", std::vector<float>(2 * 48000, 0.1f), 2);
    auto resampled = sktest::constantClip(0.1f, 44100, 44100);
    auto blip = sktest::constantClip(0.1f, 3000);
    AudioSource& bg = addSource("bg", 1, true);
    bg.clip = music;
    bg.Play();
    AudioSource& counting = addSource("counting", 0, true);
    counting.clip = resampled;
    counting.Play();
    AudioSource& a = addSource("a");
    AudioSource& b = addSource("b");
    output->reserve(48000 * 4); // the test's own recording is not the mixer's doing
    rt.step(1.f / 60.f);        // first frame: anything lazily sized is sized now

    g_allocations = 0;
    g_counting = true;
    for (int f = 0; f < 120; ++f) {
        if (f % 10 == 0) {
            a.PlayOneShot(blip);
            b.PlayOneShot(blip);
            b.PlayOneShot(blip);
        }
        counting.volume = (f / 30) % 2 ? 1.f : 0.f;
        rt.step(f % 3 ? 1.f / 60.f : 0.05f);
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_TRUE(bg.isPlaying());
}
