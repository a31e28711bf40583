#pragma once
// Everything the service keeps: players (a hash of each secret, never the secret), the submission queue
// with each run's replay, and the boards. One class over either engine (Database.h); the schema is
// brought to the program's version at start by numbered migrations.
//
// A board keeps, for each period (all time, each UTC day, each ISO week), the best verified score of
// each player, ordered best first by an index. A player's rank is 1 + the number of players with a
// higher score, read from counts kept per score range at 7 levels of 256 (bits 0-7, 8-15, ... of the
// score): the players above a score are, at each level, those in the ranges above its own range under
// the same parent, so a rank reads at most 7 x 255 small rows whatever the number of players.

#include "service/Database.h"
#include "service/Events.h"
#include "service/Periods.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sk::service {

/// Scores are whole numbers from 0 to 2^53 - 1 (what a JSON number carries exactly).
inline constexpr std::int64_t kMaxScore = (std::int64_t{1} << 53) - 1;

struct Player {
    std::string id;
    std::string name;
    std::vector<std::uint8_t> secretHash;
};

enum class SubmissionState { Queued, Verified, Refused };
const char* stateName(SubmissionState s);

struct Submission {
    std::string id;
    std::string playerId;
    std::string board;
    std::string runId;
    std::int64_t claimedScore = 0;
    SubmissionState state = SubmissionState::Queued;
    std::string reasonCode; ///< when refused: a snake_case code
    std::string reason;     ///< when refused: a sentence
    std::int64_t score = 0; ///< the verified score (the claimed one until then)
    std::int64_t frames = 0;
    std::int64_t createdAt = 0; ///< Unix milliseconds
    int attempts = 0;
};

/// A submission taken from the queue by a verification worker, with its replay.
struct ClaimedSubmission {
    Submission submission;
    std::vector<std::uint8_t> replay;
};

struct BoardEntry {
    std::int64_t rank = 0;
    std::string playerId;
    std::string name;
    std::int64_t score = 0;
    std::int64_t frames = 0;
    std::int64_t date = 0; ///< Unix milliseconds of the run's submission
    std::string submissionId;
};

struct AroundResult {
    std::optional<BoardEntry> player; ///< none when the player has no score in the period
    std::vector<BoardEntry> entries;  ///< the n above, the player, the n below, best first
};

struct NewSubmission {
    std::string playerId;
    std::string board;
    std::string runId;
    std::int64_t claimedScore = 0;
    std::vector<std::uint8_t> replay;
};

/// One analytics batch of one player.
struct EventBatch {
    std::string playerId;
    std::string batchId;
    std::vector<EventRow> events;
};

struct EventBatchOutcome {
    std::int64_t accepted = 0; ///< events of the batch (of its first sending when a duplicate)
    bool duplicate = false;
};

class Storage {
public:
    /// Opens the database and applies the migrations it lacks. Throws StorageError.
    Storage(const std::string& address, std::size_t maxConnections);
    ~Storage();

    Dialect dialect() const { return m_pool->dialect(); }
    SqlPool& pool() { return *m_pool; }
    /// The newest schema version this program knows, and the one the database is at.
    static int latestSchemaVersion();
    int schemaVersion();

    void createPlayer(const Player& player, std::int64_t now);
    std::optional<Player> findPlayer(const std::string& id);
    bool renamePlayer(const std::string& id, const std::string& name);

    /// Queues a submission unless the player already sent this run (the run id is the idempotency
    /// key); either way returns the submission that holds the run, and whether this call made it.
    std::pair<Submission, bool> submit(const NewSubmission& s, const std::string& newId, std::int64_t now);
    std::optional<Submission> findSubmission(const std::string& id);
    /// The replay of a verified submission; nullopt for any other.
    std::optional<std::vector<std::uint8_t>> verifiedReplay(const std::string& submissionId);

    /// Takes the oldest queued submission that no worker holds, and holds it until `now + leaseMillis`
    /// (a worker that dies lets its claim run out and another takes the submission again).
    std::optional<ClaimedSubmission> claim(std::int64_t now, std::int64_t leaseMillis);
    /// Records a verified run: the submission and the player's best in each of its periods. False when
    /// the submission was no longer queued (another worker finished it).
    bool completeVerified(const Submission& s, std::int64_t score, std::int64_t frames, std::int64_t now);
    bool completeRefused(const std::string& submissionId, const std::string& code, const std::string& reason,
                         std::int64_t now);
    std::int64_t queuedCount();

    std::vector<BoardEntry> top(const std::string& board, const std::string& periodKey, int limit);
    AroundResult around(const std::string& board, const std::string& periodKey, const std::string& playerId,
                        int n);
    /// 1 + the number of players with a higher score in the period.
    std::int64_t rankOf(const std::string& board, const std::string& periodKey, std::int64_t score);
    /// Rank among the scores recorded, read through a connection already lent (within a transaction).
    static std::int64_t rankOf(SqlConnection& c, const std::string& board, const std::string& periodKey,
                               std::int64_t score);

    /// Stores many players and their bests in one period at once, as if each had sent a verified run
    /// (a board's import, and the tests and benchmarks that need a large board).
    void importBests(const std::string& board, const std::string& periodKey,
                     const std::vector<BoardEntry>& entries);

    /// Stores the batches in one transaction: each batch whole, or nothing of it when the player's batch
    /// id is already stored (then `duplicate` and the count first stored). Throws StorageError.
    std::vector<EventBatchOutcome> storeEventBatches(std::span<const EventBatch* const> batches,
                                                     std::int64_t now);

private:
    void migrate();
    std::unique_ptr<SqlPool> m_pool;
};

} // namespace sk::service
