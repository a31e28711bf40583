#pragma once
// Named text settings: addresses, account ids, development switches. Each is declared once, with its
// default, by the module that reads it (platform/core/SettingRegistry.h); the environment
// (SKARVEL_<NAME>, dots and dashes as underscores, upper case) overrides the default, and
// --set name=value on the command line overrides both.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class Settings {
public:
    /// Value of the setting, or its declared default when neither the command line nor the environment
    /// sets it. A name no declaration covers reads as "" (and is noted: SettingRegistry::undeclaredReads).
    std::string get(std::string_view name) const;
    /// Integer value; a value that does not read as an integer (or does not fit one) gives the default.
    long long getInt(std::string_view name) const;
    double getDouble(std::string_view name) const;
    bool getBool(std::string_view name) const;
    /// The value the command line, set() or the environment gives, without the default: for a read
    /// whose default is not fixed (a scene field's value, one id's fallback to the SDK-wide setting).
    std::optional<std::string> given(std::string_view name) const;
    /// True when the command line or the environment sets the name.
    bool has(std::string_view name) const;
    /// Every name set by set() or the command line, in order (the environment cannot be listed by name).
    std::vector<std::string> names() const;

    /// Sets a value as the command line would (tests and front-ends).
    void set(std::string_view name, std::string_view value);
    /// Takes back a value given by set() or the command line: the environment and the default apply again.
    void unset(std::string_view name);
    /// Reads every "--set name=value" pair; other arguments are left for the caller. Returns them.
    /// The names are not checked here: checkGiven() does that.
    std::vector<std::string> parseArgs(int argc, const char* const* argv);
    /// What is wrong with the first value given by the command line, set() or the environment: a name no
    /// declaration covers (with the nearest known names), a value of the wrong type or out of range; ""
    /// when all are sound. `source` names where set() values came from ("--set", "the page address").
    /// Only the declared names are looked for in the environment, which also carries other SKARVEL_
    /// variables (the build's and the test scripts' own).
    std::string checkGiven(std::string_view source = "--set") const;
    /// Whether the environment is consulted (on by default; tests switch it off for isolation).
    void useEnvironment(bool on) { m_useEnv = on; }

    /// Strict readers shared by the getters and by start-up checks: the whole text must be the number
    /// (no white space, no trailing characters) and fit its type; anything else is nullopt.
    static std::optional<long long> readInt(std::string_view text);
    static std::optional<double> readDouble(std::string_view text);
    static std::optional<bool> readBool(std::string_view text);

    /// The declared default of `name` ("" and noted as undeclared when nothing declares it).
    static std::string defaultOf(std::string_view name);

    /// Environment variable name of a setting: "adconfig.base-url" -> "SKARVEL_ADCONFIG_BASE_URL".
    static std::string envName(std::string_view name);

private:
    std::optional<std::string> lookup(std::string_view name) const;
    std::map<std::string, std::string, std::less<>> m_values;
    bool m_useEnv = true;
};

} // namespace sk
