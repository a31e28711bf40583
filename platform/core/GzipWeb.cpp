// The browser build has no zlib: what would be compressed goes as it is (the analytics batches stay within
// the same 64 KiB either way, and the service takes both).

#include "platform/core/Gzip.h"

namespace sk {

std::optional<std::string> gzipCompress(std::string_view /*data*/, int /*level*/) {
    return std::nullopt;
}

} // namespace sk
