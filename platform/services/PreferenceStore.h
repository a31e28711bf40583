#pragma once
// Stored preferences: named integers and texts that outlive the process. PreferenceStore is the
// interface the game uses; SqlitePreferenceStore keeps them in a SQLite file (every set is in the file
// when the call returns, without waiting for the disk), MemoryPreferenceStore keeps them in memory
// (tests).

#include "platform/core/DeviceLog.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace sk {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual bool HasKey(const std::string& key) = 0;
    /// The stored integer; 0 when the key is absent.
    virtual int GetInt(const std::string& key) = 0;
    /// The stored integer; `fallback` when the key is absent.
    virtual int GetInt(const std::string& key, int fallback) = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    /// The stored text; empty when the key is absent.
    virtual std::string GetString(const std::string& key) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void DeleteAll() = 0;
    /// Adds `delta` to the stored integer (absent or a text: 0), saturating at the int range, and
    /// returns the sum. One step for a store that other processes share, so that two instances adding
    /// at the same time never lose an addition; here a read then a write.
    virtual int AddInt(const std::string& key, int delta) {
        const long long wide = static_cast<long long>(GetInt(key, 0)) + delta;
        const int sum = static_cast<int>(std::clamp<long long>(wide, INT_MIN, INT_MAX));
        SetInt(key, sum);
        return sum;
    }
};

/// Preferences held in memory only.
class MemoryPreferenceStore : public PreferenceStore {
public:
    bool HasKey(const std::string& key) override;
    int GetInt(const std::string& key) override;
    int GetInt(const std::string& key, int fallback) override;
    void SetInt(const std::string& key, int value) override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteAll() override;

private:
    std::map<std::string, std::variant<int, std::string>> m_values;
};

/// Preferences in one SQLite file with a write-ahead log. Every set is committed to the log before the
/// call returns, so it survives the process being killed at any moment; the commit is a plain write,
/// with no wait for the disk, and costs the frame well under a millisecond. A thread of the store's
/// own makes the sets durable against power loss about `syncDelay` after them by syncing the log (and
/// copies a grown log into the database file), so a power cut loses at most the sets of that last
/// moment, and never damages the file. A set never waits for another process on the same file (a second
/// instance holding the write lock): what cannot be written at once is kept in memory, in order, read
/// back from there, and written with the next call to the store that comes kRetryInterval later, or when
/// the store closes (which waits up to "busy time-out" milliseconds); the device log says so once per
/// episode. The same holds for a file that cannot be written (read-only, or the disk is full): it is
/// opened to be read, so the stored values are read, and opening it to write is tried again every
/// kWriteRetryInterval and at close. AddInt is one transaction (and, kept in memory, an addition, not a
/// value), so two instances adding coins never lose one. Only a file SQLite
/// reports as corrupt or as not a database is renamed aside (time-stamp suffix, logged) for a fresh
/// store; a locked or read-only file is never moved. When not even a fresh file can be made, the store
/// keeps its values in memory, so the game always starts.
class SqlitePreferenceStore : public PreferenceStore {
public:
    /// How long a set or a read waits for another process's lock before it gives up.
    static constexpr int kBusyTimeoutMs = 3000;
    /// How long after a set its value is synced to the disk (the window a power cut can lose).
    static constexpr std::chrono::milliseconds kSyncDelay{1000};
    /// Pages in the write-ahead log (one or two a set) above which the sync thread copies it into the
    /// database file and starts it afresh.
    static constexpr int kCheckpointFrames = 500;
    /// How long a set waits for another process's lock during play: long enough for that process's own
    /// commit (a plain write), far from a frame.
    static constexpr int kSetWaitMs = 2;
    /// How often values kept in memory are offered to a file that was locked.
    static constexpr std::chrono::milliseconds kRetryInterval{250};
    /// How often a file that could only be opened to be read (full disk, read-only) is opened to write.
    static constexpr std::chrono::milliseconds kWriteRetryInterval{2000};

    SqlitePreferenceStore(const std::string& path, DeviceLog& log, int busyTimeoutMs = kBusyTimeoutMs,
                          std::chrono::milliseconds syncDelay = kSyncDelay);
    // Only running out of memory can throw in here.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    bool HasKey(const std::string& key) override;
    int GetInt(const std::string& key) override;
    int GetInt(const std::string& key, int fallback) override;
    void SetInt(const std::string& key, int value) override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteAll() override;
    int AddInt(const std::string& key, int delta) override;

    const std::string& path() const { return m_path; }
    /// Where a damaged file was moved at open, or empty.
    const std::string& movedAsidePath() const { return m_movedAside; }
    /// False when not even a fresh file could be made (values are kept in memory), or while a file that
    /// was locked at open has not been opened yet (tried again by later calls, a few times a second).
    bool onDisk() const { return m_db != nullptr; }
    /// Values set but not on disk yet (the file was locked or read-only when they were set).
    size_t pendingWrites() const { return m_pending.size() + m_adds.size() + (m_deleteAllPending ? 1 : 0); }
    /// True while the file could only be opened to be read (the disk is full, the file or folder
    /// read-only): its values are read, values set wait in memory.
    bool readOnlyForNow() const { return m_writeRetry; }
    /// Sets how long to wait for another process's lock (tests shorten it).
    void setBusyTimeout(int ms);
    /// True when the file uses the write-ahead log and its sync thread runs (false for a read-only file
    /// or folder, where nothing is written; and on a file system without shared memory or when no thread
    /// can be started, where every set is synced before it returns instead).
    bool syncsInBackground() const { return m_syncer != nullptr; }

private:
    enum class Open { Ready, Corrupt, Busy, Unwritable, Full, Unusable };
    class Syncer;
    using Value = std::variant<int, std::string>;

    static Open classify(int sqliteCode);
    /// Opens the file and checks it; a file that cannot be written where it lies is opened to be read.
    Open openAndCheck(std::string& whyNot);
    /// `asItStands`: read-only, the file alone, with no shared memory (a folder that cannot be written).
    Open openFile(std::string& whyNot, bool asItStands);
    void closeDb();
    /// Opens a file that was locked at open, without waiting; true when the store is on disk.
    bool reopenIfLocked();
    /// Before any call: offers what waits in memory to the file when it is time (see kRetryInterval and
    /// kWriteRetryInterval).
    void retryIfDue();
    /// Opens the file to write again after it could only be read; true when it is writable now.
    bool reopenToWrite(bool patient);
    /// The integer `key` reads as, what waits in memory included.
    int currentInt(const std::string& key, int fallback);
    void moveAside(const std::string& why);
    void reportFailure(const char* what);
    /// Writes everything pending in one transaction; on a failure all of it stays pending (logged once).
    /// `patient`: waits up to the busy time-out for another process's lock (only at close).
    void flushPending(bool patient = false);
    bool writeValue(const std::string& key, const Value& value);
    const Value* pendingValue(const std::string& key) const;

    std::string m_path;
    DeviceLog& m_log;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
    sqlite3_stmt* m_add = nullptr;
    std::string m_movedAside;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    std::chrono::milliseconds m_syncDelay = kSyncDelay;
    /// Syncs committed sets to the disk off the main thread (null when the file has no write-ahead log).
    std::unique_ptr<Syncer> m_syncer;
    /// Pages in the write-ahead log after the last commit.
    int m_logFrames = 0;
    /// Set values that could not be written yet, newest value per key.
    std::map<std::string, Value> m_pending;
    /// Additions that could not be written yet, summed per key (applied after m_pending's values).
    std::map<std::string, long long> m_adds;
    std::chrono::steady_clock::time_point m_nextRetry{};
    /// The file could only be opened to be read: opening it to write is tried again from m_nextWriteTry.
    bool m_writeRetry = false;
    std::chrono::steady_clock::time_point m_nextWriteTry{};
    /// A DeleteAll that could not be written yet: the file's keys read as absent until it is.
    bool m_deleteAllPending = false;
    /// The file was locked when it was opened: calls try again, at most every kReopenInterval.
    static constexpr std::chrono::milliseconds kReopenInterval{250};
    bool m_retryOpen = false;
    std::chrono::steady_clock::time_point m_nextOpenTry{};
    /// A failure was logged and no write has succeeded since (so the log gets one line per episode).
    bool m_failing = false;
    /// Values kept when not even a fresh file could be made, so the game still runs this session.
    MemoryPreferenceStore m_fallback;
};

} // namespace sk
