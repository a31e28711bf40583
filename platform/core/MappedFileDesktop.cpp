#include "platform/core/MappedFile.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sk {

namespace {

/// One guarded mapping. The bus-error handler reads these without a lock (it may run on any thread, in
/// the middle of anything), so each field is an atomic and a slot is published by its start address:
/// the length is stored before it and the start cleared before the slot is given up.
struct Guarded {
    std::atomic<uintptr_t> begin{0};
    std::atomic<size_t> length{0};
    std::atomic<bool> damaged{false};
};

constexpr size_t kSlots = 256;
std::array<Guarded, kSlots> guarded;
std::atomic<uint64_t> damageCount{0};
std::mutex slotsMutex; // taken only to claim and free slots, never in the handler
struct sigaction previousAction {};

void onBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Guarded& g : guarded) {
        const uintptr_t begin = g.begin.load(std::memory_order_acquire);
        const size_t length = g.length.load(std::memory_order_acquire);
        if (begin != 0 && at >= begin && at - begin < length) {
            // Zero pages in place of the whole file: the faulting read is retried and reads zero, and so
            // does every later one, so the damaged data costs one asset, not the process.
            void* p = ::mmap(reinterpret_cast<void*>(begin), length, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (p != MAP_FAILED) {
                if (!g.damaged.exchange(true, std::memory_order_acq_rel)) {
                    damageCount.fetch_add(1, std::memory_order_relaxed);
                }
                return;
            }
            break;
        }
    }
    // Not one of ours: what would have happened without this handler happens.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(sig, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN &&
        previousAction.sa_handler != nullptr) {
        previousAction.sa_handler(sig);
        return;
    }
    ::signal(SIGBUS, SIG_DFL); // the read is retried, faults again, and ends the process as before
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

Guarded* claim(uintptr_t begin, size_t length) {
    std::lock_guard lock(slotsMutex);
    for (Guarded& g : guarded) {
        if (g.begin.load(std::memory_order_relaxed) == 0) {
            g.damaged.store(false, std::memory_order_relaxed);
            g.length.store(length, std::memory_order_release);
            g.begin.store(begin, std::memory_order_release);
            return &g;
        }
    }
    return nullptr;
}

Guarded* find(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (Guarded& g : guarded) {
        if (at != 0 && g.begin.load(std::memory_order_acquire) == at) {
            return &g;
        }
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const void> mapFileReadOnly(int fd, size_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        return nullptr;
    }
    installHandler();
    const auto length = static_cast<size_t>(st.st_size);
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    static const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t span = (length + page - 1) / page * page;
    Guarded* slot = claim(reinterpret_cast<uintptr_t>(p), span);
    if (slot == nullptr) {
        ::munmap(p, length);
        return nullptr;
    }
    size = length;
    return std::shared_ptr<const void>(p, [length, slot](const void* q) {
        {
            std::lock_guard lock(slotsMutex);
            slot->begin.store(0, std::memory_order_release);
        }
        ::munmap(const_cast<void*>(q), length);
    });
}

bool mappingDamaged(const std::shared_ptr<const void>& mapping) {
    const Guarded* g = find(mapping.get());
    return g != nullptr && g->damaged.load(std::memory_order_acquire);
}

uint64_t damagedMappings() {
    return damageCount.load(std::memory_order_relaxed);
}

void releaseMappedPages(const void* data, size_t bytes) {
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<uintptr_t>(data);
    // The start rounds up and the end down: with 4096-byte pages, 10000 bytes at address 5000 give
    // 8192 to 12288, one page.
    const uintptr_t begin = (at + page - 1) & ~(page - 1);
    const uintptr_t end = (at + bytes) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
}

} // namespace sk
