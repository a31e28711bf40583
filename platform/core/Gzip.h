#pragma once
// gzip (RFC 1952) in memory, for request bodies and served files.

#include <optional>
#include <string>
#include <string_view>

namespace sk {

/// zlib's own default trade-off between speed and size.
inline constexpr int kGzipDefaultLevel = -1;

/// `data` gzip-compressed at `level` (1 fastest .. 9 smallest, or kGzipDefaultLevel); nullopt when the
/// compressor fails or the build has none (the browser, whose bodies then go as they are).
std::optional<std::string> gzipCompress(std::string_view data, int level = kGzipDefaultLevel);

} // namespace sk
