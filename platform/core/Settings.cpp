#include "platform/core/Settings.h"

#include <cctype>
#include <cstdlib>

namespace sk {

std::string Settings::envName(std::string_view name) {
    std::string out = "SKARVEL_";
    for (char c : name) {
        out += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<std::string> Settings::lookup(std::string_view name) const {
    if (auto it = m_values.find(name); it != m_values.end()) {
        return it->second;
    }
    if (m_useEnv) {
        if (const char* v = std::getenv(envName(name).c_str())) {
            return std::string(v);
        }
    }
    return std::nullopt;
}

std::string Settings::get(std::string_view name, std::string_view fallback) const {
    auto v = lookup(name);
    return v ? *v : std::string(fallback);
}

bool Settings::has(std::string_view name) const {
    return lookup(name).has_value();
}

long long Settings::getInt(std::string_view name, long long fallback) const {
    auto v = lookup(name);
    if (!v || v->empty()) {
        return fallback;
    }
    char* end = nullptr;
    long long r = std::strtoll(v->c_str(), &end, 10);
    return (end && *end == '\0') ? r : fallback;
}

double Settings::getDouble(std::string_view name, double fallback) const {
    auto v = lookup(name);
    if (!v || v->empty()) {
        return fallback;
    }
    char* end = nullptr;
    double r = std::strtod(v->c_str(), &end);
    return (end && *end == '\0') ? r : fallback;
}

bool Settings::getBool(std::string_view name, bool fallback) const {
    auto v = lookup(name);
    if (!v) {
        return fallback;
    }
    if (*v == "1" || *v == "true" || *v == "on" || *v == "yes") {
        return true;
    }
    if (*v == "0" || *v == "false" || *v == "off" || *v == "no") {
        return false;
    }
    return fallback;
}

void Settings::set(std::string_view name, std::string_view value) {
    m_values[std::string(name)] = value;
}

std::vector<std::string> Settings::parseArgs(int argc, const char* const* argv) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string_view pair;
        if (a == "--set" && i + 1 < argc) {
            pair = argv[++i];
        } else if (a.starts_with("--set=")) {
            pair = a.substr(6);
        } else {
            rest.emplace_back(a);
            continue;
        }
        auto eq = pair.find('=');
        if (eq != std::string_view::npos) {
            set(pair.substr(0, eq), pair.substr(eq + 1));
        }
    }
    return rest;
}

} // namespace sk
