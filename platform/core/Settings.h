#pragma once
// Named text settings: addresses, account ids, development switches. Each has a compiled default
// given where it is read; the environment (SKARVEL_<NAME>, dots and dashes as underscores, upper case)
// overrides the default, and --set name=value on the command line overrides both.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class Settings {
public:
    /// Value of the setting, or the default when neither the command line nor the environment sets it.
    std::string get(std::string_view name, std::string_view fallback = {}) const;
    /// Integer value; a value that does not read as an integer (or does not fit one) gives the default.
    long long getInt(std::string_view name, long long fallback) const;
    double getDouble(std::string_view name, double fallback) const;
    bool getBool(std::string_view name, bool fallback) const;
    /// True when the command line or the environment sets the name.
    bool has(std::string_view name) const;
    /// Every name set by set() or the command line, in order (the environment cannot be listed by name).
    std::vector<std::string> names() const;

    /// Sets a value as the command line would (tests and front-ends).
    void set(std::string_view name, std::string_view value);
    /// Takes back a value given by set() or the command line: the environment and the default apply again.
    void unset(std::string_view name);
    /// Reads every "--set name=value" pair; other arguments are left for the caller. Returns them.
    std::vector<std::string> parseArgs(int argc, const char* const* argv);
    /// Whether the environment is consulted (on by default; tests switch it off for isolation).
    void useEnvironment(bool on) { m_useEnv = on; }

    /// Strict readers shared by the getters and by start-up checks: the whole text must be the number
    /// (no white space, no trailing characters) and fit its type; anything else is nullopt.
    static std::optional<long long> readInt(std::string_view text);
    static std::optional<double> readDouble(std::string_view text);
    static std::optional<bool> readBool(std::string_view text);

    /// Environment variable name of a setting: "adconfig.base-url" -> "SKARVEL_ADCONFIG_BASE_URL".
    static std::string envName(std::string_view name);

private:
    std::optional<std::string> lookup(std::string_view name) const;
    std::map<std::string, std::string, std::less<>> m_values;
    bool m_useEnv = true;
};

} // namespace sk
