/*
 * Keeps one process-wide table of setting declarations and judges names and values against it.
 * declarePerId builds declarations and hands them to declareCopies, which gives their text a
 * lasting home and passes them to declare, where they are stored or noted as a problem. Lookups go
 * through findLocked, and check combines find, valueProblem and nearest into one message. The
 * tables share one non-recursive mutex, so a function holding it must not call another that locks
 * it.
 */
#include "platform/core/SettingRegistry.h"

#include "platform/core/Settings.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace sk {

namespace {

// Declarations are added but not erased, and neither the map nor the deque moves its elements when
// it grows at the end, so a pointer from find() stays usable after the lock is released. The keys
// of exact are views into the declarations' own text, which must therefore live as long as the
// registry.
struct Registry {
    std::mutex mutex;
    std::map<std::string_view, SettingDecl, std::less<>> exact;
    std::deque<SettingDecl>
        patterns; // a deque: find() hands out pointers that a later declaration keeps valid
    std::vector<std::string> problems;
    std::vector<std::string> undeclared;
    std::deque<std::string> ownedText; // names, defaults and help of declarations made at run time
};

Registry& registry() {
    static Registry r; // made at the first declaration, whichever module's static start-up runs first
    return r;
}

std::string formatBound(double v) {
    std::string t = std::to_string(v);
    // The decimal point stops the trimming, so zeros of the whole part survive: 3600 goes from
    // "3600.000000" to "3600." and then "3600", while 0.5 ends as "0.5". to_string writes six
    // decimals, so a finer bound is shown rounded.
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') {
        t.pop_back();
    }
    return t;
}

const char* typeName(SettingType t) {
    switch (t) {
    case SettingType::Text:
        return "text";
    case SettingType::Int:
        return "int";
    case SettingType::Decimal:
        return "decimal";
    case SettingType::Bool:
        return "bool";
    }
    return "text";
}

/// What is wrong with `value` for `d`, as the end of a sentence that starts with the setting's name.
std::string valueProblem(const SettingDecl& d, std::string_view value) {
    const std::string got = " (got \"" + std::string(value) + "\")";
    switch (d.type) {
    case SettingType::Text:
        return {};
    case SettingType::Bool:
        return Settings::readBool(value) ? std::string()
                                         : " must be 1, 0, true, false, on, off, yes or no" + got;
    case SettingType::Int: {
        auto x = Settings::readInt(value);
        // Both bounds are themselves allowed. Text that does not read as a whole number gets the
        // same message as one out of range.
        if (!x || static_cast<double>(*x) < d.lo || static_cast<double>(*x) > d.hi) {
            return " must be a whole number from " + formatBound(d.lo) + " to " + formatBound(d.hi) + got;
        }
        return {};
    }
    case SettingType::Decimal: {
        auto x = Settings::readDouble(value);
        if (!x || *x < d.lo || *x > d.hi) {
            return " must be a number from " + formatBound(d.lo) + " to " + formatBound(d.hi) + got;
        }
        return {};
    }
    }
    return {};
}

// Compares the text itself, not where it is stored, so a copied declaration equals the one it was
// copied from.
bool sameDeclaration(const SettingDecl& a, const SettingDecl& b) {
    return a.name == b.name && a.type == b.type && a.defaultValue == b.defaultValue && a.lo == b.lo &&
           a.hi == b.hi && a.settableFromAddress == b.settableFromAddress && a.help == b.help;
}

// The caller must hold the mutex. An exact name wins over a pattern that also covers it, and among
// overlapping patterns the one declared first wins, so the order of declaration matters there.
const SettingDecl* findLocked(Registry& r, std::string_view name) {
    if (auto it = r.exact.find(name); it != r.exact.end()) {
        return &it->second;
    }
    for (const SettingDecl& d : r.patterns) {
        if (settingNameMatches(d.name, name)) {
            return &d;
        }
    }
    return nullptr;
}

// Counts the fewest single-character insertions, deletions and replacements that turn a into b.
// One row is enough: after round i, row[j] is the distance from the first i characters of a to the
// first j of b. From "fil" to "fill" the last cell is 1, for one insertion.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value for j - 1, which row[j - 1] has already lost by the
        // time row[j] is worked out.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

bool settingNameMatches(std::string_view pattern, std::string_view name) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        return pattern == name;
    }
    const std::string_view head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    // The strict size test makes the star cover at least one character and keeps head and tail
    // from overlapping. For "a.*.b" they take 4 characters, so "a.b" with 3 fails although it
    // starts with "a." and ends with ".b", while "a.x.b" with 5 passes. Just the first star is a
    // wildcard; a later one is matched literally as part of the tail.
    return name.size() > head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

bool SettingRegistry::declare(std::span<const SettingDecl> decls) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const SettingDecl& d : decls) {
        const SettingDecl* taken = nullptr;
        // Patterns clash only when spelled alike. Two different patterns that cover the same name
        // are both kept, and findLocked settles which one applies.
        if (d.isPattern()) {
            for (const SettingDecl& p : r.patterns) {
                taken = p.name == d.name ? &p : taken;
            }
        } else if (auto it = r.exact.find(d.name); it != r.exact.end()) {
            taken = &it->second;
        }
        if (taken && sameDeclaration(*taken, d)) {
            continue; // declared again as it was (a description registered once more)
        }
        if (taken || d.name.empty()) {
            r.problems.push_back("setting '" + std::string(d.name) + "' is declared twice");
            continue;
        }
        if (!d.defaultValue.empty()) {
            // A default that fails its own type or range is noted, yet the declaration is still
            // stored below, so its name stays known. The readers behind valueProblem take no lock,
            // so calling it with the mutex held cannot deadlock.
            if (const std::string bad = valueProblem(d, d.defaultValue); !bad.empty()) {
                r.problems.push_back("the default of setting " + std::string(d.name) + bad);
            }
        }
        if (d.isPattern()) {
            r.patterns.push_back(d);
        } else {
            r.exact.emplace(d.name, d);
        }
    }
    return true;
}

bool SettingRegistry::declareCopies(std::span<const SettingDecl> decls) {
    Registry& r = registry();
    std::vector<SettingDecl> copies;
    {
        std::lock_guard lock(r.mutex);
        // A deque does not move its strings when it grows at the end, so the views returned here
        // stay valid. In a vector, short strings held inside the string object would move and
        // leave them dangling.
        auto keep = [&](std::string_view text) { return std::string_view(r.ownedText.emplace_back(text)); };
        for (SettingDecl d : decls) {
            // A pattern is found by its own name too, since its star matches itself as one
            // character. If an overlapping earlier pattern is found instead, the text is copied
            // again and declare() sorts out the repeat.
            if (const SettingDecl* known = findLocked(r, d.name); known && sameDeclaration(*known, d)) {
                continue; // nothing to keep twice
            }
            d.name = keep(d.name);
            d.defaultValue = keep(d.defaultValue);
            d.help = keep(d.help);
            copies.push_back(d);
        }
    }
    // Must come after the block above has released the mutex, because declare() locks it again.
    return declare(copies);
}

bool SettingRegistry::declarePerId(std::string_view prefix, std::string_view slot,
                                   std::span<const SettingDecl> keys) {
    std::vector<SettingDecl> decls;
    std::vector<std::string> names, helps;
    // The declarations hold views into these strings, so the vectors must not reallocate while the
    // loop runs. Each key adds two names and one help text, which is exactly what is reserved. The
    // strings need to last only until declareCopies has copied them.
    names.reserve(keys.size() * 2);
    helps.reserve(keys.size());
    for (const SettingDecl& key : keys) {
        SettingDecl every = key;
        every.name = names.emplace_back(std::string(prefix) + std::string(key.name));
        decls.push_back(every);
        SettingDecl one = key;
        one.name = names.emplace_back(std::string(prefix) + std::string(slot) + "*." + std::string(key.name));
        one.defaultValue = {};
        one.help = helps.emplace_back(std::string(key.help) + ", for one id");
        decls.push_back(one);
    }
    return declareCopies(decls);
}

const SettingDecl* SettingRegistry::find(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return findLocked(r, name);
}

std::vector<SettingDecl> SettingRegistry::all() {
    Registry& r = registry();
    std::vector<SettingDecl> out;
    {
        std::lock_guard lock(r.mutex);
        for (const auto& [name, d] : r.exact) {
            out.push_back(d);
        }
        out.insert(out.end(), r.patterns.begin(), r.patterns.end());
    }
    // Works on copies, so the lock is no longer needed. No two names are equal, as exact names
    // have no star and patterns do, so the order is fully determined.
    std::sort(out.begin(), out.end(),
              [](const SettingDecl& a, const SettingDecl& b) { return a.name < b.name; });
    return out;
}

std::vector<std::string> SettingRegistry::nearest(std::string_view name, std::size_t count) {
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    for (const SettingDecl& d : all()) {
        scored.emplace_back(editDistance(name, d.name), d.name);
    }
    // Stable, so names at the same distance stay in the alphabetical order all() gave them.
    // Patterns compete as well, with their star counted as an ordinary character.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scored.size() && out.size() < count; ++i) {
        out.emplace_back(scored[i].second);
    }
    return out;
}

// Joins pieces that bring their own leading space. A value "9000" for a decimal setting t with
// range 0 to 3600, where being "from --set", gives: setting t (from --set) must be a number from 0
// to 3600 (got "9000").
std::string SettingRegistry::check(std::string_view name, std::string_view value, std::string_view where) {
    const std::string from = where.empty() ? std::string() : " (" + std::string(where) + ")";
    const SettingDecl* d = find(name);
    if (!d) {
        std::string out = "unknown setting " + std::string(name) + from;
        const std::vector<std::string> near = nearest(name);
        if (!near.empty()) {
            out += "; the nearest known:";
            for (std::size_t i = 0; i < near.size(); ++i) {
                out += (i ? ", " : " ") + near[i];
            }
        }
        return out;
    }
    if (const std::string bad = valueProblem(*d, value); !bad.empty()) {
        return "setting " + std::string(name) + from + bad;
    }
    return {};
}

std::vector<std::string> SettingRegistry::problems() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.problems;
}

std::string SettingRegistry::helpText() {
    std::string out;
    for (const SettingDecl& d : all()) {
        // A decimal setting t with range 0 to 3600 and default "15" is listed as "t (decimal
        // 0..3600, default 15)", with its help on the next line.
        out += "  " + std::string(d.name) + " (" + typeName(d.type);
        if (d.type == SettingType::Int || d.type == SettingType::Decimal) {
            out += " " + formatBound(d.lo) + ".." + formatBound(d.hi);
        }
        out +=
            d.defaultValue.empty() ? std::string(", no default") : ", default " + std::string(d.defaultValue);
        out += d.settableFromAddress ? ", page address too)" : ")";
        out += "\n      " + std::string(d.help) + "\n";
    }
    return out;
}

std::vector<std::string> SettingRegistry::undeclaredReads() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.undeclared;
}

void SettingRegistry::noteUndeclaredRead(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // One read through Settings can report the same name twice, and this search keeps it listed
    // once, at its first place.
    if (std::find(r.undeclared.begin(), r.undeclared.end(), name) == r.undeclared.end()) {
        r.undeclared.emplace_back(name);
    }
}

void SettingRegistry::clearUndeclaredReads() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.undeclared.clear();
}

} // namespace sk
