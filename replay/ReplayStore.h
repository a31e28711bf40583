#pragma once
// The replays kept on the device, in <data>/replays/ (owner-only): the last 10 runs, as
// run-<number>-<run id>.skreplay (the oldest removed), and the best run as best.skreplay, replaced only
// by a run of a greater score. Packing and writing happen on a thread of the store's own (inline in the
// browser, which has none), each file written to a temporary name and renamed, so a crash leaves the
// previous file whole.
//
//   ReplayStore store(app.dataPath() + "/replays", &rt.log());
//   store.add(std::move(run));                       // from the recorder's sink
//   if (auto best = ReplayStore::bestRun(folder)) { best->bytes, best->runId, best->score }

#include "platform/core/DeviceLog.h"
#include "replay/RunRecorder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sk::replay {

class ReplayStore {
public:
    static constexpr std::size_t kKeptRuns = 10;
    static constexpr const char* kBestFile = "best.skreplay";
    enum class Writing { OwnThread, Inline };

    /// `log` (may be null) gets a line for every file that cannot be written; it must outlive the store.
    ReplayStore(std::string folder, DeviceLog* log, Writing writing = Writing::OwnThread);
    /// Writes what is queued, then ends the thread.
    ~ReplayStore();
    ReplayStore(const ReplayStore&) = delete;
    ReplayStore& operator=(const ReplayStore&) = delete;

    /// Queues a finished run; returns at once.
    void add(RecordedRun run);
    /// Waits until every queued run is written (tests, and before the program ends).
    void flush();
    const std::string& folder() const { return m_folder; }

    struct BestRun {
        std::vector<std::uint8_t> bytes;
        std::string runId;
        std::int64_t score = 0;
    };
    /// The kept best run of `folder` (a file that does not read as a replay counts as none).
    static std::optional<BestRun> bestRun(const std::string& folder);
    /// The kept runs, oldest first (full paths).
    static std::vector<std::string> keptRuns(const std::string& folder);

private:
    void write(const RecordedRun& run);
    void loop();

    std::string m_folder;
    DeviceLog* m_log;
    bool m_ownThread;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<RecordedRun> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

/// Writes `bytes` to `path` through a temporary file in the same folder and a rename, created 0600; false
/// with `why` set when it could not be written whole.
bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why);
/// The whole file, or nullopt when it cannot be read or is larger than a replay may be.
std::optional<std::vector<std::uint8_t>> readReplayFile(const std::string& path, std::string* why = nullptr);

} // namespace sk::replay
