#include "platform/render/FontFile.h"

// The browser's files live in memory: a mapping would only be another copy, so the fonts are read whole.

namespace sk {

void* mapFontFile(const std::string&, size_t&) {
    return nullptr;
}

void unmapFontFile(void*, size_t) {}

} // namespace sk
