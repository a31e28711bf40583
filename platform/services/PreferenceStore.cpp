#include "platform/services/PreferenceStore.h"

#include "platform/core/PrivateFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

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

int saturated(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

// SQLite store --------------------------------------------------------------------------------------

namespace {

/// Only these mean the file itself is damaged; busy, locked, read-only, full or I/O errors do not.
bool isCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

/// The disk is full, or writing failed (a full tmpfs reports a failed write of the log's shared memory
/// as an I/O error): the file may still be read as it stands.
bool isFull(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

/// The file or its folder cannot be written (or a side file made next to it).
bool isUnwritable(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

/// A file name as an SQLite URI path: the characters that end or escape the path are escaped.
std::string uriPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Sync thread ---------------------------------------------------------------------------------------

/// Makes the sets committed to the write-ahead log durable against power loss, on a thread of its own
/// with a connection of its own. A while after a set it syncs the log file, which is all a commit with
/// synchronous=FULL would have synced, without taking any lock, so it never holds up a set. Only when
/// the log has grown to kCheckpointFrames does it copy the log into the database file (a checkpoint) and
/// then start the log afresh itself: the first commit into a fresh log syncs the log's header and holds
/// the write lock meanwhile, and done here that sync is never a set's. A set that comes while it does
/// so (once every several hundred sets) waits for that one sync.
class SqlitePreferenceStore::Syncer {
public:
    /// Opens its connection; `ok()` is false when it could not (the store then syncs as it writes).
    Syncer(const std::string& path, int busyTimeoutMs, std::chrono::milliseconds delay) : m_delay(delay) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                         nullptr) != SQLITE_OK) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        // Tells the size of the log after this connection's own commit: a small one means the log was
        // started afresh.
        sqlite3_wal_hook(
            m_db,
            [](void* self, sqlite3*, const char*, int frames) {
                static_cast<Syncer*>(self)->m_ownCommitFrames = frames;
                return SQLITE_OK;
            },
            this);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            sqlite3_close_v2(m_db); // no thread to be had: the store syncs as it writes
            m_db = nullptr;
        }
    }
    /// Syncs what is still unsynced, then stops.
    ~Syncer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        sqlite3_close_v2(m_db);
    }
    Syncer(const Syncer&) = delete;
    Syncer& operator=(const Syncer&) = delete;

    bool ok() const { return m_db != nullptr; }

    /// A set was committed and the log holds `logFrames` pages: sync it a while from now. Cheap enough
    /// for every set on the main thread (the first set of a burst wakes the thread).
    void committed(int logFrames) {
        bool wasClean = false;
        {
            std::lock_guard lock(m_mutex);
            wasClean = !m_dirty;
            m_dirty = true;
            m_logFrames = logFrames;
        }
        if (wasClean) {
            m_wake.notify_one();
        }
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        int retries = 0; // of a grown log that could not be started afresh yet
        for (;;) {
            if (retries > 0) {
                // Another connection still read the log: try again a while later, or at the next set.
                m_wake.wait_for(lock, kCheckpointRetry, [this] { return m_dirty || m_stop; });
            } else {
                m_wake.wait(lock, [this] { return m_dirty || m_stop; });
            }
            // Sets that follow each other closely share one sync; the first of them waits at most the delay.
            m_wake.wait_for(lock, m_delay, [this] { return m_stop; });
            const bool dirty = m_dirty || retries > 0;
            const bool stopping = m_stop;
            const int logFrames = m_logFrames;
            m_dirty = false;
            lock.unlock();
            if (dirty && stopping) {
                checkpoint(false); // at close: into the file, the log is left for the last connection
            } else if (dirty && logFrames >= kCheckpointFrames) {
                retries = checkpoint(true) || retries >= kCheckpointRetries ? 0 : retries + 1;
            } else if (dirty) {
                syncLog();
                retries = 0;
            }
            lock.lock();
            if (m_stop && !m_dirty) {
                return;
            }
        }
    }

    void syncLog() {
        // A read opens this connection's handle of the log if it is not open yet.
        sqlite3_exec(m_db, "PRAGMA user_version", nullptr, nullptr, nullptr);
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
            log->pMethods) {
            log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        }
    }

    /// Copies the log into the database file and, with `restartLog`, starts the log afresh. False when
    /// that is left to do (another connection still reads the log, or checkpoints it); the log is synced
    /// all the same, so the sets in it are durable meanwhile.
    bool checkpoint(bool restartLog) {
        int logFrames = 0;
        int copied = 0;
        // Passive: never waits for, nor holds up, a writer or a reader (another instance's included). It
        // syncs the log before it copies and the database file after.
        const int rc =
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
        if (rc != SQLITE_OK || copied < logFrames) {
            syncLog(); // another checkpointer is at work, or a reader holds part of the log: next time
            return false;
        }
        if (!restartLog || logFrames <= 0) {
            return true;
        }
        // The whole log is in the file. Rewriting the header page with its own user version starts the
        // log afresh here, header sync included; the change counter is all that changes in the file.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
        sqlite3_stmt* read = nullptr;
        int version = 0;
        bool ok = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
                  sqlite3_step(read) == SQLITE_ROW;
        if (ok) {
            version = sqlite3_column_int(read, 0);
        }
        sqlite3_finalize(read);
        if (ok) {
            const std::string write = "PRAGMA user_version=" + std::to_string(version);
            ok = sqlite3_exec(m_db, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        m_ownCommitFrames = logFrames;
        ok = sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        // A reader that came in between keeps the log from starting afresh: the write went to its end.
        return ok && m_ownCommitFrames < logFrames;
    }

    /// How long a grown log waits before starting it afresh is tried again, and how many times.
    static constexpr std::chrono::milliseconds kCheckpointRetry{250};
    static constexpr int kCheckpointRetries = 40;

    sqlite3* m_db = nullptr;
    const std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dirty = false;
    bool m_stop = false;
    int m_logFrames = 0;
    int m_ownCommitFrames = 0; ///< the log's size after this connection's last commit (its thread only)
    std::thread m_thread;
};

SqlitePreferenceStore::SqlitePreferenceStore(const std::string& path, DeviceLog& log, int busyTimeoutMs,
                                             std::chrono::milliseconds syncDelay)
    : m_path(path), m_log(log), m_busyTimeoutMs(busyTimeoutMs), m_syncDelay(syncDelay) {
    std::string why;
    Open outcome = openAndCheck(why);
    if (outcome == Open::Ready) {
        return;
    }
    if (outcome == Open::Busy) {
        // Another process holds the file for longer than the time-out: it is fine, only busy. Values
        // are kept in memory until it can be opened, which every later call tries again.
        m_retryOpen = true;
        m_failing = true;
        m_log.write("preferences: " + m_path + " is locked by another process (" + why +
                    "); values set are kept in memory and written once it opens");
        return;
    }
    if (outcome == Open::Corrupt) {
        moveAside(why);
        if (!m_movedAside.empty()) {
            outcome = openAndCheck(why);
            if (outcome == Open::Ready) {
                return;
            }
        }
    }
    closeDb();
    m_log.write("preferences: cannot use the store at " + m_path + " (" + why +
                "); preferences are kept in memory for this session");
}

// Only running out of memory can throw in here.
// NOLINTNEXTLINE(bugprone-exception-escape)
SqlitePreferenceStore::~SqlitePreferenceStore() {
    if (m_retryOpen && pendingWrites() > 0) {
        std::string why;
        if (openAndCheck(why) == Open::Ready) {
            m_retryOpen = false;
        }
    }
    if (m_retryOpen && pendingWrites() > 0) {
        m_log.write("preferences: " + std::to_string(pendingWrites()) + " value(s) could not be written to " +
                    m_path + " before closing: it stayed locked");
    }
    if (m_writeRetry && pendingWrites() > 0 && !reopenToWrite(true)) {
        m_log.write("preferences: " + std::to_string(pendingWrites()) + " value(s) could not be written to " +
                    m_path + " before closing: it cannot be written");
    } else if (m_db && !m_writeRetry && pendingWrites() > 0) {
        // A last try, with the whole time-out, before the values kept in memory go with the process.
        m_failing = false;
        flushPending(true);
        if (pendingWrites() > 0) {
            m_log.write("preferences: " + std::to_string(pendingWrites()) +
                        " value(s) could not be written to " + m_path + " before closing");
        }
    }
    closeDb();
}

void SqlitePreferenceStore::setBusyTimeout(int ms) {
    m_busyTimeoutMs = ms;
    if (m_db) {
        sqlite3_busy_timeout(m_db, ms);
    }
}

bool SqlitePreferenceStore::reopenIfLocked() {
    if (!m_retryOpen) {
        return m_db != nullptr;
    }
    // Reads can come every frame; opening the file again is tried a few times a second at most.
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextOpenTry) {
        return false;
    }
    m_nextOpenTry = now + kReopenInterval;
    const int patient = m_busyTimeoutMs;
    m_busyTimeoutMs = 0; // a retry never waits: the frame goes on with the values in memory
    std::string why;
    const Open outcome = openAndCheck(why);
    m_busyTimeoutMs = patient;
    if (outcome == Open::Busy) {
        return false;
    }
    m_retryOpen = false;
    if (outcome == Open::Ready) {
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        flushPending();
        return true;
    }
    // Damaged or unusable after all: carry on in memory with what was set so far.
    if (outcome == Open::Corrupt) {
        moveAside(why);
        if (!m_movedAside.empty() && openAndCheck(why) == Open::Ready) {
            flushPending();
            return true;
        }
    }
    closeDb();
    m_log.write("preferences: cannot use the store at " + m_path + " (" + why +
                "); preferences are kept in memory for this session");
    for (const auto& [key, value] : m_pending) {
        if (const int* number = std::get_if<int>(&value)) {
            m_fallback.SetInt(key, *number);
        } else {
            m_fallback.SetString(key, std::get<std::string>(value));
        }
    }
    for (const auto& [key, delta] : m_adds) {
        m_fallback.SetInt(key, saturated(m_fallback.GetInt(key, 0) + delta));
    }
    m_pending.clear();
    m_adds.clear();
    m_deleteAllPending = false;
    return false;
}

void SqlitePreferenceStore::closeDb() {
    m_syncer.reset(); // syncs what it has not yet, with its own connection, before the store's closes
    sqlite3_finalize(m_select);
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_deleteAll);
    sqlite3_finalize(m_add);
    m_select = m_upsert = m_deleteAll = m_add = nullptr;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

SqlitePreferenceStore::Open SqlitePreferenceStore::classify(int rc) {
    return isCorruption(rc)   ? Open::Corrupt
           : isBusy(rc)       ? Open::Busy
           : isUnwritable(rc) ? Open::Unwritable
           : isFull(rc)       ? Open::Full
                              : Open::Unusable;
}

SqlitePreferenceStore::Open SqlitePreferenceStore::openAndCheck(std::string& whyNot) {
    const Open outcome = openFile(whyNot, false);
    if (outcome == Open::Ready && sqlite3_db_readonly(m_db, "main") != 1) {
        return outcome;
    }
    if (outcome != Open::Ready && outcome != Open::Unwritable && outcome != Open::Full) {
        return outcome;
    }
    // The file cannot be written: read-only, in a folder this process cannot write (SQLite cannot make
    // the shared-memory file it reads a write-ahead log through), or on a full disk. It is read as it
    // stands, so every stored value is there, and opening it to write is tried again now and then.
    const std::string cannot = outcome == Open::Ready ? "the file is read-only" : whyNot;
    if (outcome != Open::Ready && !(fileExists(m_path) && openFile(whyNot, true) == Open::Ready)) {
        return Open::Unusable;
    }
    if (!m_writeRetry) {
        m_log.write("preferences: " + m_path + " cannot be written (" + cannot +
                    "); its values are read, and values set are kept in memory and written once it can be");
    }
    m_writeRetry = true;
    m_nextWriteTry = std::chrono::steady_clock::now() + kWriteRetryInterval;
    return Open::Ready;
}

bool SqlitePreferenceStore::reopenToWrite(bool patient) {
    const int waited = m_busyTimeoutMs;
    if (!patient) {
        m_busyTimeoutMs = 0;
    }
    std::string why;
    Open outcome = openFile(why, false);
    m_busyTimeoutMs = waited;
    if (outcome == Open::Ready && sqlite3_db_readonly(m_db, "main") != 1) {
        m_writeRetry = false;
        m_log.write("preferences: " + m_path + " can be written again");
        flushPending(patient);
        return true;
    }
    // Still not: back to reading it as it stands, with what was set still waiting in memory.
    if (!(fileExists(m_path) && openFile(why, true) == Open::Ready)) {
        closeDb();
    }
    m_nextWriteTry = std::chrono::steady_clock::now() + kWriteRetryInterval;
    return false;
}

void SqlitePreferenceStore::retryIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (m_writeRetry) {
        if (now >= m_nextWriteTry) {
            reopenToWrite(false);
        }
        return;
    }
    if (m_db && !m_retryOpen && pendingWrites() > 0 && now >= m_nextRetry) {
        m_nextRetry = now + kRetryInterval;
        flushPending(false);
    }
}

SqlitePreferenceStore::Open SqlitePreferenceStore::openFile(std::string& whyNot, bool asItStands) {
    closeDb();
    // SQLite creates a missing file with its own default mode (0644 less the umask) and gives its log
    // and shared-memory files the database file's mode: made here first, all are for the owner only.
    // An existing file is left alone: closing a descriptor of it would drop this process's locks on it.
    std::error_code sizeError;
    const bool fresh = !fileExists(m_path) || std::filesystem::file_size(m_path, sizeError) == 0;
    if (!fileExists(m_path)) {
        touchPrivateFile(m_path);
    }
    int rc = asItStands
                 ? sqlite3_open_v2(("file:" + uriPath(m_path) + "?immutable=1").c_str(), &m_db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                 : sqlite3_open_v2(m_path.c_str(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        whyNot = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        closeDb();
        return classify(rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    const bool readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    Open failure = Open::Unusable;
    auto exec = [&](const char* sql) {
        char* err = nullptr;
        const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        if (code != SQLITE_OK) {
            whyNot = err ? err : sqlite3_errmsg(m_db);
            sqlite3_free(err);
            failure = classify(code);
            return false;
        }
        return true;
    };
    // A write-ahead log: a commit appends to the log with no sync (synchronous=NORMAL), so each set is
    // in the file, whole or not at all, when its call returns and survives the process dying; the
    // syncs are the sync thread's. A read-only file keeps the journal it has. Where the log cannot be
    // used (a folder that cannot be written, no shared memory on the file system), a rollback journal
    // with synchronous=FULL syncs every set before it returns, as a frame's cost rather than a lost value.
    // A new file holds nothing yet: it is set up (its journal mode, its table) without syncing, which
    // would take tens of milliseconds of a first launch. Should the process or the machine stop before
    // a sync, the next open finds an empty or damaged file, and starts anew, with nothing lost.
    const bool settingUp = fresh && !readOnly;
    if (settingUp && !exec("PRAGMA synchronous=OFF")) {
        closeDb();
        return failure;
    }
    bool writeAheadLog = false;
    if (!readOnly) {
        sqlite3_stmt* mode = nullptr;
        rc = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(mode);
        }
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(mode, 0);
            writeAheadLog = text && std::strcmp(reinterpret_cast<const char*>(text), "wal") == 0;
        } else {
            whyNot = sqlite3_errmsg(m_db);
            failure = classify(rc);
        }
        sqlite3_finalize(mode);
        // A folder this process cannot write keeps a file in the journal it has: read, not written.
        if (rc != SQLITE_ROW && failure != Open::Unwritable) {
            closeDb();
            return failure;
        }
    }
    const char* durable = writeAheadLog ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
    if (!settingUp && !exec(durable)) {
        closeDb();
        return failure;
    }
    // quick_check reads every page, so a damaged file is found now rather than at a later read. A busy
    // file is not a damaged one: only a verdict of the check, or SQLite's own corruption codes, count.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) {
        whyNot = sqlite3_errmsg(m_db);
        closeDb();
        return classify(rc);
    }
    rc = sqlite3_step(check);
    std::string verdict;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    } else {
        verdict = sqlite3_errmsg(m_db);
        failure = classify(rc);
    }
    sqlite3_finalize(check);
    if (verdict != "ok") {
        whyNot = rc == SQLITE_ROW ? "integrity check: " + verdict : verdict;
        closeDb();
        return rc == SQLITE_ROW ? Open::Corrupt : failure;
    }
    if (!exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
              "value BLOB NOT NULL) WITHOUT ROWID") ||
        (settingUp && !exec(durable))) {
        closeDb();
        return failure;
    }
    auto prepare = [&](const char* sql, sqlite3_stmt** out) {
        const int code = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
        if (code != SQLITE_OK) {
            whyNot = sqlite3_errmsg(m_db);
            failure = classify(code);
            return false;
        }
        return true;
    };
    if (!prepare("SELECT kind, value FROM prefs WHERE key = ?1", &m_select) ||
        !prepare("INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                 &m_upsert) ||
        !prepare("DELETE FROM prefs", &m_deleteAll) ||
        !prepare("INSERT INTO prefs (key, kind, value) VALUES (?1, 0, max(-2147483648, min(2147483647, ?2))) "
                 "ON CONFLICT(key) DO UPDATE SET value = max(-2147483648, min(2147483647, "
                 "(CASE WHEN kind = 0 THEN value ELSE 0 END) + ?2)), kind = 0",
                 &m_add)) {
        closeDb();
        return failure;
    }
    if (writeAheadLog) {
        auto syncer = std::make_unique<Syncer>(m_path, kBusyTimeoutMs, m_syncDelay);
        if (syncer->ok()) {
            // Checkpoints are the sync thread's; left to the commits, one would sync on the main thread.
            // The hook (which replaces SQLite's own automatic checkpoint) tells the size of the log.
            exec("PRAGMA wal_autocheckpoint=0");
            sqlite3_wal_hook(
                m_db,
                [](void* frames, sqlite3*, const char*, int logFrames) {
                    *static_cast<int*>(frames) = logFrames;
                    return SQLITE_OK;
                },
                &m_logFrames);
            m_syncer = std::move(syncer);
        } else {
            exec("PRAGMA synchronous=FULL"); // with no sync thread, each commit syncs the log itself
        }
    }
    return Open::Ready;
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
        m_log.write("preferences: " + m_path + " is damaged (" + why +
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
    m_log.write("preferences: " + m_path + " is damaged (" + why + "); moved aside to " + target +
                " and starting a fresh store");
}

void SqlitePreferenceStore::reportFailure(const char* what) {
    if (m_failing) {
        return;
    }
    m_failing = true;
    m_log.write(std::string("preferences: ") + what + " failed in " + m_path + " (" +
                (m_db ? sqlite3_errmsg(m_db) : "no database") +
                "); values set are kept in memory and written at the next set");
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

const SqlitePreferenceStore::Value* SqlitePreferenceStore::pendingValue(const std::string& key) const {
    auto it = m_pending.find(key);
    return it == m_pending.end() ? nullptr : &it->second;
}

bool SqlitePreferenceStore::writeValue(const std::string& key, const Value& value) {
    sqlite3_reset(m_upsert);
    sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (const int* number = std::get_if<int>(&value)) {
        sqlite3_bind_int(m_upsert, 2, KindInt);
        sqlite3_bind_int(m_upsert, 3, *number);
    } else {
        const std::string& text = std::get<std::string>(value);
        sqlite3_bind_int(m_upsert, 2, KindText);
        // As a blob so the bytes come back exactly as given (embedded NULs and invalid UTF-8 included).
        sqlite3_bind_blob(m_upsert, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    const bool ok = sqlite3_step(m_upsert) == SQLITE_DONE;
    if (!ok) {
        reportFailure(std::holds_alternative<int>(value) ? "storing an integer" : "storing a text");
    }
    sqlite3_reset(m_upsert);
    sqlite3_clear_bindings(m_upsert);
    return ok;
}

void SqlitePreferenceStore::flushPending(bool patient) {
    // Only the last write at close waits for another process's lock: during play, a set that finds the
    // file locked stays in memory and is written by a later call, so a held lock never costs a frame.
    if (!patient) {
        sqlite3_busy_timeout(m_db, kSetWaitMs);
    }
    // BEGIN IMMEDIATE takes the write lock before anything is read. A plain autocommit write would
    // take a read lock first, and two instances each holding one while they wait for the write lock
    // are a deadlock that SQLite ends at once with "database is locked", whatever the time-out.
    bool ok = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        reportFailure("starting a write");
    }
    if (ok && m_deleteAllPending) {
        sqlite3_reset(m_deleteAll);
        ok = sqlite3_step(m_deleteAll) == SQLITE_DONE;
        sqlite3_reset(m_deleteAll);
        if (!ok) {
            reportFailure("deleting every key");
        }
    }
    for (auto it = m_pending.begin(); ok && it != m_pending.end(); ++it) {
        ok = writeValue(it->first, it->second);
    }
    for (auto it = m_adds.begin(); ok && it != m_adds.end(); ++it) {
        sqlite3_reset(m_add);
        sqlite3_bind_text(m_add, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_add, 2, it->second);
        ok = sqlite3_step(m_add) == SQLITE_DONE;
        if (!ok) {
            reportFailure("adding to an integer");
        }
        sqlite3_reset(m_add);
        sqlite3_clear_bindings(m_add);
    }
    if (ok) {
        ok = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            reportFailure("committing a write");
        }
    }
    if (ok) {
        // Everything is in the file: nothing waits any more.
        m_pending.clear();
        m_adds.clear();
        m_deleteAllPending = false;
        if (m_syncer) {
            m_syncer->committed(m_logFrames);
        }
    } else if (!sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); // all of it waits for the next try
    }
    if (!patient) {
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    }
    if (ok && m_failing) {
        m_failing = false;
        m_log.write("preferences: " + m_path + " is writable again; every value set is stored");
    }
}

bool SqlitePreferenceStore::HasKey(const std::string& key) {
    retryIfDue();
    if (!reopenIfLocked() && !m_retryOpen) {
        return m_fallback.HasKey(key);
    }
    if (pendingValue(key) || m_adds.count(key) != 0) {
        return true;
    }
    if (m_deleteAllPending || m_retryOpen) {
        return false;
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

int SqlitePreferenceStore::currentInt(const std::string& key, int fallback) {
    const auto add = m_adds.find(key);
    if (const Value* v = pendingValue(key)) {
        const int* number = std::get_if<int>(v);
        return number ? *number : fallback;
    }
    int stored = fallback;
    bool found = false;
    if (!m_deleteAllPending && !m_retryOpen) {
        bool failed = false;
        Row row = readRow(m_select, key, failed);
        if (failed) {
            reportFailure("reading an integer");
        }
        found = row.found && row.kind == KindInt;
        stored = found ? row.number : fallback;
    }
    if (add != m_adds.end()) {
        return saturated((found ? static_cast<long long>(stored) : 0LL) + add->second);
    }
    return stored;
}

int SqlitePreferenceStore::GetInt(const std::string& key, int fallback) {
    retryIfDue();
    if (!reopenIfLocked() && !m_retryOpen) {
        return m_fallback.GetInt(key, fallback);
    }
    return currentInt(key, fallback);
}

std::string SqlitePreferenceStore::GetString(const std::string& key) {
    retryIfDue();
    if (!reopenIfLocked() && !m_retryOpen) {
        return m_fallback.GetString(key);
    }
    if (const Value* v = pendingValue(key)) {
        const std::string* text = std::get_if<std::string>(v);
        return text ? *text : std::string();
    }
    if (m_adds.count(key) != 0 || m_deleteAllPending || m_retryOpen) {
        return {};
    }
    bool failed = false;
    Row row = readRow(m_select, key, failed);
    if (failed) {
        reportFailure("reading a text");
    }
    return row.found && row.kind == KindText ? row.text : std::string();
}

void SqlitePreferenceStore::SetInt(const std::string& key, int value) {
    retryIfDue();
    const bool onFile = reopenIfLocked();
    if (!onFile && !m_retryOpen) {
        m_fallback.SetInt(key, value);
        return;
    }
    m_adds.erase(key);
    m_pending[key] = value;
    if (onFile && !m_writeRetry) {
        flushPending();
    }
}

void SqlitePreferenceStore::SetString(const std::string& key, const std::string& value) {
    retryIfDue();
    const bool onFile = reopenIfLocked();
    if (!onFile && !m_retryOpen) {
        m_fallback.SetString(key, value);
        return;
    }
    m_adds.erase(key);
    m_pending[key] = value;
    if (onFile && !m_writeRetry) {
        flushPending();
    }
}

int SqlitePreferenceStore::AddInt(const std::string& key, int delta) {
    retryIfDue();
    const bool onFile = reopenIfLocked();
    if (!onFile && !m_retryOpen) {
        return m_fallback.AddInt(key, delta);
    }
    if (auto it = m_pending.find(key); it != m_pending.end()) {
        // After a set still waiting: the sum is a value like the set's.
        const int* number = std::get_if<int>(&it->second);
        it->second = saturated(static_cast<long long>(number ? *number : 0) + delta);
    } else {
        long long& sum = m_adds[key];
        sum = std::clamp<long long>(sum + delta, -(1LL << 40), 1LL << 40);
    }
    if (onFile && !m_writeRetry) {
        flushPending();
    }
    return onFile || m_retryOpen ? currentInt(key, 0) : 0;
}

void SqlitePreferenceStore::DeleteAll() {
    retryIfDue();
    const bool onFile = reopenIfLocked();
    if (!onFile && !m_retryOpen) {
        m_fallback.DeleteAll();
        return;
    }
    // Values set before the deletion are deleted with it.
    m_pending.clear();
    m_adds.clear();
    m_deleteAllPending = true;
    if (onFile && !m_writeRetry) {
        flushPending();
    }
}

} // namespace sk
