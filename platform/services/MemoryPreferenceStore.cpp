// The in-memory preference store, in a file of its own: the browser build has no SQLite but needs it too
// (the re-simulation of a replay keeps its preferences in memory on every build).

#include "platform/services/PreferenceStore.h"

namespace sk {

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
