/*
 * Resolves a setting's text from three layers and turns it into numbers or switches. given() looks
 * in the stored values and then the environment, and get() and the typed getters fall back to the
 * declared default from SettingRegistry. The strict readers are shared with the registry, so a
 * value is parsed the same way when checked and when read. The getters do not test ranges;
 * checkGiven() does, so it should run after parseArgs() and before values are relied on.
 */
#include "platform/core/Settings.h"

#include "platform/core/SettingRegistry.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sk {

std::string Settings::envName(std::string_view name) {
    std::string out = "SKARVEL_";
    for (char c : name) {
        // Dots and dashes both become underscores, so "a.b" and "a-b" share one variable. The cast
        // to unsigned char is needed because toupper is undefined for negative values.
        out += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<std::string> Settings::lookup(std::string_view name) const {
    if (auto it = m_values.find(name); it != m_values.end()) {
        return it->second;
    }
    if (m_useEnv) {
        // A variable that exists but is empty counts as given, so it yields "" and hides the
        // default.
        if (const char* v = std::getenv(envName(name).c_str())) {
            return std::string(v);
        }
    }
    return std::nullopt;
}

std::string Settings::defaultOf(std::string_view name) {
    if (const SettingDecl* d = SettingRegistry::find(name)) {
        return std::string(d->defaultValue);
    }
    SettingRegistry::noteUndeclaredRead(name);
    return {};
}

std::string Settings::get(std::string_view name) const {
    auto v = given(name);
    return v ? *v : defaultOf(name);
}

std::optional<std::string> Settings::given(std::string_view name) const {
    // Noted even when a value is found below, so a missing declaration shows up whether or not
    // someone set the name.
    if (!SettingRegistry::find(name)) {
        SettingRegistry::noteUndeclaredRead(name);
    }
    return lookup(name);
}

bool Settings::has(std::string_view name) const {
    return given(name).has_value();
}

std::optional<long long> Settings::readInt(std::string_view text) {
    long long value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (!text.empty() && *first == '+') {
        ++first; // from_chars takes no plus sign
    }
    auto [end, ec] = std::from_chars(first, last, value);
    // Reading stops at the first character that does not fit, so "12px" yields 12 with end short
    // of last and is refused. A number too large for long long is reported through ec.
    if (text.empty() || ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> Settings::readDouble(std::string_view text) {
    // Plain decimal notation only: strtod alone would also take leading blanks, hex, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
        return std::nullopt;
    }
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno on failure but does not clear it, so an old ERANGE would make a good
    // number look out of range.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Only these lower-case spellings count; "TRUE" gives nullopt.
std::optional<bool> Settings::readBool(std::string_view v) {
    if (v == "1" || v == "true" || v == "on" || v == "yes") {
        return true;
    }
    if (v == "0" || v == "false" || v == "off" || v == "no") {
        return false;
    }
    return std::nullopt;
}

long long Settings::getInt(std::string_view name) const {
    auto v = given(name);
    auto r = v ? readInt(*v) : std::nullopt;
    // With default "15", a given "abc" does not parse and the result is 15; if the default does
    // not parse either, it is 0. A given value outside the declared range is returned unchanged.
    return r ? *r : readInt(defaultOf(name)).value_or(0);
}

double Settings::getDouble(std::string_view name) const {
    auto v = given(name);
    auto r = v ? readDouble(*v) : std::nullopt;
    return r ? *r : readDouble(defaultOf(name)).value_or(0.0);
}

bool Settings::getBool(std::string_view name) const {
    auto v = given(name);
    auto r = v ? readBool(*v) : std::nullopt;
    return r ? *r : readBool(defaultOf(name)).value_or(false);
}

std::string Settings::checkGiven(std::string_view source) const {
    for (const auto& [name, value] : m_values) {
        if (std::string bad = SettingRegistry::check(name, value, "from " + std::string(source));
            !bad.empty()) {
            return bad;
        }
    }
    if (m_useEnv) {
        for (const SettingDecl& d : SettingRegistry::all()) {
            // A pattern has no single variable name to look up, and a stored value hides the
            // environment's, so neither needs a check here.
            if (d.isPattern() || m_values.count(d.name)) {
                continue;
            }
            const std::string env = envName(d.name);
            if (const char* v = std::getenv(env.c_str())) {
                if (std::string bad = SettingRegistry::check(d.name, v, "from " + env); !bad.empty()) {
                    return bad;
                }
            }
        }
    }
    return {};
}

std::vector<std::string> Settings::names() const {
    std::vector<std::string> out;
    out.reserve(m_values.size());
    for (const auto& [name, value] : m_values) {
        out.push_back(name);
    }
    return out;
}

void Settings::set(std::string_view name, std::string_view value) {
    // Replaces an earlier value, so the last --set of a name wins.
    m_values[std::string(name)] = value;
}

void Settings::unset(std::string_view name) {
    // Looked up first because erasing by key would need a std::string before C++23, while find()
    // accepts the view directly.
    if (auto it = m_values.find(name); it != m_values.end()) {
        m_values.erase(it);
    }
}

std::vector<std::string> Settings::parseArgs(int argc, const char* const* argv) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string_view pair;
        // A "--set" that comes last has no pair to take and is returned among the other arguments.
        if (a == "--set" && i + 1 < argc) {
            pair = argv[++i];
        } else if (a.starts_with("--set=")) {
            pair = a.substr(6);
        } else {
            rest.emplace_back(a);
            continue;
        }
        // Splits at the first equals sign, so the value may contain more: "a=x=y" sets a to "x=y".
        auto eq = pair.find('=');
        if (eq != std::string_view::npos) {
            set(pair.substr(0, eq), pair.substr(eq + 1));
        }
    }
    return rest;
}

} // namespace sk
