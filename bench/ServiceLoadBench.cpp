// The game service under load, for SQLite and for PostgreSQL: the real program (skarvel-service) on
// 127.0.0.1 over a board of 1,000,000 players, and clients in this process, bounded in number and time.
//
//   Health/<engine>         baseline: GET /v1/health (no storage) from 200 keep-alive clients
//   TopReads/<engine>       GET /v1/boards/Best%20Score/top?limit=10 from 200 keep-alive clients
//   TopReadsBesieged/<e>    the same while 10,000 idle connections and 100 senders of one byte a second
//                           are open
//   Rank1M/<engine>         a player's rank among the 1,000,000 (the storage's own query, in-process),
//                           beside a primary-key lookup of a player (baseline)
//   Verified/<engine>       real replays of the showcase run posted by 64 players, until all are verified
//
// Counters: reads_per_s, p50_ms, p99_ms; verified_per_s and realtime_per_core (seconds of play verified
// per second per worker); service_peak_MiB (the program's peak resident memory so far). Rank1M and
// PlayerLookup give their time per call in the Time column.
// The service runs with --threads 8 --workers 8 and no rate limits; PostgreSQL with fsync on.

#include "replay/Replay.h"
#include "replay/RunRecorder.h"
#include "service/Crypto.h"
#include "service/Storage.h"
#include "support/GameSession.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Player ids run from 1 to this number. seedBoard creates them and playerLookup draws from the
// same range, so its lookups ask for players that exist.
constexpr int kPlayers = 1'000'000;
constexpr int kClients = 200;
constexpr int kIdle = 10'000;
constexpr int kSlow = 100;
// Must stay at 256 or below, because recordRuns tells the copies apart by a single byte of the run
// id.
constexpr int kSubmissions = 64;
// Clients test this deadline between requests, so a load lasts slightly longer than this, and
// rates use the measured time instead.
constexpr auto kReadFor = std::chrono::seconds(4);

// Gives an empty string when the file cannot be opened or is empty; makePostgresDatabase takes
// that as a server that did not start.
std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Reads the VmHWM line of /proc, which is in kB: 204800 kB gives 200 MiB. The mark never falls
// while the process lives, so a benchmark also shows the peak of those that ran before it. Gives 0
// when the line cannot be found.
double peakMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

/// The service program on a free port.
struct Program {
    pid_t pid = -1;
    // Stays at -1 until the service has printed its address; main takes a value of 0 or less as a
    // failed start.
    int port = -1;
    void start(const std::string& db) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // In the child, getppid() is the bench's own process id, so the log's name carries the
            // same number as the bench's directory.
            const std::string log = "/tmp/skarvel-bench-service-" + std::to_string(::getppid()) + ".log";
            ::execl(SK_SERVICE_PROGRAM, SK_SERVICE_PROGRAM, "--listen", "127.0.0.1:0", "--db", db.c_str(),
                    "--threads", "8", "--workers", "8", "--log", log.c_str(), "--idle-timeout", "600",
                    "--head-timeout", "120", "--max-connections", "15000", "--rate.address-per-second", "0",
                    "--rate.player-per-second", "0", "--rate.new-players-per-minute", "0",
                    "--rate.submissions-per-minute", "0", "--poll-millis", "50", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its write end by now, so a child that exits without printing gives
        // end of file here instead of a wait without end.
        std::FILE* f = ::fdopen(out[0], "r");
        char line[256] = {};
        if (f && std::fgets(line, sizeof line, f)) {
            const std::string s(line);
            // The service listens on port 0, so the system picks the port, and the first line
            // printed must end in it: a line ending in ":43817" gives 43817. The newline after the
            // digits is ignored by stoi.
            port = std::stoi(s.substr(s.rfind(':') + 1));
        }
    }
    // Waits for the process to end, so its database is no longer in use when this returns.
    // Resetting pid makes a second call do nothing.
    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

struct Engine {
    std::string name;
    std::string db;
    Program program;
    std::unique_ptr<sk::service::Storage> storage; ///< the bench's own connection, for ranks and the queue
};

// Held by pointer because the registered benchmarks keep a raw Engine*, which must stay valid
// while this vector grows.
std::vector<std::unique_ptr<Engine>> engines;
// Filled once by recordRuns before any benchmark runs; entry i is posted by player i in
// verified().
std::vector<std::vector<std::uint8_t>> replays; // the showcase run under kSubmissions run ids
// Length of play in one replay, in seconds; verified() needs it for realtime_per_core.
double runSeconds = 0;

// ---- setting up ----------------------------------------------------------------------------------------

/// The showcase run as the game records it, and copies of it under other run ids.
void recordRuns() {
    // Declared before the game, so it is destroyed after it: the recorder's callback writes to it
    // by reference.
    std::optional<sk::replay::RecordedRun> run;
    skbench::GameSession game(450, 800, sk::ScriptedInput::load(skbench::showcasePath()));
    game.rt->addSystem<sk::replay::RunRecorder>(*game.rt,
                                                [&](sk::replay::RecordedRun r) { run = std::move(r); });
    // The frame limit ends the loop if the scripted run never finishes; the callback setting run
    // is the normal way out.
    for (int i = 0; i < 5000 && !run; ++i) {
        game.step();
    }
    if (!run) {
        std::fprintf(stderr, "service_load: the showcase run was not recorded\n");
        std::exit(1);
    }
    runSeconds = (run->header.frames + run->header.leadIn) * run->header.frameTime;
    for (int i = 0; i < kSubmissions; ++i) {
        sk::replay::RecordedRun copy = *run;
        // Byte 0 makes the copies differ from one another, and the XOR on byte 1 makes them differ
        // from the recorded run. If the recorded id began with 7, copy 7 would still have another
        // id through byte 1.
        copy.header.runId[0] = static_cast<std::uint8_t>(i);
        copy.header.runId[1] ^= 0xA5;
        replays.push_back(copy.file());
    }
    // Checked before any load, since copies that fail verification would make the Verified
    // benchmark time something else. One copy is enough as a sample: the others differ from it in
    // byte 0 of the run id alone.
    const auto check = sk::replay::verify(replays[0], 216000);
    if (check.status != sk::replay::VerifyResult::Status::Matches) {
        std::fprintf(stderr, "service_load: a copy under another run id does not verify: %s\n",
                     check.message.c_str());
        std::exit(1);
    }
}

/// 1,000,000 players with a best each on the all-time board, made by the database itself, with the rank
/// counts the service keeps for them (the same as a million verified runs would leave).
void seedBoard(sk::service::Storage& storage) {
    auto c = storage.pool().lease();
    const bool pg = c->dialect() == sk::service::Dialect::Postgres;
    const std::string n = std::to_string(kPlayers);
    // Both forms yield the numbers 1 to kPlayers in a column named i, so the inserts below are
    // shared by the two dialects.
    const std::string series =
        pg ? "SELECT g AS i FROM generate_series(1, " + n + ") AS g"
           : "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + n +
                 ") SELECT i FROM s";
    // The player id as 32 lower-case hex digits, zero-padded: player 255 is thirty zeros and "ff".
    // playerLookup builds its ids with the same format, so the two must change together.
    const std::string hex = pg ? "lpad(to_hex(i), 32, '0')" : "printf('%032x', i)";
    // Spreads the scores without a random source, so both databases get the same board. 1000003 is
    // prime and larger than kPlayers, so no two players share a score and none has 0: player 1
    // gets 427799, player 2 gets 855598.
    const std::string score = "((i * 2654435761) % 1000003)";
    // The inserts up to commit() form one transaction, so a failure part way leaves no board
    // without its counts.
    c->begin(true);
    c->runScript("INSERT INTO players (id, secret_hash, name, created_at) SELECT " + hex + ", " +
                 (pg ? "'\\x00'::bytea" : "x'00'") + ", 'Player ' || i, 0 FROM (" + series + ") AS t");
    // ord is the negated score, so ascending ord lists the highest score first. The player's id
    // serves as the submission id too.
    c->runScript(
        "INSERT INTO best_scores (board, period, player_id, ord, score, frames, created_at, submission_id) "
        "SELECT 'Best Score', 'all', " +
        hex + ", -" + score + ", " + score + ", 1000, i, " + hex + " FROM (" + series + ") AS t");
    // Each level groups scores into buckets 256 times wider than the level below. Score 427799
    // counts in bucket 427799 at level 0, 1671 at level 1, 6 at level 2 and 0 from level 3 on. The
    // seeded scores are below 2^24, so from level 3 upward one bucket holds the whole board.
    for (int level = 0; level < 7; ++level) {
        const std::string l = std::to_string(level);
        c->runScript(
            "INSERT INTO score_counts (board, period, level, bucket, n) SELECT board, period, " + l +
            ", score >> " + std::to_string(8 * level) +
            ", COUNT(*) FROM best_scores WHERE board = 'Best Score' AND period = 'all' GROUP BY board, "
            "period, score >> " +
            std::to_string(8 * level));
    }
    c->commit();
    // Gives the query planner statistics of the filled tables; without them it could choose plans
    // meant for empty ones and distort the timings.
    c->runScript("ANALYZE");
}

// State directory of the PostgreSQL server, kept here so that main can stop the server at the end.
// It is set before the start is tried, so the stop script also runs after a failed start.
std::string pgState;

std::string makePostgresDatabase() {
    pgState = "/tmp/skarvel-bench-pg-" + std::to_string(::getpid());
    const std::string cmd = std::string(SK_POSTGRES_SCRIPT) + " start " + pgState + " durable >/dev/null";
    // An empty result tells main to leave the PostgreSQL benchmarks out; the SQLite ones still
    // run.
    if (std::system(cmd.c_str()) != 0 || readLine(pgState + "/url").empty()) {
        return {};
    }
    const std::string url = readLine(pgState + "/url");
    // A plain connection outside any transaction, because PostgreSQL refuses CREATE DATABASE
    // inside a transaction block.
    PGconn* admin = PQconnectdb(url.c_str());
    PQclear(PQexec(admin, "CREATE DATABASE bench"));
    PQfinish(admin);
    // Swaps the database name after the last slash: a URL ending in "/postgres" becomes one ending
    // in "/bench".
    return url.substr(0, url.rfind('/') + 1) + "bench";
}

// ---- clients -------------------------------------------------------------------------------------------

/// One request on a connection of its own; the answer's body.
std::string httpCall(int port, const std::string& method, const std::string& target, const std::string& body,
                     const std::string& auth) {
    // An exception from the connection or from reading the answer becomes an empty string. The
    // status is not looked at, so the body of an error answer is returned like any other.
    try {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(30));
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        http::request<http::string_body> req(http::string_to_verb(method), target, 11);
        req.set(http::field::host, "127.0.0.1");
        if (!auth.empty()) {
            req.set(http::field::authorization, auth);
        }
        req.body() = body;
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        return res.body();
    } catch (const std::exception&) {
        return {};
    }
}

struct LoadResult {
    // Holds answered requests with status 200; a failed request adds to failures and leaves no
    // latency.
    std::vector<double> latenciesMs;
    double seconds = 0;
    int failures = 0;
};

/// One keep-alive client: sends the request, reads the answer, again, until the deadline.
class Client : public std::enable_shared_from_this<Client> {
public:
    // The request, the result and the mutex are kept by reference and shared by the clients. They
    // must outlive the io_context's work, which load() ensures by joining its threads before its
    // locals go.
    Client(net::io_context& ioc, int port, const std::string& request, Clock::time_point until,
           LoadResult& out, std::mutex& m)
        : m_stream(ioc), m_port(port), m_request(request), m_until(until), m_out(out), m_mutex(m) {}
    // The object must already be owned by a shared_ptr. From here the pending handler's copy of
    // self keeps it alive; once a handler starts no further operation, the client is destroyed and
    // its connection closes.
    void start() {
        m_stream.expires_after(std::chrono::seconds(10));
        m_stream.async_connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(m_port)),
            [self = shared_from_this()](beast::error_code ec) {
                if (ec) {
                    return self->fail();
                }
                // Switches off Nagle's algorithm, so a small request is not held back waiting for
                // an acknowledgement, which would show up as latency.
                self->m_stream.socket().set_option(tcp::no_delay(true));
                self->send();
            });
    }

private:
    // send() and its handlers form one chain with a single operation pending at a time. The
    // client's own members therefore need no lock, although four threads run the io_context.
    void send() {
        // A request already under way at the deadline is still finished and counted.
        if (Clock::now() >= m_until) {
            return flush();
        }
        m_sent = Clock::now();
        // One limit of ten seconds covers the write and the read of the answer together, and it
        // starts afresh with each request.
        m_stream.expires_after(std::chrono::seconds(10));
        net::async_write(
            m_stream, net::buffer(m_request), [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    return self->fail();
                }
                // The parser needs a fresh message, or fields of the previous answer would remain.
                // The buffer is kept, since it may hold bytes read beyond that answer.
                self->m_response = {};
                http::async_read(
                    self->m_stream, self->m_buffer, self->m_response,
                    [self](beast::error_code e, std::size_t) {
                        // A failed client does not reconnect, so the rest of the load runs with
                        // one client fewer and each client adds at most one failure.
                        if (e || self->m_response.result_int() != 200) {
                            return self->fail();
                        }
                        self->m_latencies.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - self->m_sent).count());
                        self->send();
                    });
            });
    }
    void fail() {
        ++m_failures;
        flush();
    }
    // Runs once, at the end of a client's life, so the shared mutex is not contended between
    // requests. A failed client still hands over the latencies it gathered earlier.
    void flush() {
        std::lock_guard lock(m_mutex);
        m_out.latenciesMs.insert(m_out.latenciesMs.end(), m_latencies.begin(), m_latencies.end());
        m_out.failures += m_failures;
    }
    beast::tcp_stream m_stream;
    int m_port;
    const std::string& m_request;
    Clock::time_point m_until;
    LoadResult& m_out;
    std::mutex& m_mutex;
    beast::flat_buffer m_buffer;
    http::response<http::string_body> m_response;
    Clock::time_point m_sent;
    std::vector<double> m_latencies;
    int m_failures = 0;
};

LoadResult load(int port, const std::string& target) {
    // HTTP/1.1 keeps a connection open unless told otherwise, so no Connection header is needed to
    // reuse it.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    net::io_context ioc;
    LoadResult out;
    std::mutex m;
    const auto start = Clock::now();
    const auto until = start + kReadFor;
    // Started before the threads, because run() returns at once when there is no work. It later
    // returns when the last client has no operation left, which is what ends the load.
    for (int i = 0; i < kClients; ++i) {
        std::make_shared<Client>(ioc, port, request, until, out, m)->start();
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] { ioc.run(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

// Takes a copy because it sorts. The index is q times the count, rounded down: 1000 values with q
// 0.5 give index 500, the 501st smallest. The clamp covers q = 1, and an empty list gives 0.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void report(benchmark::State& state, const LoadResult& r, const Engine& e) {
    // The benchmarks using this are registered with UseManualTime, so this value fills the Time
    // column; connecting idle sockets beforehand is not in it.
    state.SetIterationTime(r.seconds);
    state.counters["reads_per_s"] = static_cast<double>(r.latenciesMs.size()) / r.seconds;
    state.counters["p50_ms"] = quantile(r.latenciesMs, 0.5);
    state.counters["p99_ms"] = quantile(r.latenciesMs, 0.99);
    state.counters["failures"] = r.failures;
    state.counters["service_peak_MiB"] = peakMiB(e.program.pid);
}

// Gives a connected blocking socket that the caller must close, or -1 with nothing left open.
int rawConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// %20 is the space in "Best Score", the board that seedBoard fills.
const std::string kTop = "/v1/boards/Best%20Score/top?limit=10";

// ---- the benchmarks ------------------------------------------------------------------------------------

void healthReads(benchmark::State& state, Engine* e) {
    for (auto _ : state) {
        report(state, load(e->program.port, "/v1/health"), *e);
    }
}

void topReads(benchmark::State& state, Engine* e) {
    for (auto _ : state) {
        report(state, load(e->program.port, kTop), *e);
    }
}

void topReadsBesieged(benchmark::State& state, Engine* e) {
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = rawConnect(e->program.port);
        // Failed connections are left out rather than ending the benchmark; idle_open and
        // slow_open report how many were really opened.
        if (fd >= 0) {
            idle.push_back(fd);
        }
    }
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        const int fd = rawConnect(e->program.port);
        if (fd >= 0) {
            slow.push_back(fd);
        }
    }
    std::atomic<bool> stop{false};
    // Sends one byte a second on each slow connection. The request has 44 bytes, so it would take
    // about 44 seconds to complete, far beyond the four-second load: these connections stay in the
    // middle of a request head throughout.
    std::thread dribble([&] {
        const std::string request = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (std::size_t k = 0; !stop && k < request.size(); ++k) {
            for (int fd : slow) {
                ::send(fd, request.data() + k, 1, MSG_NOSIGNAL);
            }
            // The second is slept in ten parts, so a stop is noticed within about 100 ms.
            for (int t = 0; t < 10 && !stop; ++t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    for (auto _ : state) {
        report(state, load(e->program.port, kTop), *e);
    }
    state.counters["idle_open"] = static_cast<double>(idle.size());
    state.counters["slow_open"] = static_cast<double>(slow.size());
    // The thread must be joined before the sockets are closed, or it could send on a descriptor
    // that is closed or already reused.
    stop = true;
    dribble.join();
    for (int fd : slow) {
        ::close(fd);
    }
    for (int fd : idle) {
        ::close(fd);
    }
}

void rank1M(benchmark::State& state, Engine* e) {
    // A fixed seed gives both engines the same sequence of scores.
    std::uint64_t x = 12345;
    for (auto _ : state) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The upper bits are used because the low bits of such a generator repeat with short
        // periods. The remainder gives 0 to 1000002, which covers the range of seeded scores.
        benchmark::DoNotOptimize(
            e->storage->rankOf("Best Score", "all", static_cast<std::int64_t>((x >> 33) % 1000003)));
    }
}

void playerLookup(benchmark::State& state, Engine* e) {
    std::uint64_t x = 777;
    char id[40];
    for (auto _ : state) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The + 1 turns a remainder of 0 to 999999 into the ids 1 to 1000000 that were seeded.
        std::snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>((x >> 33) % kPlayers + 1));
        benchmark::DoNotOptimize(e->storage->findPlayer(id));
    }
}

void verified(benchmark::State& state, Engine* e) {
    for (auto _ : state) {
        std::vector<std::string> auths;
        // The players are registered before the clock starts, so the timed part covers posting and
        // verifying alone.
        for (int i = 0; i < kSubmissions; ++i) {
            const auto r = httpCall(e->program.port, "POST", "/v1/players", "", "");
            const auto j = nlohmann::json::parse(r, nullptr, false);
            auths.push_back("Bearer " + j.value("player_id", "") + "." + j.value("secret", ""));
        }
        const auto start = Clock::now();
        for (int i = 0; i < kSubmissions; ++i) {
            // Run id and score are taken from the replay's own header, so what the request states
            // agrees with the file it carries.
            const nlohmann::json body{{"run_id", sk::replay::readHeader(replays[i], nullptr)->runId},
                                      {"score", sk::replay::readHeader(replays[i], nullptr)->score},
                                      {"replay", sk::service::encodeBase64(replays[i])}};
            httpCall(e->program.port, "POST", "/v1/boards/Best%20Score/submissions", body.dump(), auths[i]);
        }
        // Looks at the queue through the bench's own storage, not through the service.
        // Verification can overlap with the posting above, and the five minutes count from the
        // first post.
        while (e->storage->queuedCount() > 0 && Clock::now() - start < std::chrono::minutes(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["verified_per_s"] = kSubmissions / seconds;
        // The 8 is the --workers value given in Program::start and must change with it. With a run
        // of 60 seconds, 64 replays done in 4 seconds give 64 * 60 / 4 / 8 = 120.
        state.counters["realtime_per_core"] = kSubmissions * runSeconds / seconds / 8;
        state.counters["service_peak_MiB"] = peakMiB(e->program.pid);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Raises the soft limit on open files to the hard one, since the besieged benchmark alone
    // opens over 10,000 sockets here. It has to come before the services start, because they
    // inherit the limit.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Writing to a connection the service has closed then fails with an error instead of ending
    // the bench.
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    // Done before any server is started, since it exits the program on failure and nothing then
    // needs stopping.
    recordRuns();
    const std::string dir = "/tmp/skarvel-bench-service-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> wanted{{"sqlite", "sqlite:" + dir + "/service.db"}};
    const std::string pg = makePostgresDatabase();
    if (!pg.empty()) {
        wanted.emplace_back("postgres", pg);
    } else {
        std::fprintf(stderr, "service_load: PostgreSQL is not available: its benchmarks are skipped\n");
    }
    for (const auto& [name, db] : wanted) {
        auto e = std::make_unique<Engine>();
        e->name = name;
        e->db = db;
        e->storage = std::make_unique<sk::service::Storage>(db, 2);
        const auto seedStart = Clock::now();
        // Seeding finishes before the service starts, so the service does not run against a
        // half-filled board.
        seedBoard(*e->storage);
        std::fprintf(stderr, "service_load: %s board of %d players made in %.1f s\n", name.c_str(), kPlayers,
                     std::chrono::duration<double>(Clock::now() - seedStart).count());
        e->program.start(db);
        if (e->program.port <= 0) {
            std::fprintf(stderr, "service_load: the service did not start on %s\n", name.c_str());
            return 1;
        }
        // Taken before e is moved into engines; the move passes on ownership and leaves the Engine
        // at the same address.
        Engine* p = e.get();
        // One iteration is a whole load of fixed length, so the library must not repeat it to find
        // a suitable count.
        benchmark::RegisterBenchmark(("Health/" + name).c_str(), healthReads, p)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TopReads/" + name).c_str(), topReads, p)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TopReadsBesieged/" + name).c_str(), topReadsBesieged, p)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        // No iteration count here: these are short single calls, so the library chooses how often
        // to repeat them.
        benchmark::RegisterBenchmark(("PlayerLookup/" + name).c_str(), playerLookup, p)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Rank1M/" + name).c_str(), rank1M, p)->Unit(benchmark::kMicrosecond);
        // Registered last for its engine because it adds players and submissions; the benchmarks
        // before it read the board as seeded.
        benchmark::RegisterBenchmark(("Verified/" + name).c_str(), verified, p)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        engines.push_back(std::move(e));
    }
    // Runs after the loop, so the services of both engines are up throughout, the one not being
    // measured sitting idle.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The services and the bench's own connections go first, before PostgreSQL is stopped and the
    // directory with the SQLite file is removed.
    for (auto& e : engines) {
        e->program.stop();
        e->storage.reset();
    }
    if (!pgState.empty()) {
        [[maybe_unused]] const int rc =
            std::system((std::string(SK_POSTGRES_SCRIPT) + " stop " + pgState).c_str());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
