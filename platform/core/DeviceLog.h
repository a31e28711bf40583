#pragma once
// The device log: plain lines to stderr and, when a file is attached, appended to that file.
// Tests read the last lines back through lines().

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace sk {

class DeviceLog {
public:
    DeviceLog() = default;
    ~DeviceLog();
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    /// Writes one line (a trailing newline is added).
    void write(std::string_view line);
    /// A file larger than this is moved to "<path>.1" when it is attached.
    static constexpr uintmax_t kMaxFileBytes = 1u << 20;

    /// Appends every later line to this file as well; an unopenable file is reported once and skipped.
    void attachFile(const std::string& path);
    /// Turns the copy to stderr on or off (on by default; tests switch it off to keep output short).
    void setEcho(bool echo) { m_echo = echo; }
    /// The most recent lines, oldest first (at most 512 are kept).
    const std::deque<std::string>& lines() const { return m_lines; }
    /// True when some kept line contains the text.
    bool contains(std::string_view text) const;
    void clear() { m_lines.clear(); }

private:
    std::deque<std::string> m_lines;
    std::FILE* m_file = nullptr;
    bool m_echo = true;
    std::mutex m_mutex;
};

} // namespace sk
