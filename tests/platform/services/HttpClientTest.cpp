/*
 * Exercises an HTTP client whose requests finish only when it is polled. The form encoding comes
 * first, then fetches from a development server started inside the test, then the hand-over of
 * requests to a transfer thread. A typical test makes a request, drives it with polls or runtime
 * steps until it is done, and then reads its status, body and error text. Tests in the fixture
 * share one runtime, one client made on first use, and a server log guarded by a mutex. Settings
 * are written before the client that should obey them is made.
 */
#include "platform/services/HttpClient.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include "TempDir.h"
#include "support/FaultServer.h"
#include "support/FreePort.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace sk;
using sktest::freePort;

// Form encoding -----------------------------------------------------------------------------------

TEST(FormEncoding, EveryValueIsPercentEncodedInOrder) {
    struct Case {
        FormFields fields;
        std::string body;
    };
    // Each byte outside the unreserved set becomes % and two hex digits, in keys as well as
    // values: & is 0x26, so the key "k&" turns into "k%26". A space becomes %20 and a plus %2B, so
    // neither can be mistaken for the other. The ç is two bytes in UTF-8 and gives %C3%A7; its
    // literal is split because a hex escape would otherwise swallow the "a" that follows. Order
    // and repeated keys are kept, as in "z=1&a=2&z=3".
    const Case cases[] = {
        {{}, ""},
        {{{"a", ""}, {"b", "2"}}, "a=&b=2"},
        {{{"id", "a&b=c"}}, "id=a%26b%3Dc"},
        {{{"q", "x y+z"}}, "q=x%20y%2Bz"},
        {{{"language", "Fran\xC3\xA7"
                       "ais"}},
         "language=Fran%C3%A7ais"},
        {{{"k&", "v"}, {"k", "%"}}, "k%26=v&k=%25"},
        {{{"safe", "AZaz09-._~"}}, "safe=AZaz09-._~"},
        {{{"z", "1"}, {"a", "2"}, {"z", "3"}}, "z=1&a=2&z=3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeForm(c.fields), c.body);
    }
}

TEST(FormEncoding, ServerDecodesWhatTheClientEncodes) {
    // The "%20" here is plain text, so its percent sign has to be escaped on the way out;
    // otherwise the server would decode it to a space. The line break, the control byte and the
    // plus must survive the trip as well.
    const FormFields fields{{"id", "a&b=c%20"}, {"AppId", "7856"}, {"empty", ""}, {"x", "\r\n\x01+"}};
    auto decoded = decodeFormBody(encodeForm(fields));
    EXPECT_EQ(decoded, fields);
}

// Against the development server ------------------------------------------------------------------

namespace {

// A new fixture is built for each test, so settings, log lines and recorded posts don't carry
// over. Members are destroyed in reverse order of declaration: the client, then the runtime it
// refers to, then the server, and last the log and mutex that the server's callback writes to.
// Moving a member can break that chain.
class Http : public ::testing::Test {
protected:
    Http() : rt({.echoLog = false}) { rt.settings().useEnvironment(false); }

    /// Starts the development server with `options` (host 127.0.0.1, a free port).
    void serve(AdConfigOptions options = {}) {
        // Host and port are overwritten whatever the caller passed. Port 0 lets the system pick a
        // free port, so tests get the real address from url() or server->port().
        options.host = "127.0.0.1";
        options.port = 0;
        // The callback captures this and takes the same lock that the tests hold while they read
        // serverLog.
        server = std::make_unique<AdConfigServer>(options, [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            serverLog.push_back(line);
        });
        // ASSERT_GT returns from the enclosing function when it fails, which is why serve() has to
        // return void.
        ASSERT_GT(server->start(), 0);
    }

    // Call serve() first: server is null until then.
    std::string url(const std::string& path) const { return server->baseUrl() + path; }

    // Made on first use, so a test can change settings before its client exists. Tests that add a
    // client to the runtime or build a local one don't call this, and then no second client is
    // made.
    HttpClient& client() {
        if (!m_client) {
            m_client = std::make_unique<HttpClient>(rt);
        }
        return *m_client;
    }

    /// Polls until the request is done; returns how many polls it took. Gives up after 15 s so a
    /// broken client fails the test instead of hanging it.
    int pump(const HttpRequest& req) {
        int polls = 0;
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The condition is checked before the first poll, so a finished request takes 0 polls.
        // That makes it cheap to pump several requests in turn. After a give-up the request is
        // still not done, and the caller's own check reports it.
        while (!req.isDone() && std::chrono::steady_clock::now() < giveUp) {
            client().poll();
            ++polls;
            if (!req.isDone()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return polls;
    }

    // Guards serverLog.
    std::mutex logMutex;
    std::vector<std::string> serverLog;
    std::unique_ptr<AdConfigServer> server;
    // After the server, so the runtime and a client it owns close their kept-alive connections before
    // the server stops (it would wait for them).
    Runtime rt;

private:
    // Declared last so that it is destroyed first, while rt, which it was built with, still
    // exists.
    std::unique_ptr<HttpClient> m_client;
};

// The values are chosen to strain the encoding: a separator and an equals sign inside the id, an
// empty appver, and spaces. The id has to stay first, because the device id test replaces element
// 0 in its copy.
const FormFields kIdentity{{"id", "dev&ice=1"},
                           {"AppId", "7856"},
                           {"appver", ""},
                           {"osver", "Linux 6"},
                           {"model", "PC x86"},
                           {"appname", "Skarvel"},
                           {"language", "ChineseSimplified"}};

} // namespace

TEST_F(Http, GetReturnsTheBody) {
    AdConfigOptions o;
    o.devpage = "https://store.example/dev?id=1";
    serve(o);
    auto req = client().get(url("/android/jsads1.aspx"));
    // A request counts as in flight from the call that makes it, before any poll, and stops
    // counting once a poll has finished it.
    EXPECT_EQ(client().inFlight(), 1u);
    pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->status(), 200);
    EXPECT_EQ(req->body(), "https://store.example/dev?id=1");
    EXPECT_EQ(client().inFlight(), 0u);
}

TEST_F(Http, FormPostArrivesFieldByFieldInOrder) {
    AdConfigOptions o;
    o.inter = "3#4~2";
    serve(o);
    auto req = client().postForm(url("/sdk/inter.aspx"), kIdentity);
    pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->body(), "3#4~2");
    auto posts = server->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/sdk/inter.aspx");
    EXPECT_EQ(posts[0].fields, kIdentity); // "dev&ice=1" stays one field, the empty value is kept
    std::lock_guard lock(logMutex);
    ASSERT_EQ(serverLog.size(), 1u);
    // The id "dev&ice=1" has 9 characters, of which the log shows the count and the last four,
    // "ce=1". The other fields appear in full, followed by the status and the reply.
    EXPECT_EQ(serverLog[0],
              "POST /sdk/inter.aspx id=\"<9 chars, ends ce=1>\" AppId=\"7856\" appver=\"\" osver=\"Linux 6\" "
              "model=\"PC x86\" appname=\"Skarvel\" language=\"ChineseSimplified\" -> 200 \"3#4~2\"");
}

TEST_F(Http, ServerLogNeverShowsTheWholeDeviceId) {
    struct Case {
        std::string id;
        std::string logged;
    };
    // Sixteen characters show their last four, while eight show only the count. The nine
    // characters of kIdentity's id already show an end, so the switch lies between eight and nine.
    const Case cases[] = {
        {"9f8e7d6c5b4a3f2e", "id=\"<16 chars, ends 3f2e>\""},
        {"a1b2c3d4", "id=\"<8 chars>\""}, // too short for its end to be shown
        {"", "id=\"\""},                  // not gathered: nothing to hide
    };
    serve();
    for (const auto& c : cases) {
        FormFields form = kIdentity;
        form[0].second = c.id;
        auto req = client().postForm(url("/sdk/banner.aspx"), form);
        pump(*req);
        ASSERT_FALSE(req->failed()) << req->errorText();
    }
    std::lock_guard lock(logMutex);
    ASSERT_EQ(serverLog.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The leading space and the AppId that follows pin the match to the whole id field, so
        // extra text around the masked form would fail the test.
        EXPECT_NE(serverLog[i].find(" " + cases[i].logged + " AppId=\"7856\""), std::string::npos)
            << serverLog[i];
        // Searching for an empty string succeeds at position 0, so the check that the id is absent
        // would fail for the empty case.
        if (!cases[i].id.empty()) {
            EXPECT_EQ(serverLog[i].find(cases[i].id), std::string::npos) << serverLog[i];
        }
    }
    EXPECT_EQ(server->posts().at(0).fields.at(0).second, "9f8e7d6c5b4a3f2e"); // the reply logic still sees it
}

TEST_F(Http, ThreePostsInOneStepAllComplete) {
    serve();
    auto banner = client().postForm(url("/sdk/banner.aspx"), kIdentity);
    auto inter = client().postForm(url("/sdk/inter.aspx"), kIdentity);
    auto reward = client().postForm(url("/sdk/reward.aspx"), kIdentity);
    EXPECT_EQ(client().inFlight(), 3u);
    // Each poll moves all three requests on, so the later pumps may find theirs already done.
    pump(*banner);
    pump(*inter);
    pump(*reward);
    // These are the replies the server gives with default options; inter differs from the other
    // two.
    EXPECT_EQ(banner->body(), "3");
    EXPECT_EQ(inter->body(), "3~1");
    EXPECT_EQ(reward->body(), "3");
    EXPECT_EQ(server->posts().size(), 3u);
}

TEST_F(Http, ErrorStatusIsAFailure) {
    AdConfigOptions o;
    o.status = 500;
    serve(o);
    auto req = client().postForm(url("/sdk/banner.aspx"), kIdentity);
    pump(*req);
    ASSERT_TRUE(req->isDone());
    // A reply did arrive, yet a status of 500 still makes the request fail. The status is kept, so
    // a caller can tell this from a connection that never opened, where it is 0.
    EXPECT_TRUE(req->failed());
    EXPECT_EQ(req->status(), 500);
    EXPECT_NE(req->errorText().find("500"), std::string::npos) << req->errorText();
}

TEST_F(Http, MalformedReplyIsDeliveredAsIs) {
    AdConfigOptions o;
    o.malformed = true;
    serve(o);
    auto req = client().postForm(url("/sdk/reward.aspx"), kIdentity);
    pump(*req);
    // The client judges the transfer and not the content, so whoever parses the list has to cope
    // with text like this.
    EXPECT_FALSE(req->failed());
    EXPECT_EQ(req->body(), "<html>not a list</html>");
}

TEST_F(Http, RefusedConnectionIsAFailure) {
    // No server is started in this test, so the port has no listener of the fixture's behind it.
    auto req = client().get("http://127.0.0.1:" + std::to_string(freePort()) + "/android/jsads1.aspx");
    pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->failed());
    EXPECT_EQ(req->status(), 0);
    EXPECT_FALSE(req->errorText().empty());
}

TEST_F(Http, OnlyHttpAndHttpsAreFetched) {
    // A refused scheme is reported like other failures: the caller still gets a request object,
    // which ends as failed with an empty body.
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        auto req = client().get(address);
        pump(*req);
        ASSERT_TRUE(req->isDone()) << address;
        EXPECT_TRUE(req->failed()) << address;
        EXPECT_TRUE(req->body().empty()) << address;
    }
}

TEST_F(Http, SlowServerNeverHoldsUpAPoll) {
    AdConfigOptions o;
    o.delayMs = 2000;
    serve(o);
    auto req = client().postForm(url("/sdk/banner.aspx"), kIdentity);
    client().poll();
    // poll() came back while the server still sits on its reply.
    EXPECT_FALSE(req->isDone());
    EXPECT_EQ(client().inFlight(), 1u);
    int polls = pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->body(), "3");
    // With sleeps of 2 ms, a delay of 2000 ms leaves room for up to about a thousand polls. A poll
    // that blocked until the reply came would leave only one or two, so 10 is a loose limit that
    // also holds on a slow machine.
    EXPECT_GT(polls, 10); // many frames ran while waiting
}

TEST_F(Http, TotalTimeOutComesFromTheSetting) {
    AdConfigOptions o;
    o.delayMs = 3000;
    serve(o);
    // Set before the first call of client(). The limit of 200 ms is far below the server's delay
    // of 3000 ms, so the time-out has to come first.
    rt.settings().set("http.timeout-ms", "200");
    auto req = client().get(url("/android/jsads1.aspx"));
    pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->failed());
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(req->errorText().find("imed out"), std::string::npos) << req->errorText();
}

TEST_F(Http, CancelEndsTheRequestAsFailed) {
    AdConfigOptions o;
    o.delayMs = 2000;
    serve(o);
    auto req = client().get(url("/android/jsads1.aspx"));
    client().poll();
    // Cancelling only marks the request; the next poll is what ends it and takes it out of the
    // in-flight count.
    req->cancel();
    client().poll();
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->failed());
    EXPECT_EQ(req->errorText(), "cancelled");
    EXPECT_EQ(client().inFlight(), 0u);
}

TEST_F(Http, RuntimeDrivesTheClientEveryFrame) {
    AdConfigOptions o;
    o.reward = "3#6#4";
    serve(o);
    // The runtime owns this client and polls it from step(), so the loop below has no poll of its
    // own. The fixture's client() stays unused here.
    HttpClient& http = rt.addSystem<HttpClient>(rt);
    auto req = http.postForm(url("/sdk/reward.aspx"), kIdentity);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int frames = 0;
    while (!req->isDone() && std::chrono::steady_clock::now() < giveUp) {
        rt.step(1.0f / 60);
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(req->isDone());
    EXPECT_EQ(req->body(), "3#6#4");
    EXPECT_GE(frames, 1);
}

TEST_F(Http, RequestsOutlivingTheClientEndAsFailed) {
    AdConfigOptions o;
    o.delayMs = 2000;
    serve(o);
    // Declared outside the block so that the request outlives its client. Destroying the client
    // has to finish the request, since no later poll could.
    std::shared_ptr<HttpRequest> req;
    {
        HttpClient local(rt);
        req = local.get(url("/android/jsads1.aspx"));
        local.poll();
    }
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->failed());
}

// Development server options ----------------------------------------------------------------------

TEST(AdConfigServerOptions, FlagsAndConfigFile) {
    AdConfigOptions o;
    std::string error;
    // Covers a value given as the next argument, a value joined with "=" and a flag that takes no
    // value.
    ASSERT_TRUE(parseAdConfigArgs({"--banner", "3", "--inter", "3~1", "--reward=3#6", "--port", "9000",
                                   "--delay-ms", "250", "--status", "503", "--malformed"},
                                  o, error))
        << error;
    EXPECT_EQ(o.banner, "3");
    EXPECT_EQ(o.inter, "3~1");
    EXPECT_EQ(o.reward, "3#6");
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.delayMs, 250);
    EXPECT_EQ(o.status, 503);
    EXPECT_TRUE(o.malformed);

    // In turn: a port that is not a number, a port above 65535, an unknown flag, a flag without
    // its value, and a word that is not a flag.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "x"},
                                         {"--port", "70000"},
                                         {"--nope", "1"},
                                         {"--banner"},
                                         {"stray"}}) {
        AdConfigOptions b;
        EXPECT_FALSE(parseAdConfigArgs(bad, b, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }

    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/adconfig-test-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    // In "inter = 3 ~2" the space before the "=" is dropped from the key, while the one after it
    // stays in the value. The space inside devpage is kept too.
    const std::string text = "# replies\nbanner=4#3\ninter = 3 ~2\ndevpage=https://x.example/a b\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    AdConfigOptions f;
    // The file sets banner to 4#3, but --banner comes after --config on the command line and
    // replaces it with 6.
    ASSERT_TRUE(parseAdConfigArgs({"--config", name, "--banner", "6"}, f, error)) << error;
    ::unlink(name);
    EXPECT_EQ(f.banner, "6");    // later flag wins
    EXPECT_EQ(f.inter, " 3 ~2"); // values are verbatim after "="
    EXPECT_EQ(f.devpage, "https://x.example/a b");
}

TEST_F(Http, TimeOutThatMeansNeverIsReplacedByTheDefault) {
    serve();
    // Neither zero nor a negative number is accepted as a time-out. The fetch still has to
    // succeed, and each rejected setting has to leave its own line in the log.
    rt.settings().set("http.timeout-ms", "0");
    rt.settings().set("http.connect-timeout-ms", "-5");
    auto req = client().get(url("/android/jsads1.aspx"));
    pump(*req);
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_TRUE(rt.log().contains("http.timeout-ms must be a positive number"));
    EXPECT_TRUE(rt.log().contains("http.connect-timeout-ms must be a positive number"));
}

TEST_F(Http, ServerServesStaticFilesWithTheWasmType) {
    sktest::TempDir dir;
    std::filesystem::create_directories(dir.file("web"));
    // The length is passed because the data contains zero bytes: without it the string would end
    // before its first character.
    sktest::writeFile(dir.file("web/game.wasm"), std::string("\0asm\1\0\0\0", 8));
    sktest::writeFile(dir.file("web/index.html"), "<html></html>");
    // Placed beside the served directory, not in it, so that a path with ".." would reach it if
    // the server followed such paths.
    sktest::writeFile(dir.file("secret.txt"), "private");
    AdConfigOptions o;
    o.serveDir = dir.file("web");
    o.devpage = "dev";
    serve(o);
    // A plain httplib client, because the test needs the response headers and is about the server,
    // not about HttpClient.
    httplib::Client c("127.0.0.1", server->port());
    auto wasm = c.Get("/game.wasm");
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->status, 200);
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(wasm->body.size(), 8u);
    auto escape = c.Get("/../secret.txt");
    ASSERT_TRUE(escape);
    EXPECT_NE(escape->status, 200);
    EXPECT_EQ(escape->body.find("private"), std::string::npos);
    auto config = c.Get("/android/jsads1.aspx"); // the protocol still answers
    ASSERT_TRUE(config);
    EXPECT_EQ(config->body, "dev");
}

TEST_F(Http, RepliesPastTheCapFailWithoutTheirBody) {
    struct Case {
        const char* name;
        sktest::Fault fault;
        bool fails;
    };
    const std::string atCap(kDefaultMaxReplyBytes, '3');
    // The cap is inclusive: 65536 bytes pass and 65537 fail. It counts unpacked bytes, as the gzip
    // case shows: its 16 KB on the wire would fit under the cap, but the 16 MB they unpack to do
    // not.
    const Case cases[] = {
        {"at the cap", sktest::Fault::reply(200, atCap), false},
        {"one byte past it", sktest::Fault::reply(200, atCap + "3"), true},
        {"10 MB", sktest::Fault::reply(200, std::string(10 << 20, '7')), true},
        // 16 KB on the wire that unpack to 16 MB.
        {"gzip bomb", sktest::Fault::reply(200, sktest::gzipOfZeros(16 << 20), {"Content-Encoding: gzip"}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sktest::FaultServer fs(c.fault);
        auto req = client().get(fs.baseUrl() + "/android/jsads1.aspx");
        pump(*req);
        ASSERT_TRUE(req->isDone());
        EXPECT_EQ(req->failed(), c.fails) << req->errorText();
        if (c.fails) {
            EXPECT_EQ(req->errorText(), "reply larger than 65536 bytes");
            // The part received before the cap was hit is dropped, so a caller can't mistake a
            // cut-off reply for a whole one.
            EXPECT_TRUE(req->body().empty());
        } else {
            EXPECT_EQ(req->body().size(), atCap.size());
        }
    }
}

TEST_F(Http, ReplyCapFollowsItsSetting) {
    rt.settings().set("http.max-reply-bytes", "4");
    // The reply is 5 bytes long, one more than the cap set above.
    sktest::FaultServer fs(sktest::Fault::reply(200, "3#3#3"));
    auto req = client().get(fs.baseUrl() + "/");
    pump(*req);
    EXPECT_EQ(req->errorText(), "reply larger than 4 bytes");
}

// The transfer thread -----------------------------------------------------------------------------

namespace {

/// Waits in real time, without polling any client, until the server has seen `n` requests.
/// Waits until the server has seen `n` requests; `again`, when given, is called while it has not, as
/// frames keep polling: a hand-over happens only when it gets the lock at once, so one call alone may
/// leave the requests for the next. Nothing is called after the server saw them, so no reply is
/// delivered by it.
bool serverSaw(const sktest::FaultServer& server, size_t n, const std::function<void()>& again = {}) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.requests().size() < n && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The count is read again after the sleep, so that again() is not called for requests that
        // arrived in the meantime.
        if (again && server.requests().size() < n) {
            again();
        }
    }
    // Counted once more, so a request that arrived just as the time ran out still counts.
    return server.requests().size() >= n;
}

/// Polls until the server has seen `n` requests.
bool handedOver(HttpClient& client, const sktest::FaultServer& server, size_t n) {
    // The first poll offers the requests to the transfer thread; the ones made while waiting cover
    // the case where it could not get the lock.
    client.poll();
    return serverSaw(server, n, [&] { client.poll(); });
}

} // namespace

TEST_F(Http, ARequestChangesOnlyInAPoll) {
    sktest::FaultServer fs(sktest::Fault::reply(200, "3"));
    auto req = client().get(fs.baseUrl() + "/android/jsads1.aspx");
    ASSERT_TRUE(handedOver(client(), fs, 1));                    // the request is with the transfer thread
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the reply is in, on the transfer thread
    // Even with the reply received, the request must look untouched until a poll. Code that runs
    // between two polls can therefore rely on its state staying the same.
    EXPECT_FALSE(req->isDone());
    EXPECT_EQ(client().inFlight(), 1u);
    pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->body(), "3");
}

TEST_F(Http, RequestsMadeInAFrameAreHandedOverBetweenFrames) {
    sktest::FaultServer fs(sktest::Fault::reply(200, "3"));
    auto req = client().get(fs.baseUrl() + "/android/jsads1.aspx");
    auto cancelled = client().get(fs.baseUrl() + "/android/jsads1.aspx");
    cancelled->cancel(); // in the frame that made it: never sent
    client().onBetweenFrames();
    // No poll: the transfer started between frames.
    ASSERT_TRUE(serverSaw(fs, 1, [&] { client().onBetweenFrames(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(req->isDone()); // the reply is in, and still delivered only by a poll
    // Cancelled requests follow the same rule: this one was never sent, but it is not done until a
    // poll says so.
    EXPECT_FALSE(cancelled->isDone());
    pump(*req);
    ASSERT_TRUE(req->isDone());
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->body(), "3");
    ASSERT_TRUE(cancelled->isDone());
    EXPECT_EQ(cancelled->errorText(), "cancelled");
    // Later requests of a front-end that calls betweenFrames only now and then still go out: the poll
    // that hands them over leaves the wake-up owed, and the next poll makes it.
    auto later = client().get(fs.baseUrl() + "/android/jsads1.aspx");
    pump(*later);
    EXPECT_EQ(later->body(), "3");
    // The two are req and later; the cancelled request never reached the server.
    EXPECT_EQ(fs.requests().size(), 2u);
}

TEST_F(Http, CancelWinsAtEveryStageOfTheTransfer) {
    struct Case {
        const char* name;
        sktest::Fault fault;
        bool handedOver;  ///< polled once before the cancel
        bool replyIsBack; ///< the server has answered before the cancel
    };
    // The cancel wins even in the last case, where a good reply is already waiting: the request
    // ends as "cancelled" with an empty body.
    const Case cases[] = {
        {"before it was handed over", sktest::Fault::reply(200, "3"), false, false},
        {"while the server sits on it", sktest::Fault::of(sktest::Fault::Kind::Silent), true, false},
        {"after its reply came back, before a poll delivered it", sktest::Fault::reply(200, "3"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sktest::FaultServer fs(c.fault);
        auto req = client().get(fs.baseUrl() + "/android/jsads1.aspx");
        if (c.handedOver) {
            ASSERT_TRUE(handedOver(client(), fs, 1));
        }
        if (c.replyIsBack) {
            // Gives the reply time to come back without a poll that would deliver it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        req->cancel();
        client().poll();
        ASSERT_TRUE(req->isDone());
        EXPECT_TRUE(req->failed());
        EXPECT_EQ(req->errorText(), "cancelled");
        EXPECT_TRUE(req->body().empty());
        EXPECT_EQ(client().inFlight(), 0u);
        for (int i = 0; i < 20;
             ++i) { // later polls change nothing, and a request never handed over is never sent
            client().poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(req->errorText(), "cancelled");
        // One request if it was handed over before the cancel, none if not. The twenty polls above
        // give a wrongly kept request the chance to go out.
        EXPECT_EQ(fs.requests().size(), c.handedOver ? 1u : 0u);
    }
}

TEST_F(Http, ShutDownStopsTransfersInFlightWithoutWaitingForThem) {
    sktest::FaultServer silent(sktest::Fault::of(sktest::Fault::Kind::Silent));
    // Raised to a minute so that a client that waited for its transfers would clearly overrun the
    // 10 s limit below.
    rt.settings().set("http.timeout-ms", "60000");
    std::vector<std::shared_ptr<HttpRequest>> requests;
    std::chrono::steady_clock::time_point shutDown;
    {
        HttpClient local(rt);
        for (int i = 0; i < 3; ++i) {
            requests.push_back(local.postForm(silent.baseUrl() + "/sdk/banner.aspx", kIdentity));
        }
        ASSERT_TRUE(handedOver(local, silent, 3));
        // Last statement of the block, so the time measured is that of the client's destructor.
        shutDown = std::chrono::steady_clock::now();
    }
    // Far below the 60 s the transfers would otherwise have waited.
    EXPECT_LT(std::chrono::steady_clock::now() - shutDown, std::chrono::seconds(10));
    for (const auto& req : requests) {
        ASSERT_TRUE(req->isDone());
        EXPECT_TRUE(req->failed());
        EXPECT_EQ(req->errorText(), "client shut down");
    }
}

TEST(HttpRuntimes, SeveralRuntimesInOneProcessEachGetTheirOwnReplies) {
    sktest::FaultServer one(sktest::Fault::reply(200, "1"));
    sktest::FaultServer two(sktest::Fault::reply(200, "2"));
    sktest::FaultServer silent(sktest::Fault::of(sktest::Fault::Kind::Silent));
    // Held by pointer so that it can be destroyed in the middle of the test, while the second
    // runtime lives on.
    auto first = std::make_unique<Runtime>(RuntimeOptions{.echoLog = false});
    Runtime second({.echoLog = false});
    HttpClient& a = first->addSystem<HttpClient>(*first);
    HttpClient& b = second.addSystem<HttpClient>(second);
    auto fromOne = a.get(one.baseUrl() + "/");
    auto fromTwo = b.get(two.baseUrl() + "/");
    auto left = a.get(silent.baseUrl() + "/");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((!fromOne->isDone() || !fromTwo->isDone()) && std::chrono::steady_clock::now() < giveUp) {
        first->step(1.f / 60);
        second.step(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(fromOne->body(), "1");
    EXPECT_EQ(fromTwo->body(), "2");

    // One runtime shuts down with a transfer in flight; the other goes on fetching.
    ASSERT_TRUE(serverSaw(silent, 1));
    // Destroys the runtime together with the client it owns. The request in left is shared, so its
    // error can still be read afterwards.
    first.reset();
    EXPECT_EQ(left->errorText(), "client shut down");
    auto again = b.get(one.baseUrl() + "/");
    // Uses the same deadline as the first loop, so the 15 s cover both fetches together.
    while (!again->isDone() && std::chrono::steady_clock::now() < giveUp) {
        second.step(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(again->body(), "1");
}
