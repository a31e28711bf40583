// Real runs of the game against the service with the replay library's verification: the showcase run,
// recorded as the game plays it, is verified and reaches the board with its score and frames; the same
// run with a forged score in a well-formed file is refused; and the program itself, killed with runs
// queued, finishes them when it starts again.
#include "ServiceTestSupport.h"
#include "app/InputScript.h"

#include "e2e/AppFixture.h"
#include "gameplay/ScoreIndicater.h"
#include "replay/Replay.h"
#include "replay/RunRecorder.h"
#include "service/Crypto.h"
#include "service/ReplayCheck.h"
#include "service/Service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using nlohmann::json;
using sk::service::test::httpRequest;

// The target goes into the request as it stands, so the space in "Best Score" is written as %20.
const std::string kBoard = "/v1/boards/Best%20Score";

/// The showcase run, recorded once for the whole program.
class ShowcaseRun : public sktest::AppFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so the recording has to be static to
    // outlive the first one.
    static inline std::vector<sk::replay::RecordedRun> runs;
    static inline int gameScore = -1;

    void SetUp() override {
        // A later test finds the recording and returns before launching the game again.
        if (!runs.empty()) {
            return;
        }
        launch();
        rt().addSystem<sk::replay::RunRecorder>(rt(), [](sk::replay::RecordedRun r) {
            // The game's own counter is copied when the run is handed over, so the test can
            // compare the recorded header with what the game showed.
            gameScore = sk::ScoreIndicater::ScoreCount;
            runs.push_back(std::move(r));
        });
        script = sk::ScriptedInput::load("scenes/scripts/showcase.input");
        sk::app::findTapTargets(script, rt());
        // The limit turns a run that never ends into a failure instead of a hang. A failed
        // recording leaves `runs` empty, which is why each test using it checks that first.
        ASSERT_TRUE(runUntil([&] { return !runs.empty(); }, 4000)) << "no run was recorded";
        end();
    }

    static std::vector<std::uint8_t> file() { return runs.at(0).file(); }
    static std::string runIdOf(const std::vector<std::uint8_t>& bytes) {
        // The result is used without a check, so `bytes` must start with a readable replay header.
        return sk::replay::readHeader(bytes, nullptr)->runId;
    }

    struct Account {
        std::string auth;
    };
    static Account signIn(int port) {
        const auto r = httpRequest(port, "POST", "/v1/players");
        const json j = json::parse(r.body);
        // The service gives the id and the secret separately; later requests send them joined as
        // "Bearer <player_id>.<secret>".
        return {"Bearer " + j["player_id"].get<std::string>() + "." + j["secret"].get<std::string>()};
    }
    // The run id comes from the file, but the score is passed separately, so a caller chooses what
    // the request claims. On an unexpected status the test is marked as failed and an empty id is
    // returned.
    static std::string post(int port, const Account& a, const std::vector<std::uint8_t>& bytes,
                            std::int64_t score, int expectStatus = 202) {
        const json body{
            {"run_id", runIdOf(bytes)}, {"score", score}, {"replay", sk::service::encodeBase64(bytes)}};
        const auto r = httpRequest(port, "POST", kBoard + "/submissions", body.dump(), a.auth);
        EXPECT_EQ(r.status, expectStatus) << r.body;
        return r.status == expectStatus ? json::parse(r.body)["submission_id"].get<std::string>()
                                        : std::string();
    }
    // Verification happens in the background, so this asks every 50 ms until the state is no
    // longer "queued". When time runs out it returns a state of its own, and the caller's check
    // then fails with a readable value.
    static json outcome(int port, const Account& a, const std::string& id, int seconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            const auto r = httpRequest(port, "GET", "/v1/submissions/" + id, {}, a.auth);
            if (r.status == 200 && json::parse(r.body)["state"] != "queued") {
                return json::parse(r.body);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return json{{"state", "still queued"}};
    }
};

sk::service::ServiceConfig configFor(const std::string& db) {
    sk::service::ServiceConfig c;
    // Port 0 lets the system pick a free port, so tests can run side by side; the real one is
    // known from port() after start().
    c.port = 0;
    c.db = db;
    c.threads = 2;
    c.workers = 2;
    c.pollMillis = 50;
    c.addressPerSecond = 0;
    c.newPlayersPerMinute = 0;
    c.submissionsPerMinute = 0;
    return c;
}

TEST_F(ShowcaseRun, TheShowcaseRunIsVerifiedAndAForgedScoreIsRefused) {
    ASSERT_FALSE(runs.empty());
    sk::service::test::TempDir dir;
    sk::service::Service service(configFor("sqlite:" + dir.path() + "/s.db"),
                                 sk::service::makeReplayLibraryCheck(), nullptr, nullptr);
    std::string error;
    ASSERT_TRUE(service.start(error)) << error;
    const int port = service.port();
    const Account player = signIn(port);
    const std::vector<std::uint8_t> bytes = file();
    const auto header = sk::replay::readHeader(bytes, nullptr);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->score, gameScore);

    const std::string id = post(port, player, bytes, header->score);
    const json done = outcome(port, player, id);
    EXPECT_EQ(done["state"], "verified") << done.dump();
    EXPECT_EQ(done["score"], header->score);
    const json top = json::parse(httpRequest(port, "GET", kBoard + "/top?period=day", {}, player.auth).body);
    ASSERT_EQ(top["entries"].size(), 1u);
    EXPECT_EQ(top["entries"][0]["score"], header->score);
    EXPECT_EQ(top["entries"][0]["frames"], header->frames);
    EXPECT_EQ(top["entries"][0]["me"], true);
    // What is downloaded is the run, and plays again as recorded.
    const auto download = httpRequest(port, "GET", "/v1/runs/" + id + "/replay");
    ASSERT_EQ(download.status, 200);
    const std::vector<std::uint8_t> got(download.body.begin(), download.body.end());
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(sk::replay::verify(got, 216000).status, sk::replay::VerifyResult::Status::Matches);

    // The same run with a higher score written into a well-formed file (a new run id, a valid checksum).
    sk::replay::RecordedRun forged = runs.at(0);
    // Just the header changes; the recorded play stays as it was, so playing it again still gives
    // the old score.
    forged.header.score += 5000;
    // XOR with a nonzero value is sure to change the id. With the old id the service would treat
    // the file as the run it already has and return the verified submission.
    forged.header.runId[0] ^= 0x5A;
    const std::vector<std::uint8_t> forgedBytes = forged.file();
    // The request claims the same raised score as the header, so the two agree and the lie shows
    // only when the run is played again.
    const std::string forgedId = post(port, player, forgedBytes, header->score + 5000);
    const json refused = outcome(port, player, forgedId);
    EXPECT_EQ(refused["state"], "refused") << refused.dump();
    EXPECT_EQ(refused["reason_code"], "differs");
    const json after = json::parse(httpRequest(port, "GET", kBoard + "/top").body);
    EXPECT_EQ(after["entries"][0]["score"], header->score) << "the forged score never reaches the board";
}

/// The program as installed, with its flags; its first line tells where it listens.
class Program {
public:
    // Starts the program with its standard output on a pipe and waits for the first line, so once
    // the object exists port() can answer.
    explicit Program(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // execv() wants an array of non-const pointers ending in null, with the program's own
            // path first. The strings belong to `args` and stay valid until the new program
            // replaces the child.
            std::vector<char*> argv{const_cast<char*>(SK_SERVICE_PROGRAM)};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(SK_SERVICE_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent's copy of the write end is closed by now, so a child that dies without
        // printing ends the stream and fgets() returns instead of waiting forever.
        std::FILE* f = ::fdopen(out[0], "r");
        char line[256] = {};
        if (f && std::fgets(line, sizeof line, f)) {
            m_firstLine = line;
        }
        // The read end stays open until the destructor, because a child that prints to a pipe
        // without a reader would get SIGPIPE.
        m_out = f;
    }
    ~Program() {
        kill(SIGKILL);
        if (m_out) {
            std::fclose(m_out);
        }
    }
    // Sends the signal and waits for the child to end, so on return the process no longer has the
    // database open. Resetting m_pid makes a second call, such as the destructor's, do nothing and
    // keeps a reused process id from being signalled.
    void kill(int sig) {
        if (m_pid > 0) {
            ::kill(m_pid, sig);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            // A normal exit gives its status, a death by signal gives -1, and the initial -2 means
            // that the child has not been waited for.
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
    }
    int port() const {
        const auto colon = m_firstLine.rfind(':');
        return m_firstLine.rfind("listening on http://127.0.0.1:", 0) == 0
                   ? std::stoi(m_firstLine.substr(colon + 1))
                   : -1;
    }
    int exitCode() const { return m_exit; }

private:
    // -1 means no child, which is also what a failed fork() returns. The test for > 0 in kill()
    // matters because ::kill() with -1 would signal every process it may reach.
    pid_t m_pid = -1;
    std::FILE* m_out = nullptr;
    std::string m_firstLine;
    int m_exit = -2;
};

TEST_F(ShowcaseRun, TheProgramKilledWithRunsQueuedFinishesThemWhenStartedAgain) {
    ASSERT_FALSE(runs.empty());
    sk::service::test::TempDir dir;
    const std::string db = "sqlite:" + dir.path() + "/service.db";
    const std::vector<std::string> common{"--listen",
                                          "127.0.0.1:0",
                                          "--db",
                                          db,
                                          "--log",
                                          "off",
                                          "--rate.address-per-second",
                                          "0",
                                          "--rate.new-players-per-minute",
                                          "0"};
    std::vector<std::string> queueOnly = common;
    // Without workers the program accepts and queues runs but verifies none, so the run is sure to
    // be waiting when the program is killed.
    queueOnly.insert(queueOnly.end(), {"--workers", "0"});
    Account player;
    std::string id;
    {
        Program first(queueOnly);
        ASSERT_GT(first.port(), 0);
        player = signIn(first.port());
        id = post(first.port(), player, file(), runs.at(0).header.score);
        ASSERT_FALSE(id.empty());
        first.kill(SIGKILL); // no chance to finish anything
    }
    std::vector<std::string> withWorkers = common;
    withWorkers.insert(withWorkers.end(), {"--workers", "1"});
    Program second(withWorkers);
    ASSERT_GT(second.port(), 0);
    // The account made with the first program works here because players live in the same
    // database; the port is asked for again since the system picks a new one.
    const json done = outcome(second.port(), player, id);
    EXPECT_EQ(done["state"], "verified") << done.dump();
    second.kill(SIGTERM);
    // Status 0 needs a normal exit: a program that SIGTERM simply ended would give -1 here.
    EXPECT_EQ(second.exitCode(), 0) << "a stop signal ends the program cleanly";
}

TEST(ServiceProgram, BadFlagsStopWithAMessageAndStatus2) {
    for (const char* flag : {"--no-such-flag", "--listen"}) {
        // The first flag is unknown; the second is known but gets "x", which is no address to
        // listen on.
        const std::string cmd = std::string(SK_SERVICE_PROGRAM) + " " + flag + " x >/dev/null 2>&1";
        // std::system() returns a wait status, not the exit code, so it has to be taken apart with
        // the macros below.
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << flag;
    }
    const int help = std::system((std::string(SK_SERVICE_PROGRAM) + " --help >/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(help), 0);
}

} // namespace
