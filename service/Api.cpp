/*
 * Answers the service's HTTP requests, from the raw target, headers and body to a status and a
 * body, with no socket work of its own. A request passes the per-address limiter, is split into
 * decoded segments, and is matched to a handler; player routes then authenticate and pass a
 * per-player limiter before the handler runs. Handlers check their input before they call the
 * storage, and what the storage throws is turned into a 503 at the top. Route names and body
 * limits are worked out from the raw target separately, so a new route has to be added there as
 * well.
 */
#include "service/Api.h"

#include "service/AdRules.h"
#include "service/Crypto.h"
#include "service/EventWriter.h"
#include "service/Events.h"
#include "service/PlayerName.h"
#include "service/ReplayCheck.h"
#include "service/Report.h"
#include "service/Storage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#ifndef SK_SERVICE_VERSION
#define SK_SERVICE_VERSION "0"
#endif

namespace sk::service {

namespace {

using nlohmann::json;

// Counted in hex digits, two per byte, so createPlayer asks for half as many random bytes.
// authenticate cuts credentials by these lengths: changing them locks out players who already hold
// one.
constexpr std::size_t kPlayerIdHex = 32;
constexpr std::size_t kSecretHex = 64;
constexpr int kMaxNestingInBody = 8;

std::string dump(const json& j) {
    // Bytes that are not valid UTF-8 are replaced; the library's default handler would throw and
    // turn the whole answer into a 500.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

ApiResponse jsonResponse(int status, const json& body) {
    ApiResponse r;
    r.status = status;
    r.body = dump(body);
    return r;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Returns nullopt for a cut or non-hex escape and for a NUL, so callers refuse the whole target
// instead of using half of it. "a%20b" becomes "a b"; "%4" and "%zz" fail.
std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size()) {
                return std::nullopt;
            }
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so a raw NUL and an encoded %00 are both refused.
        if (c == '\0') {
            return std::nullopt;
        }
        out += c;
    }
    return out;
}

/// The body as a JSON object; an empty body is an empty object.
std::optional<json> parseObject(std::string_view body) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return json::object();
    }
    // Measured on the raw text, so a deeply nested body is turned away before a tree is built from
    // it.
    if (!jsonNestingWithin(body, kMaxNestingInBody)) {
        return std::nullopt;
    }
    json j = json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    return j;
}

// The entry's player id is compared but not sent. An anonymous viewer is an empty string, which
// the first test keeps from matching.
json entryJson(const BoardEntry& e, const std::string& viewer) {
    return {{"rank", e.rank},
            {"name", e.name},
            {"score", e.score},
            {"frames", e.frames},
            {"date", iso8601(e.date)},
            {"submission_id", e.submissionId},
            {"me", !viewer.empty() && e.playerId == viewer}};
}

// Both reason fields are always present, null unless the submission was refused, while "frames"
// appears only once it is verified.
json submissionJson(const Submission& s) {
    json j{{"submission_id", s.id},       {"board", s.board}, {"run_id", s.runId},
           {"state", stateName(s.state)}, {"score", s.score}, {"reason", nullptr},
           {"reason_code", nullptr}};
    if (s.state == SubmissionState::Refused) {
        j["reason"] = s.reason;
        j["reason_code"] = s.reasonCode;
    }
    if (s.state == SubmissionState::Verified) {
        j["frames"] = s.frames;
    }
    return j;
}

bool validBoardName(const std::string& b) {
    if (b.empty() || b.size() > 32) {
        return false;
    }
    return std::all_of(b.begin(), b.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
               c == '-' || c == '_' || c == '.';
    });
}

ApiResponse unauthorized() {
    return errorResponse(401, "unauthorized", "a valid player id and secret are needed");
}

ApiResponse rateLimited(int retryAfter) {
    ApiResponse r = errorResponse(429, "rate_limited", "too many requests; try again later");
    r.retryAfterSeconds = retryAfter;
    return r;
}

/// A hash compared against when the player does not exist, so that an unknown player costs the same
/// work as a wrong secret.
const Sha256& decoyHash() {
    static const Sha256 h = sha256("no player has this secret");
    return h;
}

} // namespace

ApiResponse errorResponse(int status, std::string_view code, std::string_view message) {
    return jsonResponse(status, {{"error", {{"code", code}, {"message", message}}}});
}

// The first of repeated names wins. An absent name gives nullopt and "?limit=" an empty string,
// which lets intParam use its fallback for the one and refuse the other.
std::optional<std::string> ParsedTarget::param(std::string_view name) const {
    for (const auto& [k, v] : query) {
        if (k == name) {
            return v;
        }
    }
    return std::nullopt;
}

// Splits on slashes, & and = before decoding, so an encoded separator stays data:
// "/v1/boards/a%2Fb/top" has four segments, the third being "a/b". One bad escape anywhere fails
// the whole target.
std::optional<ParsedTarget> parseTarget(std::string_view target) {
    if (target.empty() || target[0] != '/') {
        return std::nullopt;
    }
    ParsedTarget out;
    const auto q = target.find('?');
    std::string_view path = target.substr(0, q);
    std::size_t from = 1;
    // The bound takes in size() so that the piece after a last slash is seen. "/" alone gives one
    // empty segment, so a parsed target has at least one.
    while (from <= path.size()) {
        const auto slash = path.find('/', from);
        const std::string_view raw =
            path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        auto seg = percentDecode(raw, false);
        if (!seg) {
            return std::nullopt;
        }
        out.segments.push_back(std::move(*seg));
        if (slash == std::string_view::npos) {
            break;
        }
        from = slash + 1;
    }
    // A trailing slash names the same resource.
    if (out.segments.size() > 1 && out.segments.back().empty()) {
        out.segments.pop_back();
    }
    if (q != std::string_view::npos) {
        std::string_view query = target.substr(q + 1);
        std::size_t start = 0;
        while (start <= query.size()) {
            const auto amp = query.find('&', start);
            const std::string_view pair =
                query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
            if (!pair.empty()) {
                const auto eq = pair.find('=');
                auto k = percentDecode(pair.substr(0, eq), true);
                // A pair without = is a name with an empty value; only the first = splits, so
                // "a=b=c" is "a" with "b=c".
                auto v = percentDecode(
                    eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
                if (!k || !v) {
                    return std::nullopt;
                }
                out.query.emplace_back(std::move(*k), std::move(*v));
            }
            if (amp == std::string_view::npos) {
                break;
            }
            start = amp + 1;
        }
    }
    return out;
}

// Limits configured per minute are divided by 60.0, so that all the limiters are given a rate per
// second: 30 a minute becomes 0.5. The event writer works on the same storage as the handlers.
Api::Api(Storage& storage, const ReplayCheck& replays, const ServiceConfig& config,
         std::function<void()> onQueued, LogFn log)
    : m_storage(storage), m_replays(replays), m_config(config), m_onQueued(std::move(onQueued)),
      m_log(std::move(log)), m_byAddress(config.addressPerSecond, config.addressBurst),
      m_byPlayer(config.playerPerSecond, config.playerBurst),
      m_newPlayers(config.newPlayersPerMinute / 60.0, config.newPlayersBurst),
      m_submissions(config.submissionsPerMinute / 60.0, config.submissionsBurst),
      m_eventBatches(config.eventBatchesPerMinute / 60.0, config.eventBatchesBurst),
      m_eventWriter(std::make_unique<EventWriter>(storage)) {}

// Defined here, where EventWriter is a complete type, as the unique pointer to it needs when it is
// destroyed.
Api::~Api() = default;

// Gives a request a name with board and ids replaced by placeholders, so "/v1/boards/x/top" sent
// with GET is "GET /v1/boards/{board}/top" whatever the board. Targets that cannot be parsed or
// are not known share "(other)", which keeps the number of path patterns fixed. bodyLimit compares
// against these texts, so a changed pattern must change there too.
std::string Api::routeName(std::string_view method, std::string_view target) {
    const auto t = parseTarget(target);
    const std::string m(method);
    if (t && t->segments.size() == 2 &&
        ((t->segments[0] == "sdk" && (t->segments[1] == "banner.aspx" || t->segments[1] == "inter.aspx" ||
                                      t->segments[1] == "reward.aspx")) ||
         (t->segments[0] == "android" && t->segments[1] == "jsads1.aspx"))) {
        return m + " /" + t->segments[0] + "/" + t->segments[1];
    }
    if (!t || t->segments.empty() || t->segments[0] != "v1") {
        return m + " (other)";
    }
    const auto& s = t->segments;
    std::string pattern;
    if (s.size() == 2 && (s[1] == "health" || s[1] == "players" || s[1] == "events" || s[1] == "report")) {
        pattern = "/v1/" + s[1];
    } else if (s.size() == 3 && s[1] == "players" && s[2] == "me") {
        pattern = "/v1/players/me";
    } else if (s.size() == 4 && s[1] == "players" && s[2] == "me" && s[3] == "name") {
        pattern = "/v1/players/me/name";
    } else if (s.size() == 4 && s[1] == "boards" &&
               (s[3] == "submissions" || s[3] == "top" || s[3] == "around")) {
        pattern = "/v1/boards/{board}/" + s[3];
    } else if (s.size() == 3 && s[1] == "submissions") {
        pattern = "/v1/submissions/{id}";
    } else if (s.size() == 4 && s[1] == "runs" && s[3] == "replay") {
        pattern = "/v1/runs/{id}/replay";
    } else {
        return m + " (other)";
    }
    return m + " " + pattern;
}

std::size_t Api::bodyLimit(std::string_view method, std::string_view target,
                           std::string_view contentEncoding) const {
    if (method == "POST" && routeName(method, target) == "POST /v1/events") {
        const EventLimits limits;
        return contentEncoding.empty() || contentEncoding == "identity" ? limits.maxUncompressed
                                                                        : limits.maxCompressed;
    }
    if (method == "POST" && routeName(method, target) == "POST /v1/boards/{board}/submissions") {
        // The replay in base64 and room for the other fields.
        return (m_config.maxReplayBytes + 2) / 3 * 4 + 1024;
    }
    return m_config.maxSmallBody;
}

bool Api::knownBoard(const std::string& board) const {
    return validBoardName(board) &&
           std::find(m_config.boards.begin(), m_config.boards.end(), board) != m_config.boards.end();
}

std::optional<Player> Api::authenticate(std::string_view authorization) {
    constexpr std::string_view kScheme = "Bearer ";
    // The exact length, 7 + 32 + 1 + 64 = 104 characters, is checked first; the cuts and the index
    // below rely on it.
    if (authorization.size() != kScheme.size() + kPlayerIdHex + 1 + kSecretHex ||
        authorization.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    const std::string_view credential = authorization.substr(kScheme.size());
    const std::string id(credential.substr(0, kPlayerIdHex));
    const std::string_view secret = credential.substr(kPlayerIdHex + 1);
    if (credential[kPlayerIdHex] != '.' || !isLowerHex(id, kPlayerIdHex) || !isLowerHex(secret, kSecretHex)) {
        return std::nullopt;
    }
    // Hashed before the lookup, since the storage holds a hash and not the secret, and so that an
    // unknown id has cost this step as well.
    const Sha256 given = sha256(secret);
    std::optional<Player> player = m_storage.findPlayer(id);
    if (!player) {
        constantTimeEqual(given, decoyHash());
        return std::nullopt;
    }
    if (!constantTimeEqual(given, player->secretHash)) {
        return std::nullopt;
    }
    return player;
}

std::string Api::clientAddress(const ApiRequest& request) const {
    const auto& trusted = m_config.trustedProxies;
    // The forwarded header counts only when the direct peer is a configured proxy. From anyone
    // else it is ignored, or a client could choose the very key that it is limited by.
    if (request.forwardedFor.empty() ||
        std::find(trusted.begin(), trusted.end(), request.remoteAddress) == trusted.end()) {
        return std::string(request.remoteAddress);
    }
    // The last entry is the one the trusted proxy added; those before it came from the client.
    std::string_view last = request.forwardedFor;
    if (const auto comma = last.rfind(','); comma != std::string_view::npos) {
        last = last.substr(comma + 1);
    }
    while (!last.empty() && last.front() == ' ') {
        last.remove_prefix(1);
    }
    while (!last.empty() && last.back() == ' ') {
        last.remove_suffix(1);
    }
    if (last.empty() || last.size() > 64) {
        return std::string(request.remoteAddress);
    }
    return std::string(last);
}

ApiResponse Api::handle(const ApiRequest& request) {
    int retry = 0;
    if (!m_byAddress.allow(clientAddress(request), &retry)) {
        return rateLimited(retry);
    }
    const auto target = parseTarget(request.target);
    if (!target) {
        return errorResponse(400, "bad_request", "the request's path cannot be read");
    }
    try {
        // Handlers let storage errors pass through to here. The StorageError case stands first so
        // that it gets its 503; the client sees a fixed text, and the detail goes to the log.
        return route(request, *target);
    } catch (const StorageError& e) {
        if (m_log) {
            m_log(std::string("storage: ") + e.what());
        }
        return errorResponse(503, "unavailable", "the service cannot reach its storage; try again later");
    } catch (const std::exception& e) {
        if (m_log) {
            m_log(std::string("internal: ") + e.what());
        }
        return errorResponse(500, "internal", "the service could not answer this request");
    }
}

ApiResponse Api::route(const ApiRequest& request, const ParsedTarget& target) {
    const auto& s = target.segments;
    const std::string_view method = request.method;
    const auto wrongMethod = [](const char* allowed) {
        ApiResponse r = errorResponse(405, "method_not_allowed", std::string("use ") + allowed);
        r.allow = allowed;
        return r;
    };
    // These paths exist only while ad rules are set; otherwise they fall through to the 404 below,
    // since they do not start with "v1".
    if (s.size() == 2 && (s[0] == "sdk" || s[0] == "android") && m_adRules) {
        return adConfiguration(request, target);
    }
    if (s.empty() || s[0] != "v1") {
        return errorResponse(404, "not_found", "no such resource");
    }
    // Authenticated routes: the player's own requests are limited per player as well as per address.
    const auto withPlayer = [&](const std::function<ApiResponse(const Player&)>& then) {
        // The handler runs only after the credential and the player's allowance have both passed.
        // The limiter is keyed by the authenticated id, so a wrong secret cannot use up another
        // player's allowance.
        const auto player = authenticate(request.authorization);
        if (!player) {
            return unauthorized();
        }
        int retry = 0;
        if (!m_byPlayer.allow(player->id, &retry)) {
            return rateLimited(retry);
        }
        return then(*player);
    };

    if (s.size() == 2 && s[1] == "health") {
        if (method != "GET") {
            return wrongMethod("GET");
        }
        return jsonResponse(200, {{"status", "ok"},
                                  {"version", SK_SERVICE_VERSION},
                                  {"simulation_version", m_replays.simulationVersion()}});
    }
    if (s.size() == 2 && s[1] == "players") {
        if (method != "POST") {
            return wrongMethod("POST");
        }
        return createPlayer(request);
    }
    if (s.size() == 2 && s[1] == "report") {
        if (method != "GET") {
            return wrongMethod("GET");
        }
        return report(request, target);
    }
    if (s.size() == 2 && s[1] == "events") {
        // The method is checked before the credential, here and below, so a wrong method answers
        // 405 even without one.
        if (method != "POST") {
            return wrongMethod("POST");
        }
        return withPlayer([&](const Player& p) { return events(p, request); });
    }
    if (s.size() == 3 && s[1] == "players" && s[2] == "me") {
        if (method != "GET") {
            return wrongMethod("GET");
        }
        return withPlayer([&](const Player& p) { return me(p); });
    }
    if (s.size() == 4 && s[1] == "players" && s[2] == "me" && s[3] == "name") {
        if (method != "PUT") {
            return wrongMethod("PUT");
        }
        return withPlayer([&](const Player& p) { return rename(p, request); });
    }
    if (s.size() == 4 && s[1] == "boards" && (s[3] == "submissions" || s[3] == "top" || s[3] == "around")) {
        const bool post = s[3] == "submissions";
        if (method != (post ? "POST" : "GET")) {
            return wrongMethod(post ? "POST" : "GET");
        }
        // Looked up before authentication, so an unknown board answers 404 to everyone and the
        // handlers can take the name as valid.
        if (!knownBoard(s[2])) {
            return errorResponse(404, "unknown_board", "there is no board of that name");
        }
        if (post) {
            return withPlayer([&](const Player& p) { return submit(p, s[2], request); });
        }
        if (s[3] == "around") {
            return withPlayer([&](const Player& p) { return around(s[2], target, p); });
        }
        // The top of a board is public; a valid Authorization only marks the viewer's own entry.
        std::optional<Player> viewer;
        if (!request.authorization.empty()) {
            // A credential that fails here is not an error: the viewer stays empty, no entry is
            // marked, and the list is still returned.
            viewer = authenticate(request.authorization);
        }
        return top(s[2], target, viewer);
    }
    if (s.size() == 3 && s[1] == "submissions") {
        if (method != "GET") {
            return wrongMethod("GET");
        }
        return withPlayer([&](const Player& p) { return submission(p, s[2]); });
    }
    if (s.size() == 4 && s[1] == "runs" && s[3] == "replay") {
        if (method != "GET") {
            return wrongMethod("GET");
        }
        // Needs no credential: whoever knows a run id can fetch the replay once the run is
        // verified.
        return replay(s[2]);
    }
    return errorResponse(404, "not_found", "no such resource");
}

ApiResponse Api::createPlayer(const ApiRequest& request) {
    int retry = 0;
    if (!m_newPlayers.allow(clientAddress(request), &retry)) {
        return rateLimited(retry);
    }
    if (!parseObject(request.body)) {
        return errorResponse(400, "bad_json", "the body must be empty or a JSON object");
    }
    const std::string id = randomHex(kPlayerIdHex / 2);
    const std::string secret = randomHex(kSecretHex / 2);
    // Only the hash goes to the storage, so the secret appears once, in this answer, and cannot be
    // read back later.
    const Sha256 hash = sha256(secret);
    const std::string entropyHex = randomHex(8);
    // 8 random bytes are 16 hex digits, which exactly fill 64 bits, so the conversion cannot
    // overflow. The number is drawn apart from the id and the secret, so the public name tells
    // nothing of either.
    const std::string name = generatedPlayerName(std::stoull(entropyHex, nullptr, 16));
    m_storage.createPlayer(Player{id, name, {hash.begin(), hash.end()}}, nowMillis());
    ApiResponse r = jsonResponse(201, {{"player_id", id}, {"secret", secret}, {"name", name}});
    return r;
}

ApiResponse Api::me(const Player& player) {
    return jsonResponse(200, {{"player_id", player.id}, {"name", player.name}});
}

ApiResponse Api::rename(const Player& player, const ApiRequest& request) {
    const auto body = parseObject(request.body);
    if (!body) {
        return errorResponse(400, "bad_json", "the body must be a JSON object");
    }
    const auto it = body->find("name");
    if (it == body->end() || !it->is_string()) {
        return errorResponse(400, "bad_name", "the body needs a \"name\" string");
    }
    std::string why;
    const auto name = normalizePlayerName(it->get<std::string>(), &why);
    if (!name) {
        return errorResponse(400, "bad_name", why);
    }
    m_storage.renamePlayer(player.id, *name);
    return jsonResponse(200, {{"name", *name}});
}

// Checks from cheap to costly: the allowance, the JSON fields, the base64, then the replay's
// header. The run itself is not judged here; the answer 202 says that it is queued, and a later
// look at the submission tells the outcome.
ApiResponse Api::submit(const Player& player, const std::string& board, const ApiRequest& request) {
    int retry = 0;
    if (!m_submissions.allow(player.id, &retry)) {
        return rateLimited(retry);
    }
    const auto body = parseObject(request.body);
    if (!body) {
        return errorResponse(400, "bad_json", "the body must be a JSON object");
    }
    const auto runIt = body->find("run_id");
    const auto scoreIt = body->find("score");
    const auto replayIt = body->find("replay");
    if (runIt == body->end() || !runIt->is_string() || !isLowerHex(runIt->get<std::string>(), 32)) {
        return errorResponse(400, "bad_run_id", "\"run_id\" must be 32 lower-case hex digits");
    }
    // The kind is tested before the value is read, so 10.5 and "10" are refused. The upper limit
    // of 2^53 - 1 is the end of the range in which a double holds every whole number exactly.
    if (scoreIt == body->end() || !scoreIt->is_number_integer() || scoreIt->get<std::int64_t>() < 0 ||
        scoreIt->get<std::int64_t>() > kMaxScore) {
        return errorResponse(400, "bad_score", "\"score\" must be a whole number from 0 to 2^53 - 1");
    }
    if (replayIt == body->end() || !replayIt->is_string()) {
        return errorResponse(400, "bad_replay", "\"replay\" must be the replay file in base64");
    }
    const std::string runId = runIt->get<std::string>();
    const std::int64_t score = scoreIt->get<std::int64_t>();
    bool tooLarge = false;
    // get_ref reads the text in place instead of copying what can be the largest field. tooLarge
    // tells a replay over the limit, a 413, from text that is not base64, a 400.
    auto bytes = decodeBase64(replayIt->get_ref<const std::string&>(), m_config.maxReplayBytes, &tooLarge);
    if (!bytes) {
        return tooLarge ? errorResponse(413, "too_large", "the replay is larger than the service takes")
                        : errorResponse(400, "bad_replay", "\"replay\" is not valid base64");
    }
    std::string error;
    const auto facts = m_replays.readHeader(*bytes, &error);
    if (!facts) {
        return errorResponse(400, "bad_replay", "the replay cannot be read: " + error);
    }
    // The fields sent must agree with the replay's own header, so the row stored cannot claim a
    // run or score that its replay does not.
    if (facts->runId != runId) {
        return errorResponse(400, "bad_replay", "the replay is of another run than \"run_id\"");
    }
    if (facts->score != score) {
        return errorResponse(400, "bad_replay", "the replay's score is not the \"score\" sent");
    }
    NewSubmission s{player.id, board, runId, score, std::move(*bytes)};
    // The storage decides whether this is new. When the submission is already there, created is
    // false and the stored one is returned with 200 and its present state, so a client can send
    // again after a lost answer.
    const auto [stored, created] = m_storage.submit(s, randomHex(16), nowMillis());
    if (!created) {
        return jsonResponse(200, submissionJson(stored));
    }
    // Called only after the submission is stored, so whoever is woken finds it; a repeat wakes
    // nobody.
    if (m_onQueued) {
        m_onQueued();
    }
    return jsonResponse(202, {{"submission_id", stored.id}, {"state", "queued"}});
}

ApiResponse Api::submission(const Player& player, const std::string& id) {
    // A malformed id never reaches the storage and takes the same 404 path as an unknown one.
    const auto s = isLowerHex(id, 32) ? m_storage.findSubmission(id) : std::nullopt;
    // Another player's submission answers as one that does not exist.
    if (!s || s->playerId != player.id) {
        return errorResponse(404, "not_found", "no such submission");
    }
    return jsonResponse(200, submissionJson(*s));
}

namespace {

std::optional<Period> periodOf(const ParsedTarget& target) {
    const auto p = target.param("period");
    return parsePeriod(p ? *p : "all");
}

std::optional<int> intParam(const ParsedTarget& target, std::string_view name, int fallback, int min,
                            int max) {
    const auto text = target.param(name);
    if (!text) {
        return fallback;
    }
    // Only digits, and at most four, get through, so stoi can neither throw nor overflow; "-1",
    // "+5" and "" are refused. A maximum above 9999 would need a longer text allowed here.
    if (text->empty() || text->size() > 4 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int v = std::stoi(*text);
    if (v < min || v > max) {
        return std::nullopt;
    }
    return v;
}

} // namespace

ApiResponse Api::top(const std::string& board, const ParsedTarget& target,
                     const std::optional<Player>& viewer) {
    const auto period = periodOf(target);
    if (!period) {
        return errorResponse(400, "bad_period", "\"period\" must be all, day or week");
    }
    const auto limit = intParam(target, "limit", 10, 1, 100);
    if (!limit) {
        return errorResponse(400, "bad_limit", "\"limit\" must be from 1 to 100");
    }
    const std::string viewerId = viewer ? viewer->id : std::string();
    json entries = json::array();
    for (const BoardEntry& e : m_storage.top(board, periodKey(*period, nowMillis()), *limit)) {
        entries.push_back(entryJson(e, viewerId));
    }
    return jsonResponse(200,
                        {{"board", board}, {"period", periodName(*period)}, {"entries", std::move(entries)}});
}

ApiResponse Api::around(const std::string& board, const ParsedTarget& target, const Player& player) {
    const auto period = periodOf(target);
    if (!period) {
        return errorResponse(400, "bad_period", "\"period\" must be all, day or week");
    }
    const auto n = intParam(target, "n", 2, 0, 10);
    if (!n) {
        return errorResponse(400, "bad_limit", "\"n\" must be from 0 to 10");
    }
    const AroundResult r = m_storage.around(board, periodKey(*period, nowMillis()), player.id, *n);
    json entries = json::array();
    for (const BoardEntry& e : r.entries) {
        entries.push_back(entryJson(e, player.id));
    }
    // Stays null when the result holds no entry of the player's own, so the "player" key is always
    // present in the answer.
    json mine = nullptr;
    if (r.player) {
        mine = {{"rank", r.player->rank},
                {"score", r.player->score},
                {"frames", r.player->frames},
                {"date", iso8601(r.player->date)},
                {"submission_id", r.player->submissionId}};
    }
    return jsonResponse(200, {{"board", board},
                              {"period", periodName(*period)},
                              {"entries", std::move(entries)},
                              {"player", std::move(mine)}});
}

ApiResponse Api::replay(const std::string& id) {
    // Beyond this test the id is 32 hex digits or there are no bytes, so it can go into the quoted
    // filename below without escaping.
    const auto bytes = isLowerHex(id, 32) ? m_storage.verifiedReplay(id) : std::nullopt;
    if (!bytes) {
        return errorResponse(404, "not_found", "no verified run has that id");
    }
    ApiResponse r;
    r.contentType = "application/octet-stream";
    r.body.assign(bytes->begin(), bytes->end());
    r.disposition = "attachment; filename=\"" + id + ".skreplay\"";
    return r;
}

namespace {

/// A device id as the log shows it: its length and, when long enough not to give it away, its last 4
/// characters.
std::string maskedId(const std::string& id) {
    if (id.empty()) {
        return "<none>";
    }
    return "<" + std::to_string(id.size()) + " chars" +
           (id.size() > 8 ? ", ends " + id.substr(id.size() - 4) : "") + ">";
}

/// A value for a log line: printable ASCII kept, anything else as \xHH, cut at 64 bytes.
std::string logValue(std::string_view v) {
    std::string out = "\"";
    for (std::size_t i = 0; i < v.size() && i < 64; ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        // Quotes and backslashes are escaped along with control bytes, so a value can neither
        // close its quotes nor start a line of its own in the log.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (v.size() > 64 ? "...\"" : "\"");
}

} // namespace

ApiResponse Api::adConfiguration(const ApiRequest& request, const ParsedTarget& target) {
    const auto& s = target.segments;
    // Under sdk this value doubles as the mark for a name that is none of the three lists, which
    // the test below answers with 404.
    AdListFormat format = AdListFormat::DevPage;
    if (s[0] == "sdk") {
        if (request.method != "POST") {
            ApiResponse r = errorResponse(405, "method_not_allowed", "use POST");
            r.allow = "POST";
            return r;
        }
        format = s[1] == "banner.aspx"   ? AdListFormat::Banner
                 : s[1] == "inter.aspx"  ? AdListFormat::Interstitial
                 : s[1] == "reward.aspx" ? AdListFormat::Rewarded
                                         : AdListFormat::DevPage;
        if (format == AdListFormat::DevPage) {
            return errorResponse(404, "not_found", "no such resource");
        }
    } else if (s[1] != "jsads1.aspx" || request.method != "GET") {
        return errorResponse(404, "not_found", "no such resource");
    }
    // For the page asked with GET this stays empty, so a rule with appver_min or percent cannot
    // match it.
    AdDevice device;
    if (format != AdListFormat::DevPage) {
        // The post's form fields read as a query.
        const auto fields = parseTarget("/?" + std::string(request.body));
        // The leading "/?" makes the body a target, so the fields get the query's decoding, with +
        // as a space; a bad escape in one field refuses the whole form.
        if (!fields) {
            return errorResponse(400, "bad_form", "the form cannot be read");
        }
        device.id = fields->param("id").value_or("");
        device.appver = fields->param("appver").value_or("");
        device.osver = fields->param("osver").value_or("");
        device.language = fields->param("language").value_or("");
    }
    // The copy of the pointer keeps this set alive for the whole request, even if a poll replaces
    // it meanwhile. It is used without a null test, so the file must have loaded before requests
    // are served.
    const auto rules = m_adRules->current();
    const AdAnswer answer = rules->answer(format, device);
    if (m_log) {
        std::string line = iso8601(nowMillis()) + " ad configuration " + std::string(request.method) + " /" +
                           s[0] + "/" + s[1];
        if (format != AdListFormat::DevPage) {
            line += " id=" + maskedId(device.id) + " appver=" + logValue(device.appver) +
                    " osver=" + logValue(device.osver) + " language=" + logValue(device.language);
        }
        m_log(line + " -> " + logValue(answer.body) + " (" + answer.rule + ")");
    }
    ApiResponse r;
    r.contentType = "text/plain; charset=utf-8";
    r.body = answer.body;
    return r;
}

ApiResponse Api::report(const ApiRequest& request, const ParsedTarget& target) {
    // Without a token the route acts as if it did not exist. The test also has to come first: a
    // request with no Authorization gives an empty text, whose hash would equal that of an empty
    // token.
    if (m_config.reportToken.empty()) {
        return errorResponse(404, "not_found", "no such resource");
    }
    constexpr std::string_view kScheme = "Bearer ";
    const std::string_view given = request.authorization.substr(0, kScheme.size()) == kScheme
                                       ? request.authorization.substr(kScheme.size())
                                       : std::string_view{};
    // Hashes of equal length compared in constant time: neither the token's length nor its bytes leak.
    if (!constantTimeEqual(sha256(given), sha256(m_config.reportToken))) {
        return errorResponse(401, "unauthorized", "the report needs the operator token");
    }
    const auto since = parseReportSince(target.param("since").value_or("7d"));
    if (!since) {
        return errorResponse(400, "bad_since", "\"since\" must be a number of days (\"7d\"), 1 to 3650");
    }
    ApiResponse r;
    r.contentType = "text/html; charset=utf-8";
    // The report is given the first configured board, so the list of boards must not be empty.
    r.body = renderReportHtml(collectReport(m_storage, *since, nowMillis(), m_config.boards.front()));
    // The page may use inline styles and data: images; scripts, outside resources and framing by
    // another page are blocked by the browser.
    r.headers.emplace_back(
        "Content-Security-Policy",
        "default-src 'none'; style-src 'unsafe-inline'; img-src data:; frame-ancestors 'none'");
    return r;
}

ApiResponse Api::events(const Player& player, const ApiRequest& request) {
    int retry = 0;
    if (!m_eventBatches.allow(player.id, &retry)) {
        return rateLimited(retry);
    }
    const EventLimits limits;
    std::string batchId(request.batchId);
    // Lower-cased before the check, so the same id sent in capitals names the same batch and a
    // repeat is still recognised.
    std::transform(batchId.begin(), batchId.end(), batchId.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!isLowerHex(batchId, 32)) {
        return errorResponse(400, "bad_batch", "X-Batch-Id must be 32 hex digits");
    }
    // Declared out here because text becomes a view into it, and the view is read after the branch
    // has ended.
    std::string inflated;
    std::string_view text = request.body;
    const std::string_view encoding = request.contentEncoding;
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
        // Tested before anything is inflated; the cap passed to inflateCapped then bounds what a
        // small body can grow to.
        if (request.body.size() > limits.maxCompressed) {
            return errorResponse(413, "too_large", "a compressed batch is at most 64 KiB");
        }
        switch (inflateCapped(request.body, limits.maxUncompressed, inflated)) {
        case InflateResult::Ok:
            break;
        case InflateResult::TooLarge:
            return errorResponse(413, "too_large", "a batch is at most 1 MiB uncompressed");
        case InflateResult::Corrupt:
            return errorResponse(400, "bad_batch",
                                 "the body is not valid " + std::string(encoding) + " data");
        }
        text = inflated;
    } else if (!encoding.empty() && encoding != "identity") {
        return errorResponse(415, "unsupported_encoding", "a batch is sent plain or with gzip");
    } else if (text.size() > limits.maxUncompressed) {
        return errorResponse(413, "too_large", "a batch is at most 1 MiB uncompressed");
    }
    std::string error;
    bool tooMany = false;
    // tooMany separates a batch with too many lines, a 413, from one that cannot be read, a 400;
    // error holds the message for both.
    auto rows = parseEventLines(text, limits.maxLines, nowMillis(), error, tooMany);
    if (!rows) {
        return tooMany ? errorResponse(413, "too_large", error) : errorResponse(400, "bad_batch", error);
    }
    const EventBatch batch{player.id, batchId, std::move(*rows)};
    // A repeated batch also answers 200, with the duplicate field telling it apart, so a client
    // can drop the batch either way.
    const EventBatchOutcome outcome = m_eventWriter->store(batch);
    return jsonResponse(200, {{"accepted", outcome.accepted}, {"duplicate", outcome.duplicate}});
}

} // namespace sk::service
