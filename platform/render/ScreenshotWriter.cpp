#include "platform/render/ScreenshotWriter.h"

// What both builds share: the copy of the frame, the PNG file, the delivery of failures. Who writes the
// file is the build's: a worker thread on the desktop (ScreenshotWriterThread.cpp), the caller at once
// in the browser, which has no worker threads (ScreenshotWriterWeb.cpp).

#include "platform/core/PrivateFiles.h"
#include "platform/render/Framebuffer.h"

#include <stb/stb_image_write.h>

#include <cstdio>

namespace sk {

ScreenshotWriter::~ScreenshotWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join(); // the worker empties the queue before it stops
    }
}

bool ScreenshotWriter::write(const Job& job) {
    // Screenshots go to the data folder, whose files are for their owner only.
    std::FILE* file = openPrivateFile(job.path, "wb");
    if (!file) {
        return false;
    }
    auto put = [](void* context, void* data, int size) {
        std::fwrite(data, 1, static_cast<size_t>(size), static_cast<std::FILE*>(context));
    };
    bool ok =
        stbi_write_png_to_func(put, file, job.width, job.height, 4, job.pixels.data(), job.width * 4) != 0;
    ok = !std::ferror(file) && ok;
    return std::fclose(file) == 0 && ok;
}

bool ScreenshotWriter::save(const Framebuffer& frame, std::string path) {
    if (frame.empty()) {
        return false;
    }
    Job job;
    job.path = std::move(path);
    job.width = frame.width();
    job.height = frame.height();
    {
        // The memory of the last capture written, already mapped: copying into it is a plain copy.
        std::lock_guard lock(m_mutex);
        job.pixels.swap(m_spare);
    }
    job.pixels.assign(frame.pixels(), frame.pixels() + static_cast<size_t>(job.width) * job.height);
    hand(std::move(job));
    return true;
}

void ScreenshotWriter::deliver(DeviceLog& log) {
    std::vector<Job> written;
    {
        std::lock_guard lock(m_mutex);
        if (m_written.empty()) {
            return;
        }
        written.swap(m_written);
    }
    for (const Job& job : written) {
        if (!job.ok) {
            log.write("screenshot: could not write " + job.path);
        }
    }
}

void ScreenshotWriter::finish(DeviceLog& log) {
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_queue.empty() && !m_busy; });
    }
    deliver(log);
}

int ScreenshotWriter::pending() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size() + m_written.size()) + (m_busy ? 1 : 0);
}

} // namespace sk
