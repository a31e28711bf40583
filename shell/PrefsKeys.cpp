/*
 * Carries out the typed preference reads and writes on the PreferenceStore passed in; nothing is
 * cached here, so each get asks the store again.
 */
#include "shell/PrefsKeys.h"

#include "platform/scene/Runtime.h"

#include <algorithm>
#include <climits>

namespace sk {

int IntPref::get(PreferenceStore& store) const {
    const std::string k(key);
    return readWithDefault ? store.GetInt(k, 0) : store.GetInt(k);
}

void IntPref::set(PreferenceStore& store, int value) const {
    store.SetInt(std::string(key), value);
}

bool IntPref::exists(PreferenceStore& store) const {
    return store.HasKey(std::string(key));
}

int IntPref::add(PreferenceStore& store, int delta) const {
    // Saturate rather than wrap: a counter near the limit stays at the limit.
    const long long wide = static_cast<long long>(get(store)) + delta;
    // With 2147483640 stored and a delta of 10 the wide sum is 2147483650, which int cannot hold;
    // it is clamped to 2147483647.
    const int sum = static_cast<int>(std::clamp<long long>(wide, INT_MIN, INT_MAX));
    set(store, sum);
    // The clamped sum is returned, so it can differ from the old value plus delta.
    return sum;
}

std::string TextPref::get(PreferenceStore& store) const {
    return store.GetString(std::string(key));
}

void TextPref::set(PreferenceStore& store, const std::string& value) const {
    store.SetString(std::string(key), value);
}

PreferenceStore& PrefsKeys::store(Runtime& rt) {
    return rt.service<PreferenceStore>();
}

void PrefsKeys::deleteAll(PreferenceStore& store) {
    store.DeleteAll();
}

} // namespace sk
