#pragma once
// Opening the files the program reads, whoever made them: only a regular file is opened (a FIFO, a
// device or a folder in its place is refused at once, never waited on), and only up to a size the
// caller names, so a wrong path (`/dev/zero`, a fifo, a huge file) costs a clear message, not a hang
// or all memory.

#include <cstdint>
#include <cstdio>
#include <string>

namespace sk {

/// Opens `path` for reading ("rb") when it is a regular file of at most `maxBytes`; its size in `size`.
/// nullptr with `why` set ("<path>: not a regular file", "<path>: 3 GB is more than the 1 MB a ... may
/// hold", the system's reason) and errno set (EINVAL for not a regular file, EFBIG for too large)
/// otherwise. Never blocks on a FIFO or device.
std::FILE* openRegularFile(const std::string& path, uint64_t maxBytes, std::string& why,
                           uint64_t* size = nullptr);

/// The whole content of the regular file `path` of at most `maxBytes` in `out` (also when it grows while
/// read); false with `why` set otherwise, `out` left as it was.
bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& out, std::string& why);

/// "12 KB", "3 MB": a byte count for messages.
std::string byteCount(uint64_t bytes);

} // namespace sk
