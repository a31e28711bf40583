// The game's analytics reach the real game service (the skarvel-service program on 127.0.0.1): a batch
// left on disk by a game that was killed goes out at the next start and is stored once; nothing goes
// out before the privacy consent.

#include "AppFixture.h"

#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsUploader.h"
#include "platform/services/GameService.h"
#include "support/FreePort.h"
#include "support/ServiceProcess.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

using namespace sk;
using namespace sktest;

namespace {

/// One number from the service's database.
long long queryNumber(const std::string& db, const std::string& sql) {
    // The -1 stays when the database cannot be opened, the statement does not prepare or no row
    // comes back, so a failed query is never mistaken for a count of 0.
    sqlite3* h = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The service has the same file open and may be writing; a read that meets its lock waits
        // up to 2 s instead of failing at once.
        sqlite3_busy_timeout(h, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            n = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    // SQLite wants the handle closed even after a failed open, and both finalize and close accept
    // null, so every path ends here.
    sqlite3_close(h);
    return n;
}

// Each test may launch the game several times over the same data folder, which is how batches pass
// from one run to the next. The checks look from outside the game as well: at the folder, the
// service's request log and its database.
class AnalyticsUpload : public AppFixture {
protected:
    void launchWith(const std::string& url, bool consent = true) {
        launch(
            {.consentGiven = consent, .settings = {{"service.base-url", url}, {"http.timeout-ms", "3000"}}});
    }
    AnalyticsUploader& uploader() { return rt().system<AnalyticsUploader>(); }
    Analytics& analytics() { return rt().service<Analytics>(); }

    /// Steps frames (with the time between them the front-ends give) until the condition holds.
    bool awaitReal(const std::function<bool()>& condition, int seconds = 20) {
        // The limit is wall-clock time, since the service answers from another process at its own
        // pace. A condition that is always false makes this a plain wait that keeps the game
        // running.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition() && std::chrono::steady_clock::now() < giveUp) {
            run(1);
            rt().betweenFrames();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // Asked once more after the loop, so a condition met by the very last frame still counts;
        // it must therefore be harmless to evaluate repeatedly.
        return condition();
    }

    std::vector<std::string> batchFiles() {
        // Read from the folder rather than from the uploader, so the parent process can also watch
        // the files of a game running in a forked child. The order of the names is unspecified.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dataDir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(AnalyticsUploader::kFilePrefix, 0) == 0) {
                out.push_back(name);
            }
        }
        return out;
    }

    int eventPosts() {
        // Counts requests, not stored rows: a batch sent twice but stored once would show only
        // here. A log that does not exist yet gives 0.
        std::ifstream log(db + ".requests.log");
        int n = 0;
        for (std::string line; std::getline(log, line);) {
            n += line.find("POST /v1/events") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // The base fixture is constructed first, so its folder name can be used here. The database
    // lies beside that folder, not in it.
    std::string db = dataDir + "-service.db";
};

} // namespace

TEST_F(AnalyticsUpload, ABatchLeftByAKilledGameIsSentOnceAtTheNextStart) {
    const int port = freePort(); // the service is down while the first game plays
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const pid_t child = ::fork();
    // The child inherits the fixture, and with it the same data folder. It must leave through
    // _exit, or it would go on to run the rest of the test as a second copy.
    if (child == 0) {
        launchWith(url);
        run(30);
        for (int i = 0; i < 5; ++i) {
            analytics().CustomEvent("probe", {{"i", i}});
        }
        uploader().flush();
        rt().betweenFrames();
        // Plays on (for at most a minute) until it is killed mid-run.
        for (int i = 0; i < 12000; ++i) {
            run(1);
            rt().betweenFrames();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::_exit(3);
    }
    // The child is killed as soon as its batch is on disk.
    for (int i = 0; i < 2000 && batchFiles().empty(); ++i) {
        // Gives the child at most 2000 x 5 ms, about ten seconds, to write its first batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Listed only after the child has been reaped, so nothing can add or remove a file any more.
    const auto left = batchFiles();
    ASSERT_FALSE(left.empty()) << "no batch was left on disk";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended before it was killed: " << status;

    ServiceProcess server(SKARVEL_SERVICE_PROGRAM, db, port, {"--rate.event-batches-per-minute", "0"});
    launchWith(server.baseUrl());
    ASSERT_TRUE(awaitReal([&] { return uploader().sent() >= static_cast<int>(left.size()); }));
    for (const std::string& file : left) {
        EXPECT_FALSE(std::filesystem::exists(dataDir + "/" + file)) << file;
        // analytics-batch-<sequence>-<id>-<lines>.ndjson.gz
        const std::string id = file.substr(std::string(AnalyticsUploader::kFilePrefix).size() + 13, 32);
        EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM event_batches WHERE batch_id = '" + id + "'"), 1)
            << id;
    }
    // Exactly five: fewer would mean lost lines, more a batch stored twice.
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'probe'"), 5);
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(DISTINCT install) FROM events"), 1);

    // Sent is sent: another start sends only what the closed game left (its last lines), none again.
    const int posts = eventPosts();
    end();
    // Counted after the close, which may itself write a batch. With 3 posts so far and 1 file
    // left, the next start must bring the log to 4.
    const size_t leftAtClose = batchFiles().size();
    launchWith(server.baseUrl());
    ASSERT_TRUE(awaitReal([&] { return uploader().queued() == 0; }));
    // One more second of frames, so that a repeated send would have time to reach the log.
    awaitReal([] { return false; }, 1);
    EXPECT_EQ(eventPosts(), posts + static_cast<int>(leftAtClose));
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'probe'"), 5);
}

TEST_F(AnalyticsUpload, NothingLeavesBeforeTheConsentAndTheLinesAfterItDo) {
    ServiceProcess server(SKARVEL_SERVICE_PROGRAM, db, 0, {"--rate.event-batches-per-minute", "0"});
    launchWith(server.baseUrl(), /*consent=*/false);
    run(30); // the consent dialog is up
    analytics().CustomEvent("before", {{"secret", "nothing of this leaves"}});
    uploader().flush();
    awaitReal([] { return false; }, 1);
    // The early event is neither queued, pending nor on disk: it is discarded, not held back until
    // consent, as the count of 0 for it at the end confirms.
    EXPECT_EQ(uploader().queued(), 0u);
    EXPECT_EQ(uploader().pendingLines(), 0u);
    EXPECT_TRUE(batchFiles().empty());
    EXPECT_EQ(eventPosts(), 0);
    EXPECT_FALSE(rt().system<GameService>().hasAccount());

    // Consent is written straight to the preferences of the running game, with no restart, and has
    // to count from the very next event.
    PrefsKeys::isPrivacyPolicy.set(prefs(), PrefsKeys::PrivacyGiven);
    analytics().CustomEvent("after", {{"n", 1}});
    uploader().flush();
    // An empty queue alone would also hold if the event had been discarded, hence the demand for a
    // sent batch.
    ASSERT_TRUE(awaitReal([&] { return uploader().sent() >= 1 && uploader().queued() == 0; }));
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'after'"), 1);
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'before'"), 0);
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE install IS NULL"), 0);
}

TEST_F(AnalyticsUpload, BatchesKeepUnderTheCapsAndWhatIsDroppedIsTold) {
    // The service is down: batches wait, at most 3 of them; the oldest go and are counted.
    const int port = freePort();
    launchWith("http://127.0.0.1:" + std::to_string(port));
    run(10);
    uploader().setMaxQueued(3);
    // Random letters keep the compressed batches large: at about 4.7 bits a letter, 200 of them
    // take some 118 bytes, so 2000 lines need about 235 kB, at least four bodies of 64 KiB. The
    // fixed seed repeats the same text on each run.
    std::mt19937 rng(5);
    std::string noise(200, ' ');
    for (int batch = 0; batch < 5; ++batch) {
        for (int i = 0; i < 100; ++i) {
            for (char& c : noise) {
                c = static_cast<char>('a' + rng() % 26);
            }
            analytics().CustomEvent("bulk", {{"batch", batch}, {"i", i}, {"noise", noise}});
        }
        // One flush per round makes one batch of 100 lines. With room for 3, rounds 0 and 1 are
        // pushed out and 2 to 4 stay.
        uploader().flush();
        rt().betweenFrames();
    }
    EXPECT_EQ(uploader().queued(), 3u);
    EXPECT_EQ(batchFiles().size(), 3u);

    // A backlog too big for one body is split; every body stays within 64 KiB.
    for (int i = 0; i < 2000; ++i) {
        for (char& c : noise) {
            c = static_cast<char>('a' + rng() % 26);
        }
        analytics().CustomEvent("bulk", {{"batch", 9}, {"i", i}, {"noise", noise}});
    }
    // Raised before the flush; under the cap of 3 the split bodies would push out waiting batches
    // and upset the totals below.
    uploader().setMaxQueued(64);
    uploader().flush();
    rt().betweenFrames();
    ASSERT_GT(uploader().queued(), 5u);
    for (const std::string& file : batchFiles()) {
        EXPECT_LE(std::filesystem::file_size(dataDir + "/" + file), AnalyticsUploader::kMaxBatchBody) << file;
    }

    ServiceProcess server(SKARVEL_SERVICE_PROGRAM, db, port, {"--rate.event-batches-per-minute", "0"});
    ASSERT_TRUE(awaitReal([&] { return uploader().queued() == 0 && uploader().sent() > 5; }));
    // The three surviving batches of 100 lines, plus the whole backlog.
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'bulk'"), 300 + 2000);
    // The drop rides a later batch.
    analytics().CustomEvent("later");
    uploader().flush();
    ASSERT_TRUE(awaitReal([&] {
        return queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'later'") == 1 &&
               uploader().queued() == 0;
    }));
    EXPECT_EQ(queryNumber(db, "SELECT COUNT(*) FROM events WHERE name = 'analytics_dropped'"), 1);
    // Five batches less the three kept; both drops are told in a single event.
    EXPECT_EQ(queryNumber(db, "SELECT json_extract(params, '$.batches') FROM events WHERE name = "
                              "'analytics_dropped'"),
              2);
}
