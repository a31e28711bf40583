#pragma once
// How freed memory goes back to the system. The C library's allocator gives a large block pages of its
// own, returned when the block is freed; but each time such a block is freed it raises the size it
// calls large, so that later blocks of that size come from the shared heap, whose freed memory mostly
// stays with the process. A game that frees a screen's cached pictures when another screen shows wants
// that memory back.

#include <cstddef>

namespace sk {

/// Blocks of at least this many bytes get pages of their own.
constexpr size_t kOwnPagesBlockBytes = size_t{128} << 10;

/// Fixes the size of blocks that get pages of their own at kOwnPagesBlockBytes (and gives free memory
/// at the top of the heap back beyond that), so a large block freed goes back to the system at once,
/// however large the blocks freed before it. Call once at start-up; does nothing where the allocator
/// has no such settings.
void returnLargeFreedBlocks();

} // namespace sk
