// The game service as a player meets it in the field, beside the ad layer's table (FieldConditionsTest):
// the whole app over a service that is down, slow, failing, talking nonsense or flooding. Each row plays
// the menu, the leaderboard, a run with its game over and a second run; what the player sees is the same
// in every row: the game goes on, the leaderboard opens with the device's board and an "offline" note
// and closes with a tap, and the run waiting to be submitted is still kept.

#include "AppFixture.h"

#include "app/LeaderboardOverlay.h"
#include "platform/services/GameService.h"
#include "support/FaultServer.h"

#include <cctype>
#include <chrono>
#include <optional>
#include <thread>

using namespace sk;
using namespace sktest;

namespace {

struct Row {
    const char* name;
    std::optional<Fault> fault; ///< none: nothing listens at the address
};

const Row kRows[] = {
    {"down", std::nullopt},
    {"slow", Fault::of(Fault::Kind::Silent)},
    {"trickling",
     [] {
         Fault f = Fault::of(Fault::Kind::Trickle, R"({"player_id":")");
         f.trickleMs = 200;
         return f;
     }()},
    {"HTTP 500", Fault::reply(500, R"({"error":{"code":"internal","message":"boom"}})")},
    {"malformed", Fault::reply(200, "{\"player_id\": [1, 2")},
    {"huge reply", Fault::reply(200, gzipOfZeros(size_t{64} << 20), {"Content-Encoding: gzip"})},
    {"reset mid-reply", Fault::of(Fault::Kind::ResetMidBody, std::string(4000, '{'))},
};

class ServiceFaults : public AppFixture, public ::testing::WithParamInterface<Row> {
protected:
    app::LeaderboardOverlay& overlay() { return rt().system<app::LeaderboardOverlay>(); }
    GameService& service() { return rt().system<GameService>(); }
};

} // namespace

TEST_P(ServiceFaults, TheGameGoesOnWithTheDeviceBoard) {
    const Row& row = GetParam();
    std::unique_ptr<FaultServer> server;
    if (row.fault) {
        server = std::make_unique<FaultServer>(*row.fault);
    }
    launch({.drawing = true,
            .settings = {{"service.base-url", server ? server->baseUrl() : "http://127.0.0.1:9"},
                         {"http.timeout-ms", "3000"}}});
    waitForGame();
    ASSERT_TRUE(service().enabled());
    // A run made earlier waits to be submitted.
    const std::string runId(32, 'c');
    ASSERT_TRUE(service().submit("Best Score", 321, runId, std::vector<uint8_t>(64, 7)));
    run(60);

    // The leaderboard button opens the device's board and says it is offline, at once.
    tapWorld(gc().ScoreBoard);
    run(1);
    ASSERT_TRUE(overlay().showing());
    EXPECT_EQ(overlay().mode(), app::LeaderboardOverlay::Mode::Offline);
    // Still so once the service's answers (or their time-outs) are in.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (service().inFlight() > 0 && std::chrono::steady_clock::now() < giveUp) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(overlay().mode(), app::LeaderboardOverlay::Mode::Offline);
    EXPECT_TRUE(overlay().showing());
    capture("service-" + std::string(row.name) + "-leaderboard");
    tapAt(10, 10);
    run(2);
    EXPECT_FALSE(overlay().showing());
    EXPECT_FALSE(rt().paused());

    // A run and its game over, then a second run: nothing waits for the service.
    startPlaying();
    crashIntoTraffic();
    run(60 * 6);
    const uint64_t before = gc().serial();
    tapWorld(gc().PlayAgain->findChild("Playagain")->ref());
    ASSERT_TRUE(runUntil([&] { return controller() && gc().serial() != before; }, 60)) << "PLAY AGAIN";
    startPlaying();

    // The waiting run is still queued (beside, once its replay is written, the best run played here): a
    // run already queued is not queued again.
    const size_t waiting = service().queued();
    EXPECT_GE(waiting, 1u);
    EXPECT_FALSE(service().submit("Best Score", 321, runId, std::vector<uint8_t>(64, 7)))
        << "the waiting run was lost";
    EXPECT_EQ(service().queued(), waiting);
    EXPECT_FALSE(service().hasAccount());
    EXPECT_TRUE(service().unreachable());
    if (server) {
        EXPECT_FALSE(server->requests().empty()) << "the service was never asked";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServiceFaults, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string n;
    for (const char c : std::string(info.param.name)) {
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});
