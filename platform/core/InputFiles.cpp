/*
 * Opens a file, checks the opened descriptor rather than the path, and only then wraps it in a
 * stdio stream. The reader builds on that opener, gathers the content in a local string and hands
 * it over only after a full read. Failures come back as a false or null result plus a message in
 * `why`.
 */
#include "platform/core/InputFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sk {

// Whole units, rounded down: 1536 gives "1 KB".
std::string byteCount(uint64_t bytes) {
    if (bytes >= (uint64_t{1} << 30)) {
        return std::to_string(bytes >> 30) + " GB";
    }
    if (bytes >= (uint64_t{1} << 20)) {
        return std::to_string(bytes >> 20) + " MB";
    }
    if (bytes >= 1024) {
        return std::to_string(bytes >> 10) + " KB";
    }
    return std::to_string(bytes) + " bytes";
}

std::FILE* openRegularFile(const std::string& path, uint64_t maxBytes, std::string& why, uint64_t* size) {
    // Non-blocking, so a FIFO with no writer is not waited on before it can be looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // The message is built before any close, which may change errno.
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    const auto bytes = static_cast<uint64_t>(st.st_size);
    if (bytes > maxBytes) {
        why = path + ": " + byteCount(bytes) + " is more than the " + byteCount(maxBytes) + " it may hold";
        ::close(fd);
        errno = EFBIG;
        return nullptr;
    }
    // The non-blocking flag was needed only for the open, so the stream's reads run without it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        why = path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (size != nullptr) {
        *size = bytes;
    }
    return f;
}

bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& out, std::string& why) {
    uint64_t size = 0;
    std::FILE* f = openRegularFile(path, maxBytes, why, &size);
    if (f == nullptr) {
        return false;
    }
    std::string content;
    content.reserve(static_cast<size_t>(size));
    char buffer[1 << 14];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) {
            // A zero count means either the end of the file or a failed read; only ferror tells
            // them apart.
            ok = std::ferror(f) == 0;
            if (!ok) {
                why = path + ": " + std::strerror(errno);
            }
            break;
        }
        // The size was checked at opening, but the file may have grown since, so the limit is
        // checked again before each append.
        if (content.size() + n > maxBytes) {
            why = path + ": more than the " + byteCount(maxBytes) + " it may hold";
            ok = false;
            break;
        }
        content.append(buffer, n);
    }
    std::fclose(f);
    if (ok) {
        out = std::move(content);
    }
    return ok;
}

} // namespace sk
