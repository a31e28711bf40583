/*
 * Judges queued runs on background threads. Each thread claims one submission from the database
 * under a lease, has decide() play its replay, and stores the verdict before claiming the next.
 * The stop flag and the wake counter are shared under one mutex; they only tell idle threads when
 * to look again, while the claim settles which thread gets which submission.
 */
#include "service/VerifyWorkers.h"

#include "service/Periods.h"

#include <chrono>

namespace sk::service {

// The header, simulation version and run id are checked before anything is played, so a replay
// that fails there costs no frames. The first failing check gives the refusal its code.
VerifyDecision decide(const ReplayCheck& check, const Submission& s, std::span<const std::uint8_t> replay,
                      std::uint64_t frameBudget) {
    VerifyDecision d;
    // Score and frames are still 0 at each refusal, because they are set only after the last check
    // has passed.
    const auto refuse = [&](const char* code, std::string reason) {
        d.verified = false;
        d.code = code;
        d.reason = std::move(reason);
        return d;
    };
    std::string error;
    const auto facts = check.readHeader(replay, &error);
    if (!facts) {
        return refuse("bad_file", "the replay cannot be read: " + error);
    }
    if (facts->simulationVersion != check.simulationVersion()) {
        return refuse("wrong_version", "the run was played on another simulation version (" +
                                           std::to_string(facts->simulationVersion) +
                                           "; this service plays " +
                                           std::to_string(check.simulationVersion()) + ")");
    }
    if (facts->runId != s.runId) {
        return refuse("other_run", "the replay is of another run");
    }
    const ReplayVerdict v = check.verify(replay, frameBudget);
    switch (v.status) {
    case ReplayVerdict::Status::Matches:
        break;
    case ReplayVerdict::Status::Differs:
        return refuse("differs", "playing the run again does not give the same result: " + v.message);
    case ReplayVerdict::Status::BadFile:
        return refuse("bad_file", "the replay cannot be read: " + v.message);
    case ReplayVerdict::Status::WrongVersion:
        return refuse("wrong_version", "the run was played on another simulation version: " + v.message);
    case ReplayVerdict::Status::OverBudget:
        return refuse("over_budget", "the run is longer than the " + std::to_string(frameBudget) +
                                         " frames a replay may take");
    }
    // The replay library compares the run with its own header; the service also holds it to what the
    // player claimed and to the header it read.
    if (v.score != s.claimedScore || v.score != facts->score) {
        // For example, a claim of 900 for a run that plays to 850 is refused with "gives 850, not
        // 900".
        return refuse("score_differs", "playing the run again gives " + std::to_string(v.score) + ", not " +
                                           std::to_string(s.claimedScore));
    }
    // An equal score is not enough: a run can reach the same number by another course, so the
    // final world and the length must agree with the header too.
    if (v.worldHash != facts->worldHash || v.frames != facts->frames) {
        return refuse("differs", "playing the run again does not end in the recorded world");
    }
    d.verified = true;
    d.score = v.score;
    d.frames = v.frames;
    return d;
}

// Storage and check are kept by reference and must outlive this object. No thread runs until
// start().
VerifyWorkers::VerifyWorkers(Storage& storage, const ReplayCheck& check, VerifyOptions options, LogFn log)
    : m_storage(storage), m_check(check), m_options(options), m_log(std::move(log)) {}

// The threads use this object's members, and destroying a std::thread that is still joinable ends
// the program, so they are joined first.
VerifyWorkers::~VerifyWorkers() {
    stop();
}

void VerifyWorkers::start() {
    for (int i = 0; i < m_options.threads; ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

void VerifyWorkers::stop() {
    {
        // Setting the flag under the mutex keeps it from falling between a worker's test of the
        // condition and its sleep, where the notification would be missed.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads) {
        // Waits for a submission in progress to be finished. The list is cleared afterwards, so a
        // second call, such as the destructor's, joins nothing.
        t.join();
    }
    m_threads.clear();
}

void VerifyWorkers::wake() {
    {
        std::lock_guard lock(m_mutex);
        ++m_wakes;
    }
    m_cv.notify_one();
}

// Returns true when a submission was taken, whatever its outcome, and false when there was none to
// claim.
bool VerifyWorkers::workOnce() {
    const std::int64_t now = nowMillis();
    auto claimed = m_storage.claim(now, m_options.leaseMillis);
    if (!claimed) {
        return false;
    }
    const Submission& s = claimed->submission;
    // The count includes the present claim: with maxAttempts 3, counts 1 to 3 are played, and a
    // count of 4 is refused as "after 3 tries".
    if (s.attempts > m_options.maxAttempts) {
        m_storage.completeRefused(s.id, "unverifiable", "the run could not be verified", nowMillis());
        m_log("submission " + s.id + " refused: unverifiable after " + std::to_string(s.attempts - 1) +
              " tries");
        return true;
    }
    VerifyDecision d;
    try {
        // An exception here becomes a final refusal. One thrown by the storage calls outside this
        // block goes up to run() instead, and the submission stays queued.
        d = decide(m_check, s, claimed->replay, m_options.frameBudget);
    } catch (const std::exception& e) {
        d = VerifyDecision{false, 0, 0, "unverifiable", "the run could not be verified"};
        m_log(std::string("verification of ") + s.id + " failed: " + e.what());
    }
    if (d.verified) {
        m_storage.completeVerified(s, d.score, d.frames, nowMillis());
        m_log("submission " + s.id + " verified: score " + std::to_string(d.score));
    } else {
        m_storage.completeRefused(s.id, d.code, d.reason, nowMillis());
        m_log("submission " + s.id + " refused: " + d.code);
    }
    ++m_finished;
    return true;
}

void VerifyWorkers::run() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
            // Copied before the queue is read, so a wake during workOnce() is not lost: with seen
            // at 4, a wake makes the counter 5 and the wait below ends at once.
            seen = m_wakes;
        }
        bool didWork = false;
        try {
            didWork = workOnce();
        } catch (const std::exception& e) {
            // The claim runs out and the submission is taken again later.
            m_log(std::string("verification worker: ") + e.what());
        }
        if (didWork) {
            continue;
        }
        std::unique_lock lock(m_mutex);
        // The timeout also finds work that no wake() announces here: submissions queued by another
        // instance and claims whose lease ran out.
        m_cv.wait_for(lock, std::chrono::milliseconds(m_options.pollMillis),
                      [&] { return m_stop || m_wakes != seen; });
    }
}

} // namespace sk::service
