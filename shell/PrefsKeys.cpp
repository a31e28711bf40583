/*
 * Carries typed preference reads and writes to the store, and declares the setting that turns the
 * developer keys on. The helpers hold only a key and keep no value, so each call goes to the
 * store.
 */
#include "shell/PrefsKeys.h"

#include "platform/core/SettingRegistry.h"
#include "platform/scene/Runtime.h"

#include <algorithm>
#include <climits>

namespace {
// The name must stay the same as kDeveloperKeys in the header, which developerKeysOn() looks up.
const sk::SettingDecl kSettings[] = {
    sk::settingBool("app.developer-keys", false, "G saves a screenshot, P deletes every stored preference"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

int IntPref::get(PreferenceStore& store) const {
    const std::string k(key);
    // Both forms give 0 for a missing key; use exists() to tell that from a stored 0.
    return readWithDefault ? store.GetInt(k, 0) : store.GetInt(k);
}

void IntPref::set(PreferenceStore& store, int value) const {
    store.SetInt(std::string(key), value);
}

bool IntPref::exists(PreferenceStore& store) const {
    return store.HasKey(std::string(key));
}

int IntPref::add(PreferenceStore& store, int delta) const {
    // One step of the store's (saturating, never wrapping), so that a second instance adding at the same
    // time loses nothing.
    return store.AddInt(std::string(key), delta);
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

bool PrefsKeys::developerKeysOn(const Settings& settings) {
    return settings.getBool(kDeveloperKeys);
}

} // namespace sk
