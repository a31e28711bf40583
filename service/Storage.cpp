/*
 * Stores players, submitted runs and leaderboards through connections leased from a pool. The
 * constructor brings the schema up to date before any other method can run. A run enters the queue
 * through submit, is leased to a worker by claim, and leaves through completeVerified or
 * completeRefused. A verified or imported run goes through offerBest, which updates best_scores
 * and collects changes for score_counts; both tables must change in one transaction, because the
 * lists are read from the first and rankOf computes ranks from the second.
 */
#include "service/Storage.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace sk::service {

namespace {

// kCountAbove spells out one range for each level, so a change here needs a matching change to
// that statement and to the counts already stored.
constexpr int kLevels = 7; // 7 x 8 bits cover every score up to 2^53

// The schema, one entry per version. Never edit a released entry: add the next one.
struct Migration {
    // Compared with the highest version recorded in the database; entries above it are run.
    int version;
    const char* sqlite;
    const char* postgres;
};

// A queued run is free when claim_until has passed, and the default 0 makes a new one free at
// once. UNIQUE (player_id, run_id) is what lets submit recognise a run sent again. In best_scores,
// ord holds the negated score, so one ascending index lists the highest score first, then the
// earliest run, then the player id. In score_counts, n is the number of players whose best falls
// into a bucket, and a bucket at one level spans 256 of the level below.
#define SK_SCHEMA_V1(BLOB)                                                                                   \
    "CREATE TABLE players ("                                                                                 \
    "  id TEXT PRIMARY KEY,"                                                                                 \
    "  secret_hash " BLOB " NOT NULL,"                                                                       \
    "  name TEXT NOT NULL,"                                                                                  \
    "  created_at BIGINT NOT NULL);"                                                                         \
    "CREATE TABLE submissions ("                                                                             \
    "  id TEXT PRIMARY KEY,"                                                                                 \
    "  player_id TEXT NOT NULL REFERENCES players(id),"                                                      \
    "  board TEXT NOT NULL,"                                                                                 \
    "  run_id TEXT NOT NULL,"                                                                                \
    "  claimed_score BIGINT NOT NULL,"                                                                       \
    "  replay " BLOB " NOT NULL,"                                                                            \
    "  state TEXT NOT NULL,"                                                                                 \
    "  reason_code TEXT,"                                                                                    \
    "  reason TEXT,"                                                                                         \
    "  score BIGINT,"                                                                                        \
    "  frames BIGINT,"                                                                                       \
    "  created_at BIGINT NOT NULL,"                                                                          \
    "  claim_until BIGINT NOT NULL DEFAULT 0,"                                                               \
    "  attempts INTEGER NOT NULL DEFAULT 0,"                                                                 \
    "  finished_at BIGINT,"                                                                                  \
    "  UNIQUE (player_id, run_id));"                                                                         \
    "CREATE INDEX submissions_queue ON submissions (created_at) WHERE state = 'queued';"                     \
    "CREATE TABLE best_scores ("                                                                             \
    "  board TEXT NOT NULL,"                                                                                 \
    "  period TEXT NOT NULL,"                                                                                \
    "  player_id TEXT NOT NULL REFERENCES players(id),"                                                      \
    "  ord BIGINT NOT NULL,"                                                                                 \
    "  score BIGINT NOT NULL,"                                                                               \
    "  frames BIGINT NOT NULL,"                                                                              \
    "  created_at BIGINT NOT NULL,"                                                                          \
    "  submission_id TEXT NOT NULL,"                                                                         \
    "  PRIMARY KEY (board, period, player_id));"                                                             \
    "CREATE INDEX best_scores_order ON best_scores (board, period, ord, created_at, player_id);"             \
    "CREATE TABLE score_counts ("                                                                            \
    "  board TEXT NOT NULL,"                                                                                 \
    "  period TEXT NOT NULL,"                                                                                \
    "  level INTEGER NOT NULL,"                                                                              \
    "  bucket BIGINT NOT NULL,"                                                                              \
    "  n BIGINT NOT NULL,"                                                                                   \
    "  PRIMARY KEY (board, period, level, bucket));"

// Analytics events: one table read by day (the report's ranges), and the batches already taken per
// player (a batch sent again after the game was killed before the answer is not stored twice).
#define SK_SCHEMA_V2(PARAMS)                                                                                 \
    "CREATE TABLE event_batches ("                                                                           \
    "  player_id TEXT NOT NULL REFERENCES players(id),"                                                      \
    "  batch_id TEXT NOT NULL,"                                                                              \
    "  events INTEGER NOT NULL,"                                                                             \
    "  received_at BIGINT NOT NULL,"                                                                         \
    "  PRIMARY KEY (player_id, batch_id));"                                                                  \
    "CREATE TABLE events ("                                                                                  \
    "  day BIGINT NOT NULL,"                                                                                 \
    "  player_id TEXT NOT NULL,"                                                                             \
    "  batch_id TEXT NOT NULL,"                                                                              \
    "  name TEXT NOT NULL,"                                                                                  \
    "  at_ms BIGINT NOT NULL,"                                                                               \
    "  session TEXT NOT NULL,"                                                                               \
    "  frame BIGINT NOT NULL,"                                                                               \
    "  install TEXT,"                                                                                        \
    "  params " PARAMS " NOT NULL);"                                                                         \
    "CREATE INDEX events_by_day ON events (day, name);"

// Kept in ascending order of version: migrate runs the entries as they stand and
// latestSchemaVersion takes the last one. The macro arguments are the column types that differ
// between the engines.
const Migration kMigrations[] = {
    {1, SK_SCHEMA_V1("BLOB"), SK_SCHEMA_V1("BYTEA")},
    {2, SK_SCHEMA_V2("TEXT"), SK_SCHEMA_V2("JSONB")},
};
#undef SK_SCHEMA_V2
#undef SK_SCHEMA_V1

// readSubmission reads these twelve columns by position, 0 to 11, and the claim statements add the
// replay as column 12. A new column moves those indexes.
#define SK_SUBMISSION_COLUMNS                                                                                \
    "id, player_id, board, run_id, claimed_score, state, reason_code, reason, score, frames, created_at, "   \
    "attempts"

// The first number of a statement is its id, by which the SQLite connection caches the prepared
// form, so no two statements here may share one.
const SqlStatement kCreateVersions{
    1,
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)"};
// COALESCE turns the null maximum of an empty table into 0, so a new database gets every
// migration.
const SqlStatement kSchemaVersion{2,
                                  "SELECT CAST(COALESCE(MAX(version), 0) AS BIGINT) FROM schema_migrations"};
const SqlStatement kAddVersion{3, "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)"};
const SqlStatement kInsertPlayer{
    10, "INSERT INTO players (id, secret_hash, name, created_at) VALUES ($1, $2, $3, $4)"};
const SqlStatement kFindPlayer{11, "SELECT id, name, secret_hash FROM players WHERE id = $1"};
const SqlStatement kRenamePlayer{12, "UPDATE players SET name = $2 WHERE id = $1"};
// Run only for its row lock, which PostgreSQL holds until the transaction ends.
const SqlStatement kLockPlayerPostgres{13, "SELECT 1 FROM players WHERE id = $1 FOR UPDATE"};
// A run already stored for this player is left as it is and the statement reports no change, which
// is how submit tells a new run from a repeated one.
const SqlStatement kInsertSubmission{
    20, "INSERT INTO submissions (id, player_id, board, run_id, claimed_score, replay, state, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, 'queued', $7) ON CONFLICT (player_id, run_id) DO NOTHING"};
const SqlStatement kSubmissionByRun{21, "SELECT " SK_SUBMISSION_COLUMNS
                                        " FROM submissions WHERE player_id = $1 AND run_id = $2"};
const SqlStatement kSubmissionById{22, "SELECT " SK_SUBMISSION_COLUMNS " FROM submissions WHERE id = $1"};
// The state is part of the condition, so the replay of a queued or refused run reads as not found.
const SqlStatement kVerifiedReplay{23, "SELECT replay FROM submissions WHERE id = $1 AND state = 'verified'"};
// Choosing and leasing happen in one statement, so SQLite's single writer cannot give two workers
// the same row. The state stays 'queued': if a worker dies, its lease runs out and the run is
// picked up again, with attempts one higher.
const SqlStatement kClaimSqlite{
    24, "UPDATE submissions SET claim_until = $1, attempts = attempts + 1 WHERE id = ("
        "SELECT id FROM submissions WHERE state = 'queued' AND claim_until < $2 ORDER BY created_at LIMIT 1) "
        "RETURNING " SK_SUBMISSION_COLUMNS ", replay"};
// Workers of several instances take different submissions without waiting on each other.
const SqlStatement kClaimPostgres{
    25, "UPDATE submissions SET claim_until = $1, attempts = attempts + 1 WHERE id = ("
        "SELECT id FROM submissions WHERE state = 'queued' AND claim_until < $2 ORDER BY created_at LIMIT 1 "
        "FOR UPDATE SKIP LOCKED) RETURNING " SK_SUBMISSION_COLUMNS ", replay"};
// The test for 'queued' lets a run be finished once. A worker whose lease ran out may report after
// another has finished the run, and then changes no row.
const SqlStatement kCompleteVerified{
    26, "UPDATE submissions SET state = 'verified', score = $2, frames = $3, finished_at = $4 "
        "WHERE id = $1 AND state = 'queued'"};
const SqlStatement kCompleteRefused{
    27, "UPDATE submissions SET state = 'refused', reason_code = $2, reason = $3, finished_at = $4 "
        "WHERE id = $1 AND state = 'queued'"};
// Includes runs a worker is busy with, as a claim does not change the state.
const SqlStatement kQueuedCount{28, "SELECT COUNT(*) FROM submissions WHERE state = 'queued'"};
const SqlStatement kBestOf{30, "SELECT score, frames, created_at, submission_id FROM best_scores "
                               "WHERE board = $1 AND period = $2 AND player_id = $3"};
// Replaces the kept run without comparing scores; offerBest makes that comparison first.
const SqlStatement kUpsertBest{
    31,
    "INSERT INTO best_scores (board, period, player_id, ord, score, frames, created_at, submission_id) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (board, period, player_id) DO UPDATE SET "
    "ord = excluded.ord, score = excluded.score, frames = excluded.frames, created_at = excluded.created_at, "
    "submission_id = excluded.submission_id"};
// Adds to the stored number, and $5 may be negative. A bucket that falls to zero keeps its row,
// which adds nothing to a sum.
const SqlStatement kAddCount{
    32, "INSERT INTO score_counts (board, period, level, bucket, n) VALUES ($1, $2, $3, $4, $5) "
        "ON CONFLICT (board, period, level, bucket) DO UPDATE SET n = score_counts.n + excluded.n"};
// One range per level: the players above a score under the same parent range.
const SqlStatement kCountAbove{33, "SELECT CAST(COALESCE(SUM(n), 0) AS BIGINT) FROM ("
                                   "SELECT n FROM score_counts WHERE board = $1 AND period = $2 AND level = "
                                   "0 AND bucket > $3 AND bucket < $4 "
                                   "UNION ALL SELECT n FROM score_counts WHERE board = $1 AND period = $2 "
                                   "AND level = 1 AND bucket > $5 AND bucket < $6 "
                                   "UNION ALL SELECT n FROM score_counts WHERE board = $1 AND period = $2 "
                                   "AND level = 2 AND bucket > $7 AND bucket < $8 "
                                   "UNION ALL SELECT n FROM score_counts WHERE board = $1 AND period = $2 "
                                   "AND level = 3 AND bucket > $9 AND bucket < $10 "
                                   "UNION ALL SELECT n FROM score_counts WHERE board = $1 AND period = $2 "
                                   "AND level = 4 AND bucket > $11 AND bucket < $12 "
                                   "UNION ALL SELECT n FROM score_counts WHERE board = $1 AND period = $2 "
                                   "AND level = 5 AND bucket > $13 AND bucket < $14 "
                                   "UNION ALL SELECT n FROM score_counts WHERE board = $1 AND period = $2 "
                                   "AND level = 6 AND bucket > $15 AND bucket < $16 "
                                   ") AS above"};
// readEntry reads these columns by position. The name comes from players and not from the board,
// so a rename shows in the lists at once. The text ends in a space because the statements below
// append to it.
#define SK_ENTRY_SELECT                                                                                      \
    "SELECT b.player_id, p.name, b.score, b.frames, b.created_at, b.submission_id FROM best_scores b "       \
    "JOIN players p ON p.id = b.player_id WHERE b.board = $1 AND b.period = $2 "
const SqlStatement kTop{34, SK_ENTRY_SELECT "ORDER BY b.ord, b.created_at, b.player_id LIMIT $3"};
// Comparing the whole sort key leaves no doubt among equal scores. The order is reversed so that
// LIMIT keeps the entries nearest to the player; without that it would keep the top of the board.
const SqlStatement kAbove{35, SK_ENTRY_SELECT
                          "AND (b.ord, b.created_at, b.player_id) < ($3, $4, $5) "
                          "ORDER BY b.ord DESC, b.created_at DESC, b.player_id DESC LIMIT $6"};
const SqlStatement kBelow{36, SK_ENTRY_SELECT "AND (b.ord, b.created_at, b.player_id) > ($3, $4, $5) "
                                              "ORDER BY b.ord, b.created_at, b.player_id LIMIT $6"};
// Gives one row at most, since board, period and player form the primary key.
const SqlStatement kPlayerEntry{37, SK_ENTRY_SELECT "AND b.player_id = $3"};
#undef SK_ENTRY_SELECT
const SqlStatement kInsertPlayerIfNew{38, "INSERT INTO players (id, secret_hash, name, created_at) VALUES "
                                          "($1, $2, $3, $4) ON CONFLICT (id) DO NOTHING"};

// Text other than the two finished states counts as queued.
SubmissionState parseState(const std::string& s) {
    if (s == "verified") {
        return SubmissionState::Verified;
    }
    if (s == "refused") {
        return SubmissionState::Refused;
    }
    return SubmissionState::Queued;
}

// The indexes follow SK_SUBMISSION_COLUMNS and must change with it.
Submission readSubmission(const SqlRows& r, std::size_t row) {
    Submission s;
    s.id = r.text(row, 0);
    s.playerId = r.text(row, 1);
    s.board = r.text(row, 2);
    s.runId = r.text(row, 3);
    s.claimedScore = r.integer(row, 4);
    s.state = parseState(r.text(row, 5));
    s.reasonCode = r.text(row, 6);
    s.reason = r.text(row, 7);
    // The score column stays null until a run is verified, so a queued or refused one shows the
    // score the player claimed.
    s.score = r.isNull(row, 8) ? s.claimedScore : r.integer(row, 8);
    s.frames = r.integer(row, 9);
    s.createdAt = r.integer(row, 10);
    s.attempts = static_cast<int>(r.integer(row, 11));
    return s;
}

// The rank is not a stored column; top and around work it out afterwards.
BoardEntry readEntry(const SqlRows& r, std::size_t row) {
    BoardEntry e;
    e.playerId = r.text(row, 0);
    e.name = r.text(row, 1);
    e.score = r.integer(row, 2);
    e.frames = r.integer(row, 3);
    e.date = r.integer(row, 4);
    e.submissionId = r.text(row, 5);
    return e;
}

using CountKey = std::tuple<std::string, int, std::int64_t>; // period, level, bucket
using CountDeltas = std::map<CountKey, std::int64_t>;

// Adds n to the bucket the score falls into at each level, dropping 8 bits per level. A score of
// 70000 touches bucket 70000 at level 0, 273 at level 1, 1 at level 2 and 0 from level 3 up. Only
// the map changes here; applyCounts writes it.
void addCounts(CountDeltas& deltas, const std::string& period, std::int64_t score, std::int64_t n) {
    for (int level = 0; level < kLevels; ++level) {
        deltas[{period, level, score >> (8 * level)}] += n;
    }
}

/// Applies the count changes in one fixed order (so two transactions never wait on each other's rows in
/// opposite orders), leaving out those that cancel (a new best in the same upper range as the old one).
void applyCounts(SqlConnection& c, const std::string& board, const CountDeltas& deltas) {
    for (const auto& [key, n] : deltas) {
        // A best going from 300 to 310 moves from bucket 300 to 310 at level 0, but stays in
        // bucket 1 at level 1 and bucket 0 above. The -1 and +1 cancel there, which leaves two
        // rows to write, not fourteen.
        if (n != 0) {
            c.run(kAddCount,
                  {SqlValue::text(board), SqlValue::text(std::get<0>(key)), SqlValue::of(std::get<1>(key)),
                   SqlValue::of(std::get<2>(key)), SqlValue::of(n)});
        }
    }
}

/// The player's best in one period becomes this run when it scores higher than the one kept (an equal
/// score keeps the earlier run, which ranks first among equals).
void offerBest(SqlConnection& c, const std::string& board, const std::string& period, const Submission& s,
               std::int64_t score, std::int64_t frames, CountDeltas& deltas) {
    // Read within the caller's transaction, so the kept run and the counts change together or not
    // at all.
    const SqlRows old =
        c.run(kBestOf, {SqlValue::text(board), SqlValue::text(period), SqlValue::text(s.playerId)});
    if (!old.empty()) {
        const std::int64_t oldScore = old.integer(0, 0);
        if (score <= oldScore) {
            return;
        }
        // A player counts once per board and period, so the old best is taken out before the new
        // one is added below. Without this the player would be counted at both scores and push
        // others down.
        addCounts(deltas, period, oldScore, -1);
    }
    // The negated score goes into ord: 500 is stored as -500 and sorts before -300. The time kept
    // is when the run was submitted, so waiting for verification does not cost a player a tie.
    c.run(kUpsertBest,
          {SqlValue::text(board), SqlValue::text(period), SqlValue::text(s.playerId), SqlValue::of(-score),
           SqlValue::of(score), SqlValue::of(frames), SqlValue::of(s.createdAt), SqlValue::text(s.id)});
    addCounts(deltas, period, score, 1);
}

} // namespace

// The same words stand in the state column, in the SQL above and in parseState, so a change has to
// be made in all of them.
const char* stateName(SubmissionState s) {
    switch (s) {
    case SubmissionState::Queued:
        return "queued";
    case SubmissionState::Verified:
        return "verified";
    case SubmissionState::Refused:
        return "refused";
    }
    // Reached for a value outside the enumeration, and agrees with parseState's fallback.
    return "queued";
}

// An error while migrating leaves the constructor as an exception, so no Storage exists over a
// database with the wrong schema.
Storage::Storage(const std::string& address, std::size_t maxConnections)
    : m_pool(openDatabase(address, maxConnections)) {
    migrate();
}

Storage::~Storage() = default;

int Storage::latestSchemaVersion() {
    return std::size(kMigrations) ? kMigrations[std::size(kMigrations) - 1].version : 0;
}

int Storage::schemaVersion() {
    auto c = m_pool->lease();
    return static_cast<int>(c->run(kSchemaVersion, {}).integer(0, 0));
}

// The whole upgrade is one write transaction, and both engines can undo table changes, so a
// failing script leaves the database at its former version. With version 1 recorded, entry 1 is
// skipped and entry 2 is run.
void Storage::migrate() {
    m_pool->transaction(true, [&](SqlConnection& c) {
        if (c.dialect() == Dialect::Postgres) {
            // Instances starting together take turns; the lock ends with the transaction.
            c.runScript("SELECT pg_advisory_xact_lock(2463817)");
        }
        // Comes before the version is read, as the query would fail on a new database without the
        // table.
        c.run(kCreateVersions, {});
        const int at = static_cast<int>(c.run(kSchemaVersion, {}).integer(0, 0));
        // An older program must not write to tables whose layout it does not know.
        if (at > latestSchemaVersion()) {
            throw StorageError("the database's schema (version " + std::to_string(at) +
                               ") is newer than this program's (" + std::to_string(latestSchemaVersion()) +
                               ")");
        }
        for (const Migration& m : kMigrations) {
            if (m.version > at) {
                // An entry holds several statements, so it needs runScript; run would prepare only
                // the first on SQLite.
                c.runScript(c.dialect() == Dialect::Postgres ? m.postgres : m.sqlite);
                c.run(kAddVersion, {SqlValue::of(m.version), SqlValue::of(nowMillis())});
            }
        }
    });
}

// An id already in use breaks the primary key and ends in an error, unlike the import, which skips
// known players.
void Storage::createPlayer(const Player& player, std::int64_t now) {
    auto c = m_pool->lease();
    c->run(kInsertPlayer, {SqlValue::text(player.id), SqlValue::blob(player.secretHash),
                           SqlValue::text(player.name), SqlValue::of(now)});
}

std::optional<Player> Storage::findPlayer(const std::string& id) {
    auto c = m_pool->lease();
    const SqlRows r = c->run(kFindPlayer, {SqlValue::text(id)});
    if (r.empty()) {
        return std::nullopt;
    }
    return Player{r.text(0, 0), r.text(0, 1), r.blob(0, 2)};
}

bool Storage::renamePlayer(const std::string& id, const std::string& name) {
    auto c = m_pool->lease();
    // Rows matched are counted even when the name is the same as before, so false means that no
    // player has this id.
    return c->run(kRenamePlayer, {SqlValue::text(id), SqlValue::text(name)}).changes > 0;
}

// Sending a run again is harmless: the second member of the result tells whether this call stored
// it. If one run arrives twice with new ids A and B, both calls return submission A, the second
// with false, and the board, score and replay of the second are ignored.
std::pair<Submission, bool> Storage::submit(const NewSubmission& s, const std::string& newId,
                                            std::int64_t now) {
    auto c = m_pool->lease();
    const SqlRows inserted =
        c->run(kInsertSubmission, {SqlValue::text(newId), SqlValue::text(s.playerId), SqlValue::text(s.board),
                                   SqlValue::text(s.runId), SqlValue::of(s.claimedScore),
                                   SqlValue::blob(s.replay), SqlValue::of(now)});
    // Looked up by player and run, not by newId, because a repeated run is stored under its first
    // id.
    const SqlRows r = c->run(kSubmissionByRun, {SqlValue::text(s.playerId), SqlValue::text(s.runId)});
    if (r.empty()) {
        throw StorageError("a submission just stored is not found");
    }
    return {readSubmission(r, 0), inserted.changes > 0};
}

std::optional<Submission> Storage::findSubmission(const std::string& id) {
    auto c = m_pool->lease();
    const SqlRows r = c->run(kSubmissionById, {SqlValue::text(id)});
    if (r.empty()) {
        return std::nullopt;
    }
    return readSubmission(r, 0);
}

// Gives nothing both for an unknown id and for a run that is not verified; the caller cannot tell
// the two apart.
std::optional<std::vector<std::uint8_t>> Storage::verifiedReplay(const std::string& submissionId) {
    auto c = m_pool->lease();
    const SqlRows r = c->run(kVerifiedReplay, {SqlValue::text(submissionId)});
    if (r.empty()) {
        return std::nullopt;
    }
    return r.blob(0, 0);
}

// Leases the oldest free run. With now = 1000 and a lease of 120000, claim_until becomes 121000,
// and as the comparison is strict another worker can take the run from 121001 on. An empty result
// means that nothing is free, though leased runs may still be queued.
std::optional<ClaimedSubmission> Storage::claim(std::int64_t now, std::int64_t leaseMillis) {
    auto c = m_pool->lease();
    const SqlStatement& st = c->dialect() == Dialect::Postgres ? kClaimPostgres : kClaimSqlite;
    const SqlRows r = c->run(st, {SqlValue::of(now + leaseMillis), SqlValue::of(now)});
    if (r.empty()) {
        return std::nullopt;
    }
    // Column 12 is the replay, right after the twelve columns readSubmission takes.
    return ClaimedSubmission{readSubmission(r, 0), r.blob(0, 12)};
}

// Finishes the run and updates the boards in one transaction, so a run is never marked verified
// with its score missing from them. Returns false, with nothing changed, if the run was no longer
// queued.
bool Storage::completeVerified(const Submission& s, std::int64_t score, std::int64_t frames,
                               std::int64_t now) {
    bool done = false;
    m_pool->transaction(true, [&](SqlConnection& c) {
        // Set inside the callback, so the result belongs to this pass even if the callback were
        // run more than once.
        done = false;
        if (c.dialect() == Dialect::Postgres) {
            // One player's runs finish one at a time, so two of them never both beat the same old best.
            c.run(kLockPlayerPostgres, {SqlValue::text(s.playerId)});
        }
        // Marking the run comes before the boards are touched: a late second report stops here and
        // cannot be counted again.
        if (c.run(kCompleteVerified,
                  {SqlValue::text(s.id), SqlValue::of(score), SqlValue::of(frames), SqlValue::of(now)})
                .changes == 0) {
            return;
        }
        CountDeltas deltas;
        // The periods follow from the time of submission, so a run sent just before midnight and
        // verified after it still counts for the day it was sent.
        for (Period p : {Period::All, Period::Day, Period::Week}) {
            offerBest(c, s.board, periodKey(p, s.createdAt), s, score, frames, deltas);
        }
        // Written once for the three periods together, since the fixed order of rows holds only
        // within one call.
        applyCounts(c, s.board, deltas);
        done = true;
    });
    return done;
}

bool Storage::completeRefused(const std::string& submissionId, const std::string& code,
                              const std::string& reason, std::int64_t now) {
    // A refusal touches one row and no board, so a single statement is enough. False means the run
    // is unknown or already finished.
    auto c = m_pool->lease();
    return c->run(kCompleteRefused, {SqlValue::text(submissionId), SqlValue::text(code),
                                     SqlValue::text(reason), SqlValue::of(now)})
               .changes > 0;
}

std::int64_t Storage::queuedCount() {
    auto c = m_pool->lease();
    return c->run(kQueuedCount, {}).integer(0, 0);
}

// Adds one to the number of players with a higher score, so equal scores get the same rank. Each
// level counts the buckets above the score's own up to the end of their parent bucket, and the
// next level goes on from there. The ranges meet without overlapping, so at most 255 buckets a
// level are read however many players there are.
std::int64_t Storage::rankOf(SqlConnection& c, const std::string& board, const std::string& periodKey,
                             std::int64_t score) {
    std::vector<SqlValue> params{SqlValue::text(board), SqlValue::text(periodKey)};
    for (int level = 0; level < kLevels; ++level) {
        const std::int64_t bucket = score >> (8 * level);
        // For a score of 70000, level 0 takes buckets above 70000 and below 70144, level 1 those
        // above 273 and below 512, which are scores 70144 to 131071, and level 2 those above 1 and
        // below 256. The pairs must be pushed in level order, as they fill $3 and $4 up to $15 and
        // $16.
        params.push_back(SqlValue::of(bucket));
        params.push_back(SqlValue::of(((bucket >> 8) + 1) << 8));
    }
    return 1 + c.run(kCountAbove, params).integer(0, 0);
}

// For callers without a connection. around uses the other overload with the one it holds; leasing
// a second while keeping the first could leave threads waiting on each other when the pool is
// empty.
std::int64_t Storage::rankOf(const std::string& board, const std::string& periodKey, std::int64_t score) {
    auto c = m_pool->lease();
    return rankOf(*c, board, periodKey, score);
}

std::vector<BoardEntry> Storage::top(const std::string& board, const std::string& periodKey, int limit) {
    auto c = m_pool->lease();
    const SqlRows r = c->run(kTop, {SqlValue::text(board), SqlValue::text(periodKey), SqlValue::of(limit)});
    std::vector<BoardEntry> out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The list starts at first place, so ranks follow from positions without asking rankOf:
        // scores 900, 900, 800 get ranks 1, 1 and 3.
        BoardEntry e = readEntry(r, i);
        // Equal scores share a rank; the next score ranks after all of them.
        e.rank = (i > 0 && out.back().score == e.score) ? out.back().rank : static_cast<std::int64_t>(i) + 1;
        out.push_back(std::move(e));
    }
    return out;
}

// Gives up to n entries on either side of the player, fewer near the ends of the board. A player
// with no entry gets an empty result.
AroundResult Storage::around(const std::string& board, const std::string& periodKey,
                             const std::string& playerId, int n) {
    auto c = m_pool->lease();
    AroundResult result;
    const SqlRows me =
        c->run(kPlayerEntry, {SqlValue::text(board), SqlValue::text(periodKey), SqlValue::text(playerId)});
    if (me.empty()) {
        return result;
    }
    BoardEntry mine = readEntry(me, 0);
    // The player's place in the sort order, with the score negated as in ord. kAbove and kBelow
    // number their parameters alike, so one list serves both.
    const std::vector<SqlValue> key{SqlValue::text(board),     SqlValue::text(periodKey),
                                    SqlValue::of(-mine.score), SqlValue::of(mine.date),
                                    SqlValue::text(playerId),  SqlValue::of(n)};
    const SqlRows above = c->run(kAbove, key);
    const SqlRows below = c->run(kBelow, key);
    // kAbove returns the nearest entry first, so it is read backwards to put the best score at the
    // top. Testing before the decrement also ends the loop at once when there are no rows.
    for (std::size_t i = above.size(); i-- > 0;) {
        result.entries.push_back(readEntry(above, i));
    }
    result.entries.push_back(mine);
    for (std::size_t i = 0; i < below.size(); ++i) {
        result.entries.push_back(readEntry(below, i));
    }
    // Equal scores stand next to each other, so one rank query serves a whole group: 900, 900, 800
    // takes two. The starting value -1 matches no score from zero up, so the first entry always
    // asks.
    std::int64_t lastScore = -1;
    std::int64_t lastRank = 0;
    for (auto& e : result.entries) {
        if (e.score != lastScore) {
            lastRank = rankOf(*c, board, periodKey, e.score);
            lastScore = e.score;
        }
        e.rank = lastRank;
        // Copied after the rank is set, so the player's own entry carries it too.
        if (e.playerId == playerId) {
            result.player = e;
        }
    }
    return result;
}

// Works in transactions of up to 5000 entries: 12000 make chunks of 5000, 5000 and 2000. An error
// undoes its own chunk only. Importing the same list again does not disturb the counts, because
// offerBest ignores a score that is not higher than the one kept.
void Storage::importBests(const std::string& board, const std::string& periodKey,
                          const std::vector<BoardEntry>& entries) {
    constexpr std::size_t kChunk = 5000;
    for (std::size_t from = 0; from < entries.size(); from += kChunk) {
        const std::size_t to = std::min(entries.size(), from + kChunk);
        m_pool->transaction(true, [&](SqlConnection& c) {
            CountDeltas deltas;
            for (std::size_t i = from; i < to; ++i) {
                const BoardEntry& e = entries[i];
                // The player has to exist first, as best_scores refers to players. One already
                // stored keeps the present name and secret.
                c.run(kInsertPlayerIfNew, {SqlValue::text(e.playerId), SqlValue::blob({}),
                                           SqlValue::text(e.name), SqlValue::of(e.date)});
                // Carries just the fields offerBest reads. No row goes into submissions, which the
                // schema allows because submission_id in best_scores is not a foreign key.
                Submission s;
                s.id = e.submissionId;
                s.playerId = e.playerId;
                s.createdAt = e.date;
                offerBest(c, board, periodKey, s, e.score, e.frames, deltas);
            }
            // A player listed twice in a chunk is still counted once: the second offerBest sees
            // the row written by the first and takes its counts back out of deltas.
            applyCounts(c, board, deltas);
        });
    }
}

} // namespace sk::service
