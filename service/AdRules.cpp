/*
 * Turns the text of a JSON rules file into a checked rule set, picks from it the ad list for a
 * device, and keeps the set current while other threads read it. Parsing validates each list and
 * condition before storing it, so answering compares and copies without checking again. On a
 * reload the file is stamped, read and parsed first, and the new set then replaces the old one
 * under the mutex, so readers hold either the old set or the new one. The remembered stamp is
 * outside that mutex, so loading and polling must not overlap.
 */
#include "service/AdRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace sk::service {

namespace {

using nlohmann::json;

// The position here is the format number used by validFor, m_default and Rule::lists, and it has
// to follow the order of AdListFormat, which answer casts to an index.
const char* const kFormatKeys[] = {"banner", "interstitial", "rewarded", "devpage"};

int lineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

/// The line where `needle` (a value as written, quoted) first stands, for a message; 0 when not found.
int lineOf(std::string_view text, const std::string& needle, std::size_t from) {
    const auto at = text.find(needle, std::min(from, text.size()));
    return at == std::string_view::npos ? 0 : lineAt(text, at);
}

/// "3#6": ids ("-" sign allowed, as the game reads them) joined by "#".
bool validList(std::string_view list) {
    if (list.empty()) {
        return false;
    }
    std::size_t from = 0;
    // The bound includes size() so that a trailing # still yields its empty piece: for "3#" the
    // second pass starts at 2, finds nothing and refuses the list.
    while (from <= list.size()) {
        const auto hash = list.find('#', from);
        std::string_view piece = list.substr(from, hash == std::string_view::npos ? list.npos : hash - from);
        if (!piece.empty() && piece.front() == '-') {
            piece.remove_prefix(1);
        }
        if (piece.empty() || piece.size() > 9 ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        if (hash == std::string_view::npos) {
            break;
        }
        from = hash + 1;
    }
    return true;
}

/// "3#6~1": a list, "~", the mode.
bool validInterstitial(std::string_view reply) {
    const auto tilde = reply.find('~');
    if (tilde == std::string_view::npos || reply.find('~', tilde + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view mode = reply.substr(tilde + 1);
    return validList(reply.substr(0, tilde)) && !mode.empty() && mode.size() < 10 &&
           std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validFor(int format, const std::string& value) {
    switch (format) {
    case 0:
    case 2:
        return validList(value);
    case 1:
        return validInterstitial(value);
    // Format 3 is free text bounded only in length, so an empty string passes here while the lists
    // refuse it.
    default:
        return value.size() <= 4096;
    }
}

const char* formatHint(int format) {
    return format == 1   ? "an interstitial list and its mode, such as \"3#6~1\""
           : format == 3 ? "a text of at most 4096 bytes"
                         : "SDK ids joined by #, such as \"3#6\"";
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

bool matchesPattern(const std::string& pattern, const std::string& value) {
    if (!pattern.empty() && pattern.back() == '*') {
        // rfind from position 0 tests the prefix alone. "1.4.*" looks for "1.4.", so it takes
        // "1.4.2" but not "1.40"; a lone "*" takes anything, even an empty value.
        return lower(value).rfind(lower(pattern.substr(0, pattern.size() - 1)), 0) == 0;
    }
    return lower(pattern) == lower(value);
}

/// Dotted numbers compared as numbers: "1.10" > "1.9"; a missing part is 0.
int compareVersions(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    // Each pass reads one number from both sides, and a side that has run out reads as 0. For
    // "1.10" and "1.9" the first pass finds 1 and 1, the second 10 and 9, so the result is 1;
    // "1.3" and "1.3.0" end equal.
    while (i < a.size() || j < b.size()) {
        long long x = 0, y = 0;
        while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) {
            // The cap is applied at every digit, so a long run of digits cannot overflow; parts of
            // a billion or more compare as equal.
            x = std::min<long long>(x * 10 + (a[i++] - '0'), 1'000'000'000);
        }
        while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]))) {
            y = std::min<long long>(y * 10 + (b[j++] - '0'), 1'000'000'000);
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
        // Past the separator (or anything that is not a digit) to the next part.
        while (i < a.size() && !std::isdigit(static_cast<unsigned char>(a[i]))) {
            ++i;
        }
        while (j < b.size() && !std::isdigit(static_cast<unsigned char>(b[j]))) {
            ++j;
        }
    }
    return 0;
}

bool readStrings(const json& v, std::vector<std::string>& out) {
    if (v.is_string()) {
        out.push_back(v.get<std::string>());
        return true;
    }
    // An empty array is refused because an empty vector in a Rule means that the condition was not
    // given, and the rule would then match more devices than its writer listed.
    if (!v.is_array() || v.empty()) {
        return false;
    }
    for (const auto& e : v) {
        if (!e.is_string()) {
            return false;
        }
        out.push_back(e.get<std::string>());
    }
    return true;
}

} // namespace

int AdRules::bucketOf(std::string_view deviceId, std::string_view split) {
    // FNV-1a over the split's name and the id: stable across runs, programs and machines.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
    };
    // The newline keeps the two parts apart: without it split "ab" with id "c" would hash like
    // split "a" with id "bc". A change to this order or to the constants moves devices to other
    // buckets.
    mix(split);
    mix("\n");
    mix(deviceId);
    return static_cast<int>(h % 100);
}

std::optional<AdRules> AdRules::parse(std::string_view text, std::string& error) {
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // e.byte is the 1-based position where reading stopped.
        const std::string what = e.what();
        const auto colon = what.find("syntax error");
        error = "line " + std::to_string(lineAt(text, e.byte > 0 ? e.byte - 1 : 0)) + ": " +
                (colon == std::string::npos ? what : what.substr(colon));
        return std::nullopt;
    }
    // Where the rules begin: a value of a rule is looked for after it, so the default's text is not
    // taken for it.
    std::size_t rulesAt = 0;
    // Finds the line by searching the raw text for the needle, not from the parsed tree. A value
    // whose dump differs from its spelling in the file, such as an array written with spaces, is
    // not found, and the message goes without a line.
    const auto fail = [&](const std::string& needle, const std::string& what) {
        const int line = needle.empty() ? 0 : lineOf(text, needle, rulesAt);
        error = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + what;
        return std::nullopt;
    };
    if (!j.is_object()) {
        return fail("", "the rules must be a JSON object with \"default\" and \"rules\"");
    }
    AdRules rules;
    const auto def = j.find("default");
    if (def == j.end() || !def->is_object()) {
        return fail("", "\"default\" must be an object with the lists for banner, interstitial and rewarded");
    }
    for (int f = 0; f < 4; ++f) {
        const auto it = def->find(kFormatKeys[f]);
        if (it == def->end()) {
            if (f == 3) {
                continue;
            }
            return fail("\"default\"", std::string("\"default\" has no \"") + kFormatKeys[f] + "\" list");
        }
        if (!it->is_string() || !validFor(f, it->get<std::string>())) {
            return fail(std::string("\"") + kFormatKeys[f] + "\"",
                        std::string("\"default\".\"") + kFormatKeys[f] + "\" must be " + formatHint(f));
        }
        rules.m_default[f] = it->get<std::string>();
    }
    // An unknown key is an error, so a misspelt "rule" is reported instead of leaving only the
    // default in force.
    for (const auto& [key, value] : j.items()) {
        if (key != "default" && key != "rules") {
            return fail("\"" + key + "\"", "unknown key \"" + key + "\"");
        }
    }
    const auto list = j.find("rules");
    if (list != j.end()) {
        rulesAt = text.find("\"rules\"");
        if (!list->is_array()) {
            return fail("\"rules\"", "\"rules\" must be a list of rules");
        }
        int index = 0;
        for (const json& r : *list) {
            ++index;
            const std::string where = "rule " + std::to_string(index) + ": ";
            if (!r.is_object()) {
                return fail("", where + "a rule is an object");
            }
            Rule rule;
            bool givesAList = false;
            for (const auto& [key, v] : r.items()) {
                const std::string quoted = "\"" + key + "\"";
                const auto formatIt = std::find(std::begin(kFormatKeys), std::end(kFormatKeys), key);
                if (formatIt != std::end(kFormatKeys)) {
                    const int f = static_cast<int>(formatIt - std::begin(kFormatKeys));
                    if (!v.is_string() || !validFor(f, v.get<std::string>())) {
                        return fail(v.dump(), where + quoted + " must be " + formatHint(f));
                    }
                    rule.lists[f] = v.get<std::string>();
                    givesAList = true;
                } else if (key == "appver" || key == "os" || key == "language") {
                    auto& into = key == "appver" ? rule.appver : key == "os" ? rule.os : rule.language;
                    if (!readStrings(v, into)) {
                        return fail(v.dump(), where + quoted + " must be a text or a list of texts");
                    }
                } else if (key == "appver_min") {
                    if (!v.is_string() || v.get<std::string>().empty()) {
                        return fail(v.dump(), where + "\"appver_min\" must be a version such as \"1.3\"");
                    }
                    rule.appverMin = v.get<std::string>();
                } else if (key == "percent") {
                    // The type and size tests come first, as the element reads after them depend
                    // on both. [0, 50] and [50, 100] are both valid and together cover all
                    // buckets.
                    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() ||
                        !v[1].is_number_integer() || v[0].get<int>() < 0 || v[1].get<int>() > 100 ||
                        v[0].get<int>() >= v[1].get<int>()) {
                        return fail(quoted,
                                    where + "\"percent\" must be [from, to] with 0 <= from < to <= 100");
                    }
                    rule.hasPercent = true;
                    rule.percentFrom = v[0].get<int>();
                    rule.percentTo = v[1].get<int>();
                } else if (key == "split") {
                    if (!v.is_string()) {
                        return fail(v.dump(), where + "\"split\" must be a name");
                    }
                    // Rules with the same split name see the same bucket for a device, so their
                    // ranges can divide the devices between them; another name deals the devices
                    // out anew.
                    rule.split = v.get<std::string>();
                } else if (key != "comment") {
                    return fail(quoted, where + "unknown key " + quoted);
                }
            }
            // answer skips a rule for each format it lacks, so one without lists could never
            // apply.
            if (!givesAList) {
                return fail("", where + "gives no list (banner, interstitial, rewarded or devpage)");
            }
            rules.m_rules.push_back(std::move(rule));
        }
    }
    return rules;
}

AdAnswer AdRules::answer(AdListFormat format, const AdDevice& device) const {
    const auto f = static_cast<std::size_t>(format);
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const Rule& r = m_rules[i];
        // A rule without a list for this format does not end the search, so one device's banner
        // and interstitial can come from different rules.
        if (!r.lists[f]) {
            continue;
        }
        const auto any = [](const std::vector<std::string>& patterns, const std::string& value) {
            return patterns.empty() ||
                   std::any_of(patterns.begin(), patterns.end(),
                               [&](const std::string& p) { return matchesPattern(p, value); });
        };
        if (!any(r.appver, device.appver) || !any(r.os, device.osver)) {
            continue;
        }
        if (!r.appverMin.empty() &&
            (device.appver.empty() || compareVersions(device.appver, r.appverMin) < 0)) {
            continue;
        }
        if (!r.language.empty()) {
            // "de-AT" and "de_AT" both become "de", while the rule's code is compared whole, so
            // rules name bare language codes.
            const std::string lang = lower(device.language.substr(0, device.language.find_first_of("-_")));
            if (std::none_of(r.language.begin(), r.language.end(),
                             [&](const std::string& l) { return lower(l) == lang; })) {
                continue;
            }
        }
        if (r.hasPercent) {
            // A device that sends no id cannot be placed in a split: it gets what the others do.
            if (device.id.empty()) {
                continue;
            }
            const int bucket = bucketOf(device.id, r.split);
            // The range is half open: bucket 50 is outside [0, 50] and inside [50, 100], so
            // adjoining ranges never share a device.
            if (bucket < r.percentFrom || bucket >= r.percentTo) {
                continue;
            }
        }
        return {*r.lists[f], "rule " + std::to_string(i + 1)};
    }
    return {m_default[f], "default"};
}

AdRulesFile::AdRulesFile(std::string path, std::function<void(const std::string&)> log)
    : m_path(std::move(path)), m_log(std::move(log)) {}

bool AdRulesFile::stamp(Stamp& out) const {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) {
        return false;
    }
    out.size = static_cast<std::int64_t>(st.st_size);
    out.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // Replacing the file by a rename gives another inode, which shows the change even when size
    // and time are equal.
    out.inode = static_cast<std::int64_t>(st.st_ino);
    return true;
}

bool AdRulesFile::load(std::string& error) {
    Stamp s;
    // Taken before the reading: a write that comes in between leaves an older stamp here, and the
    // next poll reads the file again.
    if (!stamp(s)) {
        error = "cannot read the ad rules " + m_path;
        return false;
    }
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        error = "cannot read the ad rules " + m_path;
        return false;
    }
    // Set before parsing, so a file that is refused is not read and logged again at every poll,
    // only once it changes.
    m_seen = s;
    auto rules = AdRules::parse(text.str(), error);
    if (!rules) {
        error = m_path + ": " + error;
        return false;
    }
    // Parsing is done by now, so the lock covers just the pointer swap. A reader still holding the
    // old set keeps it alive.
    std::lock_guard lock(m_mutex);
    m_rules = std::make_shared<const AdRules>(std::move(*rules));
    return true;
}

bool AdRulesFile::poll() {
    Stamp s;
    if (!stamp(s)) {
        // Size -2 marks a file already reported as unreadable, so the message is logged once. As
        // no real size is negative, the stamp differs when the file returns and it is read again.
        if (m_seen.size != -2 && m_log) {
            m_log("ad rules: " + m_path + " cannot be read; the last good rules stay");
        }
        m_seen.size = -2;
        return false;
    }
    if (s == m_seen) {
        return false;
    }
    std::string error;
    if (!load(error)) {
        if (m_log) {
            m_log("ad rules: refused " + error + "; the last good rules stay");
        }
        return false;
    }
    if (m_log) {
        m_log("ad rules: read " + m_path + " again");
    }
    return true;
}

// The copied pointer keeps its set alive across later polls. It is null until a load has
// succeeded.
std::shared_ptr<const AdRules> AdRulesFile::current() const {
    std::lock_guard lock(m_mutex);
    return m_rules;
}

} // namespace sk::service
