#include "platform/render/BandPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

using namespace sk;

namespace {

/// Counts the calls of each band and how many run at once on one band.
struct Counter {
    std::array<std::atomic<int>, 8> calls{};
    std::array<std::atomic<int>, 8> inside{};
    std::atomic<bool> overlapped{false};
    std::chrono::microseconds slowBand0{0};
    void operator()(int k) {
        if (inside[static_cast<size_t>(k)].fetch_add(1) != 0) {
            overlapped = true;
        }
        if (k == 0 && slowBand0.count() > 0) {
            std::this_thread::sleep_for(slowBand0);
        }
        calls[static_cast<size_t>(k)].fetch_add(1);
        inside[static_cast<size_t>(k)].fetch_sub(1);
    }
};

} // namespace

TEST(BandPool, EveryBandOfEveryRunIsDrawnOnceWhateverTheWorkersAreDoing) {
    // Runs back to back (workers spinning), after pauses longer than the spin (workers asleep), after a
    // wake, and with the caller's band slow (the others' workers finish first) or the workers' bands
    // left to the caller; each with fewer bands than the pool has.
    struct Case {
        const char* name;
        std::chrono::microseconds pause;
        bool wake;
        std::chrono::microseconds slowBand0;
    };
    const Case cases[] = {
        {"back to back", std::chrono::microseconds{0}, false, std::chrono::microseconds{0}},
        {"asleep", BandPool::kWakeSpin * 2, false, std::chrono::microseconds{0}},
        {"woken", BandPool::kWakeSpin * 2, true, std::chrono::microseconds{0}},
        {"slow caller", std::chrono::microseconds{0}, false, std::chrono::microseconds{200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandPool pool(4);
        ASSERT_EQ(pool.bands(), 4);
        const int runs = c.pause.count() > 0 ? 40 : 400;
        std::array<int, 8> expected{};
        Counter counter;
        counter.slowBand0 = c.slowBand0;
        for (int r = 0; r < runs; ++r) {
            if (c.pause.count() > 0) {
                std::this_thread::sleep_for(c.pause);
            }
            if (c.wake) {
                pool.wake();
            }
            const int count = 1 + r % 4;
            pool.run(count, counter);
            for (int k = 0; k < count; ++k) {
                ++expected[static_cast<size_t>(k)];
            }
            // Every band is done when run returns.
            for (size_t k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(counter.calls[k].load(), expected[k]) << "band " << k << " of run " << r;
            }
        }
        EXPECT_FALSE(counter.overlapped.load());
    }
}
