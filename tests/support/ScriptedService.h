/*
 * Runs an in-process HTTP server whose canned replies a test steers through public fields. The
 * constructor registers the routes, binds a free port and serves from a background thread until
 * the destructor stops and joins it. Each route first asks fail(), which may answer in its place;
 * the player and submission routes other than registration then ask authorised(). Submissions are
 * kept for the test to inspect, and a logger records the requests answered.
 */
#pragma once
// A small server on 127.0.0.1 that keeps to the game service's HTTP interface, in memory, and can be told
// to fail: for the client's own behaviour (back-off, bad replies, the overlay's looks) where the real
// service (tests/support/ServiceProcess.h) cannot be made to misbehave. It verifies nothing.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sktest {

/// The service's interface, kept in memory, with a switch that makes every answer a failure.
class ScriptedService {
public:
    using json = nlohmann::json;
    // Fixed credentials: registration hands them out and authorised() expects them back, so every
    // client that registers is the same player.
    static inline const std::string kId = std::string(32, '1');
    static inline const std::string kSecret = std::string(64, '2');

    ScriptedService() {
        m_server.Post("/v1/players", [this](const httplib::Request& q, httplib::Response& r) {
            if (fail(q, r)) {
                return;
            }
            // Registration keeps no state: repeating it gives the same id and the default name,
            // even after a rename.
            r.status = 201;
            r.set_content(json{{"player_id", kId}, {"secret", kSecret}, {"name", "Swift Fox 12"}}.dump(),
                          "application/json");
        });
        m_server.Get("/v1/players/me", [this](const httplib::Request& q, httplib::Response& r) {
            if (fail(q, r) || !authorised(q, r)) {
                return;
            }
            r.set_content(json{{"player_id", kId}, {"name", name}}.dump(), "application/json");
        });
        m_server.Put("/v1/players/me/name", [this](const httplib::Request& q, httplib::Response& r) {
            if (fail(q, r) || !authorised(q, r)) {
                return;
            }
            // A body without a name key stores an empty name, which later reads of the player
            // return.
            name = json::parse(q.body).value("name", "");
            r.set_content(json{{"name", name}}.dump(), "application/json");
        });
        m_server.Post(
            R"(/v1/boards/([^/]+)/submissions)", [this](const httplib::Request& q, httplib::Response& r) {
                if (fail(q, r) || !authorised(q, r)) {
                    return;
                }
                const json body = json::parse(q.body);
                // httplib runs handlers on worker threads, so submissions can overlap. The lock
                // ends with the handler, before the logger takes the same non-recursive mutex.
                std::lock_guard lock(m_mutex);
                board = q.matches[1];
                const std::string run = body.value("run_id", "");
                replays[run] = body.value("replay", "");
                // A run id is accepted once: the first post of "abcd12" gets 202, a repeat gets
                // 200, both with id "s-abcd". The replay of a repeat still replaces the stored
                // one.
                r.status = runs.insert(run).second ? 202 : 200;
                r.set_content(json{{"submission_id", "s-" + run.substr(0, 4)}, {"state", "queued"}}.dump(),
                              "application/json");
            });
        m_server.Get(R"(/v1/submissions/(.+))", [this](const httplib::Request& q, httplib::Response& r) {
            if (fail(q, r) || !authorised(q, r)) {
                return;
            }
            // Any id gets this verdict, whether or not it was ever submitted.
            r.set_content(json{{"submission_id", q.matches[1]},
                               {"state", "refused"},
                               {"reason", "score differs: replay makes 120"},
                               {"score", 0}}
                              .dump(),
                          "application/json");
        });
        m_server.Get(
            R"(/v1/boards/([^/]+)/(top|around))", [this](const httplib::Request& q, httplib::Response& r) {
                if (fail(q, r)) {
                    return;
                }
                // Without an aroundReply both views return the same board. No credentials are
                // needed here.
                r.set_content(q.matches[2] == "around" && !aroundReply.empty() ? aroundReply : boardReply,
                              "application/json");
            });
        // Failed and unauthorised requests are recorded too. The path carries no query string.
        m_server.set_logger([this](const httplib::Request& q, const httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(q.method + " " + q.path);
        });
        // Binding comes before the thread starts, so the port is known when baseUrl() is first
        // called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() acts only on a running server; without this wait, an object destroyed at once
        // could join a thread that never ends.
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ScriptedService() {
        m_server.stop();
        m_thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // Matches the whole entry, such as "GET /v1/players/me". The lock is taken inside seen(), so
    // it must not be held here.
    int count(const std::string& what) {
        int n = 0;
        for (const auto& s : seen()) {
            n += s == what ? 1 : 0;
        }
        return n;
    }

    // What the server does; set before the client asks.
    std::atomic<int> failStatus{0}; ///< answer every request with this status (0: answer normally)
    // In seconds; 0 leaves the header out.
    std::atomic<int> retryAfter{0}; ///< with failStatus: the Retry-After header
    // Takes precedence over failStatus: status 200 with JSON that does not parse.
    std::atomic<bool> malformed{false};
    std::string name = "Swift Fox 12";
    // Sent as it stands: renames and submissions do not change it.
    std::string boardReply = R"({"board":"Best Score","period":"all","entries":[
        {"rank":1,"name":"Ace","score":900,"frames":900,"date":"2027-01-04T10:00:00Z","submission_id":"x","me":false},
        {"rank":2,"name":"Swift Fox 12","score":640,"frames":640,"date":"2027-01-04T11:00:00Z","submission_id":"y","me":true}],
        "player":{"rank":2,"score":640,"frames":640,"date":"2027-01-04T11:00:00Z"}})";
    std::string aroundReply; ///< the "around" reply when set (else boardReply)
    std::set<std::string> runs;
    std::map<std::string, std::string> replays;
    std::string board;

private:
    // True means the reply is already written and the handler must return. With failStatus 503 and
    // retryAfter 2, the client gets a 503, "Retry-After: 2" and an error body.
    bool fail(const httplib::Request&, httplib::Response& r) {
        if (malformed) {
            r.status = 200;
            r.set_content("{\"player_id\": [oops", "application/json");
            return true;
        }
        if (failStatus == 0) {
            return false;
        }
        r.status = failStatus;
        if (retryAfter > 0) {
            r.set_header("Retry-After", std::to_string(retryAfter.load()));
        }
        r.set_content(R"({"error":{"code":"boom","message":"it failed"}})", "application/json");
        return true;
    }
    // Fills in the 401 itself when it returns false. A missing header reads as an empty string and
    // so fails as well.
    bool authorised(const httplib::Request& q, httplib::Response& r) {
        if (q.get_header_value("Authorization") == "Bearer " + kId + "." + kSecret) {
            return true;
        }
        r.status = 401;
        r.set_content(R"({"error":{"code":"unauthorized","message":"unknown player or wrong secret"}})",
                      "application/json");
        return false;
    }
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

} // namespace sktest
