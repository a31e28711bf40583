#pragma once
// The ad lists the service answers the game's configuration posts with, from a rules file (JSON) that
// is read again whenever it changes:
//
//   {
//     "default": {"banner": "3", "interstitial": "3~1", "rewarded": "3", "devpage": ""},
//     "rules": [
//       {"appver": ["1.4.*"], "banner": "4#3"},
//       {"os": "Android*", "language": ["de", "fr"], "percent": [0, 50], "split": "zone-first",
//        "interstitial": "4#3~1"}
//     ]
//   }
//
// A list is SDK ids joined by "#" in the order they are tried ("3#6": UnitSdk, then PlacementSdk); an
// interstitial list ends with "~" and the mode ("3~1": interstitials; "~2": a rewarded video in the
// interstitial's place). Rules are tried in order; the first that matches the device and gives the
// format answers, else the default. A rule's conditions all hold, each optional:
//   "appver"     app version patterns ("1.4.*": a trailing * matches any rest), "appver_min" "1.3"
//                (dotted numbers compared as numbers), "os" patterns on the osver field, "language"
//                codes ("de" matches "de-AT"), "percent" [from, to): the device's bucket 0..99, a hash of
//                its id (and the rule's "split" name), the same on every post.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service {

enum class AdListFormat { Banner, Interstitial, Rewarded, DevPage };

/// What a configuration post says of the device (the form fields of the post).
struct AdDevice {
    std::string id;
    std::string appver;
    std::string osver;
    std::string language;
};

struct AdAnswer {
    std::string body;
    std::string rule; ///< "rule 2" or "default", for the log
};

class AdRules {
public:
    /// Parses a rules file's text. nullopt with `error` ("line 7: ...") when it is not valid.
    static std::optional<AdRules> parse(std::string_view text, std::string& error);
    AdAnswer answer(AdListFormat format, const AdDevice& device) const;
    /// The bucket 0..99 of a device id under a split name.
    static int bucketOf(std::string_view deviceId, std::string_view split);

    struct Rule {
        std::vector<std::string> appver;
        std::string appverMin;
        std::vector<std::string> os;
        std::vector<std::string> language;
        int percentFrom = 0, percentTo = 100;
        bool hasPercent = false;
        std::string split;
        std::optional<std::string> lists[4];
    };

private:
    std::string m_default[4];
    std::vector<Rule> m_rules;
};

/// A rules file kept current: `poll()` reads it again when its size, time or inode changed; a file that
/// does not parse is logged and the last good rules stay. Safe to read from any thread.
class AdRulesFile {
public:
    AdRulesFile(std::string path, std::function<void(const std::string&)> log);
    /// The first read: false with `error` when the file cannot be read or is not valid.
    bool load(std::string& error);
    /// Reads the file again if it changed; true when new rules were taken.
    bool poll();
    std::shared_ptr<const AdRules> current() const;
    const std::string& path() const { return m_path; }

private:
    struct Stamp {
        std::int64_t size = -1, mtimeNs = 0, inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    bool stamp(Stamp& out) const;
    std::string m_path;
    std::function<void(const std::string&)> m_log;
    Stamp m_seen;
    mutable std::mutex m_mutex;
    std::shared_ptr<const AdRules> m_rules;
};

} // namespace sk::service
