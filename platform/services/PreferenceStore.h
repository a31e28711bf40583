#pragma once
// Stored preferences: named integers and texts that outlive the process. PreferenceStore is the
// interface the game uses; SqlitePreferenceStore keeps them in a SQLite file (every set is in the file
// when the call returns, without waiting for the disk), MemoryPreferenceStore keeps them in memory
// (tests).

#include "platform/core/DeviceLog.h"

#include <chrono>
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
/// moment, and never damages the file. Another process on the same file (a second instance) is waited
/// for up to "busy time-out" milliseconds. A value that still cannot be written (the file is locked for
/// longer, read-only, or the disk is full) is kept in memory, read back from there, and written again at the
/// next set and when the store closes; the device log says so once per episode. Only a file SQLite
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

    const std::string& path() const { return m_path; }
    /// Where a damaged file was moved at open, or empty.
    const std::string& movedAsidePath() const { return m_movedAside; }
    /// False when not even a fresh file could be made (values are kept in memory), or while a file that
    /// was locked at open has not been opened yet (tried again by later calls, a few times a second).
    bool onDisk() const { return m_db != nullptr; }
    /// Values set but not on disk yet (the file was locked or read-only when they were set).
    size_t pendingWrites() const { return m_pending.size() + (m_deleteAllPending ? 1 : 0); }
    /// Sets how long to wait for another process's lock (tests shorten it).
    void setBusyTimeout(int ms);
    /// True when the file uses the write-ahead log and its sync thread runs (false for a read-only file
    /// or folder, where nothing is written; and on a file system without shared memory or when no thread
    /// can be started, where every set is synced before it returns instead).
    bool syncsInBackground() const { return m_syncer != nullptr; }

private:
    enum class Open { Ready, Corrupt, Busy, Unwritable, Unusable };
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
    void moveAside(const std::string& why);
    void reportFailure(const char* what);
    /// Writes everything pending in one transaction; on a failure all of it stays pending (logged once).
    void flushPending();
    bool writeValue(const std::string& key, const Value& value);
    const Value* pendingValue(const std::string& key) const;

    std::string m_path;
    DeviceLog& m_log;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
    std::string m_movedAside;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    std::chrono::milliseconds m_syncDelay = kSyncDelay;
    /// Syncs committed sets to the disk off the main thread (null when the file has no write-ahead log).
    std::unique_ptr<Syncer> m_syncer;
    /// Pages in the write-ahead log after the last commit.
    int m_logFrames = 0;
    /// Set values that could not be written yet, newest value per key.
    std::map<std::string, Value> m_pending;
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
