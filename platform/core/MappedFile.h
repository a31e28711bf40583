#pragma once
// Files mapped read-only where the build can map files (MappedFileDesktop.cpp): their pages are read in
// from the system's file cache only when used, and unused ones can be given back and read again later,
// so data kept in a file that is never changed in place costs memory only while it is in use. The
// browser build maps nothing (MappedFileWeb.cpp); its callers read the data into memory instead.

#include <cstddef>
#include <memory>

namespace sk {

/// The whole of the open file `fd` mapped read-only, its length in `size`, unmapped when the last holder
/// lets go (the descriptor may be closed at once). Null, `size` untouched, when the file is empty or
/// cannot be mapped, or the build has no mappings.
std::shared_ptr<const void> mapFileReadOnly(int fd, size_t& size);

/// Gives back to the system the memory pages lying wholly inside [data, data + bytes) of a read-only
/// file mapping; they are read from the file again when next touched. Nothing is lost, since such
/// pages are never written.
void releaseMappedPages(const void* data, size_t bytes);

} // namespace sk
