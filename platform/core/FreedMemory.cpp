/*
 * Pins two glibc malloc thresholds to one size; setting either switches off their automatic
 * adjustment.
 */
#include "platform/core/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sk {

void returnLargeFreedBlocks() {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnPagesBlockBytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kOwnPagesBlockBytes));
#endif
}

} // namespace sk
