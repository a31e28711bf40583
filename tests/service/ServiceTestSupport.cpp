/*
 * Gives the service tests their databases, their replays and an HTTP client. freshDatabase returns
 * a new address for each call: a file in a temporary folder for SQLite, or a newly created
 * database on one PostgreSQL server shared by the whole program. makeReplay writes a run as one
 * line of text, and TestReplayCheck reads the same line back to judge it, so the field order in
 * the two must stay the same. httpRequest makes one blocking request on its own connection and
 * reports a failure as status 0 instead of throwing.
 */
#include "ServiceTestSupport.h"

#include "platform/core/Gzip.h"
#include "service/Crypto.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace sk::service::test {

namespace {

// A missing file gives an empty string, not an error; PostgresServer relies on that to tell its
// outcomes apart.
std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The tests' PostgreSQL server: the one ctest started (SKARVEL_TEST_POSTGRES_STATE names its state
/// folder), else one this program starts on first use and stops when it ends.
struct PostgresServer {
    // At most one of url and skipped is filled; both empty means the server should have run but
    // did not. ownState is set only when this program starts the server, and it decides whether
    // the destructor stops it.
    std::string url;
    std::string skipped;
    std::string ownState;

    PostgresServer() {
        std::string state;
        // A variable that is set but empty counts as not set.
        if (const char* s = std::getenv("SKARVEL_TEST_POSTGRES_STATE"); s && *s) {
            state = s;
        } else {
            // The random part keeps test programs that run side by side from sharing a state
            // folder.
            ownState = std::filesystem::temp_directory_path() / ("skarvel-pgstate-" + randomHex(6));
            const std::string cmd = std::string(SK_POSTGRES_SCRIPT) + " start " + ownState + " >/dev/null";
            [[maybe_unused]] const int rc = std::system(cmd.c_str()); // the state folder tells the outcome
            state = ownState;
        }
        // std::system waits for the script to return, so its result files can be read straight
        // away.
        url = readFirstLine(state + "/url");
        if (url.empty()) {
            // Empty unless PostgreSQL is not installed at all: a server that fails to start fails the tests.
            skipped = readFirstLine(state + "/skipped");
        }
    }
    ~PostgresServer() {
        if (!ownState.empty()) {
            const std::string cmd = std::string(SK_POSTGRES_SCRIPT) + " stop " + ownState + " >/dev/null";
            [[maybe_unused]] const int rc = std::system(cmd.c_str());
        }
    }
};

// The static is built once, on first call, even with several threads. A run that uses only SQLite
// never starts a server.
PostgresServer& postgres() {
    static PostgresServer server;
    return server;
}

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skarvel-service-test.XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) {
        std::abort();
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file it cannot delete, so a failed cleanup cannot
    // end the program from a destructor.
    std::filesystem::remove_all(m_path, ec);
}

// Without an address, skipReason tells the caller what to do: filled means PostgreSQL is not
// installed and the test can be skipped, empty means a real failure. An engine other than "sqlite"
// is taken as PostgreSQL.
std::optional<std::string> freshDatabase(const std::string& engine, std::string& skipReason) {
    if (engine == "sqlite") {
        static std::mutex m;
        static std::vector<std::unique_ptr<TempDir>> dirs; // kept until the program ends
        std::lock_guard lock(m);
        dirs.push_back(std::make_unique<TempDir>());
        return "sqlite:" + dirs.back()->path() + "/service.db";
    }
    PostgresServer& pg = postgres();
    if (pg.url.empty()) {
        skipReason = pg.skipped;
        return std::nullopt;
    }
    // A database of its own for each test; the name is made here, never taken from input.
    const std::string name = "t_" + randomHex(8);
    // libpq returns a connection object even when connecting fails, so PQfinish is needed on both
    // paths, and only after the error text has been read.
    PGconn* admin = PQconnectdb(pg.url.c_str());
    if (PQstatus(admin) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot reach the tests' PostgreSQL: %s\n", PQerrorMessage(admin));
        skipReason.clear();
        PQfinish(admin);
        return std::nullopt;
    }
    // CREATE DATABASE takes no bound parameters, so the name is joined into the text; a t_
    // followed by hex digits needs no quoting.
    PGresult* r = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(admin);
    if (!ok) {
        std::fprintf(stderr, "cannot create a test database\n");
        skipReason.clear();
        return std::nullopt;
    }
    // Swaps the last path part for the new name, so ".../main" becomes ".../t_1a2b". This needs a
    // server address that ends in a database name.
    const auto slash = pg.url.rfind('/');
    return pg.url.substr(0, slash + 1) + name;
}

std::string gzip(std::string_view text) {
    return sk::gzipCompress(text, 6).value();
}

std::string randomRunId() {
    return randomHex(16);
}

// A negative playedScore means the run plays to the score it claims. A score of 999999 with
// playedScore 120 and 600 frames ends in "999999 600 120". The padding follows the newline, where
// parse() no longer reads, so it changes the size but not the verdict.
std::vector<std::uint8_t> makeReplay(const TestRun& run) {
    std::ostringstream out;
    out << "TESTRUN " << run.version << ' ' << run.runId << ' ' << run.score << ' ' << run.frames << ' '
        << (run.playedScore < 0 ? run.score : run.playedScore) << '\n';
    std::string text = out.str();
    text.append(run.padding, 'x');
    return {text.begin(), text.end()};
}

namespace {

struct Parsed {
    std::uint32_t version = 0;
    std::string runId;
    std::int64_t score = 0;
    std::uint32_t frames = 0;
    std::int64_t played = 0;
};

std::optional<Parsed> parse(std::span<const std::uint8_t> bytes) {
    const std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    Parsed p;
    // Fails when a field is missing or is not a number, as well as when the first word differs.
    if (!(in >> magic >> p.version >> p.runId >> p.score >> p.frames >> p.played) || magic != "TESTRUN") {
        return std::nullopt;
    }
    return p;
}

// Score 1 with 2 frames gives 1000005. readHeader passes the claimed score and verify the played
// one, so the two results agree only for an honest run.
std::uint64_t worldOf(std::int64_t score, std::uint32_t frames) {
    return static_cast<std::uint64_t>(score) * 1000003u + frames;
}

} // namespace

std::optional<ReplayFacts> TestReplayCheck::readHeader(std::span<const std::uint8_t> bytes,
                                                       std::string* error) const {
    // Only the claim is read here. A forged score passes this step and is caught by verify, which
    // compares it with the played one.
    const auto p = parse(bytes);
    if (!p) {
        if (error) {
            *error = "not a test run";
        }
        return std::nullopt;
    }
    return ReplayFacts{p->version, p->runId, p->score, p->frames, worldOf(p->score, p->frames)};
}

ReplayVerdict TestReplayCheck::verify(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget) const {
    const auto p = parse(bytes);
    if (!p) {
        return {ReplayVerdict::Status::BadFile, "not a test run", 0, 0, 0};
    }
    // The checks run in a fixed order and the first failure decides: a run with both a wrong
    // version and too many frames reports the version. Frames equal to the budget still pass.
    if (p->version != simulationVersion()) {
        return {ReplayVerdict::Status::WrongVersion, "version differs", 0, 0, 0};
    }
    if (p->frames > frameBudget) {
        return {ReplayVerdict::Status::OverBudget, "over budget", 0, 0, 0};
    }
    const auto status =
        p->played == p->score ? ReplayVerdict::Status::Matches : ReplayVerdict::Status::Differs;
    // The verdict carries the played score, not the claimed one, also when the two differ.
    return {status, status == ReplayVerdict::Status::Matches ? "matches" : "score differs", p->played,
            p->frames, worldOf(p->played, p->frames)};
}

HttpReply httpRequest(int port, const std::string& method, const std::string& target, const std::string& body,
                      const std::string& authorization, const std::string& forwardedFor,
                      const HttpHeaders& headers) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = boost::asio::ip::tcp;
    HttpReply out;
    try {
        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(20));
        stream.connect(
            tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        // 11 stands for HTTP/1.1. The target is sent as given, so a broken escape such as %2
        // reaches the server unchanged.
        http::request<http::string_body> req(http::string_to_verb(method), target, 11);
        req.set(http::field::host, "127.0.0.1");
        if (!authorization.empty()) {
            req.set(http::field::authorization, authorization);
        }
        if (!forwardedFor.empty()) {
            req.set("X-Forwarded-For", forwardedFor);
        }
        if (!body.empty()) {
            req.set(http::field::content_type, "application/json");
            req.body() = body;
        }
        // Set last, so a header given by the caller replaces one of the same name set above.
        for (const auto& [name, value] : headers) {
            req.set(name, value);
        }
        // Works out Content-Length from the body, so it must come after the body is set.
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // A reply above 16 MiB makes the read fail and ends as status 0.
        parser.body_limit(16 * 1024 * 1024);
        http::read(stream, buffer, parser);
        const auto& res = parser.get();
        out.status = static_cast<int>(res.result_int());
        for (const auto& field : res) {
            // Names are stored in lower case because header names ignore case; tests look up
            // "content-type" however the server writes it. A repeated header keeps its last value.
            std::string name(field.name_string());
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            out.headers[name] = std::string(field.value());
        }
        out.body = res.body();
        // The server may have closed the connection already, and the reply is complete by now, so
        // an error here is dropped.
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    } catch (const std::exception&) {
        // No HTTP reply has status 0, so a check for a real status fails plainly.
        out.status = 0;
    }
    return out;
}

} // namespace sk::service::test
