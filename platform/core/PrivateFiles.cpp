/*
 * Creates files and folders with owner-only modes, and narrows the modes of entries that already
 * exist. The creating functions pass the mode to the system call itself, so a new entry is never
 * open to others, even briefly. The narrowing pass lists one folder, asks the caller's filter
 * about each name at that level, and descends into accepted folders without asking again. Each
 * successful change adds one line to a list shared by the whole walk.
 */
#include "platform/core/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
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
    // The mode counts only when the file is created, and the umask can only take bits away from
    // it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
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
    // fclose writes out what stdio still buffers, so it can fail after a complete fwrite. It
    // stands first in the return so that the file is closed even after a short write. Opening
    // already emptied the file, so a failure does not bring the old content back.
    const bool whole = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return (std::fclose(f) == 0) && whole;
}

bool touchPrivateFile(const std::string& path) {
    // No O_TRUNC here, so an existing file keeps its content.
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
    // EEXIST also comes back when a plain file has that name, so the end result must be checked to
    // be a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string octal(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

/// Makes `path` owner-only when it is a file or folder (not a link) open to others; notes the change.
void tighten(const std::string& path, const std::string& shown, std::vector<std::string>& changes) {
    struct stat st {};
    // lstat describes a link itself, which is neither a file nor a folder and so is left alone.
    if (::lstat(path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) ||
        (st.st_mode & 077) == 0) {
        return;
    }
    // Keeps the owner's bits and drops the file type: 0644 becomes 0600, 0755 becomes 0700.
    const mode_t narrowed = st.st_mode & 07700;
    if (::chmod(path.c_str(), narrowed) == 0) {
        changes.push_back(shown + ": " + octal(st.st_mode) + " -> " + octal(narrowed));
    }
}

void tightenTree(const std::string& folder, const std::string& shown, std::vector<std::string>& changes,
                 int depth) {
    tighten(folder, shown, changes);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr || depth > 4) {
        if (dir != nullptr) {
            ::closedir(dir);
        }
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The shown name grows with the path, so a nested entry is reported relative to the
            // starting folder.
            tightenTree(path, shown + "/" + name, changes, depth + 1);
        } else {
            tighten(path, shown + "/" + name, changes);
        }
    }
    ::closedir(dir);
}

} // namespace

std::vector<std::string> tightenPrivateFiles(const std::string& folder, bool folderToo,
                                             bool (*owned)(const std::string& name)) {
    std::vector<std::string> changes;
    if (folderToo) {
        tighten(folder, folder, changes);
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return changes;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !owned(name)) {
            continue;
        }
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            tightenTree(path, name, changes, 0);
        } else {
            tighten(path, name, changes);
        }
    }
    ::closedir(dir);
    return changes;
}

} // namespace sk
