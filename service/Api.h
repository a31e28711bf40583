#pragma once
// The service's HTTP API, apart from the transport: one request in, one response out. The server
// (HttpServer) calls it for every request; the fuzz target and the tests call it directly.
//
// Every error is a JSON body {"error":{"code":"snake_case","message":"..."}}; what went wrong inside
// (a database error's text) goes to the log, never to the client.

#include "service/RateLimiter.h"
#include "service/ServiceConfig.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service {

class Storage;
class ReplayCheck;
class EventWriter;
class AdRulesFile;
struct Player;

struct ApiRequest {
    std::string_view method;
    std::string_view target; ///< path and query as sent
    std::string_view authorization;
    std::string_view body;
    std::string_view remoteAddress;
    std::string_view forwardedFor; ///< X-Forwarded-For, believed only from a trusted proxy
    std::string_view contentEncoding = {};
    std::string_view batchId = {}; ///< X-Batch-Id
};

struct ApiResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    int retryAfterSeconds = 0;                                ///< sent as Retry-After when set
    std::string allow;                                        ///< sent as Allow with 405
    std::string disposition;                                  ///< sent as Content-Disposition when set
    std::vector<std::pair<std::string, std::string>> headers; ///< any others
};

/// A request target split into decoded path segments and query parameters. nullopt when the target
/// is not a valid origin-form path (no leading '/', bad percent-encoding, a NUL byte).
struct ParsedTarget {
    std::vector<std::string> segments;
    std::vector<std::pair<std::string, std::string>> query;
    std::optional<std::string> param(std::string_view name) const;
};
std::optional<ParsedTarget> parseTarget(std::string_view target);

class Api {
public:
    using LogFn = std::function<void(const std::string&)>;
    Api(Storage& storage, const ReplayCheck& replays, const ServiceConfig& config,
        std::function<void()> onQueued, LogFn log);
    ~Api();

    ApiResponse handle(const ApiRequest& request);
    /// Answers the ad configuration posts from these rules (kept by the caller) when set.
    void setAdRules(const AdRulesFile* rules) { m_adRules = rules; }
    /// The route's pattern for the log ("/v1/boards/{board}/top"), never the ids in the path.
    static std::string routeName(std::string_view method, std::string_view target);
    /// The largest body the route takes (sent with that Content-Encoding).
    std::size_t bodyLimit(std::string_view method, std::string_view target,
                          std::string_view contentEncoding = {}) const;

private:
    ApiResponse route(const ApiRequest& request, const ParsedTarget& target);
    std::optional<Player> authenticate(std::string_view authorization);
    ApiResponse createPlayer(const ApiRequest& request);
    ApiResponse me(const Player& player);
    ApiResponse rename(const Player& player, const ApiRequest& request);
    ApiResponse submit(const Player& player, const std::string& board, const ApiRequest& request);
    ApiResponse submission(const Player& player, const std::string& id);
    ApiResponse top(const std::string& board, const ParsedTarget& target,
                    const std::optional<Player>& viewer);
    ApiResponse around(const std::string& board, const ParsedTarget& target, const Player& player);
    ApiResponse replay(const std::string& id);
    ApiResponse events(const Player& player, const ApiRequest& request);
    ApiResponse report(const ApiRequest& request, const ParsedTarget& target);
    ApiResponse adConfiguration(const ApiRequest& request, const ParsedTarget& target);
    bool knownBoard(const std::string& board) const;
    /// The address the rate limits count: the peer's, or the client's that a trusted proxy names.
    std::string clientAddress(const ApiRequest& request) const;

    Storage& m_storage;
    const ReplayCheck& m_replays;
    const ServiceConfig& m_config;
    std::function<void()> m_onQueued;
    LogFn m_log;
    RateLimiter m_byAddress;
    RateLimiter m_byPlayer;
    RateLimiter m_newPlayers;
    RateLimiter m_submissions;
    RateLimiter m_eventBatches;
    std::unique_ptr<EventWriter> m_eventWriter;
    const AdRulesFile* m_adRules = nullptr;
};

ApiResponse errorResponse(int status, std::string_view code, std::string_view message);

} // namespace sk::service
