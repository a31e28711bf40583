/*
 * Creates files and folders with owner-only modes by calling open and mkdir directly, since fopen
 * has no way to pass a mode.
 */
#include "platform/core/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sk {

std::FILE* openPrivateFile(const std::string& path, const char* mode) {
    int flags = 0;
    if (std::strcmp(mode, "a") == 0 || std::strcmp(mode, "ab") == 0) {
        flags = O_WRONLY | O_CREAT | O_APPEND;
    } else if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0) {
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    } else {
        errno = EINVAL;
        return nullptr;
    }
    // The mode counts only when the file is created. O_CLOEXEC keeps the descriptor from programs
    // the process starts.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    // A failed fdopen leaves the descriptor open, so it is closed here.
    if (!f) {
        ::close(fd);
    }
    return f;
}

bool writePrivateFile(const std::string& path, const std::string& content) {
    std::FILE* f = openPrivateFile(path, "wb");
    if (!f) {
        return false;
    }
    const bool whole = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose comes first so that the file is closed even after a short write; its result matters
    // because buffered bytes may fail only then.
    return (std::fclose(f) == 0) && whole;
}

bool touchPrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool makePrivateFolders(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    // EEXIST is also reported for a plain file of that name, so the final path is checked to be a
    // folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace sk
