// The development server against clients that hold on: idle connections, senders of a byte at a time,
// posts too large to keep or to log. None of them keeps a normal request from its answer.

#include "tools/adconfig-server/AdConfigServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sk;

namespace {

/// A TCP connection to the server that the test drives by hand.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SlowClients : public ::testing::Test {
protected:
    void SetUp() override {
        AdConfigOptions o;
        o.port = 0;
        server = std::make_unique<AdConfigServer>(o, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
        ASSERT_GT(server->start(), 0);
    }
    void TearDown() override {
        for (int fd : held) {
            ::close(fd);
        }
        server.reset();
    }
    httplib::Result post(const std::string& body, const char* type = "application/x-www-form-urlencoded") {
        httplib::Client c("127.0.0.1", server->port());
        c.set_connection_timeout(3);
        c.set_read_timeout(3);
        return c.Post("/sdk/banner.aspx", body, type);
    }

    std::unique_ptr<AdConfigServer> server;
    std::vector<int> held;
    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(SlowClients, IdleConnectionsAndSlowSendersStarveNoOne) {
    // 120 connections that never send, and 40 that send a request head a byte every half second, all
    // open before the normal request: it is answered while they hang on.
    for (int i = 0; i < 120; ++i) {
        const int fd = connectTo(server->port());
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(connectTo(server->port()));
        ASSERT_GE(slow.back(), 0);
        held.push_back(slow.back());
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const std::string head = "POST /sdk/banner.aspx HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (size_t i = 0; !stop; ++i) {
            for (int fd : slow) {
                ::send(fd, &head[i % head.size()], 1, MSG_NOSIGNAL);
            }
            for (int t = 0; t < 50 && !stop; ++t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto res = post("id=abc&AppId=x");
    stop = true;
    trickle.join();
    ASSERT_TRUE(res) << "no answer while idle and slow connections were open";
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "3");
}

TEST_F(SlowClients, LargePostsAreRefusedAndNothingIsLoggedPastAShortPrefix) {
    // A body of any type past the cap is refused before it is kept.
    for (const char* type : {"application/octet-stream", "text/plain", "application/x-www-form-urlencoded"}) {
        const auto big = post("id=" + std::string(2 * 1024 * 1024, 'a'), type);
        ASSERT_TRUE(big) << type;
        EXPECT_EQ(big->status, 413) << type;
    }
    // Under the cap: answered, and logged as a prefix with the length of the rest.
    const auto field = post("id=x&AppId=" + std::string(6 * 1024, 'b'));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->status, 200);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_LT(line.size(), 400u) << line.substr(0, 80);
    }
    EXPECT_NE(lines.back().find("more bytes)"), std::string::npos) << lines.back().substr(0, 80);
}
