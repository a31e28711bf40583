// Analytics batches through the real server on both engines: a batch is stored whole once, a batch id
// sent again is acknowledged and not stored twice, a bad line refuses the whole batch naming the line,
// and every cap (compressed, inflated, lines; a gzip bomb) answers 413 with nothing stored.
#include "ServiceTestSupport.h"

#include "service/Crypto.h"
#include "service/Events.h"
#include "service/Service.h"
#include "service/Storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace sk::service {
namespace {

using nlohmann::json;
using test::httpRequest;

// Gives one event as compact JSON without a line end; the caller joins the lines, since some tests
// need other separators. The time is in seconds with a fraction, while the server stores
// milliseconds.
std::string eventLine(const std::string& name, const json& params, double time, std::int64_t frame) {
    return json{{"name", name},     {"params", params}, {"time", time},
                {"session", "s-1"}, {"frame", frame},   {"install", "i-1"}}
        .dump();
}

// Each test runs once per engine, with the engine's name as its parameter. SetUp starts a service
// on a test database and registers one player, whose credentials post() sends until newPlayer()
// replaces them.
class EventsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        SK_OPEN_TEST_DATABASE(GetParam(), address);
        ServiceConfig c;
        c.port = 0;
        c.db = address;
        c.threads = 2;
        c.workers = 0;
        // With these limits at 0 the tests can send batch after batch and expect no 429; the rate
        // test starts its own service with real limits.
        c.addressPerSecond = 0;
        c.playerPerSecond = 0;
        c.newPlayersPerMinute = 0;
        c.eventBatchesPerMinute = 0;
        start(c);
    }

    void start(const ServiceConfig& c) {
        // The old service goes before the new one opens the same database. The port may then
        // differ, so it is read again and a new player is registered through it.
        service.reset();
        service = std::make_unique<Service>(c, std::make_shared<test::TestReplayCheck>(), nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        port = service->port();
        newPlayer();
    }

    // Replaces both auth and player, so every later post is sent as the new player. Keep a copy of
    // player first if the rows of the old one are still to be read, as the duplicate test does.
    void newPlayer() {
        const auto r = httpRequest(port, "POST", "/v1/players");
        ASSERT_EQ(r.status, 201);
        const json j = json::parse(r.body);
        auth = "Bearer " + j["player_id"].get<std::string>() + "." + j["secret"].get<std::string>();
        player = j["player_id"];
    }

    // Sends the body as given: the caller compresses it, and encoding only names what was done. An
    // empty encoding leaves the header out, which is how plain text is sent.
    test::HttpReply post(const std::string& body, const std::string& batch,
                         const std::string& encoding = "gzip") {
        test::HttpHeaders h{{"Content-Type", "application/x-ndjson"}, {"X-Batch-Id", batch}};
        if (!encoding.empty()) {
            h.emplace_back("Content-Encoding", encoding);
        }
        return httpRequest(port, "POST", "/v1/events", body, auth, {}, h);
    }

    // Counts the events of all players together, so tests compare it with the sum over everything
    // they sent.
    std::int64_t storedEvents() {
        auto c = service->storage().pool().lease();
        const SqlStatement count{9001, "SELECT COUNT(*) FROM events"};
        return c->run(count, {}).integer(0, 0);
    }

    std::string address;
    std::unique_ptr<Service> service;
    int port = 0;
    std::string auth;
    std::string player;
};

TEST_P(EventsTest, ABatchIsStoredOnceWithItsFieldsAndASecondSendingIsADuplicate) {
    const double now = static_cast<double>(nowMillis()) / 1000.0;
    // Three events with three kinds of line end: a plain newline, a carriage return with newline,
    // and an empty line at the close. Only the events count, hence accepted is 3. The last event
    // is dated 30 days back to reach the clamping of the day.
    const std::string body = eventLine("run", {{"score", 1234}, {"ended", "fuel"}}, now, 10) + "\n" +
                             eventLine("ad", {{"sdk", "UnitSdk"}, {"latency_ms", 12.5}}, now + 0.25, 11) +
                             "\r\n" + eventLine("game_start", json::object(), now - 30 * 86400.0, 0) + "\n\n";
    const std::string batch = randomHex(16);
    auto r = post(test::gzip(body), batch);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body), (json{{"accepted", 3}, {"duplicate", false}}));

    r = post(test::gzip(body), batch);
    ASSERT_EQ(r.status, 200) << r.body;
    // A duplicate reports the same accepted count as the first sending, so a client that lost the
    // first answer can treat both alike.
    EXPECT_EQ(json::parse(r.body), (json{{"accepted", 3}, {"duplicate", true}}));
    // The same batch id of another player is that player's own batch; uncompressed is taken too.
    const std::string firstPlayer = player;
    newPlayer();
    r = post(body, batch, "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["duplicate"], false);
    // Three events of each player; the repeated batch added none, or this would be 9.
    EXPECT_EQ(storedEvents(), 6);

    auto c = service->storage().pool().lease();
    const SqlStatement rows{
        9002, "SELECT name, day, at_ms, session, frame, install, CAST(params AS TEXT) FROM events "
              "WHERE player_id = $1 ORDER BY frame"};
    // The rows come back by frame, not in the order sent: game_start with frame 0, run with 10, ad
    // with 11.
    const SqlRows got = c->run(rows, {SqlValue::text(firstPlayer)});
    ASSERT_EQ(got.size(), 3u);
    const std::int64_t today = dayOf(nowMillis());
    EXPECT_EQ(got.text(0, 0), "game_start");
    EXPECT_EQ(got.integer(0, 1), today - 2) << "a day far from the receive day is clamped to 2 days";
    EXPECT_EQ(got.text(1, 0), "run");
    EXPECT_EQ(got.integer(1, 1), dayOf(static_cast<std::int64_t>(now * 1000)));
    // The time travels as a fraction of seconds in a double, so turning it into whole milliseconds
    // may be off by up to one.
    EXPECT_NEAR(static_cast<double>(got.integer(1, 2)), now * 1000, 1.0);
    EXPECT_EQ(got.text(1, 3), "s-1");
    EXPECT_EQ(got.integer(1, 4), 10);
    EXPECT_EQ(got.text(1, 5), "i-1");
    // Compared as parsed JSON, because an engine may give the text back with other spacing or key
    // order.
    EXPECT_EQ(json::parse(got.text(1, 6)), (json{{"score", 1234}, {"ended", "fuel"}}));
    EXPECT_EQ(json::parse(got.text(2, 6))["latency_ms"], 12.5);
}

TEST_P(EventsTest, ABadLineRefusesTheWholeBatchAndNamesTheLine) {
    const double now = static_cast<double>(nowMillis()) / 1000.0;
    const std::string good = eventLine("run", {{"score", 1}}, now, 1);
    struct Case {
        std::string line;
        std::string why;
    };
    // Each line breaks one rule and names the word its message must hold. A time of 12.0 has the
    // right type but lies near 1970, and is refused, unlike the event of 30 days ago above. The
    // strings with a NUL are built with an explicit length, since a plain literal would end at it.
    // The last line is an array as well, yet the answer speaks of nesting, so depth is judged
    // before the kind of value.
    const std::vector<Case> cases{
        {"{not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {json{{"params", json::object()}, {"time", now}, {"session", "s"}, {"frame", 1}}.dump(), "\"name\""},
        {json{{"name", std::string(65, 'n')},
              {"params", json::object()},
              {"time", now},
              {"session", "s"},
              {"frame", 1}}
             .dump(),
         "\"name\""},
        {json{{"name", "x"}, {"params", "str"}, {"time", now}, {"session", "s"}, {"frame", 1}}.dump(),
         "\"params\""},
        {json{{"name", "x"}, {"params", json::object()}, {"time", "now"}, {"session", "s"}, {"frame", 1}}
             .dump(),
         "\"time\""},
        {json{{"name", "x"}, {"params", json::object()}, {"time", 12.0}, {"session", "s"}, {"frame", 1}}
             .dump(),
         "\"time\""},
        {json{{"name", "x"}, {"params", json::object()}, {"time", now}, {"frame", 1}}.dump(), "\"session\""},
        {json{{"name", "x"}, {"params", json::object()}, {"time", now}, {"session", "s"}, {"frame", -1}}
             .dump(),
         "\"frame\""},
        {json{{"name", "x"}, {"params", json::object()}, {"time", now}, {"session", "s"}, {"frame", 1.5}}
             .dump(),
         "\"frame\""},
        {json{{"name", "x"},
              {"params", json::object()},
              {"time", now},
              {"session", "s"},
              {"frame", 1},
              {"install", 5}}
             .dump(),
         "\"install\""},
        {json{{"name", std::string("a\0b", 3)},
              {"params", json::object()},
              {"time", now},
              {"session", "s"},
              {"frame", 1}}
             .dump(),
         "NUL"},
        {json{{"name", "x"},
              {"params", {{"k", std::string("\0", 1)}}},
              {"time", now},
              {"session", "s"},
              {"frame", 1}}
             .dump(),
         "NUL"},
        {std::string(20, '[') + std::string(20, ']'), "nested"},
    };
    for (const Case& c : cases) {
        const std::string batch = randomHex(16);
        // The bad line is the third of four, after two good ones, so the refusal has to leave out
        // lines that were already found valid.
        const auto r = post(test::gzip(good + "\n" + good + "\n" + c.line + "\n" + good + "\n"), batch);
        EXPECT_EQ(r.status, 400) << c.line;
        // Parsed without exceptions, so a reply that is not JSON fails the next check instead of
        // throwing out of the test.
        const json j = json::parse(r.body, nullptr, false);
        ASSERT_FALSE(j.is_discarded());
        EXPECT_EQ(j["error"]["code"], "bad_batch");
        const std::string message = j["error"]["message"];
        EXPECT_EQ(message.rfind("line 3: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        // Nothing of it was kept, not even its id: the batch mended goes in.
        EXPECT_EQ(storedEvents(), 0);
        EXPECT_EQ(post(test::gzip(good), batch).status, 200);
        auto conn = service->storage().pool().lease();
        // Clears the good event just stored, so the count of 0 holds for the next case too. Each
        // case draws a new batch id and so does not meet an earlier one.
        conn->runScript("DELETE FROM events");
    }
    // Refusals before any line is read.
    EXPECT_EQ(post(test::gzip(good), "not-hex").status, 400);
    // Begins like a gzip header but is no complete stream. The space after \x08 is needed: a hex
    // escape takes in every hex digit that follows, and the c of "cut" is one.
    EXPECT_EQ(post("\x1f\x8b\x08 cut short", randomHex(16)).status, 400);
    EXPECT_EQ(post(test::gzip(good), randomHex(16), "br").status, 415);
    EXPECT_EQ(post("", randomHex(16), "").status, 400) << "an empty batch";
    // The body is a good batch and only the credentials are missing, so the 401 can come from
    // nothing else.
    EXPECT_EQ(httpRequest(port, "POST", "/v1/events", test::gzip(good), {}, {},
                          {{"Content-Encoding", "gzip"}, {"X-Batch-Id", randomHex(16)}})
                  .status,
              401);
    EXPECT_EQ(storedEvents(), 0);
}

TEST_P(EventsTest, BatchesPastACapAreRefusedWithNothingStored) {
    const double now = static_cast<double>(nowMillis()) / 1000.0;
    const std::string line = eventLine("performance", {{"p50", 16.7}}, now, 1) + "\n";
    std::string lines5001;
    for (int i = 0; i < 5001; ++i) {
        lines5001 += line;
    }
    std::string oneMiBPlus;
    while (oneMiBPlus.size() <= 1024 * 1024) {
        oneMiBPlus += line;
    }
    // Bytes that do not compress: a compressed body of more than 64 KiB.
    std::mt19937 random(7);
    std::string noise(70 * 1024, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // 60 MiB of spaces squeeze into about 60 KiB: under the compressed cap, far over the inflated one.
    const std::string bomb = test::gzip(line + std::string(60u << 20, ' '));
    // Guards the case itself: a bomb over 64 KiB would be refused for its compressed size, and the
    // inflated cap would go untested.
    ASSERT_LT(bomb.size(), 64u * 1024);
    struct Case {
        const char* what;
        std::string body;
        std::string encoding;
    };
    const std::vector<Case> cases{
        {"5001 lines", test::gzip(lines5001), "gzip"},
        {"over 1 MiB plain", oneMiBPlus, ""},
        {"over 1 MiB inflated", test::gzip(oneMiBPlus), "gzip"},
        {"over 64 KiB compressed", test::gzip(noise), "gzip"},
        {"a gzip bomb", bomb, "gzip"},
    };
    for (const Case& c : cases) {
        const auto r = post(c.body, randomHex(16), c.encoding);
        EXPECT_EQ(r.status, 413) << c.what;
        // The code is checked only when the refusal carries a body; the status alone must hold in
        // every case.
        if (!r.body.empty()) {
            EXPECT_EQ(json::parse(r.body)["error"]["code"], "too_large") << c.what;
        }
    }
    EXPECT_EQ(storedEvents(), 0);
    // 5000 lines is the most a batch holds, and it is taken.
    std::string lines5000 = lines5001.substr(line.size());
    const auto r = post(test::gzip(lines5000), randomHex(16));
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(storedEvents(), 5000);
}

TEST_P(EventsTest, APlayersBatchesAreRateBound) {
    ServiceConfig c;
    c.port = 0;
    c.db = address;
    c.threads = 2;
    c.workers = 0;
    c.addressPerSecond = 0;
    // A burst of 2 with one more per minute: the first two batches pass at once, and the third,
    // sent right after them, gets the 429.
    c.eventBatchesPerMinute = 1;
    c.eventBatchesBurst = 2;
    start(c);
    const std::string line = eventLine("run", {{"score", 1}}, static_cast<double>(nowMillis()) / 1000.0, 1);
    EXPECT_EQ(post(test::gzip(line), randomHex(16)).status, 200);
    EXPECT_EQ(post(test::gzip(line), randomHex(16)).status, 200);
    const auto r = post(test::gzip(line), randomHex(16));
    EXPECT_EQ(r.status, 429);
    // Header names are looked up in lower case here. at() throws when the header is absent, which
    // fails the test as well.
    EXPECT_GE(std::stoi(r.headers.at("retry-after")), 1);
}

// The engine's name becomes the end of the test name, so a failure tells which database it
// happened on.
INSTANTIATE_TEST_SUITE_P(Engines, EventsTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace sk::service
