// The configuration exchange against servers that fail in every way a player's network can: each row
// runs the ad engine from its start until every request was handled, and checks that the run gets there,
// what the device log says, what the lists hold, and that no frame stalled while it waited.

#include "ads/support/AdFakes.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "shell/PrefsKeys.h"
#include "support/FaultServer.h"
#include "support/TestCertificate.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace sk;
using namespace sktest;

namespace {

using Clock = std::chrono::steady_clock;

/// A frame that takes longer than this stalled. Far above a normal frame, so a busy machine never
/// fails the table; the worst frame against the idle frame is measured by a benchmark.
constexpr double kStallMs = 250;

/// An HTTPS server on 127.0.0.1 with the given certificate, answering the configuration posts with
/// `answer`.
class TlsServer {
public:
    // The three configuration paths share one handler, so each post meets the same answer. The
    // lambda holds its own copy of `answer`, because the handlers run on the server's threads long
    // after the constructor's parameter is gone.
    TlsServer(const TestCertificate& certificate, std::function<void(httplib::Response&)> answer)
        : m_server(certificate.cert, certificate.key) {
        for (const char* path : {"/sdk/banner.aspx", "/sdk/inter.aspx", "/sdk/reward.aspx"}) {
            m_server.Post(path, [answer](const httplib::Request&, httplib::Response& res) { answer(res); });
        }
        // The server closes each connection after one reply, so every post has to make its own TLS
        // handshake and none can ride on a connection accepted before.
        m_server.set_keep_alive_max_count(1);
        // Binding comes before the thread starts, so the port is fixed by the time baseUrl() is
        // called and needs no hand-over between threads. A free port also lets several test
        // processes run side by side.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() acts only on a server that is running, so the constructor waits for the accept
        // loop before anyone can destroy the object. The five-second limit turns a server that
        // never starts into a failing row instead of an endless wait.
        const auto giveUp = Clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running() && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TlsServer() {
        // The order matters: stop() makes listen_after_bind() return, and only then can the join
        // end. The join itself is needed because destroying a joinable std::thread ends the
        // process.
        m_server.stop();
        m_thread.join();
    }
    std::string baseUrl(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(m_port);
    }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

// What one row measured. `reachedEnd` stays false when the time limit ran out with routines still
// going. The times are wall-clock milliseconds spent inside rt.step() and leave out the sleep
// between frames.
struct RunResult {
    bool reachedEnd = false;
    int frames = 0;
    double worstMs = 0;
    double medianMs = 0;
};

// One data directory serves the whole table and carries the process id in its name, so two test
// processes at once do not share files. Each row gets its own runtime from freshRuntime(), while
// `trace` and the adapter registry are shared by the rows.
class ConfigFaults : public ::testing::Test {
protected:
    ConfigFaults()
        : dataDir(std::filesystem::temp_directory_path() / ("skarvel-faults-" + std::to_string(::getpid()))) {
        // The registry is static, so this one registration serves the engine of every row. UnitSdk
        // is the id 3 that the control servers answer with.
        AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<FakeUnit>(trace));
    }
    ~ConfigFaults() override {
        // The registry outlives the fixture. The null entry keeps a later test in this process
        // from reaching a fake that was built on this fixture's trace.
        AdEngine::sdkAdapters.add(SdkId::UnitSdk, nullptr);
        std::filesystem::remove_all(dataDir);
    }

    // Builds a runtime without an engine: settings first, then the services, then the HTTP system.
    // The caller adds the engine last, so it finds all of them in place. The row's own settings
    // are applied after the common ones and can therefore replace them.
    std::unique_ptr<Runtime> freshRuntime(const std::string& baseUrl,
                                          const std::vector<std::pair<std::string, std::string>>& settings) {
        auto rt = std::make_unique<Runtime>(RuntimeOptions{.echoLog = false});
        // With the environment left out, a variable on the developer's machine cannot change a
        // row's address or time limits.
        rt->settings().useEnvironment(false);
        rt->settings().set("app.data-dir", dataDir.string());
        rt->settings().set("adconfig.base-url", baseUrl);
        // Short limits keep the rows that never answer quick. Even three requests one after
        // another, each using up both limits, would take 3 x 4 = 12 s, which is still inside the
        // 20 s that runToEnd() allows.
        rt->settings().set("http.connect-timeout-ms", "2000");
        rt->settings().set("http.timeout-ms", "2000");
        for (const auto& [name, value] : settings) {
            rt->settings().set(name, value);
        }
        rt->setService<Application>(std::make_shared<Application>(*rt));
        rt->setService<Screen>(std::make_shared<Screen>(*rt));
        // Consent given at an earlier launch: the engine posts at start.
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyGiven);
        rt->setService<PreferenceStore>(prefs);
        rt->addSystem<HttpClient>(*rt);
        return rt;
    }

    /// Steps 60 Hz frames from the engine's start until its request routines are over (at most 20 s),
    /// timing every frame.
    static RunResult runToEnd(Runtime& rt) {
        RunResult r;
        std::vector<double> ms;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            const auto start = Clock::now();
            rt.step(1.f / 60.f);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // The routine count is also zero before the engine has started its requests, so the
            // first frame never counts as the end. From the second frame on, zero means that the
            // request routines are over.
            if (ms.size() > 1 && rt.routineCount() == 0) {
                r.reachedEnd = true;
                break;
            }
            // The sleep lies outside the timed span. It keeps the loop from spinning and gives the
            // server and network threads time to work.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        r.frames = static_cast<int>(ms.size());
        // `ms` is never empty here, since the deadline is 20 s away at the first check and at
        // least one frame runs.
        r.worstMs = *std::max_element(ms.begin(), ms.end());
        // nth_element puts just the middle value in its place, which is enough for a median and
        // cheaper than a sort. With an even count it takes the upper of the two middle values: of
        // 4 frames, index 2, the third smallest. It reorders `ms`, so the frame order is lost from
        // here on.
        std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
        r.medianMs = ms[ms.size() / 2];
        return r;
    }

    Trace trace;
    std::filesystem::path dataDir;
};

// `serve` runs only when its row's turn comes, so the servers of different rows are not up
// together. `caFile` comes in holding a path: a row may write its certificate there, leave the
// file unwritten, or clear the string to ask for no extra CA file.
struct Row {
    const char* name;
    /// Makes the server and returns the base address to use; `keep` holds what must live for the row.
    std::function<std::string(std::vector<std::shared_ptr<void>>& keep, std::string& caFile)> serve;
    const char* logLine; ///< a text every failing request's device-log line contains
    bool listsFilled;    ///< the control rows: every list is 3
};

// The returned address is only text, so the server itself must go into `keep` or it would be gone
// before the first request. A shared_ptr<void> made from a shared_ptr<FaultServer> still runs the
// right destructor.
std::string serveFault(std::vector<std::shared_ptr<void>>& keep, Fault fault) {
    auto server = std::make_shared<FaultServer>(std::move(fault));
    keep.push_back(server);
    return server->baseUrl();
}

TEST_F(ConfigFaults, EveryServerFaultEndsTheRunWithEmptyListsAndNoStall) {
    // This file lies beside `dataDir`, not in it, so the fixture's clean-up does not cover it. The
    // loop removes it after each row.
    const std::string caFile = (std::filesystem::temp_directory_path() /
                                ("skarvel-faults-ca-" + std::to_string(::getpid()) + ".pem"))
                                   .string();
    // Held outside `keep`, because its list of requests is checked after the loop, when the `keep`
    // of its row no longer exists.
    std::shared_ptr<FaultServer> plainBehindRedirect;
    const Row rows[] = {
        {"good server (control)", [](auto& keep, auto&) { return serveFault(keep, Fault::reply(200, "3")); },
         "", true},
        {"connection refused",
         [](auto&, auto&) { return "http://127.0.0.1:" + std::to_string(FaultServer::closedPort()); },
         "request failed", false},
        {"accepted, never answered",
         [](auto& keep, auto&) { return serveFault(keep, Fault::of(Fault::Kind::Silent)); }, "timed out",
         false},
        {"HTTP 500", [](auto& keep, auto&) { return serveFault(keep, Fault::reply(500, "3")); },
         "request failed (HTTP 500)", false},
        {"malformed", [](auto& keep, auto&) { return serveFault(keep, Fault::reply(200, "x#3~y")); },
         "reply not fully read", false},
        {"10 MB body",
         [](auto& keep, auto&) {
             // Number pieces up to 10 x 1,048,576 = 10,485,760 bytes, 160 times the limit of
             // 65,536. The expected line names the size, so the reply has to be refused for its
             // length and not for its content.
             std::string body;
             while (body.size() < (10u << 20)) {
                 body += "7#";
             }
             return serveFault(keep, Fault::reply(200, body + "3"));
         },
         "reply larger than 65536 bytes", false},
        {"gzip bomb",
         [](auto& keep, auto&) {
             // Unpacked, this is 67,108,864 bytes, 1024 times the limit, while zeros shrink about
             // a thousandfold on the wire. The row expects the same line as the plain 10 MB body,
             // so the limit has to hold while unpacking too.
             return serveFault(keep, Fault::reply(200, gzipOfZeros(64u << 20), {"Content-Encoding: gzip"}));
         },
         "reply larger than 65536 bytes", false},
        {"reset mid-body",
         [](auto& keep, auto&) {
             // 4000 bytes are far below the size limit, so the reset is the only cause of failure.
             // The part that arrives is made of digits, and a cut-off reply like that must not
             // fill a list.
             return serveFault(keep, Fault::of(Fault::Kind::ResetMidBody, std::string(4000, '3')));
         },
         "request failed", false},
        {"one byte a second",
         [](auto& keep, auto&) { return serveFault(keep, Fault::of(Fault::Kind::Trickle, "3")); },
         "timed out", false},
        {"https, trusted (control)",
         [](auto& keep, std::string& ca) {
             // The server's own certificate is also written as the CA file, so this row has trust,
             // name and dates right. The three certificate rows further down each break one of
             // these.
             auto cert = std::make_shared<TestCertificate>("localhost");
             cert->writePem(ca);
             auto server = std::make_shared<TlsServer>(
                 *cert, [](httplib::Response& res) { res.set_content("3", "text/plain"); });
             keep.push_back(cert);
             keep.push_back(server);
             return server->baseUrl("localhost");
         },
         "", true},
        {"https redirecting to http",
         [&](auto& keep, std::string& ca) {
             auto cert = std::make_shared<TestCertificate>("localhost");
             cert->writePem(ca);
             // The plain server would give a good answer. A client that followed the redirect
             // would fill the lists and fail the row, and the request would show up in this
             // server's list as well.
             plainBehindRedirect = std::make_shared<FaultServer>(Fault::reply(200, "3"));
             const std::string target = plainBehindRedirect->baseUrl() + "/sdk/banner.aspx";
             auto server = std::make_shared<TlsServer>(*cert, [target](httplib::Response& res) {
                 // A 307 asks the client to repeat the same method and body at the new address, so
                 // following it would send the whole post again over plain http.
                 res.status = 307;
                 res.set_header("Location", target);
             });
             keep.push_back(cert);
             keep.push_back(server);
             return server->baseUrl("localhost");
         },
         "request failed", false},
        {"self-signed, not trusted",
         [](auto& keep, std::string& ca) {
             auto cert = std::make_shared<TestCertificate>("localhost");
             // With the string empty the loop sets no "http.ca-file", and nothing vouches for the
             // certificate.
             ca.clear(); // the system's CA certificates only
             auto server = std::make_shared<TlsServer>(
                 *cert, [](httplib::Response& res) { res.set_content("3", "text/plain"); });
             keep.push_back(cert);
             keep.push_back(server);
             return server->baseUrl("localhost");
         },
         "request failed", false},
        {"wrong host",
         [](auto& keep, std::string& ca) {
             // The certificate is in the CA file and its dates are good, so only the name can
             // fail: it says other.example while the address says localhost.
             auto cert = std::make_shared<TestCertificate>("other.example");
             cert->writePem(ca);
             auto server = std::make_shared<TlsServer>(
                 *cert, [](httplib::Response& res) { res.set_content("3", "text/plain"); });
             keep.push_back(cert);
             keep.push_back(server);
             return server->baseUrl("localhost");
         },
         "request failed", false},
        {"expired",
         [](auto& keep, std::string& ca) {
             // The two numbers are seconds from now: valid from two hours ago until one hour ago.
             // Trust and name are right, so only the dates can fail.
             auto cert = std::make_shared<TestCertificate>("localhost", -7200, -3600);
             cert->writePem(ca);
             auto server = std::make_shared<TlsServer>(
                 *cert, [](httplib::Response& res) { res.set_content("3", "text/plain"); });
             keep.push_back(cert);
             keep.push_back(server);
             return server->baseUrl("localhost");
         },
         "request failed", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake adapter writes to the same trace in every row, so what an earlier row left is
        // dropped first.
        trace.clear();
        std::vector<std::shared_ptr<void>> keep;
        // A copy, because `serve` may clear it while `caFile` is still needed to remove the file
        // at the end of the row.
        std::string ca = caFile;
        const std::string base = row.serve(keep, ca);
        std::vector<std::pair<std::string, std::string>> settings;
        // Rows without TLS leave the path set but write no file, so the setting is skipped for
        // them. A file left over from an earlier row would pass this test, which is why each row
        // removes its own.
        if (!ca.empty() && std::filesystem::exists(ca)) {
            settings.emplace_back("http.ca-file", ca);
        }
        auto rt = freshRuntime(base, settings);
        AdEngine& e = rt->createObject("AdEngine").addComponent<AdEngine>();
        const RunResult r = runToEnd(*rt);
        std::printf("fault row %-28s %4d frames, worst %6.2f ms, median %5.2f ms\n", row.name, r.frames,
                    r.worstMs, r.medianMs);

        EXPECT_TRUE(r.reachedEnd);
        // A silent server holds a request for up to 2000 ms, eight times this bound, so a request
        // that blocked the frame could not go unnoticed.
        EXPECT_LT(r.worstMs, kStallMs);
        const std::vector<SdkId> expected = row.listsFilled ? ids({3}) : ids({});
        EXPECT_EQ(e.bannerPriority, expected);
        EXPECT_EQ(e.videoadPriority, expected);
        EXPECT_TRUE(e.fulladPriority.empty()); // "3" has no "~": it is the mode, the list stays empty
        // In the control rows the mode is the 3 from the reply. In the others it stays at 1, as no
        // reply was accepted.
        EXPECT_EQ(e.fulladType, row.listsFilled ? 3 : 1);
        if (row.listsFilled) {
            EXPECT_FALSE(rt->log().contains("ad config: banner"));
        } else {
            for (const char* format : {"banner", "interstitial", "rewarded"}) {
                // One and the same line has to begin with this format's prefix and contain the
                // row's text. The right text under another format does not count, so each of the
                // three requests must have logged its own failure.
                bool found = false;
                for (const auto& line : rt->log().lines()) {
                    found = found || (line.find(std::string("ad config: ") + format) == 0 &&
                                      line.find(row.logLine) != std::string::npos);
                }
                EXPECT_TRUE(found) << format << ": no line with \"" << row.logLine << "\"";
            }
        }
        // The runtime goes first, while the servers in `keep` are still up and before its CA file
        // is removed. `e` refers into it and must not be used after this.
        rt.reset();
        std::filesystem::remove(caFile);
    }
    // The pointer is set only by the redirect row, so this proves that the row ran and guards the
    // dereference below.
    ASSERT_TRUE(plainBehindRedirect);
    EXPECT_TRUE(plainBehindRedirect->requests().empty()); // the identity never went out in clear text
}

} // namespace
