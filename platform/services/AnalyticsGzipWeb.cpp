// The browser build has no zlib: analytics batches go uncompressed (the service takes both), each
// body within the same 64 KiB. The desktop uses AnalyticsGzip.cpp.

#include "platform/services/AnalyticsUploader.h"

namespace sk {

std::optional<std::string> gzipCompress(std::string_view /*data*/) {
    return std::nullopt;
}

} // namespace sk
