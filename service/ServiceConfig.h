#pragma once
// The service's settings: command-line flags ("--name value" or "--name=value") and a settings file
// ("name = value" lines, "#" comments) with the same names. A file is read where --config stands, so
// flags after it win.

#include <cstdint>
#include <string>
#include <vector>

namespace sk::service {

struct ServiceConfig {
    std::string host = "127.0.0.1";
    int port = 8090;    ///< 0 picks a free port
    std::string db;     ///< empty: sqlite: in the data folder (defaultDatabase())
    std::string tlsDir; ///< HTTPS with the service's own certificate from this folder when set

    int threads = 0;       ///< threads answering requests (0: one per core)
    int workers = -1;      ///< verification threads (-1: half the cores, at least one; 0: none)
    int dbConnections = 0; ///< 0: threads + workers + 2

    std::uint64_t frameBudget = 60ull * 60 * 60; ///< frames a replay may run: an hour at 60 per second
    int claimLeaseSeconds = 120;
    int pollMillis = 500;

    int maxConnections = 20'000;
    int idleTimeoutSeconds = 75; ///< a kept-alive connection with no request
    int headTimeoutSeconds = 10; ///< from a request's first byte to its last header line
    int bodyTimeoutSeconds = 60; ///< the whole body
    std::size_t maxReplayBytes = 256 * 1024;
    std::size_t maxSmallBody = 8 * 1024;      ///< every body but a submission's
    std::int64_t maxBodyMemory = 256ll << 20; ///< all bodies being received at once

    double addressPerSecond = 50, addressBurst = 200;
    double playerPerSecond = 10, playerBurst = 40;
    double newPlayersPerMinute = 6, newPlayersBurst = 20;      ///< per address
    double submissionsPerMinute = 6, submissionsBurst = 20;    ///< per player
    double eventBatchesPerMinute = 30, eventBatchesBurst = 60; ///< analytics batches per player

    std::vector<std::string> boards{"Best Score"};
    /// Peers (a reverse proxy) whose X-Forwarded-For names the client for the per-address limits.
    std::vector<std::string> trustedProxies;
    std::string logFile; ///< empty: standard error; "-": standard output; "off": no request lines
    /// The operator's token for GET /v1/report (from --report-token or the file --report-token-file
    /// names); empty: the report is not served.
    std::string reportToken;
    /// A rules file of ad lists (AdRules.h) the service answers the game's ad configuration posts from,
    /// read again when it changes; empty: those posts are not answered.
    std::string adRules;
};

/// Applies flags in order. False with `error` on an unknown name, a missing or bad value.
bool parseServiceArgs(const std::vector<std::string>& args, ServiceConfig& config, std::string& error);
bool loadServiceConfigFile(const std::string& path, ServiceConfig& config, std::string& error);
/// sqlite:$XDG_DATA_HOME/skarvel/service/service.db (or under ~/.local/share).
std::string defaultDatabase();
std::string serviceUsage();

} // namespace sk::service
