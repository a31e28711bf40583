/*
 * Maps a whole font file through POSIX open, fstat and mmap; the mapping stays until it is handed
 * to unmapFontFile with the same length.
 */
#include "platform/render/FontFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sk {

void* mapFontFile(const std::string& path, size_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    void* mapped = nullptr;
    struct stat st {};
    // mmap rejects a zero length, so an empty file is left unmapped.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            mapped = p;
            size = static_cast<size_t>(st.st_size);
        }
    }
    ::close(fd); // the mapping stays valid without the descriptor
    return mapped;
}

void unmapFontFile(void* mapped, size_t size) {
    ::munmap(mapped, size);
}

} // namespace sk
