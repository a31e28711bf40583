// Analytics through the service: batches of the game's event lines posted to the real HTTP server, and
// the maker's report over a large events table.
//
//   Ingest/<engine>_<N>_threads  64 keep-alive clients, each its own player, post gzip batches of 100
//                         lines (runs, ad events, performance reports as the game writes them) for 4 s;
//                         the service has N request threads. The whole program is held to 8 cores.
//                         Counter events_per_s (target: 50,000 on SQLite).
//   Health/<engine>       baseline: the same clients on GET /v1/health (no storage, no body)
//   ParseOnly             baseline: reading and checking the same batch in-process (inflate + lines)
//   Report/postgres       the report over SKARVEL_BENCH_REPORT_EVENTS events (1,000,000 unless set; the
//                         10,000,000 run is measured by setting it) seeded by the database itself
//   RangeCount/postgres   baseline: COUNT(*) of the report's day range on the same table
//
// PostgreSQL runs on a server of its own (tests/service/postgres.sh) with fsync on; SQLite in /tmp.

#include "platform/core/Gzip.h"
#include "service/Crypto.h"
#include "service/Events.h"
#include "service/ReplayCheck.h"
#include "service/Report.h"
#include "service/Service.h"
#include "service/Storage.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Sizes both the players made in serve() and the connections opened in load(), which takes auths
// by client number, so the two loops must share this constant.
constexpr int kClients = 64;
// Ingest multiplies this by the acknowledged batches to get the number of rows it expects, so a
// batch must hold exactly this many lines and each must be accepted as an event.
constexpr int kLinesPerBatch = 100;
// A client checks this deadline only before it sends, so a run lasts a little longer; the rates
// divide by the measured time, not by this value.
constexpr auto kRunFor = std::chrono::seconds(4);

/// Replays are never posted here: a check that refuses every file.
class NoReplays final : public sk::service::ReplayCheck {
public:
    // Writes through `error` without a check, so the caller must pass a valid string.
    std::optional<sk::service::ReplayFacts> readHeader(std::span<const std::uint8_t>,
                                                       std::string* error) const override {
        *error = "no replays";
        return std::nullopt;
    }
    sk::service::ReplayVerdict verify(std::span<const std::uint8_t>, std::uint64_t) const override {
        return {};
    }
    std::uint32_t simulationVersion() const override { return 1; }
};

// Called once per benchmark, before the timed loop, so the cost of compressing is in no result.
std::string gzip(const std::string& text) {
    return sk::gzipCompress(text, 6).value();
}

/// A batch as the game sends one: a run, its ad events, performance reports every 10 s.
std::string realisticBatch(int seed) {
    const double now = static_cast<double>(sk::service::nowMillis()) / 1000.0;
    const char* sdks[] = {"UnitSdk", "ZoneSdk", "PlacementSdk"};
    std::string lines;
    for (int i = 0; i < kLinesPerBatch; ++i) {
        json params;
        std::string name;
        // The last digit of i picks the kind: 0 is a run, 1 to 5 an ad event, 6 to 9 a performance
        // report. A batch of 100 lines thus holds 10 runs, 50 ad events and 40 reports.
        if (i % 10 == 0) {
            name = "run";
            params = {{"score", 1000 + (seed * 31 + i) % 9000},
                      {"best", 12000},
                      {"frames", 3600},
                      {"seconds", 60.5},
                      {"fuel", 0.0},
                      {"ended", "fuel"},
                      {"replay_id", std::string(32, 'a')}};
        } else if (i % 10 < 6) {
            name = "ad";
            static const char* actions[] = {"request", "fill", "show", "close", "request"};
            // The id and the name of an SDK come from the same remainder, so they stay paired: 3
            // with UnitSdk, 4 with ZoneSdk, 5 with PlacementSdk.
            params = {{"format", "interstitial"}, {"sdk_id", 3 + i % 3},    {"sdk", sdks[i % 3]},
                      {"action", actions[i % 5]}, {"result", ""},           {"reason", ""},
                      {"latency_ms", 120.5 + i},  {"preloaded", i % 2 == 0}};
        } else {
            name = "performance";
            params = {{"p50", 16.6},           {"p95", 18.1},
                      {"p99", 25.0},           {"worst", 40.2},
                      {"interval_p50", 16.6},  {"interval_p95", 18.1},
                      {"interval_p99", 25.0},  {"interval_worst", 40},
                      {"cpu_p50", 4.1},        {"cpu_p95", 6.0},
                      {"cpu_p99", 8.2},        {"cpu_worst", 12.0},
                      {"missed", 0.01},        {"display_hz", 60},
                      {"screen", "1080x2400"}, {"build", "0.1.0 release"},
                      {"frames", 600},         {"window", 10}};
        }
        // dump() without an indent writes one line and escapes newlines inside strings, so the
        // newline added here is the only separator. The frame number grows by 30 per half second,
        // which agrees with the 60 Hz in the reports.
        lines += json{{"name", name},           {"params", params},
                      {"time", now + i * 0.5},  {"session", "3f2c9a7e5b1d4c68"},
                      {"frame", 1000 + i * 30}, {"install", "9b1e2d3c4a5f60718293a4b5c6d7e8f9"}}
                     .dump() +
                 "\n";
    }
    return lines;
}

// Directory of the benchmarks' PostgreSQL server. Empty means that no benchmark has asked for one
// yet; main() stops the server only when this is set.
std::string pgState;

// Gives an empty string when the file cannot be opened, which postgresDatabase() takes as "no
// server".
std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// A fresh database on the benchmarks' own PostgreSQL server (started on first use); empty when
/// PostgreSQL is not installed.
std::string postgresDatabase(const std::string& name) {
    if (pgState.empty()) {
        // Set before the script runs, so a failed start is not tried again: later calls go
        // straight to the url file, find none and return empty too. The process id keeps two runs
        // at the same time apart.
        pgState = "/tmp/skarvel-bench-events-pg-" + std::to_string(::getpid());
        const std::string cmd = std::string(SK_POSTGRES_SCRIPT) + " start " + pgState + " durable >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            return {};
        }
    }
    const std::string url = readLine(pgState + "/url");
    if (url.empty()) {
        return {};
    }
    // CREATE DATABASE has to be sent over a connection to a database that already exists, here the
    // one the script's URL names. The new name goes into the SQL unquoted, and PostgreSQL folds
    // such names to lower case while the URL returned below keeps them as given, so callers must
    // pass lower-case letters, digits and underscores.
    PGconn* admin = PQconnectdb(url.c_str());
    PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
    PQfinish(admin);
    // Swaps the last path segment for the new name: a URL ending in /postgres becomes one ending
    // in /report_1a.
    return url.substr(0, url.rfind('/') + 1) + name;
}

// Only makes the directory and composes the URL; the database file itself is left to the storage
// that opens it.
std::string sqliteDatabase(const std::string& name) {
    const std::string dir = "/tmp/skarvel-bench-events-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return "sqlite:" + dir + "/" + name + ".db";
}

// A running service and the Authorization values of its players; auths[i] belongs to client i of
// load(). The service must outlive each load made on it.
struct Served {
    std::unique_ptr<sk::service::Service> service;
    std::vector<std::string> auths;
};

/// The service in this process on a free port, with kClients players.
Served serve(const std::string& db, int threads) {
    sk::service::ServiceConfig c;
    // Port 0 lets the system choose a free port; load() asks the service for the real one.
    c.port = 0;
    c.db = db;
    c.threads = threads;
    c.workers = 0;
    // All the clients come from one address and post as fast as they are answered, so a rate limit
    // in force here would be measured in place of the service.
    c.addressPerSecond = 0;
    c.playerPerSecond = 0;
    c.newPlayersPerMinute = 0;
    c.eventBatchesPerMinute = 0;
    Served s;
    s.service = std::make_unique<sk::service::Service>(c, std::make_shared<NoReplays>(), nullptr, nullptr);
    std::string error;
    if (!s.service->start(error)) {
        std::fprintf(stderr, "events bench: %s\n", error.c_str());
        std::exit(1);
    }
    // Players are written straight into storage, so no sign-up request is part of the load.
    // Storage receives only the hash of the secret; the secret itself goes into the header value
    // as "Bearer id.secret".
    for (int i = 0; i < kClients; ++i) {
        const std::string id = sk::service::randomHex(16);
        const std::string secret = sk::service::randomHex(32);
        const auto hash = sk::service::sha256(secret);
        s.service->storage().createPlayer({id, "Bench " + std::to_string(i), {hash.begin(), hash.end()}},
                                          sk::service::nowMillis());
        s.auths.push_back("Bearer " + id + "." + secret);
    }
    return s;
}

// What one load, or the sum of several, came to. `requests` counts replies with status 200 and has
// one latency for each; `failures` counts clients that gave up, not requests, so one load adds at
// most 64.
struct LoadResult {
    std::int64_t requests = 0;
    std::int64_t failures = 0;
    std::vector<double> latenciesMs;
    double seconds = 0;
};

/// One keep-alive client posting batches (each with a new batch id) or GETs until the deadline.
class Client : public std::enable_shared_from_this<Client> {
public:
    // A null `gz` makes the client send health GETs instead of batches. The batch, the result and
    // the mutex are borrowed and must live until the io_context has run dry, which load() ensures
    // by joining its threads before it returns.
    Client(net::io_context& ioc, int port, std::string auth, const std::string* gz, Clock::time_point until,
           LoadResult& out, std::mutex& m)
        : m_stream(ioc), m_port(port), m_auth(std::move(auth)), m_gz(gz), m_until(until), m_out(out),
          m_mutex(m) {}
    // Must be called on an object already held by a shared_ptr, since each handler keeps the
    // client alive through shared_from_this(). A client has one operation pending at a time, so
    // its own members need no lock although four threads run the handlers.
    void start() {
        m_stream.async_connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(m_port)),
            [self = shared_from_this()](beast::error_code ec) {
                if (ec) {
                    return self->finish(true);
                }
                // Without this, small writes could be held back while earlier ones wait to be
                // acknowledged, and that wait would show up as latency of the service.
                self->m_stream.socket().set_option(tcp::no_delay(true));
                self->send();
            });
    }

private:
    // One round trip: write the request, read the reply, note the latency, then call itself again.
    // Each step starts from a handler run by the io_context, so the stack does not grow with the
    // number of requests.
    void send() {
        // The deadline is looked at only between requests. A batch already sent is waited for, so
        // that it is counted as acknowledged if it was stored.
        if (Clock::now() >= m_until) {
            return finish(false);
        }
        if (m_gz) {
            // The body is the same every time, so the fresh batch id is what tells one post from
            // the next. The text lives in a member because async_write reads from it after this
            // method has returned.
            m_request = "POST /v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + m_auth +
                        "\r\nContent-Type: application/x-ndjson\r\nContent-Encoding: gzip\r\nX-Batch-Id: " +
                        sk::service::randomHex(16) + "\r\nContent-Length: " + std::to_string(m_gz->size()) +
                        "\r\n\r\n" + *m_gz;
        } else {
            m_request = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        }
        m_sent = Clock::now();
        // Set once per round trip, so the 30 s cover the write and the reply together. When they
        // run out, the pending operation fails and the client ends as a failure.
        m_stream.expires_after(std::chrono::seconds(30));
        net::async_write(
            m_stream, net::buffer(m_request), [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    return self->finish(true);
                }
                // The reply must be read into an empty message, or the previous body would still
                // be in it. m_buffer is kept, as it may hold bytes already read from the
                // connection.
                self->m_response = {};
                http::async_read(
                    self->m_stream, self->m_buffer, self->m_response,
                    [self](beast::error_code e, std::size_t) {
                        // A refused batch ends the client rather than being retried, so a failing
                        // service shows as failures and not as a quietly lower rate.
                        if (e || self->m_response.result_int() != 200) {
                            return self->finish(true);
                        }
                        self->m_latencies.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - self->m_sent).count());
                        self->send();
                    });
            });
    }
    // Each path through the client ends here once. Latencies are gathered in the client and merged
    // under the mutex only now, so the clients do not contend for the lock while they are
    // measured. No further operation is started, so the last shared_ptr goes and the connection
    // closes with it.
    void finish(bool failed) {
        std::lock_guard lock(m_mutex);
        m_out.requests += static_cast<std::int64_t>(m_latencies.size());
        m_out.failures += failed ? 1 : 0;
        m_out.latenciesMs.insert(m_out.latenciesMs.end(), m_latencies.begin(), m_latencies.end());
    }
    beast::tcp_stream m_stream;
    int m_port;
    std::string m_auth;
    const std::string* m_gz;
    Clock::time_point m_until;
    LoadResult& m_out;
    std::mutex& m_mutex;
    std::string m_request;
    beast::flat_buffer m_buffer;
    http::response<http::string_body> m_response;
    Clock::time_point m_sent;
    std::vector<double> m_latencies;
};

// The connects are queued before the threads start, because run() returns as soon as no work is
// left. For the same reason nothing has to stop the threads: they end when the last client has
// finished.
LoadResult load(const Served& s, const std::string* gz) {
    net::io_context ioc;
    LoadResult out;
    std::mutex m;
    const auto start = Clock::now();
    for (int i = 0; i < kClients; ++i) {
        std::make_shared<Client>(ioc, s.service->port(), s.auths[static_cast<std::size_t>(i)], gz,
                                 start + kRunFor, out, m)
            ->start();
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] { ioc.run(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Includes the connects and the replies that arrive after the deadline, the same span in which
    // the counted requests were answered.
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Any engine other than "postgres" means SQLite. Only the PostgreSQL branch can return an empty
// string, so callers may report that as PostgreSQL missing.
std::string dbFor(const std::string& engine, const std::string& name) {
    return engine == "postgres" ? postgresDatabase(name) : sqliteDatabase(name);
}

// Loads the service over HTTP, then counts the rows in its events table. The database has a random
// new name because the count at the end covers the whole table and must see this benchmark's
// events alone.
void Ingest(benchmark::State& state, const std::string& engine, int threads) {
    const std::string db = dbFor(engine, "ingest_" + sk::service::randomHex(4));
    if (db.empty()) {
        state.SkipWithError("PostgreSQL is not installed");
        return;
    }
    Served s = serve(db, threads);
    const std::string gz = gzip(realisticBatch(1));
    LoadResult total;
    for (auto _ : state) {
        LoadResult r = load(s, &gz);
        // The load measures itself, so starting the service and creating the players stay out of
        // the time. This works only with UseManualTime() at the registration.
        state.SetIterationTime(r.seconds);
        total.requests += r.requests;
        total.failures += r.failures;
        total.seconds += r.seconds;
        total.latenciesMs.insert(total.latenciesMs.end(), r.latenciesMs.begin(), r.latenciesMs.end());
    }
    auto c = s.service->storage().pool().lease();
    const sk::service::SqlStatement count{9100, "SELECT COUNT(*) FROM events"};
    const std::int64_t stored = c->run(count, {}).integer(0, 0);
    // The rate comes from the rows found in the table, not from the replies, so an event counts
    // only once it is stored.
    state.counters["events_per_s"] = static_cast<double>(stored) / total.seconds;
    state.counters["batches_per_s"] = static_cast<double>(total.requests) / total.seconds;
    state.counters["batch_bytes_gz"] = static_cast<double>(gz.size());
    state.counters["p50_ms"] = quantile(total.latenciesMs, 0.5);
    state.counters["p99_ms"] = quantile(total.latenciesMs, 0.99);
    state.counters["failures"] = static_cast<double>(total.failures);
    // 500 acknowledged batches must have left exactly 50,000 rows. Lost or refused lines make the
    // count too low; a batch stored although its reply failed makes it too high.
    if (stored != total.requests * kLinesPerBatch) {
        state.SkipWithError("the events stored are not the events acknowledged");
    }
}

void Health(benchmark::State& state, const std::string& engine) {
    const std::string db = dbFor(engine, "health_" + sk::service::randomHex(4));
    if (db.empty()) {
        state.SkipWithError("PostgreSQL is not installed");
        return;
    }
    // The service is set up as for Ingest with 8 threads, database included, so the difference
    // between the two is the work of a batch.
    Served s = serve(db, 8);
    LoadResult total;
    for (auto _ : state) {
        LoadResult r = load(s, nullptr);
        state.SetIterationTime(r.seconds);
        total.requests += r.requests;
        total.seconds += r.seconds;
        total.latenciesMs.insert(total.latenciesMs.end(), r.latenciesMs.begin(), r.latenciesMs.end());
    }
    state.counters["requests_per_s"] = static_cast<double>(total.requests) / total.seconds;
    state.counters["p50_ms"] = quantile(total.latenciesMs, 0.5);
    state.counters["p99_ms"] = quantile(total.latenciesMs, 0.99);
}

void ParseOnly(benchmark::State& state) {
    const std::string gz = gzip(realisticBatch(1));
    std::string text;
    for (auto _ : state) {
        // The limits, 1 MiB of text and 5000 lines, lie well above a batch of 100 short lines, so
        // the whole batch is read on each pass.
        sk::service::inflateCapped(gz, 1 << 20, text);
        std::string error;
        bool tooMany = false;
        auto rows = sk::service::parseEventLines(text, 5000, sk::service::nowMillis(), error, tooMany);
        benchmark::DoNotOptimize(rows);
    }
    // kIsRate divides the total by the measured time: 2000 passes are 200,000 lines, shown as
    // lines per second.
    state.counters["events_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kLinesPerBatch), benchmark::Counter::kIsRate);
}

// ---- the report over a large table ---------------------------------------------------------------------

std::int64_t reportEvents() {
    // Unset or empty gives the default. Text that is not a number gives 0, and the seeding then
    // inserts no events.
    const char* n = std::getenv("SKARVEL_BENCH_REPORT_EVENTS");
    return n && *n ? std::atoll(n) : 1'000'000;
}

/// N events over the last 7 days from 20,000 players, made by PostgreSQL itself: 10% runs, 60% ad
/// events (3 SDKs, 2 formats, request/fill/fail/show/reward), 30% performance reports over 4 screens.
/// Seeded once for both benchmarks that read it; `seedSeconds` says how long that took.
sk::service::Storage* reportStorage(double* seedSeconds = nullptr) {
    static std::unique_ptr<sk::service::Storage> storage;
    // Kept apart from `storage` so that a failed attempt is remembered as well: later callers get
    // null at once. There is no lock, as the benchmarks call this one after another from the main
    // thread.
    static bool tried = false;
    if (tried) {
        return storage.get();
    }
    tried = true;
    const auto start = Clock::now();
    const std::string db = postgresDatabase("report_" + sk::service::randomHex(4));
    if (db.empty()) {
        return nullptr;
    }
    storage = std::make_unique<sk::service::Storage>(db, 4);
    const std::int64_t today = sk::service::dayOf(sk::service::nowMillis());
    // An SQL expression, not a value: it spreads the events over today and the six days before. It
    // is pasted into the insert twice, for the day and for the time, so the two agree.
    const std::string day = std::to_string(today) + " - (i % 7)";
    auto c = storage->pool().lease();
    // Ids are the player's number in hex, padded to 32 digits. The events use 1 + i % 20000 in the
    // same form, so each belongs to one of these players.
    c->runScript("INSERT INTO players (id, secret_hash, name, created_at) SELECT lpad(to_hex(p), 32, '0'), "
                 "'\\x00'::bytea, 'Player ' || p, 0 FROM generate_series(1, 20000) AS p");
    // All fields follow from i, so each seeding makes the same mix. Event 12 has last digit 2, an
    // ad; 12 % 3 = 0 makes it rewarded and from UnitSdk; (12 / 3) % 6 = 4 picks the fifth action,
    // fail, as SQL arrays count from 1. Dividing by 3 first keeps the action from being tied to
    // the SDK. The series starts from a BIGINT so that products such as i * 7919 do not overflow
    // 32 bits at ten million events.
    c->runScript(
        "INSERT INTO events (day, player_id, batch_id, name, at_ms, session, frame, install, params) "
        "SELECT " +
        day +
        ", lpad(to_hex(1 + i % 20000), 32, '0'), 'b', "
        "CASE WHEN i % 10 = 0 THEN 'run' WHEN i % 10 < 7 THEN 'ad' ELSE 'performance' END, (" +
        day +
        ") * 86400000 + i % 86400000, 's', i, NULL, "
        "CASE WHEN i % 10 = 0 THEN jsonb_build_object('score', (i * 7919) % 20000, 'seconds', 10 + (i * 31) "
        "% 300, "
        "'ended', 'fuel') "
        "WHEN i % 10 < 7 THEN jsonb_build_object('format', CASE WHEN i % 3 = 0 THEN 'rewarded' ELSE "
        "'interstitial' END, 'sdk', (ARRAY['UnitSdk','ZoneSdk','PlacementSdk'])[1 + i % 3], 'action', "
        "(ARRAY['request','fill','show','request','fail','reward'])[1 + (i / 3) % 6], 'latency_ms', "
        "(i * 13) % 3000) "
        "ELSE jsonb_build_object('p50', 8 + (i % 100) / 10.0, 'p95', 12 + (i % 90) / 5.0, 'p99', 20 + (i % "
        "80) / "
        "2.0, 'worst', 40 + i % 200, 'missed', (i % 50) / 1000.0, 'screen', (ARRAY['1080x2400','720x1600',"
        "'1170x2532','450x800'])[1 + i % 4], 'build', '0.1.0 release') END "
        "FROM generate_series(CAST(1 AS BIGINT), " +
        std::to_string(reportEvents()) + ") AS i");
    // Gives the query planner statistics on the rows just inserted, which it would otherwise lack
    // or get at some point during the measurements.
    c->runScript("ANALYZE events");
    // Written only by the call that seeds; a later caller keeps its own initial value.
    if (seedSeconds) {
        *seedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return storage.get();
}

// The table is made before the loop, so seeding is not in the time but in seed_s, which stays 0 if
// the table was already there.
void Report(benchmark::State& state) {
    double seedSeconds = 0;
    sk::service::Storage* storage = reportStorage(&seedSeconds);
    if (!storage) {
        state.SkipWithError("PostgreSQL is not installed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Asks for 7 days, the span the seeding fills.
        const auto data = sk::service::collectReport(*storage, 7, sk::service::nowMillis(), "Best Score");
        const std::string page = sk::service::renderReportHtml(data);
        bytes = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["events"] = static_cast<double>(reportEvents());
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.counters["seed_s"] = seedSeconds;
}

void RangeCount(benchmark::State& state) {
    sk::service::Storage* s = reportStorage();
    if (!s) {
        state.SkipWithError("PostgreSQL is not installed");
        return;
    }
    const std::int64_t today = sk::service::dayOf(sk::service::nowMillis());
    // Both ends are included, so today - 6 to today are the seven seeded days.
    const sk::service::SqlStatement count{9101, "SELECT COUNT(*) FROM events WHERE day >= $1 AND day <= $2"};
    std::int64_t rows = 0;
    for (auto _ : state) {
        // Leased inside the loop, so taking and returning the connection is part of the measured
        // time.
        auto c = s->pool().lease();
        rows = c->run(count, {sk::service::SqlValue::of(today - 6), sk::service::SqlValue::of(today)})
                   .integer(0, 0);
    }
    state.counters["events"] = static_cast<double>(rows);
}

} // namespace

// One iteration is one load of about 4 s; a fixed count keeps the library from repeating it to
// settle its timing.
BENCHMARK_CAPTURE(Ingest, sqlite_8_threads, std::string("sqlite"), 8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Ingest, sqlite_32_threads, std::string("sqlite"), 32)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Health, sqlite, std::string("sqlite"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Ingest, postgres_32_threads, std::string("postgres"), 32)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// A pass is short, so the library picks the number of iterations here; the two report benchmarks
// below are fixed at three.
BENCHMARK(ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(Report)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RangeCount)->Iterations(3)->Unit(benchmark::kMillisecond);

// Written out in place of BENCHMARK_MAIN() because work is needed on both sides of the run: the
// core mask before it, stopping the database server after it.
int main(int argc, char** argv) {
    // Everything here (the service, its database engine's threads in this process, the clients) runs on
    // 8 cores; the PostgreSQL server is another process and is not held to them.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // A machine with 4 cores gets cores 0 to 3.
    for (int i = 0; i < 8 && i < static_cast<int>(std::thread::hardware_concurrency()); ++i) {
        CPU_SET(i, &cpus);
    }
    // Comes before anything that starts a thread: 0 means the calling thread, and threads created
    // later inherit its mask, while ones already running would keep theirs.
    sched_setaffinity(0, sizeof cpus, &cpus);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A run filtered down to the SQLite benchmarks never sets pgState and has no server to stop.
    if (!pgState.empty()) {
        std::system((std::string(SK_POSTGRES_SCRIPT) + " stop " + pgState + " >/dev/null").c_str());
    }
    return 0;
}
