#include "platform/core/MappedFile.h"

// The browser's files live in memory: a mapping would only be another copy, so nothing is mapped.

namespace sk {

std::shared_ptr<const void> mapFileReadOnly(int, size_t&) {
    return nullptr;
}

void releaseMappedPages(const void*, size_t) {}

} // namespace sk
