#pragma once
// Saves frames as PNG files without holding up the frame: the pixels are copied on the main thread
// when a capture is asked for, and encoded and written on a worker thread of the writer's own. What
// went wrong is written to the device log on the main thread, between frames (deliver). The browser
// build has no worker threads: there the file is written at once.

#include "platform/core/DeviceLog.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sk {

class Framebuffer;

class ScreenshotWriter {
public:
    ScreenshotWriter() = default;
    /// Writes every capture asked for before returning.
    ~ScreenshotWriter();
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    /// Copies the frame and has it written to `path`; false (nothing queued) when the frame is empty.
    bool save(const Framebuffer& frame, std::string path);
    /// Logs the captures that failed since the last call (main thread).
    void deliver(DeviceLog& log);
    /// Waits until every capture asked for is written, then delivers.
    void finish(DeviceLog& log);
    /// Captures asked for and not yet delivered.
    int pending() const;

private:
    struct Job {
        std::string path;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        bool ok = false;
    };
    /// Has the copied capture written: by the worker thread (desktop) or at once (browser).
    void hand(Job job);
    /// The worker thread's loop (desktop).
    void run();
    static bool write(const Job& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<Job> m_queue;       ///< waiting to be written
    std::vector<Job> m_written;    ///< written (or failed), not yet delivered
    std::vector<uint32_t> m_spare; ///< pixel memory of a capture written, for the next one
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace sk
