#pragma once
// Every key the game keeps in the preference store, in one place, with the type it holds and the way
// it is read. Components go through these helpers instead of spelling keys themselves:
//
//   int best = PrefsKeys::bestScore.get(prefs);
//   PrefsKeys::Total_money.add(prefs, reward);
//
// "isPrivacyPolicy", "Total_money" and "Total_gem" are read with the store's one-argument GetInt,
// "bestScore" and "number" with GetInt(key, 0); both give 0 for a missing key.

#include "platform/core/Settings.h"
#include "platform/services/PreferenceStore.h"

#include <string>
#include <string_view>

namespace sk {

class Runtime;

/// An integer preference.
struct IntPref {
    std::string_view key;
    bool readWithDefault; ///< read with GetInt(key, 0) rather than GetInt(key)

    /// The stored value, 0 when the key is absent.
    int get(PreferenceStore& store) const;
    void set(PreferenceStore& store, int value) const;
    bool exists(PreferenceStore& store) const;
    /// Reads the value (0 when absent), adds `delta`, writes the sum back and returns it.
    int add(PreferenceStore& store, int delta) const;
};

/// A text preference.
struct TextPref {
    std::string_view key;

    /// The stored text, empty when the key is absent.
    std::string get(PreferenceStore& store) const;
    void set(PreferenceStore& store, const std::string& value) const;
};

struct PrefsKeys {
    /// Privacy consent: absent (never started), 1 (consent pending), 2 (consent given).
    static constexpr IntPref isPrivacyPolicy{"isPrivacyPolicy", false};
    static constexpr int PrivacyPending = 1;
    static constexpr int PrivacyGiven = 2;

    /// Best score of all runs on this device.
    static constexpr IntPref bestScore{"bestScore", true};
    /// Coins earned from rewarded videos.
    static constexpr IntPref Total_money{"Total_money", false};
    /// Gems earned from rewarded videos.
    static constexpr IntPref Total_gem{"Total_gem", false};
    /// Language of the reward prompt's labels; nothing in the game writes it.
    static constexpr TextPref language_select{"language_select"};
    /// Running number of the screenshot files.
    static constexpr IntPref number{"number", true};

    /// The runtime's preference store (ConfigurationError when the front-end set none).
    static PreferenceStore& store(Runtime& rt);
    /// The developer reset: removes every key of the store, including those of platform packages.
    static void deleteAll(PreferenceStore& store);

    /// The developer keys (P: the developer reset, G: the screenshot key) act only with the setting
    /// "app.developer-keys" on: off by default, so a player's key press never deletes their progress.
    static constexpr std::string_view kDeveloperKeys = "app.developer-keys";
    static bool developerKeysOn(const Settings& settings);
};

} // namespace sk
