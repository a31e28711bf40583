// The whole game against the real game service (the skarvel-service program on 127.0.0.1): it signs in,
// a run's replay goes to the service when the run is the best, the service plays it again and the
// leaderboard shows the verified score; a score the replay does not make is refused; a run made while
// the service is down waits in the store and goes out once when it is back.

#include "AppFixture.h"

#include "app/LeaderboardOverlay.h"
#include "app/OnlineGame.h"
#include "platform/services/GameService.h"
#include "support/FreePort.h"
#include "support/ServiceProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

using namespace sk;
using namespace sktest;

namespace {

class Online : public AppFixture {
protected:
    void launchOnline(const std::string& url, bool drawing = false, int width = 450, int height = 800) {
        launch({.drawing = drawing,
                .width = width,
                .height = height,
                .settings = {{"service.base-url", url}, {"http.timeout-ms", "3000"}}});
        waitForGame();
    }
    GameService& service() { return rt().system<GameService>(); }
    app::LeaderboardOverlay& overlay() { return rt().system<app::LeaderboardOverlay>(); }

    /// Steps frames, a little real time apart, until the condition holds (at most `seconds` of real time).
    bool awaitReal(const std::function<bool()>& condition, int seconds = 20) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition() && std::chrono::steady_clock::now() < giveUp) {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return condition();
    }

    /// A run of a few seconds clear of traffic, then a crash; returns the best score after it.
    int playARun(float seconds) {
        startPlaying();
        for (int i = 0; i < static_cast<int>(seconds * 60) && !PlayerCarController::isDead; ++i) {
            dodge();
            run(1);
        }
        crashIntoTraffic();
        run(60 * 5); // the game over counts the score up and submits the best
        return PrefsKeys::bestScore.get(prefs());
    }

    /// The submissions the service was sent, from its request log.
    int submissionsReceived(const std::string& db) {
        std::ifstream log(db + ".requests.log");
        std::string line;
        int n = 0;
        while (std::getline(log, line)) {
            n += line.find("POST /v1/boards/{board}/submissions") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::string deviceLog() {
        std::string all;
        for (const std::string& line : rt().log().lines()) {
            all += line + "\n";
        }
        return all;
    }

    std::string db = dataDir + "-service.db";
};

} // namespace

TEST_F(Online, TheBoardShowsTheVerifiedRunAndAForgedScoreIsRefused) {
    ServiceProcess server(SKARVEL_SERVICE_PROGRAM, db);
    launchOnline(server.baseUrl(), /*drawing=*/true);
    ASSERT_TRUE(awaitReal([&] { return service().hasAccount(); })) << service().lastError();
    const std::string name = service().playerName();
    EXPECT_FALSE(name.empty());

    const int best = playARun(6);
    ASSERT_GT(best, 0);

    ASSERT_TRUE(awaitReal([&] { return service().queued() == 0 && !service().sentRuns().empty(); }))
        << deviceLog();
    ASSERT_TRUE(awaitReal([&] { return !service().lastVerdict().empty(); }));
    EXPECT_EQ(service().lastVerdict(), "verified");

    // Back to the menu, and its leaderboard: the verified score, the player's own row, in every period.
    const uint64_t before = gc().serial();
    tapWorld(gc().PlayAgain->findChild("Playagain")->ref());
    ASSERT_TRUE(runUntil([&] { return controller() && gc().serial() != before; }, 60)) << "PLAY AGAIN";
    run(30);
    tapWorld(gc().ScoreBoard);
    ASSERT_TRUE(awaitReal([&] { return overlay().mode() == app::LeaderboardOverlay::Mode::Online; }));
    ASSERT_TRUE(awaitReal([&] {
        return std::all_of(std::begin(kBoardPeriods), std::end(kBoardPeriods), [&](BoardPeriod p) {
            return service().board(p).state == BoardView::State::Ready;
        });
    }));
    for (BoardPeriod p : kBoardPeriods) {
        const BoardView& view = service().board(p);
        ASSERT_EQ(view.top.size(), 1u) << periodParameter(p);
        EXPECT_EQ(view.top[0].score, best);
        EXPECT_EQ(view.top[0].name, name);
        EXPECT_TRUE(view.top[0].me);
        EXPECT_EQ(view.top[0].rank, 1);
    }
    capture("online-leaderboard-450x800");

    // A score the run did not make, sent with the run's own replay: refused, and the board keeps the truth.
    auto run = app::bestRunOnDevice(dataDir)();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->score, best);
    std::string forgedId = run->runId;
    forgedId[0] = forgedId[0] == 'f' ? 'e' : 'f';
    ASSERT_TRUE(service().submit("Best Score", best + 5000, forgedId, run->replay));
    ASSERT_TRUE(awaitReal([&] { return service().queued() == 0 && service().inFlight() == 0; }));
    EXPECT_TRUE(rt().log().contains("run " + forgedId + " refused"));
    service().refreshBoard("Best Score", BoardPeriod::AllTime);
    ASSERT_TRUE(
        awaitReal([&] { return service().board(BoardPeriod::AllTime).state == BoardView::State::Ready; }));
    ASSERT_EQ(service().board(BoardPeriod::AllTime).top.size(), 1u);
    EXPECT_EQ(service().board(BoardPeriod::AllTime).top[0].score, best);
}

TEST_F(Online, ARunMadeOfflineGoesOutOnceTheServiceIsBack) {
    const int port = freePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    launchOnline(url);
    const int best = playARun(4);
    ASSERT_GT(best, 0);
    ASSERT_TRUE(awaitReal([&] { return service().queued() == 1 && service().unreachable(); }));
    end();

    ServiceProcess server(SKARVEL_SERVICE_PROGRAM, db, port);
    launchOnline(url);
    ASSERT_TRUE(awaitReal([&] { return service().queued() == 0 && !service().sentRuns().empty(); }))
        << service().lastError();
    ASSERT_TRUE(awaitReal([&] { return !service().lastVerdict().empty(); }));
    EXPECT_EQ(service().lastVerdict(), "verified");
    end();

    // The next start finds nothing to send.
    launchOnline(url);
    run(120);
    ASSERT_TRUE(awaitReal([&] { return service().inFlight() == 0; }));
    end();
    EXPECT_EQ(submissionsReceived(db), 1);
}
