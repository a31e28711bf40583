/*
 * Maps whole files through POSIX calls and hands out shared ownership of the mapping.
 */
#include "platform/core/MappedFile.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sk {

std::shared_ptr<const void> mapFileReadOnly(int fd, size_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        return nullptr;
    }
    const auto length = static_cast<size_t>(st.st_size);
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    size = length;
    // The deleter keeps the length because munmap needs it and the pointer alone does not carry
    // it.
    return std::shared_ptr<const void>(p,
                                       [length](const void* q) { ::munmap(const_cast<void*>(q), length); });
}

void releaseMappedPages(const void* data, size_t bytes) {
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<uintptr_t>(data);
    // The start rounds up and the end down: with 4096-byte pages, 10000 bytes at address 5000 give
    // 8192 to 12288, one page.
    const uintptr_t begin = (at + page - 1) & ~(page - 1);
    const uintptr_t end = (at + bytes) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
}

} // namespace sk
