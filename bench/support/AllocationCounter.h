/*
 * Each replaced operator new goes through one of two helpers, which add one to a shared atomic
 * counter and then take memory from the C allocator. The throwing forms pass the result through a
 * null check, while the nothrow forms return it as it is. The operator delete forms give the
 * memory back and leave the counter alone, so it is a running total and not a count of live
 * blocks. Code that calls malloc directly is not counted.
 */
#pragma once
// Counts heap allocations in a benchmark program by replacing the global allocation functions.
// Include this header in exactly one source file of the program (a benchmark is one file), then read
// skbench::allocationCount() before and after the timed work.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace skbench {
// Relaxed order is enough because the counter guards no other data; each increment is still atomic
// across threads.
inline std::atomic<uint64_t> g_allocations{0};
/// Allocations made so far by this process.
inline uint64_t allocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}
} // namespace skbench

namespace {
using skbench::g_allocations;

void* countedAlloc(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which orThrow would take for a failure, so an empty request asks
    // for one byte.
    return std::malloc(n ? n : 1);
}
void* countedAlignedAlloc(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto al = static_cast<std::size_t>(a);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc traditionally requires:
    // 100 bytes at 64 become 163 / 64 * 64 = 128.
    return std::aligned_alloc(al, (n + al - 1) / al * al);
}
void* orThrow(void* p) {
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}
} // namespace

void* operator new(std::size_t n) {
    return orThrow(countedAlloc(n));
}
void* operator new[](std::size_t n) {
    return orThrow(countedAlloc(n));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return countedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return countedAlloc(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return orThrow(countedAlignedAlloc(n, a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return orThrow(countedAlignedAlloc(n, a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAlignedAlloc(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAlignedAlloc(n, a);
}
// std::free takes blocks from both malloc and aligned_alloc, so the size and alignment arguments
// of the other forms can be ignored.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
