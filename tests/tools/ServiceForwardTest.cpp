// The page's server hands the game service's requests on: method, path and query, body and the headers
// the service reads go there; status, body and Retry-After come back; a service that is gone is a 502
// in the service's error form, and the page's own routes are untouched.

#include "tools/adconfig-server/AdConfigServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

using namespace sk;

namespace {

/// Answers every /v1/ request with what it received.
class EchoService {
public:
    EchoService() {
        auto echo = [](const httplib::Request& q, httplib::Response& r) {
            r.status = q.path == "/v1/limited" ? 429 : 201;
            if (r.status == 429) {
                r.set_header("Retry-After", "9");
            }
            r.set_content(q.method + " " + q.target + " auth=" + q.get_header_value("Authorization") +
                              " type=" + q.get_header_value("Content-Type") +
                              " cookie=" + q.get_header_value("Cookie") +
                              " from=" + q.get_header_value("X-Forwarded-For") + " body=" + q.body,
                          "application/json");
        };
        m_server.Get("/v1/.*", echo);
        m_server.Post("/v1/.*", echo);
        m_server.Put("/v1/.*", echo);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~EchoService() { stop(); }
    void stop() {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

TEST(ServiceForward, RequestsGoOnToTheServiceAndItsAnswersComeBack) {
    EchoService service;
    AdConfigOptions o;
    o.port = 0;
    o.service = service.baseUrl();
    AdConfigServer page(o, [](const std::string&) {});
    ASSERT_GT(page.start(), 0);
    httplib::Client c("127.0.0.1", page.port());

    auto put = c.Put("/v1/players/me/name",
                     {{"Authorization", "Bearer a.b"}, {"Cookie", "x=1"}, {"X-Forwarded-For", "6.6.6.6"}},
                     R"({"name":"Ace"})", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 201);
    EXPECT_EQ(
        put->body,
        R"(PUT /v1/players/me/name auth=Bearer a.b type=application/json cookie= from=127.0.0.1 body={"name":"Ace"})");

    auto get = c.Get("/v1/boards/Best%20Score/top?period=week&limit=10");
    ASSERT_TRUE(get);
    EXPECT_EQ(
        get->body,
        "GET /v1/boards/Best%20Score/top?period=week&limit=10 auth= type= cookie= from=127.0.0.1 body=");

    auto limited = c.Post("/v1/limited", "{}", "application/json");
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->get_header_value("Retry-After"), "9");

    // The configuration routes stay the page server's own.
    auto config = c.Post("/sdk/banner.aspx", "id=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->body, "3");

    service.stop();
    auto gone = c.Post("/v1/players", "{}", "application/json");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 502);
    EXPECT_NE(gone->body.find("\"code\":\"unavailable\""), std::string::npos);
}
