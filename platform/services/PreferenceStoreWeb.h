#pragma once
// Stored preferences in the browser: one localStorage entry per key, so they last per origin across
// reloads. Every set is written through before the call returns. Entries are named "<prefix><key>"; the
// value is "i:<decimal>" for an integer, "s:<text>" for a text that is valid UTF-8 without NUL bytes and
// "b:<base64>" for any other bytes, so a text comes back exactly as it was given. The store reads every
// entry of its prefix once at construction and answers from memory afterwards.
//
// When localStorage cannot be used (switched off, a private window, the quota used up) the failure is
// logged once and the values are kept in memory for the session, so the game still runs.

#include "platform/core/DeviceLog.h"
#include "platform/services/PreferenceStore.h"

#include <map>
#include <string>
#include <variant>

namespace sk {

class LocalStoragePreferenceStore : public PreferenceStore {
public:
    static constexpr const char* kDefaultPrefix = "skarvel.pref.";

    explicit LocalStoragePreferenceStore(DeviceLog& log, std::string prefix = kDefaultPrefix);

    bool HasKey(const std::string& key) override;
    int GetInt(const std::string& key) override;
    int GetInt(const std::string& key, int fallback) override;
    void SetInt(const std::string& key, int value) override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteAll() override;

    /// False once writing to localStorage failed; values are then kept in memory only.
    bool durable() const { return m_durable; }

    /// The stored form of a value ("i:12", "s:text", "b:AAE="), and back; false for a malformed entry.
    static std::string encode(const std::variant<int, std::string>& value);
    static bool decode(const std::string& stored, std::variant<int, std::string>& value);

private:
    void store(const std::string& key, const std::variant<int, std::string>& value);
    void reportFailure(const std::string& what);

    DeviceLog& m_log;
    std::string m_prefix;
    std::map<std::string, std::variant<int, std::string>> m_values;
    bool m_durable = true;
};

} // namespace sk
