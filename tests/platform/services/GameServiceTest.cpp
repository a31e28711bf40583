// The game's service client against a small scripted server on 127.0.0.1 that keeps to the service's
// HTTP interface and can be told to fail: consent first, the account kept and never logged, the
// submission queue kept across a restart, sent once, retried with back-off, and bad replies survived.
// The game against the real service is in tests/e2e/OnlineTest.cpp.

#include "platform/services/GameService.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "support/ScriptedService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace sk;
using nlohmann::json;
using sktest::ScriptedService;

namespace {

// Two run ids with no character in common, so a search of the store or the log for one cannot
// match the other.
const std::string kRunA(32, 'a');
const std::string kRunB(32, 'b');
// The account the scripted server hands out. A test that wants to start signed in writes both
// values to the store before it builds its Client.
const std::string kId = ScriptedService::kId;
const std::string kSecret = ScriptedService::kSecret;

/// A runtime with the HTTP client and the service client over a preference store that can outlive it
/// (a restart of the game), on a clock the test moves.
class Client {
public:
    // The settings and the store are put in place before the two systems are added, so whatever
    // these read while they start is already the test's.
    Client(const std::string& baseUrl, std::shared_ptr<PreferenceStore> prefs, bool consent = true)
        : rt({.echoLog = false}), prefs(std::move(prefs)) {
        rt.settings().useEnvironment(false);
        rt.settings().set("service.base-url", baseUrl);
        // Below the 5 s limit of runUntil, so a request that gets no answer can time out while the
        // test still waits for it.
        rt.settings().set("http.timeout-ms", "2000");
        // The parameter of the same name was moved from in the initializer list and is null here,
        // so the member has to be reached through this.
        rt.setService<PreferenceStore>(this->prefs);
        rt.addSystem<HttpClient>(rt);
        service = &rt.addSystem<GameService>(rt);
        // Both callbacks read the members anew at each call, which lets a test move the clock or
        // withdraw consent in the middle of a run. They hold this, so a Client has to stay where
        // it was built.
        service->setClock([this] { return clock; });
        consentGiven = consent;
        service->setConsentCheck([this] { return consentGiven; });
    }
    /// Steps frames (with a little real time between them) until `done` holds; false after 5 s.
    bool runUntil(const std::function<bool()>& done) {
        // The limit counts real time while the service's clock stands still: however long this
        // loop runs, no back-off ends until a test adds to clock.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before the first step, so one that already holds returns true
        // without running a frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            rt.step(1.0f / 60);
            // The server answers in real time, so frames alone, run back to back, would not give a
            // reply time to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    /// Steps frames for a while of real time (long enough for a local request to come back).
    void settle() {
        // At least 180 ms of real time and one second of game time. It is for showing that
        // something does not happen, where there is no condition to wait for.
        for (int i = 0; i < 60; ++i) {
            rt.step(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    // Tells only that no request is under way; a run may still wait in the queue, so tests that
    // need it sent ask for queued() == 0 as well.
    bool idle() { return service->inFlight() == 0; }

    Runtime rt;
    std::shared_ptr<PreferenceStore> prefs;
    GameService* service = nullptr;
    double clock = 1000;
    bool consentGiven = true;
};

// The product wraps at 256: byte 36 is 252 and byte 37 is 259 - 256 = 3. As 7 is odd, the first
// 256 bytes are all different, so the default 300 cover every byte value, zero included.
std::vector<uint8_t> replayBytes(size_t n = 300) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i * 7);
    }
    return b;
}

} // namespace

TEST(GameService, NothingLeavesBeforeConsentAndTheSecretNeverReachesTheLog) {
    ScriptedService server;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    Client c(server.baseUrl(), prefs, /*consent=*/false);
    c.service->signIn();
    // Without consent or an account the run is still accepted; it is queued, not refused.
    ASSERT_TRUE(c.service->submit("Best Score", 640, kRunA, replayBytes()));
    c.settle();
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(c.service->hasAccount());

    // Neither signIn nor submit is called again: the frames alone must notice the consent, make
    // the account and then send the run.
    c.consentGiven = true;
    ASSERT_TRUE(c.runUntil([&] { return c.service->queued() == 0 && c.idle(); }));
    EXPECT_EQ(c.service->playerId(), kId);
    EXPECT_EQ(c.service->playerName(), "Swift Fox 12");
    EXPECT_EQ(prefs->GetString(GameService::kSecretKey), kSecret);
    EXPECT_EQ(server.runs, std::set<std::string>{kRunA});
    EXPECT_EQ(server.board, "Best Score"); // sent percent-encoded
    EXPECT_EQ(server.replays[kRunA], base64Encode(replayBytes()));
    // The verification outcome is asked for and logged with the service's reason.
    c.clock += 5;
    ASSERT_TRUE(c.runUntil([&] { return !c.service->lastVerdict().empty(); }));
    EXPECT_EQ(c.service->lastVerdict(), "refused: score differs: replay makes 120");
    for (const std::string& line : c.rt.log().lines()) {
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }

    // Withdrawn again: the next request does not go out.
    c.consentGiven = false;
    // The server has seen requests by now, so the check is that the number does not grow.
    const size_t before = server.seen().size();
    c.service->refreshBoard("Best Score", BoardPeriod::AllTime);
    c.settle();
    EXPECT_EQ(server.seen().size(), before);
    // A board that may not be asked for ends as Failed and does not stay in Loading.
    EXPECT_EQ(c.service->board(BoardPeriod::AllTime).state, BoardView::State::Failed);
}

// The clients share one store and live one after the other, each standing for one start of the
// game.
TEST(GameService, AQueuedRunSurvivesARestartAndGoesOutOnce) {
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    {
        // Nothing listens: the run waits in the store.
        Client offline("http://127.0.0.1:9", prefs);
        offline.service->signIn();
        ASSERT_TRUE(offline.service->submit("Best Score", 640, kRunA, replayBytes()));
        // Waiting for unreachable() makes sure a try was made and failed, so the run is kept after
        // a failure and not merely unsent.
        ASSERT_TRUE(offline.runUntil([&] { return offline.service->unreachable() && offline.idle(); }));
        EXPECT_EQ(offline.service->queued(), 1u);
        EXPECT_FALSE(offline.service->hasAccount());
    }
    EXPECT_NE(prefs->GetString(GameService::kQueueKey).find(kRunA), std::string::npos);

    ScriptedService server;
    {
        Client online(server.baseUrl(), prefs);
        // Read before any frame is stepped: the queue is loaded while the client is set up.
        EXPECT_EQ(online.service->queued(), 1u);
        ASSERT_TRUE(online.runUntil([&] { return online.service->queued() == 0 && online.idle(); }));
        // The same run again, from the game's next scene start: it is not queued a second time.
        EXPECT_FALSE(online.service->submit("Best Score", 640, kRunA, replayBytes()));
        online.settle();
    }
    {
        Client again(server.baseUrl(), prefs);
        // The queue is empty, yet the run is refused below, so the ids of sent runs must be kept
        // in the store too and not only in memory.
        EXPECT_EQ(again.service->queued(), 0u);
        EXPECT_FALSE(again.service->submit("Best Score", 640, kRunA, replayBytes()));
    }
    // Totals over both clients that had a server. The second finds the account in the store and
    // makes no new one.
    EXPECT_EQ(server.count("POST /v1/boards/Best Score/submissions"), 1);
    EXPECT_EQ(server.count("POST /v1/players"), 1);
}

TEST(GameService, AServiceThatFailsIsTriedAgainWithBackOffAndWhenItAnswers) {
    struct Case {
        const char* name;
        int status;
        int retryAfter;
        double firstWait; ///< seconds until the second try
    };
    // When the server names no wait, the first back-off is 2 s; a Retry-After of 7 or 30 takes its
    // place.
    const Case cases[] = {{"500", 500, 0, 2}, {"503 with Retry-After", 503, 7, 7}, {"429", 429, 30, 30}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedService server;
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        // With the account already stored, the failing status meets the submission itself and not
        // a sign-in before it.
        prefs->SetString(GameService::kPlayerIdKey, kId);
        prefs->SetString(GameService::kSecretKey, kSecret);
        Client c(server.baseUrl(), prefs);
        server.failStatus = k.status;
        server.retryAfter = k.retryAfter;
        const std::string post = "POST /v1/boards/Best Score/submissions";
        ASSERT_TRUE(c.service->submit("Best Score", 640, kRunA, replayBytes()));
        ASSERT_TRUE(c.runUntil([&] { return server.count(post) == 1 && c.idle(); }));
        // The clock has not moved, so these 60 frames must not bring a second try.
        c.settle();
        EXPECT_EQ(server.count(post), 1) << "tried again every frame";
        EXPECT_TRUE(c.service->unreachable());
        // Half a second short of the wait, and the step of 1 below ends half a second past it: for
        // the 500 case no try at 1.5 s, and the second at 2.5 s.
        c.clock += k.firstWait - 0.5;
        c.settle();
        EXPECT_EQ(server.count(post), 1) << "tried again before the wait was over";
        c.clock += 1;
        ASSERT_TRUE(c.runUntil([&] { return server.count(post) == 2 && c.idle(); }));
        EXPECT_EQ(c.service->queued(), 1u);

        // Any answer from the service sends what waits at once.
        server.failStatus = 0;
        // The clock is not moved here, so the back-off after the second failure cannot have run
        // out; it is the board's good reply that releases the run.
        c.service->refreshBoard("Best Score", BoardPeriod::AllTime);
        ASSERT_TRUE(c.runUntil([&] { return c.service->queued() == 0 && c.idle(); }));
        EXPECT_EQ(server.runs, std::set<std::string>{kRunA});
        EXPECT_FALSE(c.service->unreachable());
    }
}

TEST(GameService, ARefusedSubmissionIsDroppedAndAnUnknownAccountIsMadeAgain) {
    ScriptedService server;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    // An account the service does not know: 401 makes a new one, and the run goes with it.
    prefs->SetString(GameService::kPlayerIdKey, std::string(32, 'f'));
    prefs->SetString(GameService::kSecretKey, std::string(64, 'f'));
    Client c(server.baseUrl(), prefs);
    ASSERT_TRUE(c.service->submit("Best Score", 640, kRunA, replayBytes()));
    // The 401 must not cost the run: it stays queued until the new account exists and is then sent
    // with that.
    ASSERT_TRUE(c.runUntil([&] { return c.service->queued() == 0 && c.idle(); }));
    EXPECT_EQ(c.service->playerId(), kId);
    EXPECT_TRUE(c.rt.log().contains("does not know this game's account"));
    EXPECT_EQ(server.runs, std::set<std::string>{kRunA});

    // A run the service will never take (413) is dropped, with its reason in the log.
    server.failStatus = 413;
    ASSERT_TRUE(c.service->submit("Best Score", 700, kRunB, replayBytes()));
    // The queue empties on success as well as on refusal, so the log line below is what shows that
    // the run was dropped. Unlike 429 or 500, a 413 is not tried again.
    ASSERT_TRUE(c.runUntil([&] { return c.service->queued() == 0 && c.idle(); }));
    EXPECT_TRUE(c.rt.log().contains("run " + kRunB + " refused (HTTP 413 boom: it failed); dropped"));
}

TEST(GameService, BoardsAreReadAndBadRepliesLeaveThemFailed) {
    ScriptedService server;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->SetString(GameService::kPlayerIdKey, kId);
    prefs->SetString(GameService::kSecretKey, kSecret);
    Client c(server.baseUrl(), prefs);
    c.service->refreshBoard("Best Score", BoardPeriod::ThisWeek);
    // Loading is set within the call, before any frame has run.
    EXPECT_EQ(c.service->board(BoardPeriod::ThisWeek).state, BoardView::State::Loading);
    // runUntil tests first and steps later, so this wait relies on refreshBoard having already
    // counted its request in inFlight().
    ASSERT_TRUE(c.runUntil([&] { return c.idle(); }));
    const BoardView& week = c.service->board(BoardPeriod::ThisWeek);
    ASSERT_EQ(week.state, BoardView::State::Ready);
    ASSERT_EQ(week.top.size(), 2u);
    EXPECT_EQ(week.top[1].name, "Swift Fox 12");
    EXPECT_TRUE(week.top[1].me);
    ASSERT_TRUE(week.player.has_value());
    // Agrees with the list above, where the player's own row is the second.
    EXPECT_EQ(week.player->rank, 2);
    EXPECT_EQ(server.count("GET /v1/boards/Best Score/top"), 1);

    struct Case {
        const char* name;
        std::string reply;
    };
    // The replies break at different depths: the text does not parse, the list has the wrong type,
    // a field is missing, a value is out of range. The last is valid JSON, but 200002 bytes long.
    const Case cases[] = {
        {"not JSON", "<html>"},
        {"entries not a list", R"({"entries":7})"},
        {"a row without a score", R"({"entries":[{"rank":1,"name":"A"}]})"},
        {"a rank of 0", R"({"entries":[{"rank":0,"name":"A","score":3}]})"},
        {"huge", std::string(200000, ' ') + "{}"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server.boardReply = k.reply;
        c.service->refreshBoard("Best Score", BoardPeriod::Today);
        ASSERT_TRUE(c.runUntil([&] { return c.idle(); }));
        EXPECT_EQ(c.service->board(BoardPeriod::Today).state, BoardView::State::Failed);
        EXPECT_FALSE(c.service->lastError().empty());
    }
    // A name that a hostile service sends is cut to what a name may be.
    server.boardReply =
        R"({"entries":[{"rank":1,"name":"a\u0007b","score":3},{"rank":2,"name":"x","score":2}]})";
    c.service->refreshBoard("Best Score", BoardPeriod::Today);
    ASSERT_TRUE(c.runUntil([&] { return c.idle(); }));
    ASSERT_EQ(c.service->board(BoardPeriod::Today).state, BoardView::State::Ready);
    // The control character costs only the name, which becomes a question mark; the row stays and
    // the board is Ready.
    EXPECT_EQ(c.service->board(BoardPeriod::Today).top[0].name, "?");
}

TEST(GameService, RenameSendsTheTrimmedNameAndRefusesABadOneAtOnce) {
    ScriptedService server;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->SetString(GameService::kPlayerIdKey, kId);
    prefs->SetString(GameService::kSecretKey, kSecret);
    Client c(server.baseUrl(), prefs);
    // Empty until the callback runs, which tells "not called yet" from a call that reports
    // failure.
    std::optional<std::pair<bool, std::string>> outcome;
    c.service->rename("  Night Owl  ", [&](bool ok, const std::string& text) { outcome = {ok, text}; });
    ASSERT_TRUE(c.runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::make_pair(true, std::string("Night Owl")));
    EXPECT_EQ(c.service->playerName(), "Night Owl");
    EXPECT_EQ(prefs->GetString(GameService::kNameKey), "Night Owl");

    // Cleared so that the first result cannot pass for the second.
    outcome.reset();
    c.service->rename("   ", [&](bool ok, const std::string& text) { outcome = {ok, text}; });
    // No frame is stepped in between: for a bad name the callback runs inside rename itself.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(server.count("PUT /v1/players/me/name"), 1);
}

TEST(PlayerName, OneToSixteenVisibleCharactersOfValidUtf8) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // Length counts characters, not bytes: the sixteen two-byte ones take 32 bytes and pass, while
    // 17 of one byte fail. Spaces are trimmed at the ends and kept inside, but a tab inside
    // refuses the name. Some literals are split because a hex escape takes every hex digit that
    // follows: unsplit, the b after \x01 would become part of the escape.
    const Case cases[] = {
        {"Ace", "Ace"},
        {"  Ace  ", "Ace"},
        {"Jos\xC3\xA9 \xE5\xA4\xA7", "Jos\xC3\xA9 \xE5\xA4\xA7"},
        {std::string(16, 'x'), std::string(16, 'x')},
        {std::string(17, 'x'), std::nullopt},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9"}, // 16 two-byte characters
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"a\x01"
         "b",
         std::nullopt},
        {"a\tb", std::nullopt},
        {"a\xE2\x80\x8B"
         "b",
         std::nullopt}, // zero-width space
        {"a\xE2\x80\xAE"
         "b",
         std::nullopt},                 // right-to-left override
        {"\xC3", std::nullopt},         // cut sequence
        {"\xC0\xAF", std::nullopt},     // overlong
        {"\xED\xA0\x80", std::nullopt}, // surrogate
        {"\xE3\x80\x80"
         "Ace\xE3\x80\x80",
         "Ace"}, // ideographic spaces trimmed
    };
    for (const Case& k : cases) {
        EXPECT_EQ(validPlayerName(k.in), k.out) << k.in;
    }
}

TEST(Base64, EncodesEveryTailLength) {
    EXPECT_EQ(base64Encode({}), "");
    // One byte, 01100110, is filled up with zeros to two groups of six bits, 25 and 32, giving Z
    // and g; two equal signs complete the block of four.
    EXPECT_EQ(base64Encode({'f'}), "Zg==");
    EXPECT_EQ(base64Encode({'f', 'o'}), "Zm8=");
    EXPECT_EQ(base64Encode({'f', 'o', 'o'}), "Zm9v");
    // Covers both symbols of the standard alphabet: FF EF 00 splits into 63, 62, 60 and 0, which
    // are /, +, 8 and A. The fourth byte starts a new block with two equal signs.
    EXPECT_EQ(base64Encode({0xFF, 0xEF, 0x00, 0x10}), "/+8AEA==");
}
