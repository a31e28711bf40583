#include "platform/render/ScreenshotWriter.h"

// The desktop's writer: captures are queued for a worker thread, started with the first capture.

namespace sk {

void ScreenshotWriter::hand(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { run(); });
        }
    }
    m_wake.notify_one();
}

void ScreenshotWriter::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, nothing left to write
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        job.ok = write(job);
        lock.lock();
        if (m_spare.capacity() < job.pixels.capacity()) {
            m_spare.swap(job.pixels);
        }
        job.pixels = {};
        m_busy = false;
        m_written.push_back(std::move(job));
        m_done.notify_all();
    }
}

} // namespace sk
