// The transport under the API: idle keep-alive connections and slow senders never stop the answers,
// the head time-out ends a slow sender, the connection cap answers 503, a client that waits for
// "100 Continue" gets it, and HTTPS with the service's own certificate.
#include "ServiceTestSupport.h"

#include "service/Service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sk::service {
namespace {

// Connects to the loopback address with a blocking socket. The caller owns the descriptor and
// closes it; -1 means the connection failed and nothing is left open.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// What the peer sends within `ms`, until it closes; `closed` tells whether it did.
std::string readFor(int fd, int ms, bool* closed = nullptr) {
    std::string out;
    // One deadline for the whole call. The time left is worked out anew in each round, so a peer
    // that sends a byte now and then cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (closed) {
        *closed = false;
    }
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return out;
        }
        pollfd p{fd, POLLIN, 0};
        // Both a time-out and a poll error return what has arrived so far, with closed still
        // false.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return out;
        }
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // An orderly close gives 0 and a reset gives -1; both count as the peer having closed.
        if (n <= 0) {
            if (closed) {
                *closed = true;
            }
            return out;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

class HttpServerTest : public ::testing::Test {
protected:
    // Takes the config by value and overwrites the port, database, threads, workers and address
    // limit, so a test sets only the fields it is about; a value given for one of these is lost.
    void start(ServiceConfig c) {
        c.port = 0;
        c.db = "sqlite:" + dir.path() + "/service.db";
        c.threads = 2;
        c.workers = 0;
        c.addressPerSecond = 0;
        service = std::make_unique<Service>(c, std::make_shared<test::TestReplayCheck>(), nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        port = service->port();
    }
    // Declared before the service and so destroyed after it: the database file lies in this
    // directory and must outlast the service that has it open.
    test::TempDir dir;
    std::unique_ptr<Service> service;
    int port = 0;
};

TEST_F(HttpServerTest, IdleConnectionsAndSlowSendersNeverStopTheAnswers) {
    ServiceConfig c;
    c.headTimeoutSeconds = 2;
    start(c);
    std::vector<int> idle;
    // With only two service threads, 300 silent connections would block every answer if a
    // connection held a thread while it waits.
    for (int i = 0; i < 300; ++i) {
        idle.push_back(connectTo(port));
        ASSERT_GE(idle.back(), 0);
    }
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(connectTo(port));
        ASSERT_GE(slow.back(), 0);
        // The first byte starts the head time-out; the idle connections above send none and stay
        // open.
        ASSERT_EQ(::send(slow.back(), "G", 1, MSG_NOSIGNAL), 1);
    }
    // The slow senders go on one byte at a time while others are answered.
    std::atomic<bool> stop{false};
    // Sends 24 characters at 150 ms each, about 3.6 s, which runs past the 2 s time-out. The empty
    // line that ends a head is never sent, so no request is completed. MSG_NOSIGNAL is needed
    // because writing to a connection the server has closed would otherwise end the test program
    // with SIGPIPE.
    std::thread dribble([&] {
        const char* rest = "ET /v1/health HTTP/1.1\r\n";
        for (int k = 0; !stop && rest[k]; ++k) {
            for (int fd : slow) {
                ::send(fd, rest + k, 1, MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(test::httpRequest(port, "GET", "/v1/health").status, 200) << "request " << i;
        ASSERT_EQ(test::httpRequest(port, "GET", "/v1/boards/Best%20Score/top").status, 200);
    }
    // The 300 idle and 20 slow connections are all still open, so the 80 requests above have to be
    // through before the time-out starts to cut off the slow ones.
    EXPECT_GE(service->openConnections(), 320);
    // The head time-out (2 s from the first byte) ends every slow sender, answered or not.
    for (int fd : slow) {
        bool closed = false;
        readFor(fd, 6000, &closed);
        EXPECT_TRUE(closed) << "a slow sender is cut off";
    }
    // The thread is joined before the sockets are closed, since it still sends on them and a
    // closed descriptor's number can be given to another connection.
    stop = true;
    dribble.join();
    for (int fd : slow) {
        ::close(fd);
    }
    for (int fd : idle) {
        ::close(fd);
    }
}

TEST_F(HttpServerTest, ConnectionsPastTheCapAreAnswered503AndTheCapFreesAgain) {
    ServiceConfig c;
    c.maxConnections = 5;
    start(c);
    std::vector<int> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(connectTo(port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // accepted by now
    // The sixth connection still succeeds at the TCP level; the refusal is an HTTP answer, sent
    // although the client has asked nothing, followed by the close.
    const int extra = connectTo(port);
    ASSERT_GE(extra, 0);
    bool closed = false;
    const std::string reply = readFor(extra, 3000, &closed);
    EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
    EXPECT_NE(reply.find("\"busy\""), std::string::npos);
    EXPECT_TRUE(closed);
    ::close(extra);
    for (int fd : held) {
        ::close(fd);
    }
    // Gives the server time to notice that the five were closed and to take them off its count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(test::httpRequest(port, "GET", "/v1/health").status, 200);
}

TEST_F(HttpServerTest, SlowSendersOfLargeBodiesCannotHoldMoreThanTheBodyMemory) {
    ServiceConfig c;
    // Two bodies of 340000 make 680000 and fit; a third would make 1020000. Each sender delivers
    // only the first few bytes, so what counts is the declared length and not what has arrived.
    c.maxBodyMemory = 700'000; // room for two of these bodies at once, not three
    start(c);
    const std::string head = "POST /v1/boards/Best%20Score/submissions HTTP/1.1\r\nHost: x\r\n"
                             "Content-Length: 340000\r\n\r\n{\"run_id\":";
    std::vector<int> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(connectTo(port));
        ::send(senders.back(), head.data(), head.size(), MSG_NOSIGNAL);
        // The pause makes the order of arrival certain, so it is the third sender that finds no
        // room.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // No answer within the time means the server has accepted the head and is waiting for the rest
    // of the body.
    EXPECT_EQ(readFor(senders[0], 300), "") << "still being received";
    EXPECT_EQ(readFor(senders[1], 300), "");
    const std::string third = readFor(senders[2], 2000);
    EXPECT_EQ(third.rfind("HTTP/1.1 503", 0), 0u) << third;
    EXPECT_NE(third.find("\"busy\""), std::string::npos);
    // The memory comes back when a sender goes: a new large body is taken again.
    ::close(senders[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // With the first sender gone, one body of 340000 remains and this one brings the sum to 680000
    // again. Silence once more means it was taken, where a refusal would have sent a 503.
    const int next = connectTo(port);
    ::send(next, head.data(), head.size(), MSG_NOSIGNAL);
    EXPECT_EQ(readFor(next, 500), "");
    ::close(next);
    ::close(senders[1]);
    ::close(senders[2]);
    EXPECT_EQ(test::httpRequest(port, "GET", "/v1/health").status, 200);
}

TEST_F(HttpServerTest, KeepAliveRequestsAndAClientWaitingForContinue) {
    start(ServiceConfig{});
    const int fd = connectTo(port);
    // Announces two bytes of body but holds them back until the interim answer has come. A server
    // that did not send it would leave both sides waiting.
    const std::string head =
        "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // The connection stays open, so this call lasts its full 2 s even when the answer comes at
    // once.
    const std::string cont = readFor(fd, 2000);
    EXPECT_EQ(cont.rfind("HTTP/1.1 100 Continue", 0), 0u) << cont;
    ASSERT_EQ(::send(fd, "{}", 2, MSG_NOSIGNAL), 2);
    const std::string created = readFor(fd, 1000);
    EXPECT_NE(created.find("HTTP/1.1 201"), std::string::npos) << created;
    // The same connection goes on: two requests in one write, two answers.
    const std::string two =
        "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\nGET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(fd, two.data(), two.size(), MSG_NOSIGNAL);
    std::string answers = readFor(fd, 1000);
    std::size_t count = 0;
    // Counts status lines by searching on from one past the last hit, as both answers may arrive
    // in one read.
    for (auto at = answers.find("HTTP/1.1 200"); at != std::string::npos;
         at = answers.find("HTTP/1.1 200", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u) << answers;
    // Garbage gets a JSON 400 and the connection ends.
    ::send(fd, "BLAH\r\n\r\n", 8, MSG_NOSIGNAL);
    bool closed = false;
    const std::string bad = readFor(fd, 2000, &closed);
    EXPECT_EQ(bad.rfind("HTTP/1.1 400", 0), 0u) << bad;
    EXPECT_NE(bad.find("\"bad_request\""), std::string::npos);
    EXPECT_TRUE(closed);
    ::close(fd);
}

TEST_F(HttpServerTest, ServesHttpsWithItsOwnCertificate) {
    ServiceConfig c;
    c.tlsDir = dir.path() + "/tls";
    start(c);
    EXPECT_EQ(service->baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    ASSERT_FALSE(service->certificatePath().empty());

    namespace beast = boost::beast;
    namespace http = beast::http;
    namespace ssl = boost::asio::ssl;
    boost::asio::io_context ioc;
    ssl::context ctx(ssl::context::tls_client);
    // The service's certificate is its own, so the client is told to trust that file. With
    // verify_peer set, a handshake against any other certificate fails.
    ctx.load_verify_file(service->certificatePath());
    ctx.set_verify_mode(ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
    stream.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    beast::get_lowest_layer(stream).connect(boost::asio::ip::tcp::endpoint(
        boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    // These calls are the forms that throw on an error, so a certificate that is not accepted
    // fails the test here.
    stream.handshake(ssl::stream_base::client);
    http::request<http::empty_body> req(http::verb::get, "/v1/health", 11);
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    EXPECT_EQ(res.result_int(), 200u);
    EXPECT_NE(res.body().find("\"ok\""), std::string::npos);
    // Plain HTTP to the HTTPS port gets no answer.
    EXPECT_EQ(test::httpRequest(port, "GET", "/v1/health").status, 0);
}

} // namespace
} // namespace sk::service
