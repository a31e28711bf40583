#pragma once
// The verification workers: threads that take queued submissions from the database (so submissions
// queued before a restart, or by another instance, are taken too), play each run again under the frame
// budget, and record it on its board or refuse it with a reason. A run that was claimed too often
// without an outcome (a worker that died on it each time) is refused rather than tried for ever.

#include "service/ReplayCheck.h"
#include "service/Storage.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sk::service {

struct VerifyOptions {
    int threads = 1;
    std::uint64_t frameBudget = 216000;
    std::int64_t leaseMillis = 120'000;
    int pollMillis = 500;
    int maxAttempts = 3;
};

/// The outcome for one claimed submission: verified (score, frames) or refused (code, reason).
struct VerifyDecision {
    bool verified = false;
    std::int64_t score = 0;
    std::int64_t frames = 0;
    std::string code;
    std::string reason;
};
VerifyDecision decide(const ReplayCheck& check, const Submission& s, std::span<const std::uint8_t> replay,
                      std::uint64_t frameBudget);

class VerifyWorkers {
public:
    using LogFn = std::function<void(const std::string&)>;
    VerifyWorkers(Storage& storage, const ReplayCheck& check, VerifyOptions options, LogFn log);
    ~VerifyWorkers();
    void start();
    void stop();
    /// Wakes an idle worker (a submission was just queued).
    void wake();
    std::int64_t finished() const { return m_finished.load(); }

private:
    void run();
    bool workOnce();
    Storage& m_storage;
    const ReplayCheck& m_check;
    VerifyOptions m_options;
    LogFn m_log;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::uint64_t m_wakes = 0;
    std::atomic<std::int64_t> m_finished{0};
};

} // namespace sk::service
