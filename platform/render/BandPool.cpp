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
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

BandPool::BandPool(int bands) : m_bands(std::max(1, bands)) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    m_bands = 1;
#else
    m_workers.reserve(static_cast<size_t>(m_bands - 1));
    for (int k = 1; k < m_bands; ++k) {
        m_workers.emplace_back([this, k] { workerLoop(k); });
    }
#endif
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_workers) {
        t.join();
    }
}

void BandPool::workerLoop(int band) {
    uint64_t seen = 0;
    while (true) {
        void (*work)(void*, int) = nullptr;
        void* context = nullptr;
        bool mine = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit) {
                return;
            }
            seen = m_generation;
            work = m_work;
            context = m_context;
            mine = band < m_count;
        }
        if (mine) {
            work(context, band);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_pending == 0) {
                m_done.notify_one();
            }
        }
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = work;
        m_context = context;
        m_count = count;
        m_pending = count - 1;
        ++m_generation;
    }
    m_start.notify_all();
    work(context, 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_pending == 0; });
    m_work = nullptr;
}

} // namespace sk
