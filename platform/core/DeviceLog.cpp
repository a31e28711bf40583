/*
 * Sends each line to stderr, to an optional file and to a bounded list in memory, from which
 * contains() searches.
 */
#include "platform/core/DeviceLog.h"

#include "platform/core/PrivateFiles.h"

#include <filesystem>

namespace sk {

DeviceLog::~DeviceLog() {
    if (m_file) {
        std::fclose(m_file);
    }
}

void DeviceLog::write(std::string_view line) {
    std::lock_guard lock(m_mutex);
    if (m_echo) {
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    if (m_file) {
        std::fprintf(m_file, "%.*s\n", static_cast<int>(line.size()), line.data());
        // Flushing after each line keeps it in the file even if the process crashes next.
        std::fflush(m_file);
    }
    m_lines.emplace_back(line);
    if (m_lines.size() > 512) {
        m_lines.pop_front();
    }
}

void DeviceLog::attachFile(const std::string& path) {
    if (m_file) {
        std::fclose(m_file);
    }
    // One earlier generation is kept, so the log never grows without bound across launches.
    std::error_code ec;
    // When the size cannot be read, as for a missing file, ec is set and the file is not renamed.
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes && !ec) {
        std::filesystem::rename(path, path + ".1", ec);
    }
    m_file = openPrivateFile(path, "a");
    if (!m_file) {
        write("device log: cannot open " + path + ", logging to stderr only");
    }
}

bool DeviceLog::contains(std::string_view text) const {
    for (const auto& l : m_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace sk
