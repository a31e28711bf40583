#pragma once
// Stored preferences: named integers and texts that outlive the process. PreferenceStore is the
// interface the game uses; SqlitePreferenceStore keeps them in a SQLite file (every set is on disk
// when the call returns), MemoryPreferenceStore keeps them in memory (tests).

#include "platform/core/DeviceLog.h"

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

/// Preferences in one SQLite file, written through on every set with synchronous=FULL so a value is
/// durable when the call returns. A file that cannot be opened or is corrupt is renamed aside with a
/// time-stamp suffix (logged) and a fresh store is started, so the game always starts.
class SqlitePreferenceStore : public PreferenceStore {
public:
    SqlitePreferenceStore(const std::string& path, DeviceLog& log);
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
    /// False only when not even a fresh file could be made; the store then keeps values in memory.
    bool onDisk() const { return m_db != nullptr; }

private:
    bool openAndCheck(std::string& whyNot);
    void closeDb();
    void moveAside(const std::string& why);
    void reportFailure(const char* what);

    std::string m_path;
    DeviceLog& m_log;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
    std::string m_movedAside;
    /// Values kept when not even a fresh file could be made, so the game still runs this session.
    MemoryPreferenceStore m_fallback;
};

} // namespace sk
