/*
 * Shares numbered bands of one job between the calling thread and long-lived worker threads. run()
 * stores the job, then publishes a run number, a band count and a set of taken bits in one atomic
 * word, which the workers watch. Caller and workers take bands through claim(), and m_pending
 * falling to zero lets run() return. The job pointers are plain shared fields, so calls to run()
 * must not overlap.
 */
#include "platform/render/BandPool.h"

#include <algorithm>

namespace sk {

bool BandPool::threadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

int BandPool::hardwareThreads() {
    if (!threadsAvailable()) {
        return 1;
    }
    // The standard library may report 0 when the count is unknown, hence the lower limit.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

BandPool::BandPool(int bands) : m_bands(std::max(1, bands)) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    m_bands = 1;
#else
    m_workers.reserve(static_cast<size_t>(m_bands - 1));
    // Band 0 belongs to the caller, so 4 bands start 3 workers, numbered 1 to 3.
    for (int k = 1; k < m_bands; ++k) {
        m_workers.emplace_back([this, k] { workerLoop(k); });
    }
#endif
}

namespace {

/// Tells the processor this thread is waiting in a loop (saves power, frees the core's other thread).
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

using Clock = std::chrono::steady_clock;

} // namespace

BandPool::~BandPool() {
    {
        // Set under the mutex, so that a worker between testing its wait condition and falling
        // asleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_workers) {
        t.join();
    }
}

void BandPool::wake() {
    // Raised before m_sleepers is read, while a worker raises m_sleepers before it reads m_wakes.
    // With this order at least one side sees the other.
    m_wakes.fetch_add(1);
    if (m_sleepers.load() > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_start.notify_all();
    }
}

bool BandPool::claim(uint64_t run, int band) {
    uint64_t word = m_run.load(std::memory_order_acquire);
    while (true) {
        if (word >> 24 != run || band >= static_cast<int>((word >> 16) & 0xFF) || (word >> band & 1) != 0) {
            return false;
        }
        // A failed exchange reloads word, so the run number, count and taken bit are tested again.
        // With bands 0 and 1 taken, claiming band 2 turns the low bits from 011 to 111.
        if (m_run.compare_exchange_weak(word, word | uint64_t{1} << band, std::memory_order_acq_rel)) {
            return true;
        }
    }
}

void BandPool::runClaimed(uint64_t run, int first) {
    // The given band first (a worker's own rows keep its caches warm), then any band nobody has taken.
    const int count = static_cast<int>((m_run.load(std::memory_order_acquire) >> 16) & 0xFF);
    // With count 4 and first 2 the order tried is 2, 1, 3.
    for (int i = 0; i < count; ++i) {
        const int band = i == 0 ? first : i;
        if ((i > 0 && band == first) || !claim(run, band)) {
            continue;
        }
        // A claimed band keeps m_pending above zero, so run() cannot return and replace the job
        // during this call.
        m_work(m_context, band);
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_one();
        }
    }
}

void BandPool::workerLoop(int band) {
    uint64_t seen = 0;
    uint64_t wakesSeen = m_wakes.load();
    Clock::time_point spinUntil = Clock::now() + kRunSpin;
    while (true) {
        // Wait for a new run: spinning, then asleep until a run, a wake or the end.
        uint64_t run = m_run.load(std::memory_order_acquire) >> 24;
        int spins = 0;
        while (run == seen && !m_quit.load(std::memory_order_relaxed)) {
            relax();
            // Reading the clock costs more than a spin, so it is read once in 32 rounds.
            if (++spins % 32 == 0) {
                if (Clock::now() >= spinUntil) {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_sleepers.fetch_add(1);
                    m_start.wait(lock, [&] {
                        return m_quit.load() || m_run.load() >> 24 != seen || m_wakes.load() != wakesSeen;
                    });
                    m_sleepers.fetch_sub(1);
                    // A wake() that came while this worker was spinning also ends the wait at
                    // once, giving it a fresh spin period.
                    wakesSeen = m_wakes.load();
                    spinUntil = Clock::now() + kWakeSpin;
                }
            }
            run = m_run.load(std::memory_order_acquire) >> 24;
        }
        if (m_quit.load()) {
            return;
        }
        seen = run;
        runClaimed(run, band);
        spinUntil = Clock::now() + kRunSpin;
    }
}

void BandPool::run(int count, void (*work)(void*, int), void* context) {
    count = std::clamp(count, 0, m_bands);
    if (count == 0) {
        return;
    }
    if (count == 1 || m_workers.empty()) {
        for (int k = 0; k < count; ++k) {
            work(context, k);
        }
        return;
    }
    m_work = work;
    m_context = context;
    // Set before the run is published, because a worker may finish a band immediately afterwards.
    // Band 0 is not counted.
    m_pending.store(count - 1, std::memory_order_relaxed);
    const uint64_t run = (m_run.load(std::memory_order_relaxed) >> 24) + 1;
    // Band 0 is this thread's; publishing the run publishes the work with it.
    m_run.store(run << 24 | static_cast<uint64_t>(count) << 16 | 1);
    if (m_sleepers.load() > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_start.notify_all();
    }
    work(context, 0);
    // Bands whose worker has not started yet (asleep, or its core busy) are drawn here.
    runClaimed(run, 1);
    const Clock::time_point spinUntil = Clock::now() + kRunSpin;
    int spins = 0;
    while (m_pending.load(std::memory_order_acquire) != 0) {
        relax();
        if (++spins % 32 == 0) {
            if (Clock::now() >= spinUntil) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_done.wait(lock, [&] { return m_pending.load(std::memory_order_acquire) == 0; });
                break;
            }
        }
    }
}

} // namespace sk
