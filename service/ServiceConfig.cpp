/*
 * Turns command-line flags and settings files into a ServiceConfig. Both sources end in apply(),
 * which looks the name up in one table of setters, so a setting has the same name and the same
 * limits wherever it is written. Values are applied in the order they are read and a later one
 * replaces an earlier one. The first bad entry stops the reading with a message, and whatever was
 * applied before it stays in the config, so a caller should drop the config after a failure. The
 * default database address and the usage text are here too.
 */
#include "service/ServiceConfig.h"

#include "platform/core/Settings.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

namespace sk::service {

namespace {

// Strips blanks, tabs and carriage returns from both ends; the last matter for files with CRLF
// line ends, since getline removes only the newline. For "  ab " the first kept index is 2 and the
// last is 3, so 3 - 2 + 1 = 2 characters remain. Text with nothing but such characters gives an
// empty string, which has to be caught first because there is no index to start from.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The range is checked on the wide value before the cast, so a number too large for T is refused
// instead of being cut down, provided max fits in T. Both bounds are allowed values, and `out` is
// untouched on failure.
template <class T> bool readNumber(const std::string& text, T& out, long long min, long long max) {
    const auto v = Settings::readInt(text);
    if (!v || *v < min || *v > max) {
        return false;
    }
    out = static_cast<T>(*v);
    return true;
}

// Accepts fractions, so a rate such as 0.5 is possible. Zero passes as well; the usage text gives
// it the meaning of no limit.
bool readRate(const std::string& text, double& out) {
    const auto v = Settings::readDouble(text);
    if (!v || *v < 0 || *v > 1e9) {
        return false;
    }
    out = *v;
    return true;
}

using Setter = std::function<bool(const std::string&, ServiceConfig&)>;

// One entry per setting; a setter returns false to refuse its value. Some setters store the value
// before checking it, so a refused value may already be in the config. The table is built on the
// first call and shared afterwards, which is also why apply() may compare an iterator from one
// call with end() from another. A new setting needs an entry here and a line in serviceUsage().
const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table{
        {"listen",
         [](const std::string& v, ServiceConfig& c) {
             // Splits at the last colon, so a host that contains colons keeps them: "[::1]:8090"
             // gives host "[::1]" and port 8090. An empty host, as in ":8090", is refused.
             const auto colon = v.rfind(':');
             if (colon == std::string::npos || colon == 0) {
                 return false;
             }
             c.host = v.substr(0, colon);
             return readNumber(v.substr(colon + 1), c.port, 0, 65535);
         }},
        {"db",
         [](const std::string& v, ServiceConfig& c) {
             c.db = v;
             return !v.empty();
         }},
        {"tls-dir",
         [](const std::string& v, ServiceConfig& c) {
             c.tlsDir = v;
             return !v.empty();
         }},
        {"threads", [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.threads, 0, 1024); }},
        {"workers", [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.workers, 0, 1024); }},
        {"db-connections",
         [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.dbConnections, 0, 4096); }},
        {"frame-budget", [](const std::string& v,
                            ServiceConfig& c) { return readNumber(v, c.frameBudget, 1, 1'000'000'000); }},
        {"claim-lease-seconds",
         [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.claimLeaseSeconds, 1, 86400); }},
        {"poll-millis",
         [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.pollMillis, 10, 60000); }},
        {"max-connections", [](const std::string& v,
                               ServiceConfig& c) { return readNumber(v, c.maxConnections, 1, 1'000'000); }},
        {"idle-timeout", [](const std::string& v,
                            ServiceConfig& c) { return readNumber(v, c.idleTimeoutSeconds, 1, 86400); }},
        {"head-timeout",
         [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.headTimeoutSeconds, 1, 3600); }},
        {"body-timeout",
         [](const std::string& v, ServiceConfig& c) { return readNumber(v, c.bodyTimeoutSeconds, 1, 3600); }},
        {"max-replay-bytes",
         [](const std::string& v, ServiceConfig& c) {
             // The upper bound is 64 << 20 = 67108864 bytes, or 64 MiB.
             return readNumber(v, c.maxReplayBytes, 1024, 64 << 20);
         }},
        {"max-body-memory",
         [](const std::string& v, ServiceConfig& c) {
             // From 64 KiB up to 1 TiB; the ll suffix is needed because 1 << 40 does not fit in an
             // int.
             return readNumber(v, c.maxBodyMemory, 64 * 1024, 1ll << 40);
         }},
        {"rate.address-per-second",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.addressPerSecond); }},
        {"rate.address-burst",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.addressBurst); }},
        {"rate.player-per-second",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.playerPerSecond); }},
        {"rate.player-burst",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.playerBurst); }},
        {"rate.new-players-per-minute",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.newPlayersPerMinute); }},
        {"rate.new-players-burst",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.newPlayersBurst); }},
        {"rate.submissions-per-minute",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.submissionsPerMinute); }},
        {"rate.submissions-burst",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.submissionsBurst); }},
        {"rate.event-batches-per-minute",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.eventBatchesPerMinute); }},
        {"rate.event-batches-burst",
         [](const std::string& v, ServiceConfig& c) { return readRate(v, c.eventBatchesBurst); }},
        {"boards",
         [](const std::string& v, ServiceConfig& c) {
             // Cleared first, so a later setting replaces the list instead of adding to it.
             c.boards.clear();
             std::size_t from = 0;
             // The test is <= so that a trailing comma leaves one last, empty piece to look at,
             // and substr allows a start equal to the size. For "A, B," the pieces are "A", " B"
             // and "", which give the boards "A" and "B".
             while (from <= v.size()) {
                 const auto comma = v.find(',', from);
                 const std::string name =
                     trim(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                 if (!name.empty()) {
                     c.boards.push_back(name);
                 }
                 if (comma == std::string::npos) {
                     break;
                 }
                 from = comma + 1;
             }
             // At least one board is required, so "" and "," are both refused.
             return !c.boards.empty();
         }},
        {"trusted-proxies",
         [](const std::string& v, ServiceConfig& c) {
             // Split in the same way as the boards, but an empty list is accepted here: an empty
             // value removes the proxies set earlier.
             c.trustedProxies.clear();
             std::size_t from = 0;
             while (from <= v.size()) {
                 const auto comma = v.find(',', from);
                 const std::string a =
                     trim(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                 if (!a.empty()) {
                     c.trustedProxies.push_back(a);
                 }
                 if (comma == std::string::npos) {
                     break;
                 }
                 from = comma + 1;
             }
             return true;
         }},
        {"report-token",
         [](const std::string& v, ServiceConfig& c) {
             c.reportToken = v;
             return v.size() >= 16;
         }},
        {"report-token-file",
         [](const std::string& v, ServiceConfig& c) {
             // Only the first line counts. It is trimmed before its length is checked, so blanks
             // or a carriage return at its end do not count towards the 16 characters. An
             // unreadable or empty file is refused. This fills the same field as report-token, so
             // the later of the two wins.
             std::ifstream in(v);
             std::string token;
             if (!in || !std::getline(in, token)) {
                 return false;
             }
             c.reportToken = trim(token);
             return c.reportToken.size() >= 16;
         }},
        {"ad-rules",
         [](const std::string& v, ServiceConfig& c) {
             c.adRules = v;
             return !v.empty();
         }},
        {"log",
         [](const std::string& v, ServiceConfig& c) {
             c.logFile = v;
             return true;
         }},
    };
    return table;
}

// The single way into the table for flags and file lines. "config" is handled apart because it
// names a whole file to read on the spot instead of a value to store, and errors from that file
// already carry its path and line.
bool apply(const std::string& key, const std::string& value, ServiceConfig& c, std::string& error) {
    if (key == "config") {
        return loadServiceConfigFile(value, c, error);
    }
    const auto it = setters().find(key);
    if (it == setters().end()) {
        error = "unknown setting: " + key;
        return false;
    }
    // The message is chosen by the key, so any setting with "token" in its name is reported
    // without its value; other settings show what was given, for example "bad value for threads:
    // abc".
    if (!it->second(value, c)) {
        // A token's text is never echoed (the message may reach a log).
        error = key.find("token") != std::string::npos ? "bad value for " + key + " (at least 16 characters)"
                                                       : "bad value for " + key + ": " + value;
        return false;
    }
    return true;
}

} // namespace

// Takes flags as "--name value" or "--name=value", strictly from left to right. A --config file is
// read at its place in the list: it overrides the flags before it and is overridden by those after
// it. With "--threads 4 --config f --workers 2", f may change the 4 but not the 2.
bool parseServiceArgs(const std::vector<std::string>& args, ServiceConfig& config, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            error = "unexpected argument: " + a;
            return false;
        }
        std::string key = a.substr(2);
        std::string value;
        const auto eq = key.find('=');
        if (eq != std::string::npos) {
            value = key.substr(eq + 1);
            key.resize(eq);
        } else {
            if (i + 1 >= args.size()) {
                error = "missing value for --" + key;
                return false;
            }
            // The next argument is taken as the value even if it starts with "--", and the
            // increment keeps the loop from reading it again as a flag.
            value = args[++i];
        }
        if (!apply(key, value, config, error)) {
            return false;
        }
    }
    return true;
}

// Reads one "name = value" per line into `config`, on top of what is already there; names the file
// does not mention keep their values. An empty file is valid.
bool loadServiceConfigFile(const std::string& path, ServiceConfig& config, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is skipped, so the numbers in messages match those an editor
        // shows.
        ++number;
        line = trim(line);
        // A '#' starts a comment only as the first character after trimming. Later in a line it
        // belongs to the value: "log = a #b" sets "a #b".
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected name = value";
            return false;
        }
        const std::string key = trim(line.substr(0, eq));
        // Refused before apply() can see it. Since apply() calls this function for "config", a
        // file naming itself would otherwise recurse without end.
        if (key == "config") {
            error = path + ":" + std::to_string(number) + ": a settings file cannot name another";
            return false;
        }
        if (!apply(key, trim(line.substr(eq + 1)), config, error)) {
            // Puts the place in front of the reason from apply(), giving for example "s.conf:3:
            // unknown setting: colour".
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

// Picks the data folder from the environment and returns an address, not a bare path. With
// XDG_DATA_HOME unset and HOME=/home/u it is
// "sqlite:/home/u/.local/share/skarvel/service/service.db". Nothing is created here;
// Service::start() makes the folders when it sees the "sqlite:" prefix.
std::string defaultDatabase() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    // A relative XDG_DATA_HOME is passed over, as it would make the database depend on the folder
    // the program was started in. That happens only in the last case, when HOME is unset or empty
    // too.
    if (xdg && xdg[0] == '/') {
        base = std::string(xdg) + "/skarvel";
    } else if (home && home[0]) {
        base = std::string(home) + "/.local/share/skarvel";
    } else {
        base = ".";
    }
    return "sqlite:" + base + "/service/service.db";
}

// Plain text joined from adjacent literals at compile time. The defaults and limits in it are
// typed by hand, so they have to be changed together with the setters and the config they
// describe. --help and --version have no setter, so parseServiceArgs() would refuse them and a
// caller has to deal with them first.
std::string serviceUsage() {
    return "usage: skarvel-service [flags]                 the game service (accounts, boards, analytics)\n"
           "       skarvel-service report [--since 7d] [--db ...] [--config FILE] > report.html\n"
           "\n"
           "Flags (each also a \"name = value\" line of a settings file):\n"
           "  --listen HOST:PORT        where to listen (127.0.0.1:8090; port 0 takes a free one). The "
           "first\n"
           "                            line printed is \"listening on <address>\"; a port in use exits with "
           "2\n"
           "  --db ADDRESS              sqlite:PATH or postgresql://... (sqlite in the data folder)\n"
           "  --config FILE             read settings from FILE here (flags after it win)\n"
           "  --tls-dir DIR             serve HTTPS with a self-signed certificate kept in DIR\n"
           "  --threads N               request threads (0: one per core)\n"
           "  --workers N               replay verification threads (default half the cores)\n"
           "  --db-connections N        database connections (0: threads + workers + 2)\n"
           "  --frame-budget FRAMES     the longest run a replay may play (216000: an hour)\n"
           "  --claim-lease-seconds S   how long a worker holds a submission\n"
           "  --poll-millis MS          how often idle workers look at the queue\n"
           "  --max-connections N       open connections at most (20000; past it 503)\n"
           "  --idle-timeout S, --head-timeout S, --body-timeout S   per-connection time-outs\n"
           "  --max-replay-bytes N      a replay's size at most (262144)\n"
           "  --max-body-memory N       bytes all bodies being received may hold together\n"
           "  --rate.address-per-second R, --rate.address-burst N        per client address\n"
           "  --rate.player-per-second R, --rate.player-burst N          per player\n"
           "  --rate.new-players-per-minute R, --rate.new-players-burst N  accounts made per address\n"
           "  --rate.submissions-per-minute R, --rate.submissions-burst N  runs sent per player\n"
           "  --rate.event-batches-per-minute R, --rate.event-batches-burst N  analytics batches per player\n"
           "                            (a rate of 0 turns a limit off)\n"
           "  --boards A,B              the boards (\"Best Score\")\n"
           "  --trusted-proxies A,B     proxies whose X-Forwarded-For names the client\n"
           "  --report-token TOKEN      the operator token for GET /v1/report (16 characters at least);\n"
           "  --report-token-file FILE  or the first line of FILE. Without one the report is not served\n"
           "  --ad-rules FILE           answer the game's ad configuration posts (/sdk/banner.aspx,\n"
           "                            /sdk/inter.aspx, /sdk/reward.aspx, GET /android/jsads1.aspx) from\n"
           "                            this JSON rules file, read again within a second of a change; a\n"
           "                            broken file is logged with its line and the last good rules stay.\n"
           "                            Lists: SDK ids joined by # in the order tried (\"3#6\"); the\n"
           "                            interstitial's ends with ~ and the mode (\"3~1\" interstitials,\n"
           "                            \"~2\" a rewarded video in their place). The file:\n"
           "                              {\"default\": {\"banner\": \"3\", \"interstitial\": \"3~1\", "
           "\"rewarded\": \"3\"},\n"
           "                               \"rules\": [{\"appver\": \"1.4.*\", \"os\": \"Android*\", "
           "\"language\": [\"de\"],\n"
           "                                          \"percent\": [0, 50], \"split\": \"test-1\", "
           "\"banner\": \"4#3\"}]}\n"
           "                            the first rule that matches and gives the format answers; "
           "\"percent\"\n"
           "                            [from, to) takes the devices whose id hashes there (stable per id);\n"
           "                            \"appver_min\": \"1.3\" compares versions as numbers\n"
           "  --log FILE|-|off          request lines to FILE, standard output or nowhere (standard error)\n"
           "  --help, --version\n"
           "\n"
           "report: one HTML page (no script, no network) of the last N days of analytics and the boards;\n"
           "  the same page is GET /v1/report?since=7d with \"Authorization: Bearer <operator token>\".\n";
}

} // namespace sk::service
