#include "platform/render/ScreenshotWriter.h"

// The browser's writer: no worker threads there, so the file is written at once, on the main thread.

namespace sk {

void ScreenshotWriter::hand(Job job) {
    job.ok = write(job);
    job.pixels = {};
    std::lock_guard lock(m_mutex);
    m_written.push_back(std::move(job));
}

} // namespace sk
