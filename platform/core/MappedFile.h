#pragma once
// Files mapped read-only where the build can map files (MappedFileDesktop.cpp): their pages are read in
// from the system's file cache only when used, and unused ones can be given back and read again later,
// so data kept in a file that is never changed in place costs memory only while it is in use. The
// browser build maps nothing (MappedFileWeb.cpp); its callers read the data into memory instead.
//
// A mapped file that is cut short while mapped (another program truncates it, the disk drops it) would
// end the process with a bus error on the next read of a page past its new end. Every mapping made here
// is guarded instead: the first such fault replaces the whole mapping with zero pages, so the reader
// sees zeros (a transparent image, silence) and goes on, and the mapping is marked damaged for its
// owner to notice (mappingDamaged) and make the data again.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sk {

/// The whole of the open file `fd` mapped read-only, its length in `size`, unmapped when the last holder
/// lets go (the descriptor may be closed at once). Null, `size` untouched, when the file is empty, not a
/// regular file or cannot be mapped, the build has no mappings, or too many guarded mappings are held
/// (the caller reads the data instead).
std::shared_ptr<const void> mapFileReadOnly(int fd, size_t& size);

/// True once a read of the mapping (made by mapFileReadOnly) found its file cut short: from then on
/// the mapping reads as zeros. False for null or any other pointer.
bool mappingDamaged(const std::shared_ptr<const void>& mapping);

/// How many guarded mappings have been found damaged in this process so far; cheap enough to poll.
uint64_t damagedMappings();

/// Gives back to the system the memory pages lying wholly inside [data, data + bytes) of a read-only
/// file mapping; they are read from the file again when next touched. Nothing is lost, since such
/// pages are never written.
void releaseMappedPages(const void* data, size_t bytes);

} // namespace sk
