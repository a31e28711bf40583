// The service as the game meets it: a real server on 127.0.0.1 over either engine, with test replays.
// Accounts, the security table (wrong secret and unknown player alike, caps, names, rate limits),
// submissions from queue to board, refusals with reasons, and a restart with submissions queued.
#include "ServiceTestSupport.h"

#include "service/Crypto.h"
#include "service/Service.h"
#include "service/Storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace sk::service {
namespace {

using nlohmann::json;
using test::httpRequest;

// What the service hands out for a new player. auth() joins id and secret with a dot into the one
// header value that signs a request.
struct Account {
    std::string id;
    std::string secret;
    std::string name;
    std::string auth() const { return "Bearer " + id + "." + secret; }
};

class ServiceApiTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { SK_OPEN_TEST_DATABASE(GetParam(), address); }

    // The common starting point: port 0 lets the system pick a free port, and the limits set to 0
    // are off. A test changes its own copy before start(), so no setting leaks into another test.
    ServiceConfig config() const {
        ServiceConfig c;
        c.port = 0;
        c.db = address;
        c.threads = 2;
        c.workers = 2;
        c.pollMillis = 20;
        c.addressPerSecond = 0; // off unless a test is about it
        c.playerPerSecond = 0;
        c.newPlayersPerMinute = 0;
        c.submissionsPerMinute = 0;
        return c;
    }

    // Also used for a restart: the database address stays in the fixture while the port is read
    // anew, since each start may get a different one.
    void start(ServiceConfig c) {
        service = std::make_unique<Service>(c, std::make_shared<test::TestReplayCheck>(), nullptr,
                                            [this](const std::string& l) {
                                                // The service can log from threads other than the
                                                // test's, so the list is only touched under the
                                                // mutex.
                                                std::lock_guard lock(logMutex);
                                                logLines.push_back(l);
                                            });
        std::string error;
        // ASSERT_TRUE compiles only in a function returning void, and it leaves just this helper,
        // not the test that called it.
        ASSERT_TRUE(service->start(error)) << error;
        port = service->port();
    }

    // Creates a player through the API itself. It returns a value, so the status is checked with
    // EXPECT; a body that is not JSON makes the parse throw, which fails the test.
    Account newAccount() {
        const auto r = httpRequest(port, "POST", "/v1/players");
        EXPECT_EQ(r.status, 201) << r.body;
        const json j = json::parse(r.body);
        return {j["player_id"], j["secret"], j["name"]};
    }

    // The claimed score is a separate argument so that a test can send a claim that differs from
    // the score in the replay's own header, such as 301 for a run of 300.
    static std::string submissionBody(const test::TestRun& run, std::int64_t claimed) {
        return json{
            {"run_id", run.runId}, {"score", claimed}, {"replay", encodeBase64(test::makeReplay(run))}}
            .dump();
    }

    /// Polls the submission until it leaves the queue (the workers take it at once).
    json waitForOutcome(const Account& a, const std::string& id) {
        // At most 500 tries with 10 ms between them, so about five seconds plus the requests.
        // After that the result says "still queued", and the caller's check fails instead of the
        // test hanging.
        for (int i = 0; i < 500; ++i) {
            const auto r = httpRequest(port, "GET", "/v1/submissions/" + id, {}, a.auth());
            // An error reply ends the polling at once and comes back under "status" in place of a
            // submission.
            if (r.status != 200) {
                return json{{"status", r.status}};
            }
            json j = json::parse(r.body);
            if (j["state"] != "queued") {
                return j;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return json{{"state", "still queued"}};
    }

    // Outlives the service object, which is what lets a second instance open the same database.
    std::string address;
    std::unique_ptr<Service> service;
    int port = 0;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

// The space is sent percent-encoded in the path; replies carry the decoded name, "Best Score".
const std::string kBoard = "/v1/boards/Best%20Score";

TEST_P(ServiceApiTest, AnAnonymousAccountSignsInAndIsRenamed) {
    start(config());
    const Account a = newAccount();
    EXPECT_TRUE(isLowerHex(a.id, 32));
    EXPECT_TRUE(isLowerHex(a.secret, 64));
    EXPECT_FALSE(a.name.empty());
    const auto me = httpRequest(port, "GET", "/v1/players/me", {}, a.auth());
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(json::parse(me.body)["name"], a.name);
    EXPECT_EQ(json::parse(me.body)["player_id"], a.id);

    // Only a hash of the secret is kept.
    const auto stored = service->storage().findPlayer(a.id);
    ASSERT_TRUE(stored);
    // The hash is taken over the hex text of the secret as the client sends it, not over the bytes
    // that text spells.
    const Sha256 hash = sha256(a.secret);
    EXPECT_EQ(stored->secretHash, std::vector<std::uint8_t>(hash.begin(), hash.end()));

    // stored is compared only when the status is 200, so the refused cases leave it empty.
    struct Case {
        std::string sent;
        int status;
        std::string stored;
    };
    // Outer spaces are trimmed, which turns three spaces into an empty name and a refusal. Sixteen
    // characters pass and seventeen do not. Some literals are split because a \x escape swallows
    // each hex digit that follows it: the b after \x8B and the e of "evil" would become part of
    // the escape.
    const Case cases[] = {
        {"  Zoë  ", 200, "Zoë"},
        {"\xE5\xB0\x8F\xE6\x98\x8E", 200, "\xE5\xB0\x8F\xE6\x98\x8E"},
        {"1234567890123456", 200, "1234567890123456"},
        {"12345678901234567", 400, ""},
        {"   ", 400, ""},
        {"", 400, ""},
        {"a\nb", 400, ""},
        {"a\xE2\x80\x8B"
         "b",
         400, ""}, // zero-width space
        {"\xE2\x80\xAE"
         "evil",
         400, ""},            // right-to-left override
        {"bad\xFF", 400, ""}, // not UTF-8 (sent as JSON's \u escapes cannot carry it: raw bytes)
    };
    for (const Case& c : cases) {
        // By default dump() throws on invalid UTF-8. With ignore it drops the byte, so "bad\xFF"
        // would arrive as a plain "bad"; the next step puts the raw byte back by writing that body
        // by hand.
        std::string body = json{{"name", c.sent}}.dump(-1, ' ', false, json::error_handler_t::ignore);
        if (c.sent == "bad\xFF") {
            body = "{\"name\":\"bad\xFF\"}";
        }
        const auto r = httpRequest(port, "PUT", "/v1/players/me/name", body, a.auth());
        EXPECT_EQ(r.status, c.status) << c.sent << " -> " << r.body;
        if (c.status == 200) {
            EXPECT_EQ(json::parse(r.body)["name"], c.stored);
        } else if (r.status == 400) {
            const std::string code = json::parse(r.body)["error"]["code"];
            // The raw invalid byte may be stopped by the JSON parser before the name check sees
            // it, so either code is accepted.
            EXPECT_TRUE(code == "bad_name" || code == "bad_json") << code;
        }
    }
    // The last accepted name is still there, so the refused ones after it changed nothing in
    // storage.
    EXPECT_EQ(service->storage().findPlayer(a.id)->name, "1234567890123456");
}

TEST_P(ServiceApiTest, AWrongSecretAndAnUnknownPlayerAnswerAlike) {
    start(config());
    const Account a = newAccount();
    std::string wrongSecret = a.secret;
    // Changes one digit to another that is certain to differ. The secret keeps its length and its
    // alphabet, so only the comparison with the stored hash can refuse it.
    wrongSecret[0] = wrongSecret[0] == 'a' ? 'b' : 'a';
    const std::string auths[] = {
        "Bearer " + a.id + "." + wrongSecret,
        "Bearer " + randomHex(16) + "." + a.secret, // unknown player
        "Bearer " + a.id,                           // no secret
        "Bearer " + a.id + "." + a.secret + "0",    // too long
        "Basic " + a.id + "." + a.secret,
        "",
    };
    // The first reply becomes the pattern for the rest. Equal bodies keep a caller from learning
    // whether an id exists or which part of the sign-in was wrong.
    std::string firstBody;
    for (const auto& auth : auths) {
        const auto r = httpRequest(port, "GET", "/v1/players/me", {}, auth);
        EXPECT_EQ(r.status, 401) << auth;
        if (firstBody.empty()) {
            firstBody = r.body;
        }
        EXPECT_EQ(r.body, firstBody) << "every failed sign-in answers the same";
        EXPECT_EQ(json::parse(r.body)["error"]["code"], "unauthorized");
    }
    // The right secret still works after six failures, so failed attempts do not lock the account.
    EXPECT_EQ(httpRequest(port, "GET", "/v1/players/me", {}, a.auth()).status, 200);
}

TEST_P(ServiceApiTest, AVerifiedRunReachesTheBoardsAndItsReplayCanBeDownloaded) {
    start(config());
    const Account a = newAccount();
    const Account b = newAccount();
    // The fields are run id, score, played score and frames. A played score of -1 makes makeReplay
    // repeat the claimed score, which is an honest run.
    const test::TestRun run{test::randomRunId(), 4321, -1, 900};
    const auto posted =
        httpRequest(port, "POST", kBoard + "/submissions", submissionBody(run, 4321), a.auth());
    // 202 means accepted but not yet checked: the worker's verdict comes later, through the
    // submission's own address.
    ASSERT_EQ(posted.status, 202) << posted.body;
    const std::string id = json::parse(posted.body)["submission_id"];
    EXPECT_EQ(json::parse(posted.body)["state"], "queued");

    const json outcome = waitForOutcome(a, id);
    EXPECT_EQ(outcome["state"], "verified") << outcome.dump();
    EXPECT_EQ(outcome["score"], 4321);
    // The same run again is the same submission, not a second one.
    const auto again =
        httpRequest(port, "POST", kBoard + "/submissions", submissionBody(run, 4321), a.auth());
    // 200 in place of 202 shows that nothing new was queued; the run id ties the repeat to the
    // first submission, and its finished state comes back.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(json::parse(again.body)["submission_id"], id);
    EXPECT_EQ(json::parse(again.body)["state"], "verified");
    // Another player's submission is not found for them.
    EXPECT_EQ(httpRequest(port, "GET", "/v1/submissions/" + id, {}, b.auth()).status, 404);

    // A run sent just now falls in the current day and week as well as in all time, so one
    // submission must appear on the three boards alike.
    for (const char* period : {"all", "day", "week"}) {
        const auto top =
            httpRequest(port, "GET", kBoard + "/top?period=" + period + "&limit=5", {}, a.auth());
        ASSERT_EQ(top.status, 200) << top.body;
        const json j = json::parse(top.body);
        EXPECT_EQ(j["board"], "Best Score");
        EXPECT_EQ(j["period"], period);
        ASSERT_EQ(j["entries"].size(), 1u) << period;
        const json& e = j["entries"][0];
        EXPECT_EQ(e["rank"], 1);
        EXPECT_EQ(e["name"], a.name);
        EXPECT_EQ(e["score"], 4321);
        EXPECT_EQ(e["frames"], 900);
        EXPECT_EQ(e["submission_id"], id);
        // "me" depends on who asks: true here because the request is signed by a, false for the
        // anonymous request below.
        EXPECT_EQ(e["me"], true);
        EXPECT_EQ(e["date"].get<std::string>().size(), 24u); // 2027-01-04T12:00:00.000Z
    }
    const auto anonymous = httpRequest(port, "GET", kBoard + "/top");
    EXPECT_EQ(json::parse(anonymous.body)["entries"][0]["me"], false);

    const auto around = httpRequest(port, "GET", kBoard + "/around?period=week&n=2", {}, a.auth());
    ASSERT_EQ(around.status, 200);
    EXPECT_EQ(json::parse(around.body)["player"]["rank"], 1);
    EXPECT_EQ(json::parse(around.body)["player"]["frames"], 900);
    const auto nobody = httpRequest(port, "GET", kBoard + "/around", {}, b.auth());
    // A player without a score is no error: the reply is still JSON, with a null player.
    EXPECT_TRUE(json::parse(nobody.body)["player"].is_null());
    // The neighbours are those of the signed-in player, so without a sign-in there is nobody to
    // centre on and the answer is 401.
    EXPECT_EQ(httpRequest(port, "GET", kBoard + "/around").status, 401);

    // No authorization is sent: the replay of a verified run is open to anyone who has its id.
    const auto replay = httpRequest(port, "GET", "/v1/runs/" + id + "/replay");
    ASSERT_EQ(replay.status, 200);
    EXPECT_EQ(replay.headers.at("content-type"), "application/octet-stream");
    // makeReplay gives the same bytes for the same run, so the download can be compared with a
    // freshly built copy.
    const auto bytes = test::makeReplay(run);
    EXPECT_EQ(replay.body, std::string(bytes.begin(), bytes.end()));
}

TEST_P(ServiceApiTest, RunsThatDoNotReproduceTheirScoreAreRefusedWithAReason) {
    ServiceConfig c = config();
    // The third case below has 5001 frames, one more than this allows.
    c.frameBudget = 5000;
    start(c);
    const Account a = newAccount();
    struct Case {
        const char* what;
        test::TestRun run;
        const char* code;
    };
    // Each run is refused by a different step of TestReplayCheck::verify: the first claims 999999
    // but plays 120, the second carries version 6, the third exceeds the budget.
    const Case cases[] = {
        {"forged score", {test::randomRunId(), 999999, 120, 600}, "differs"},
        {"another simulation", {test::randomRunId(), 500, -1, 600, 6}, "wrong_version"},
        {"over the frame budget", {test::randomRunId(), 500, -1, 5001}, "over_budget"},
    };
    for (const Case& k : cases) {
        // The claim equals the score in the replay's header, so the request itself is accepted
        // with 202 and the refusal can only come from the later check.
        const auto posted =
            httpRequest(port, "POST", kBoard + "/submissions", submissionBody(k.run, k.run.score), a.auth());
        ASSERT_EQ(posted.status, 202) << k.what << ": " << posted.body;
        const json outcome = waitForOutcome(a, json::parse(posted.body)["submission_id"]);
        EXPECT_EQ(outcome["state"], "refused") << k.what;
        EXPECT_EQ(outcome["reason_code"], k.code) << k.what;
        EXPECT_FALSE(outcome["reason"].get<std::string>().empty()) << k.what;
        EXPECT_EQ(
            httpRequest(port, "GET", "/v1/runs/" + outcome["submission_id"].get<std::string>() + "/replay")
                .status,
            404)
            << "a refused run cannot be downloaded";
    }
    // None of the refused runs left an entry, not even the one whose replay played a real 120.
    EXPECT_TRUE(json::parse(httpRequest(port, "GET", kBoard + "/top").body)["entries"].empty());

    // A claim that does not match the replay it sends is refused at once.
    const test::TestRun honest{test::randomRunId(), 300};
    // The header says 300 and the claim says 301. Reading the header is enough to see that, so the
    // answer is 400 and no submission is queued.
    const auto lie =
        httpRequest(port, "POST", kBoard + "/submissions", submissionBody(honest, 301), a.auth());
    EXPECT_EQ(lie.status, 400);
    EXPECT_EQ(json::parse(lie.body)["error"]["code"], "bad_replay");
}

TEST_P(ServiceApiTest, BadRequestsGetAJsonErrorWithACode) {
    start(config());
    const Account a = newAccount();
    const test::TestRun run{test::randomRunId(), 10};
    const std::string big(349'528, 'A'); // within the body cap, but decodes to 2 bytes past 256 KiB
    struct Case {
        // auth true sends a valid sign-in, so the request fails for the fault under test and not
        // with 401.
        std::string method, target, body;
        bool auth;
        int status;
        std::string code;
    };
    // Several rows sit on either side of a limit. A limit of 0, 101 or -1 is refused. A rename
    // body of 5000 brackets is read and found broken, while 9000 spaces are refused for their size
    // alone. The encoded slashes stay inside one path segment and so name an unknown board. The
    // bad run id and bad score rows also have an empty replay, yet the earlier field decides the
    // code.
    const Case cases[] = {
        {"GET", "/v1/nothing", "", false, 404, "not_found"},
        {"GET", "/elsewhere", "", false, 404, "not_found"},
        {"DELETE", "/v1/players/me", "", true, 405, "method_not_allowed"},
        {"GET", "/v1/boards/Nope/top", "", false, 404, "unknown_board"},
        {"GET", "/v1/boards/..%2F..%2Fetc/top", "", false, 404, "unknown_board"},
        {"GET", "/v1/boards/Best%2/top", "", false, 400, "bad_request"},
        {"GET", kBoard + "/top?period=year", "", false, 400, "bad_period"},
        {"GET", kBoard + "/top?limit=0", "", false, 400, "bad_limit"},
        {"GET", kBoard + "/top?limit=101", "", false, 400, "bad_limit"},
        {"GET", kBoard + "/top?limit=-1", "", false, 400, "bad_limit"},
        {"PUT", "/v1/players/me/name", "{\"name\":", true, 400, "bad_json"},
        {"PUT", "/v1/players/me/name", std::string(5000, '['), true, 400, "bad_json"},
        {"PUT", "/v1/players/me/name", std::string(9000, ' '), true, 413, "too_large"},
        {"POST", kBoard + "/submissions", "{\"run_id\":\"xyz\",\"score\":1,\"replay\":\"\"}", true, 400,
         "bad_run_id"},
        {"POST", kBoard + "/submissions", "{\"run_id\":\"" + run.runId + "\",\"score\":-5,\"replay\":\"\"}",
         true, 400, "bad_score"},
        {"POST", kBoard + "/submissions", "{\"run_id\":\"" + run.runId + "\",\"score\":1.5,\"replay\":\"\"}",
         true, 400, "bad_score"},
        {"POST", kBoard + "/submissions",
         "{\"run_id\":\"" + run.runId + "\",\"score\":10,\"replay\":\"!!!\"}", true, 400, "bad_replay"},
        {"POST", kBoard + "/submissions",
         "{\"run_id\":\"" + run.runId + "\",\"score\":10,\"replay\":\"" + big + "\"}", true, 413,
         "too_large"},
        {"POST", kBoard + "/submissions", std::string(400 * 1024, ' '), true, 413, "too_large"},
        {"GET", "/v1/runs/" + randomHex(16) + "/replay", "", false, 404, "not_found"},
        {"GET", "/v1/submissions/not-an-id", "", true, 404, "not_found"},
    };
    for (const Case& c : cases) {
        const auto r = httpRequest(port, c.method, c.target, c.body, c.auth ? a.auth() : "");
        EXPECT_EQ(r.status, c.status)
            << c.method << " " << c.target.substr(0, 80) << ": " << r.body.substr(0, 200);
        // With exceptions off, a body that is not JSON gives a discarded value, so the check below
        // can name the request that caused it.
        const json j = json::parse(r.body, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << c.target.substr(0, 80) << ": " << r.body.substr(0, 200);
        EXPECT_EQ(j["error"]["code"], c.code) << c.method << " " << c.target.substr(0, 80);
        // at() would throw on a missing header; the count turns that case into an empty string and
        // an ordinary mismatch.
        EXPECT_EQ(r.headers.count("content-type") ? r.headers.at("content-type") : "", "application/json");
    }
}

TEST_P(ServiceApiTest, RateLimitsAnswer429WithRetryAfter) {
    ServiceConfig c = config();
    // A burst of 3 lets three accounts through at once. At one a minute the next is not earned
    // while the test runs, so the fourth is refused.
    c.newPlayersPerMinute = 1;
    c.newPlayersBurst = 3;
    // One request is earned every two seconds on top of the burst of 4, so the exact counts below
    // need the eight requests to finish sooner than that.
    c.playerPerSecond = 0.5;
    c.playerBurst = 4;
    start(c);
    const Account a = newAccount();
    newAccount();
    newAccount();
    const auto refused = httpRequest(port, "POST", "/v1/players");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(json::parse(refused.body)["error"]["code"], "rate_limited");
    ASSERT_TRUE(refused.headers.count("retry-after"));
    // Zero would invite the client to try again at once, so the header must give at least one
    // second.
    EXPECT_GE(std::stoi(refused.headers.at("retry-after")), 1);

    // Eight requests against a burst of 4 must split evenly. Creating the account has taken
    // nothing from the player's own allowance, or fewer than four would pass.
    int ok = 0;
    int limited = 0;
    for (int i = 0; i < 8; ++i) {
        const int status = httpRequest(port, "GET", "/v1/players/me", {}, a.auth()).status;
        ok += status == 200;
        limited += status == 429;
    }
    EXPECT_EQ(ok, 4);
    EXPECT_EQ(limited, 4);
    // Public reads are not the player's: they go on.
    EXPECT_EQ(httpRequest(port, "GET", kBoard + "/top").status, 200);
    // A client cannot dodge the address limit by naming another address: no proxy is trusted.
    EXPECT_EQ(httpRequest(port, "POST", "/v1/players", {}, {}, "203.0.113.9").status, 429);
}

TEST_P(ServiceApiTest, BehindATrustedProxyEachClientAddressHasItsOwnLimit) {
    ServiceConfig c = config();
    c.newPlayersPerMinute = 1;
    c.newPlayersBurst = 1;
    c.trustedProxies = {"127.0.0.1"};
    start(c);
    EXPECT_EQ(httpRequest(port, "POST", "/v1/players", {}, {}, "198.51.100.1").status, 201);
    EXPECT_EQ(httpRequest(port, "POST", "/v1/players", {}, {}, "198.51.100.1").status, 429);
    EXPECT_EQ(httpRequest(port, "POST", "/v1/players", {}, {}, "198.51.100.2").status, 201);
    // Only the entry the proxy added counts, not what the client wrote before it.
    EXPECT_EQ(httpRequest(port, "POST", "/v1/players", {}, {}, "10.9.9.9, 198.51.100.2").status, 429);
}

TEST_P(ServiceApiTest, QueuedSubmissionsSurviveARestartAndAreFinished) {
    ServiceConfig c = config();
    c.workers = 0; // the first instance only queues
    start(c);
    const Account a = newAccount();
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        // The scores run from 100 to 104, so the best of the five is known whatever order they are
        // checked in.
        const test::TestRun run{test::randomRunId(), 100 + i};
        const auto r =
            httpRequest(port, "POST", kBoard + "/submissions", submissionBody(run, run.score), a.auth());
        ASSERT_EQ(r.status, 202);
        ids.push_back(json::parse(r.body)["submission_id"]);
    }
    // Ends the first instance before the second starts, so the queued runs can only be found in
    // the database. The account is still good, since it is stored there too.
    service.reset();
    c.workers = 2;
    start(c);
    for (const auto& id : ids) {
        EXPECT_EQ(waitForOutcome(a, id)["state"], "verified");
    }
    const auto top = json::parse(httpRequest(port, "GET", kBoard + "/top").body);
    ASSERT_EQ(top["entries"].size(), 1u) << "one best per player";
    // Two workers may finish the runs in either order, so 104 must win by being the highest and
    // not by being the last.
    EXPECT_EQ(top["entries"][0]["score"], 104);
}

// The generator turns the parameter into the last part of the test name, which may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, ServiceApiTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace sk::service
