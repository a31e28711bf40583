// The SQLite engine: one file in write-ahead-log mode, so readers go on while one writer writes; each
// thread that needs the database borrows a connection of its own from the pool.
#include "service/Database.h"

#include <sqlite3.h>

#include <unordered_map>

namespace sk::service {

namespace {

/// "$12" placeholders become SQLite's "?12"; a '$' before anything but a digit (a JSON path such as
/// '$.score') stays as it is.
std::string sqliteText(const char* sql) {
    std::string out(sql);
    // The bound i + 1 < size() keeps the look-ahead inside the text and also holds for an empty
    // one, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') {
            out[i] = '?';
        }
    }
    return out;
}

// One connection and the statements prepared on it. It is opened with SQLITE_OPEN_NOMUTEX, so
// SQLite does no locking for it and two threads must not use it at once.
class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(const std::string& path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the handle is closed.
            // SQLite usually hands out a handle even when opening fails, and that one has to be
            // closed too.
            std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw StorageError("cannot open " + path + ": " + why);
        }
        // In milliseconds: a lock held by another connection is waited for up to ten seconds
        // before SQLITE_BUSY comes back. It is set first so that it covers the script below as
        // well.
        sqlite3_busy_timeout(m_db, 10000);
        // FULL: a submission acknowledged to a player is on disk even if the machine loses power.
        runScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    }
    ~SqliteConnection() override {
        // sqlite3_close refuses to close a connection that still has unfinalized statements, so
        // they go first.
        for (auto& [id, st] : m_statements) {
            sqlite3_finalize(st);
        }
        sqlite3_close(m_db);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    SqlRows run(const SqlStatement& statement, std::span<const SqlValue> params) override {
        sqlite3_stmt* st = prepared(statement);
        // Runs on return and on a throw alike. The statement stays in the cache, and one left
        // unreset would keep its read lock and reject the next bindings; clearing drops the
        // pointers into the caller's params.
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};
        for (std::size_t i = 0; i < params.size(); ++i) {
            const SqlValue& v = params[i];
            // SQLite numbers parameters from 1: params[11] is bound to "?12", the "$12" of the
            // statement's text.
            const int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            switch (v.kind) {
            case SqlValue::Kind::Null:
                rc = sqlite3_bind_null(st, index);
                break;
            case SqlValue::Kind::Integer:
                rc = sqlite3_bind_int64(st, index, v.integer);
                break;
            case SqlValue::Kind::Text:
                // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. That holds
                // because params outlives this call and the bindings are cleared before it
                // returns.
                rc = sqlite3_bind_text64(st, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC,
                                         SQLITE_UTF8);
                break;
            case SqlValue::Kind::Blob:
                rc = sqlite3_bind_blob64(st, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
                break;
            }
            if (rc != SQLITE_OK) {
                fail("bind");
            }
        }
        SqlRows rows;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                fail("step", rc);
            }
            const int n = sqlite3_column_count(st);
            auto& row = rows.m_rows.emplace_back(static_cast<std::size_t>(n));
            for (int c = 0; c < n; ++c) {
                auto& cell = row[static_cast<std::size_t>(c)];
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    cell.null = false;
                    cell.isInteger = true;
                    cell.integer = sqlite3_column_int64(st, c);
                    break;
                // Text and blobs, and a floating value as its text. The data is fetched before the
                // length, since fetching may convert the value and the length is that of the
                // converted form.
                default: {
                    cell.null = false;
                    const void* data = sqlite3_column_blob(st, c);
                    const int len = sqlite3_column_bytes(st, c);
                    cell.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(len));
                    break;
                }
                }
            }
        }
        // SQLite keeps this count from the last INSERT, UPDATE or DELETE, and a SELECT does not
        // reset it, so it means something only after a writing statement.
        rows.changes = sqlite3_changes64(m_db);
        return rows;
    }

    void runScript(std::string_view sql) override {
        char* error = nullptr;
        // sqlite3_exec needs a terminating zero, which a string_view does not promise.
        const std::string text(sql);
        const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string why = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throw StorageError("sqlite: " + why, rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        }
    }

    // IMMEDIATE takes the write lock at the start, so a writer waits here and not halfway, where a
    // read transaction turning into a write can be refused.
    void begin(bool write) override { runScript(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override { runScript("COMMIT"); }
    void rollback() override {
        // Some errors make SQLite roll back by itself; autocommit is then on again and a second
        // ROLLBACK would fail.
        if (!sqlite3_get_autocommit(m_db)) {
            runScript("ROLLBACK");
        }
    }

private:
    // The cache goes by id and does not compare the text: two statements with one id would both
    // run the SQL prepared first. Only the first statement of a text is compiled, so scripts of
    // several go through runScript.
    sqlite3_stmt* prepared(const SqlStatement& statement) {
        auto it = m_statements.find(statement.id);
        if (it != m_statements.end()) {
            return it->second;
        }
        const std::string text = sqliteText(statement.sql);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(m_db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &st, nullptr) != SQLITE_OK) {
            fail("prepare");
        }
        m_statements.emplace(statement.id, st);
        return st;
    }

    [[noreturn]] void fail(const char* what, int rc = SQLITE_ERROR) {
        // Extended codes keep the basic one in the low byte: SQLITE_BUSY_SNAPSHOT, 517, gives 517
        // & 0xFF = 5, which is SQLITE_BUSY.
        const int code = rc == SQLITE_ERROR ? sqlite3_errcode(m_db) : rc;
        const bool busy = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
        throw StorageError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(m_db), busy);
    }

    sqlite3* m_db = nullptr;
    std::unordered_map<int, sqlite3_stmt*> m_statements;
};

} // namespace

std::unique_ptr<SqlConnection> openSqlite(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

} // namespace sk::service
