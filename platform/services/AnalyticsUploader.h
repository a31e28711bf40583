#pragma once
// Sends the analytics lines to the game service (POST /v1/events on "service.base-url") in batches:
// the lines written while the privacy consent is given are gathered, and every 30 s, at game over
// (flush) and when the program ends they become batches of at most 5000 lines and 1 MiB, whose body
// (gzip where the build has zlib) is at most 64 KiB. A batch is written to the data folder before it
// is sent, as "analytics-batch-<sequence>-<batch id>-<lines>.ndjson[.gz]", so it survives a kill and
// is sent at the next start; its id (X-Batch-Id) is kept in its name, so the service takes a batch
// sent again after a lost answer only once. At most 64 batches wait (setMaxQueued): past that
// the oldest is dropped, and the batches and lines dropped (also those the service refused outright,
// 400/413/415) are told in an "analytics_dropped" event once the service takes a batch again.
//
// One batch is in flight at a time, oldest first, through the HTTP client (nothing waits on the
// network) with the account of the game's service client (made after consent when there is none).
// 401 makes a new account; 429, 5xx and no answer wait with back-off (doubling from 5 s up to 10 min,
// jittered, or the reply's Retry-After). Nothing is sent without consent. Batches are made and the
// files written between frames (onBetweenFrames), never inside a frame.

#include "platform/scene/Runtime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace sk {

class Analytics;
class HttpRequest;

class AnalyticsUploader : public System {
public:
    static constexpr double kBatchSeconds = 30;
    static constexpr size_t kMaxBatchLines = 5000;
    static constexpr size_t kMaxBatchRaw = 1024 * 1024;
    static constexpr size_t kMaxBatchBody = 64 * 1024;
    static constexpr int kDefaultMaxQueued = 64;
    static constexpr double kFirstBackoff = 5;
    static constexpr double kMaxBackoff = 600;
    static constexpr const char* kFilePrefix = "analytics-batch-";
    static constexpr const char* kDroppedFile = "analytics-dropped";

    /// Takes the lines `analytics` writes with consent; keeps its batches in `folder`.
    AnalyticsUploader(Runtime& rt, Analytics& analytics, std::string folder);
    /// Writes what is gathered as batches, for the next start.
    ~AnalyticsUploader() override;
    AnalyticsUploader(const AnalyticsUploader&) = delete;
    AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

    /// Makes batches of what is gathered between the next frames and sends them as soon as it can.
    void flush() { m_flushWanted = true; }
    /// Batches waiting on disk (the one in flight included).
    size_t queued() const { return m_queue.size(); }
    /// Lines gathered and not in a batch yet.
    size_t pendingLines() const { return m_pendingLines; }
    /// Batches the service took.
    int sent() const { return m_sent; }
    /// The clock for batching and back-off, in seconds (tests step it; by default the steady clock).
    void setClock(std::function<double()> now) { m_now = std::move(now); }
    /// Batches kept on disk at most (64).
    void setMaxQueued(size_t batches) { m_maxQueued = batches > 0 ? batches : 1; }

    void onStage(FrameStage stage) override;
    void onBetweenFrames() override;

private:
    struct Batch {
        std::string file; ///< name in the folder
        std::string id;   ///< 32 hex digits
        uint64_t sequence = 0;
        size_t lines = 0;
        bool gzip = false;
    };
    double now() const;
    void take(std::string_view line);
    void seal();
    void writeBatch(std::string_view lines, size_t count);
    void loadQueue();
    void dropOldest();
    void countDropped(uint64_t batches, uint64_t lines);
    void saveDropped();
    void startSend();
    void finishSend();
    void backOff(long retryAfterSeconds);

    Runtime& m_rt;
    Analytics& m_analytics;
    std::string m_folder;
    std::function<double()> m_now;
    size_t m_maxQueued = kDefaultMaxQueued;

    std::string m_pending;
    size_t m_pendingLines = 0;
    double m_firstPendingAt = -1;
    bool m_flushWanted = false;

    std::deque<Batch> m_queue;
    uint64_t m_nextSequence = 1;
    uint64_t m_droppedBatches = 0;
    uint64_t m_droppedLines = 0;

    std::shared_ptr<HttpRequest> m_request;
    double m_backoff = 0;
    double m_nextTry = 0;
    int m_sent = 0;
    std::mt19937 m_jitter; ///< its own generator: the game's seeded one must not move
    bool m_loggedNoService = false;
};

} // namespace sk
