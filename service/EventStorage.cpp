// The analytics events' storage: batches go in whole, in one transaction, and a batch id is taken once
// per player. SQLite inserts each event with one prepared statement (in-process, so that is the fast
// way); PostgreSQL takes a whole batch in one statement from a JSON array, one round trip per batch.
#include "service/Storage.h"

#include <nlohmann/json.hpp>

namespace sk::service {

namespace {

// A repeated (player_id, batch_id) pair changes no row, and storeOne takes that zero as the sign
// of a batch stored before. The events column keeps the batch's event count, so a repeat can be
// answered with it.
const SqlStatement kInsertBatch{60, "INSERT INTO event_batches (player_id, batch_id, events, received_at) "
                                    "VALUES ($1, $2, $3, $4) ON CONFLICT (player_id, batch_id) DO NOTHING"};
const SqlStatement kBatchEvents{61, "SELECT CAST(events AS BIGINT) FROM event_batches "
                                    "WHERE player_id = $1 AND batch_id = $2"};
const SqlStatement kInsertEventSqlite{
    62, "INSERT INTO events (day, player_id, batch_id, name, at_ms, session, frame, install, params) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"};
// The keys written by recordsetJson must match the names in AS r(...), since jsonb_to_recordset
// pairs them by name and gives NULL for a key it does not find.
const SqlStatement kInsertEventsPostgres{
    63, "INSERT INTO events (day, player_id, batch_id, name, at_ms, session, frame, install, params) "
        "SELECT r.day, $1, $2, r.name, r.at_ms, r.session, r.frame, r.install, r.params "
        "FROM jsonb_to_recordset($3::jsonb) AS r(day BIGINT, name TEXT, at_ms BIGINT, session TEXT, "
        "frame BIGINT, install TEXT, params JSONB)"};

// Returns the text with its quotes. Bytes that are not UTF-8 become the replacement character
// instead of making dump throw.
std::string quotedJson(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// The batch's events as the JSON array the PostgreSQL statement reads (params are already JSON).
std::string recordsetJson(const std::vector<EventRow>& events) {
    std::string out = "[";
    for (const EventRow& e : events) {
        // The text starts as "[", of size 1, so the first event gets no comma. An empty batch
        // gives "[]".
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"day\":" + std::to_string(e.day) + ",\"name\":" + quotedJson(e.name) +
               ",\"at_ms\":" + std::to_string(e.atMs) + ",\"session\":" + quotedJson(e.session) +
               ",\"frame\":" + std::to_string(e.frame) +
               ",\"install\":" + (e.install ? quotedJson(*e.install) : std::string("null")) +
               ",\"params\":" + e.params + "}";
    }
    return out + "]";
}

// Has to run inside a transaction: the batch row goes in before its events, and if it stayed after
// a failed event insert, a resend would count as a duplicate and the events would be lost.
EventBatchOutcome storeOne(SqlConnection& c, const EventBatch& b, std::int64_t now) {
    const auto count = static_cast<std::int64_t>(b.events.size());
    if (c.run(kInsertBatch,
              {SqlValue::text(b.playerId), SqlValue::text(b.batchId), SqlValue::of(count), SqlValue::of(now)})
            .changes == 0) {
        // A repeat answers with the count stored the first time, not the size of this sending.
        const SqlRows r = c.run(kBatchEvents, {SqlValue::text(b.playerId), SqlValue::text(b.batchId)});
        return {r.empty() ? 0 : r.integer(0, 0), true};
    }
    if (c.dialect() == Dialect::Postgres) {
        c.run(kInsertEventsPostgres, {SqlValue::text(b.playerId), SqlValue::text(b.batchId),
                                      SqlValue::text(recordsetJson(b.events))});
        return {count, false};
    }
    // Slot i binds to $i+1. Slots 1 and 2 are the same for the whole batch, so they are filled
    // once and the loop overwrites the others.
    std::vector<SqlValue> row(9);
    row[1] = SqlValue::text(b.playerId);
    row[2] = SqlValue::text(b.batchId);
    for (const EventRow& e : b.events) {
        row[0] = SqlValue::of(e.day);
        row[3] = SqlValue::text(e.name);
        row[4] = SqlValue::of(e.atMs);
        row[5] = SqlValue::text(e.session);
        row[6] = SqlValue::of(e.frame);
        row[7] = e.install ? SqlValue::text(*e.install) : SqlValue::null();
        row[8] = SqlValue::text(e.params);
        c.run(kInsertEventSqlite, row);
    }
    return {count, false};
}

} // namespace

std::vector<EventBatchOutcome> Storage::storeEventBatches(std::span<const EventBatch* const> batches,
                                                          std::int64_t now) {
    std::vector<EventBatchOutcome> out;
    m_pool->transaction(true, [&](SqlConnection& c) {
        // The transaction may run this work again after a failure. Outcomes left from the first
        // try would shift the list, and EventWriter::write matches outcomes to batches by index.
        out.clear();
        for (const EventBatch* b : batches) {
            out.push_back(storeOne(c, *b, now));
        }
    });
    return out;
}

} // namespace sk::service
