// The client checks certificates and host names: a local TLS server with a freshly made certificate
// for "localhost" is refused until that certificate is trusted, and even then only under its name.

#include "platform/services/HttpClient.h"

#include "TempDir.h"
#include "support/FaultServer.h"
#include "support/TestCertificate.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace sk;
using sktest::TestCertificate;

namespace {

// Each test gets a TLS server of its own on a loopback port and a client that trusts nothing
// beyond its defaults until the test sets http.ca-file. Members are destroyed in reverse order of
// declaration, so the client would go before the Runtime it was built on even without the reset in
// TearDown.
class Https : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(certificate.key, nullptr);
        server = std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key);
        ASSERT_TRUE(server->is_valid());
        server->Get("/android/jsads1.aspx", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        // One request per connection: every fetch opens a connection of its own and checks the peer.
        server->set_keep_alive_max_count(1);
        // The system picks a free port, so parallel runs do not collide. Binding happens here
        // rather than in the thread, so the port is known before any test builds a URL from it.
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // listen_after_bind blocks until stop() is called, which is why it needs a thread.
        thread = std::thread([this] { server->listen_after_bind(); });
        // Waits for the accept loop to run: a stop() that came before it could be lost, and the
        // join in TearDown would then wait for ever. The limit keeps a server that does not start
        // from hanging the test.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server->is_running() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        rt.settings().useEnvironment(false);
    }
    // stop() makes listen_after_bind return, which lets the join finish. The join cannot be left
    // out, as destroying a joinable std::thread ends the process.
    void TearDown() override {
        client.reset(); // closes kept-alive connections so the server can stop at once
        server->stop();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Drives the client by polling on the test's own thread. After 15 seconds the request is
    // returned unfinished, so callers assert isDone() before they look at the outcome.
    std::shared_ptr<HttpRequest> fetch(const std::string& host) {
        auto req = client->get("https://" + host + ":" + std::to_string(port) + "/android/jsads1.aspx");
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!req->isDone() && std::chrono::steady_clock::now() < giveUp) {
            client->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return req;
    }

    TestCertificate certificate;
    sktest::TempDir dir;
    Runtime rt{{.echoLog = false}};
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>(rt);
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    // Stays 0 until SetUp has bound the server.
    int port = 0;
};

} // namespace

// No http.ca-file is set here, so nothing vouches for the freshly made certificate. The body must
// be empty as well: the answer "secure" may not leak out of a refused connection.
TEST_F(Https, UnknownCertificateIsRefused) {
    auto req = fetch("localhost");
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->failed());
    EXPECT_TRUE(req->body().empty());
    EXPECT_FALSE(req->errorText().empty());
}

TEST_F(Https, TrustedCertificateWorksOnlyUnderItsName) {
    certificate.writePem(dir.file("ca.pem"));
    // The client already exists at this point, so the setting has to take effect after
    // construction.
    rt.settings().set("http.ca-file", dir.file("ca.pem"));
    auto good = fetch("localhost");
    ASSERT_TRUE(good->isDone());
    EXPECT_FALSE(good->failed()) << good->errorText();
    EXPECT_EQ(good->body(), "secure");

    // Same server, port and trusted certificate as before; only the host in the URL differs, so a
    // failure here comes from the name check alone.
    auto wrongName = fetch("127.0.0.1"); // the certificate names localhost only
    ASSERT_TRUE(wrongName->isDone());
    EXPECT_TRUE(wrongName->failed());
}

TEST_F(Https, CaFileIsReadOnceNotForEachConnection) {
    certificate.writePem(dir.file("ca.pem"));
    rt.settings().set("http.ca-file", dir.file("ca.pem"));
    auto first = fetch("localhost");
    ASSERT_TRUE(first->isDone());
    EXPECT_FALSE(first->failed()) << first->errorText();
    // The file is gone, yet the next connection still verifies the server: the store was kept.
    ASSERT_TRUE(std::filesystem::remove(dir.file("ca.pem")));
    // The server allows one request per connection, so this fetch cannot ride on the first one's
    // verified connection.
    auto second = fetch("localhost");
    ASSERT_TRUE(second->isDone());
    EXPECT_FALSE(second->failed()) << second->errorText();
    EXPECT_EQ(second->body(), "secure");
}

// Covers both targets a redirect from HTTPS can have: a plain one must fail, a secure one must be
// followed.
TEST_F(Https, RedirectsFromHttpsStayOnHttps) {
    certificate.writePem(dir.file("ca.pem"));
    rt.settings().set("http.ca-file", dir.file("ca.pem"));
    sktest::FaultServer plain(sktest::Fault{});
    server->Post("/to-plain", [&](const httplib::Request&, httplib::Response& res) {
        // 307 keeps the method and the body, so a client that followed it would post the form
        // again, this time unencrypted. A 302 would usually turn into a GET and hide that.
        res.status = 307;
        res.set_header("Location", plain.baseUrl() + "/sdk/banner.aspx");
    });
    server->Get("/to-secure", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "https://localhost:" + std::to_string(port) + "/android/jsads1.aspx");
    });
    const std::string base = "https://localhost:" + std::to_string(port);

    // Both requests are started before the first poll, so one loop drives them side by side and
    // ends when the slower one is done.
    auto downgrade = client->postForm(base + "/to-plain", {{"id", "secret"}});
    auto secure = client->get(base + "/to-secure");
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((!downgrade->isDone() || !secure->isDone()) && std::chrono::steady_clock::now() < giveUp) {
        client->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(downgrade->isDone());
    EXPECT_TRUE(downgrade->failed());
    EXPECT_TRUE(plain.requests().empty()); // the form never went out in clear text
    ASSERT_TRUE(secure->isDone());
    EXPECT_FALSE(secure->failed()) << secure->errorText();
    EXPECT_EQ(secure->body(), "secure");
}

TEST_F(Https, PlainRequestRedirectedToHttpsStillChecksTheCertificate) {
    // A plain request reads no certificates up front; the redirected connection is verified all the same.
    httplib::Server plain;
    plain.Get("/to-secure", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "https://localhost:" + std::to_string(port) + "/android/jsads1.aspx");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(plainPort, 0);
    std::thread plainThread([&] { plain.listen_after_bind(); });
    // Does what fetch() does, but starts at the plain server, so TLS comes into play only after
    // the redirect.
    auto fetchPlain = [&] {
        auto req = client->get("http://127.0.0.1:" + std::to_string(plainPort) + "/to-secure");
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!req->isDone() && std::chrono::steady_clock::now() < giveUp) {
            client->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return req;
    };

    auto untrusted = fetchPlain();
    // The same client has just failed without this file. The second fetch shows that an earlier
    // refusal does not fix the set of trusted certificates.
    certificate.writePem(dir.file("ca.pem"));
    rt.settings().set("http.ca-file", dir.file("ca.pem"));
    auto trusted = fetchPlain();
    // The plain server is stopped and joined before the checks below, because a failing ASSERT
    // returns at once and would destroy a thread that is still joinable.
    plain.stop();
    plainThread.join();

    ASSERT_TRUE(untrusted->isDone());
    EXPECT_TRUE(untrusted->failed());
    EXPECT_TRUE(untrusted->body().empty());
    ASSERT_TRUE(trusted->isDone());
    EXPECT_FALSE(trusted->failed()) << trusted->errorText();
    EXPECT_EQ(trusted->body(), "secure");
}
