#include "platform/services/PreferenceStore.h"

#include "platform/core/PrivateFiles.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace sk {

namespace {

// The kind column tells integers from texts, so an integer read of a text value gives the default, as
// a typed store does.
constexpr int KindInt = 0;
constexpr int KindText = 1;

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string timestampSuffix() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

} // namespace

// SQLite store --------------------------------------------------------------------------------------

SqlitePreferenceStore::SqlitePreferenceStore(const std::string& path, DeviceLog& log)
    : m_path(path), m_log(log) {
    std::string why;
    if (openAndCheck(why)) {
        return;
    }
    moveAside(why);
    if (!openAndCheck(why)) {
        closeDb();
        m_log.write("preferences: could not create a fresh store at " + m_path + " (" + why +
                    "); preferences are kept in memory for this session");
    }
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    closeDb();
}

void SqlitePreferenceStore::closeDb() {
    sqlite3_finalize(m_select);
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_deleteAll);
    m_select = m_upsert = m_deleteAll = nullptr;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqlitePreferenceStore::openAndCheck(std::string& whyNot) {
    closeDb();
    // SQLite creates a missing file with its own default mode (0644 less the umask) and gives its
    // journal the database file's mode: made here first, both are for the owner only.
    touchPrivateFile(m_path);
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        whyNot = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        closeDb();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        whyNot = "the file is read-only";
        closeDb();
        return false;
    }
    auto exec = [&](const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            whyNot = err ? err : sqlite3_errmsg(m_db);
            sqlite3_free(err);
            return false;
        }
        return true;
    };
    // A rollback journal with synchronous=FULL: each set is its own transaction, on disk when the
    // call returns, and a crash mid-write rolls back to the previous value.
    if (!exec("PRAGMA journal_mode=DELETE") || !exec("PRAGMA synchronous=FULL")) {
        closeDb();
        return false;
    }
    // quick_check reads every page, so a damaged file is found now rather than at a later read.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        whyNot = sqlite3_errmsg(m_db);
        closeDb();
        return false;
    }
    rc = sqlite3_step(check);
    std::string verdict;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    } else {
        verdict = sqlite3_errmsg(m_db);
    }
    sqlite3_finalize(check);
    if (verdict != "ok") {
        whyNot = "integrity check: " + verdict;
        closeDb();
        return false;
    }
    if (!exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
              "value BLOB NOT NULL) WITHOUT ROWID")) {
        closeDb();
        return false;
    }
    auto prepare = [&](const char* sql, sqlite3_stmt** out) {
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
            whyNot = sqlite3_errmsg(m_db);
            return false;
        }
        return true;
    };
    if (!prepare("SELECT kind, value FROM prefs WHERE key = ?1", &m_select) ||
        !prepare("INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                 &m_upsert) ||
        !prepare("DELETE FROM prefs", &m_deleteAll)) {
        closeDb();
        return false;
    }
    return true;
}

void SqlitePreferenceStore::moveAside(const std::string& why) {
    if (!fileExists(m_path)) {
        m_log.write("preferences: could not open " + m_path + " (" + why + ")");
        return;
    }
    std::string target = m_path + ".broken-" + timestampSuffix();
    for (int n = 1; fileExists(target); ++n) {
        target = m_path + ".broken-" + timestampSuffix() + "-" + std::to_string(n);
    }
    if (std::rename(m_path.c_str(), target.c_str()) != 0) {
        m_log.write("preferences: " + m_path + " is unusable (" + why +
                    ") and could not be moved aside: " + std::strerror(errno));
        return;
    }
    // A journal left next to the old file belongs to it; keep it with the file it came from so it is
    // never played back into the fresh store.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::string side = m_path + suffix;
        if (fileExists(side)) {
            std::rename(side.c_str(), (target + suffix).c_str());
        }
    }
    m_movedAside = target;
    m_log.write("preferences: " + m_path + " is unusable (" + why + "); moved aside to " + target +
                " and starting a fresh store");
}

void SqlitePreferenceStore::reportFailure(const char* what) {
    m_log.write(std::string("preferences: ") + what +
                " failed: " + (m_db ? sqlite3_errmsg(m_db) : "no database"));
}

namespace {

struct Row {
    bool found = false;
    int kind = KindText;
    int number = 0;
    std::string text;
};

Row readRow(sqlite3_stmt* select, const std::string& key, bool& failed) {
    Row row;
    failed = false;
    sqlite3_reset(select);
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(select);
    if (rc == SQLITE_ROW) {
        row.found = true;
        row.kind = sqlite3_column_int(select, 0);
        if (row.kind == KindInt) {
            row.number = sqlite3_column_int(select, 1);
        } else {
            const void* blob = sqlite3_column_blob(select, 1);
            int bytes = sqlite3_column_bytes(select, 1);
            if (blob && bytes > 0) {
                row.text.assign(static_cast<const char*>(blob), static_cast<size_t>(bytes));
            }
        }
    } else if (rc != SQLITE_DONE) {
        failed = true;
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return row;
}

} // namespace

bool SqlitePreferenceStore::HasKey(const std::string& key) {
    if (!m_db) {
        return m_fallback.HasKey(key);
    }
    bool failed = false;
    Row row = readRow(m_select, key, failed);
    if (failed) {
        reportFailure("reading a key");
    }
    return row.found;
}

int SqlitePreferenceStore::GetInt(const std::string& key) {
    return GetInt(key, 0);
}

int SqlitePreferenceStore::GetInt(const std::string& key, int fallback) {
    if (!m_db) {
        return m_fallback.GetInt(key, fallback);
    }
    bool failed = false;
    Row row = readRow(m_select, key, failed);
    if (failed) {
        reportFailure("reading an integer");
    }
    return row.found && row.kind == KindInt ? row.number : fallback;
}

std::string SqlitePreferenceStore::GetString(const std::string& key) {
    if (!m_db) {
        return m_fallback.GetString(key);
    }
    bool failed = false;
    Row row = readRow(m_select, key, failed);
    if (failed) {
        reportFailure("reading a text");
    }
    return row.found && row.kind == KindText ? row.text : std::string();
}

void SqlitePreferenceStore::SetInt(const std::string& key, int value) {
    if (!m_db) {
        m_fallback.SetInt(key, value);
        return;
    }
    sqlite3_reset(m_upsert);
    sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(m_upsert, 2, KindInt);
    sqlite3_bind_int(m_upsert, 3, value);
    if (sqlite3_step(m_upsert) != SQLITE_DONE) {
        reportFailure("storing an integer");
    }
    sqlite3_reset(m_upsert);
    sqlite3_clear_bindings(m_upsert);
}

void SqlitePreferenceStore::SetString(const std::string& key, const std::string& value) {
    if (!m_db) {
        m_fallback.SetString(key, value);
        return;
    }
    sqlite3_reset(m_upsert);
    sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(m_upsert, 2, KindText);
    // As a blob so the bytes come back exactly as given (embedded NULs and invalid UTF-8 included).
    sqlite3_bind_blob(m_upsert, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(m_upsert) != SQLITE_DONE) {
        reportFailure("storing a text");
    }
    sqlite3_reset(m_upsert);
    sqlite3_clear_bindings(m_upsert);
}

void SqlitePreferenceStore::DeleteAll() {
    if (!m_db) {
        m_fallback.DeleteAll();
        return;
    }
    sqlite3_reset(m_deleteAll);
    if (sqlite3_step(m_deleteAll) != SQLITE_DONE) {
        reportFailure("deleting every key");
    }
    sqlite3_reset(m_deleteAll);
}

// Memory store --------------------------------------------------------------------------------------

bool MemoryPreferenceStore::HasKey(const std::string& key) {
    return m_values.count(key) != 0;
}

int MemoryPreferenceStore::GetInt(const std::string& key) {
    return GetInt(key, 0);
}

int MemoryPreferenceStore::GetInt(const std::string& key, int fallback) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return fallback;
    }
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

void MemoryPreferenceStore::SetInt(const std::string& key, int value) {
    m_values[key] = value;
}

std::string MemoryPreferenceStore::GetString(const std::string& key) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return {};
    }
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

void MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) {
    m_values[key] = value;
}

void MemoryPreferenceStore::DeleteAll() {
    m_values.clear();
}

} // namespace sk
