#include "platform/core/MappedFile.h"

// The browser's files live in memory: a mapping would only be another copy, so nothing is mapped.

namespace sk {

std::shared_ptr<const void> mapFileReadOnly(int, size_t&) {
    return nullptr;
}

bool mappingDamaged(const std::shared_ptr<const void>&) {
    return false;
}

uint64_t damagedMappings() {
    return 0;
}

void releaseMappedPages(const void*, size_t) {}

} // namespace sk
