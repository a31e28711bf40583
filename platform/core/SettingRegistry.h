#pragma once
// Every setting the program reads, declared once by the module that reads it: its name, type, default,
// range, whether the browser page's address may set it, and one line of help. Settings takes its
// defaults from here, the command line and the page address are checked against it, and --help lists it.
//
// A module declares its settings in the source file that reads them, so the declaration is linked
// whenever the reading code is:
//
//     const sk::SettingDecl kSettings[] = {
//         sk::settingBool("ads.preload", true, "load the next full-screen ad ahead of its break"),
//         sk::settingDecimal("ads.request-timeout", "15", 0, 3600, "seconds an ad request may take"),
//         sk::settingText("unitsdk.unit.*.format", "", "interstitial or rewarded").fromAddress(),
//     };
//     SK_DECLARE_SETTINGS(kSettings);
//
// A "*" in a name stands for one id (one or more characters, dots included): "unitsdk.unit.*.fill"
// covers "unitsdk.unit.Rewarded_Android.fill".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

enum class SettingType { Text, Int, Decimal, Bool };

struct SettingDecl {
    std::string_view name;
    SettingType type = SettingType::Text;
    std::string_view defaultValue; ///< as the command line would give it; "" for none
    double lo = 0;                 ///< range of an Int or Decimal setting, both ends included
    double hi = 0;
    bool settableFromAddress = false; ///< the browser page's address (?set=name=value) may set it
    std::string_view help;

    /// The same declaration, settable from the page address. A link can carry any address, so only
    /// settings that change how the game behaves qualify: never an address, an account or ad id, a file.
    constexpr SettingDecl fromAddress() const {
        SettingDecl d = *this;
        d.settableFromAddress = true;
        return d;
    }
    bool isPattern() const { return name.find('*') != std::string_view::npos; }
};

constexpr SettingDecl settingText(std::string_view name, std::string_view def, std::string_view help) {
    return {name, SettingType::Text, def, 0, 0, false, help};
}
constexpr SettingDecl settingBool(std::string_view name, bool def, std::string_view help) {
    return {name, SettingType::Bool, def ? "true" : "false", 0, 0, false, help};
}
constexpr SettingDecl settingInt(std::string_view name, std::string_view def, double lo, double hi,
                                 std::string_view help) {
    return {name, SettingType::Int, def, lo, hi, false, help};
}
constexpr SettingDecl settingDecimal(std::string_view name, std::string_view def, double lo, double hi,
                                     std::string_view help) {
    return {name, SettingType::Decimal, def, lo, hi, false, help};
}

/// The declarations of every module linked into this program. Safe to read from several threads; the
/// declarations are made while the program starts (and by tests).
class SettingRegistry {
public:
    /// Adds declarations (the table must outlive the program, as a static one does). A declaration the
    /// same as one made before is skipped; a differing second one of a name is kept out and noted in
    /// problems(). Returns true, for static registration.
    static bool declare(std::span<const SettingDecl> decls);
    /// Adds declarations made at run time (from a description rather than a static table): the names,
    /// defaults and help texts are copied and kept by the registry.
    static bool declareCopies(std::span<const SettingDecl> decls);
    /// Declares the keys of a family of per-id settings: for each key, "<prefix><key>" (for every id,
    /// with the key's default) and "<prefix><slot>*.<key>" (for one id, no default: it falls back to
    /// the first). For example prefix "unitsdk.", slot "unit." and a key "fill".
    static bool declarePerId(std::string_view prefix, std::string_view slot,
                             std::span<const SettingDecl> keys);
    /// The declaration of a name: the exact one, else the pattern that covers it; nullptr if none.
    static const SettingDecl* find(std::string_view name);
    /// Every declaration, sorted by name.
    static std::vector<SettingDecl> all();
    /// Up to `count` declared names closest to `name` (edit distance), closest first.
    static std::vector<std::string> nearest(std::string_view name, std::size_t count = 3);
    /// What is wrong with giving `value` to `name` (unknown name, wrong type, out of range), or "".
    /// `where` says where the value came from, for the message ("from --set or SKARVEL_...").
    static std::string check(std::string_view name, std::string_view value, std::string_view where = {});
    /// Declarations that clash with an earlier one of the same name, or whose default fails their own
    /// type or range; empty in a sound build.
    static std::vector<std::string> problems();
    /// The settings as --help lists them: one block per setting with its type, default and help.
    static std::string helpText();
    /// Names read while no declaration covered them (a missing declaration), in the order first read.
    static std::vector<std::string> undeclaredReads();
    static void noteUndeclaredRead(std::string_view name);
    static void clearUndeclaredReads();
};

/// Whether `name` is covered by `pattern` (a "*" stands for one or more characters).
bool settingNameMatches(std::string_view pattern, std::string_view name);

} // namespace sk

#define SK_SETTINGS_CONCAT2(a, b) a##b
#define SK_SETTINGS_CONCAT(a, b) SK_SETTINGS_CONCAT2(a, b)
/// Declares a static table of SettingDecl at start-up (in the source file that reads the settings).
#define SK_DECLARE_SETTINGS(table)                                                                           \
    [[maybe_unused]] static const bool SK_SETTINGS_CONCAT(skSettingsDeclared_, __LINE__) =                   \
        ::sk::SettingRegistry::declare(table)
/// Declares the per-id family of a static table of keys (see SettingRegistry::declarePerId).
#define SK_DECLARE_SETTINGS_PER_ID(prefix, slot, keys)                                                       \
    [[maybe_unused]] static const bool SK_SETTINGS_CONCAT(skSettingsDeclared_, __LINE__) =                   \
        ::sk::SettingRegistry::declarePerId(prefix, slot, keys)
