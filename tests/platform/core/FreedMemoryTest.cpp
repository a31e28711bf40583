#include "platform/core/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define SKARVEL_TEST_ALLOCATOR 1
#endif

TEST(FreedMemory, ALargeBlockFreedAfterALargerOneStillGoesBackToTheSystem) {
#if defined(SKARVEL_TEST_ALLOCATOR)
    sk::returnLargeFreedBlocks();
    // A large picture freed, then a smaller one (still above the fixed size) made and freed: both had
    // pages of their own, so nothing of them stays with the process.
    const auto ownPages = [] { return mallinfo2().hblkhd; };
    const size_t before = ownPages();
    void* big = std::malloc(size_t{4} << 20);
    std::memset(big, 1, size_t{4} << 20);
    EXPECT_GE(ownPages(), before + (size_t{4} << 20));
    std::free(big);
    void* smaller = std::malloc(size_t{1} << 20);
    std::memset(smaller, 2, size_t{1} << 20);
    EXPECT_GE(ownPages(), before + (size_t{1} << 20)) << "a block of 1 MiB came from the shared heap";
    std::free(smaller);
    EXPECT_LT(ownPages(), before + sk::kOwnPagesBlockBytes);
#else
    GTEST_SKIP() << "the C library's allocator is not the one in use";
#endif
}
