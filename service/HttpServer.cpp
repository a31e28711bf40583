/*
 * Accepts TCP connections, over TLS when a certificate is set, and answers their HTTP requests
 * through the Api. Impl holds what connections share: the I/O context run by a few threads, the
 * connection count and the total of reserved body bytes. Each connection is a Session that moves
 * from callback to callback: wait for a byte, read the head, check limits, read the body, answer,
 * then wait again or close. The pending callback holds a shared pointer to its Session, so a
 * Session with nothing pending is destroyed and gives back its share of the counters.
 */
#include "service/HttpServer.h"

#include "service/Periods.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace sk::service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

constexpr std::size_t kHeaderLimit = 8 * 1024;
// Only enough to notice that a request has begun; the header read goes on from the bytes already
// in the buffer.
constexpr std::size_t kFirstRead = 1024;
constexpr int kWriteTimeoutSeconds = 30;

const char* statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 503:
        return "Service Unavailable";
    default:
        return "";
    }
}

} // namespace

struct HttpServer::Impl {
    Impl(Api& a, HttpServerOptions o, LogFn rl, LogFn l)
        : api(a), options(std::move(o)), requestLog(std::move(rl)), log(std::move(l)),
          ioc(options.threads > 0 ? options.threads : 1), acceptor(ioc), retryTimer(ioc) {}

    // What the connections use comes first: the I/O context, destroyed before it, ends them.
    Api& api;
    HttpServerOptions options;
    LogFn requestLog;
    LogFn log;
    // Raised in onAccept and lowered in ~Session, which may run on different threads.
    std::atomic<int> connections{0};
    std::atomic<std::int64_t> bodyBytes{0}; ///< reserved by bodies being received
    std::optional<ssl::context> tls;
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    std::vector<std::thread> threads;
    // Stays -1 until start() has bound the socket.
    int port = -1;
    bool inUse = false;

    void accept();
    void onAccept(error_code ec, tcp::socket socket);
};

namespace {

/// One connection. `Stream` is a beast::tcp_stream or an ssl_stream over one.
template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    // The extra arguments build the stream: a socket alone for plain HTTP, a socket and the TLS
    // context for TLS.
    template <class... Args>
    Session(HttpServer::Impl& server, std::string remote, Args&&... args)
        : m_server(server), m_stream(std::forward<Args>(args)...), m_remote(std::move(remote)) {}

    // A connection that ends while its body is still arriving, or after that body was refused,
    // still holds its reservation; it is given back here.
    ~Session() {
        release();
        --m_server.connections;
    }

    // Kept apart from the constructor because shared_from_this needs a shared_ptr that already
    // owns the object. The dispatch moves the first step onto the connection's own strand.
    void run() {
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

private:
    auto& lowest() { return beast::get_lowest_layer(m_stream); }

    void begin() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            waitForRequest();
        } else {
            // The handshake gets the head time-out, so a client that connects and never completes
            // it does not hold a connection for longer.
            lowest().expires_after(std::chrono::seconds(m_server.options.headTimeoutSeconds));
            m_stream.async_handshake(ssl::stream_base::server,
                                     [self = this->shared_from_this()](error_code ec) {
                                         if (ec) {
                                             return self->close();
                                         }
                                         self->waitForRequest();
                                     });
        }
    }

    /// Between requests a connection waits as long as the idle time-out for a first byte; from there
    /// the head time-out runs.
    void waitForRequest() {
        // A client may send its next request before reading the last answer, and those bytes are
        // then here already. Waiting for another byte could stall until the idle time-out.
        if (m_buffer.size() > 0) {
            return readHead();
        }
        lowest().expires_after(std::chrono::seconds(m_server.options.idleTimeoutSeconds));
        m_stream.async_read_some(m_buffer.prepare(kFirstRead),
                                 [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                     if (ec) {
                                         return self->close();
                                     }
                                     self->m_buffer.commit(n);
                                     self->readHead();
                                 });
    }

    void readHead() {
        // A parser reads one message, so each request gets a new one.
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        // No cap yet: the route's cap is set once its head is read (before any body byte is).
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        lowest().expires_after(std::chrono::seconds(m_server.options.headTimeoutSeconds));
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(error_code ec) {
        // The logged duration runs from here: it covers the body's arrival and the handling, but
        // not the wait for the request or the reading of its head.
        m_started = std::chrono::steady_clock::now();
        if (ec == http::error::header_limit) {
            return fail(431, "too_large", "the request's head is too large");
        }
        // The client has left or gone silent, so the connection closes without an answer.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted) {
            return close();
        }
        if (ec) {
            return fail(400, "bad_request", "the request cannot be read");
        }
        auto& req = m_parser->get();
        const std::size_t limit = m_server.api.bodyLimit(toView(req.method_string()), toView(req.target()),
                                                         toView(req[http::field::content_encoding]));
        const auto length = m_parser->content_length();
        // A declared length over the cap is refused before any of the body is read or reserved. A
        // chunked body declares none; for that one the parser's own limit, set next, ends the read
        // with body_limit.
        if (length && *length > limit) {
            return fail(413, "too_large", "the body is larger than this route takes");
        }
        m_parser->body_limit(limit);
        // A request without a body is complete already and reserves nothing.
        if (m_parser->is_done()) {
            return respond();
        }
        // Memory for the body is reserved before it is read (a chunked body may reach the route's cap).
        const auto reserve = static_cast<std::int64_t>(length ? *length : limit);
        // fetch_add returns the old total, so adding `reserve` gives the new one. Adding first and
        // undoing on failure keeps two threads from both claiming the same free space. With a
        // maximum of 100 and 70 taken, a request for 40 makes 110, is put back to 70 and gets a
        // 503.
        if (m_server.bodyBytes.fetch_add(reserve) + reserve > m_server.options.maxBodyMemory) {
            m_server.bodyBytes.fetch_sub(reserve);
            return fail(503, "busy", "the service is receiving too much at once; try again later");
        }
        // Set only once the claim has held, so release() never gives back bytes that the refusal
        // above returned already.
        m_reserved = reserve;
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            // A client that waits for leave to send its body gets it at once.
            auto cont =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            // The callback below also holds `cont`, since async_write keeps just a reference to
            // the message and it must live until the write ends.
            lowest().expires_after(std::chrono::seconds(kWriteTimeoutSeconds));
            return http::async_write(m_stream, *cont,
                                     [self = this->shared_from_this(), cont](error_code e, std::size_t) {
                                         if (e) {
                                             return self->close();
                                         }
                                         self->readBody();
                                     });
        }
        readBody();
    }

    void readBody() {
        // The timer is set once for the whole body, so a slow trickle of bytes does not extend it.
        lowest().expires_after(std::chrono::seconds(m_server.options.bodyTimeoutSeconds));
        http::async_read(
            m_stream, m_buffer, *m_parser, [self = this->shared_from_this()](error_code ec, std::size_t) {
                if (ec == http::error::body_limit) {
                    return self->fail(413, "too_large", "the body is larger than this route takes");
                }
                if (ec == beast::error::timeout || ec == net::error::eof ||
                    ec == http::error::end_of_stream || ec == net::error::connection_reset ||
                    ec == http::error::partial_message) {
                    return self->close();
                }
                if (ec) {
                    return self->fail(400, "bad_request", "the request's body cannot be read");
                }
                self->respond();
            });
    }

    static std::string_view toView(beast::string_view s) { return {s.data(), s.size()}; }

    void release() {
        // Zeroing the amount makes a second call harmless: respond() releases early and the
        // destructor calls this again.
        if (m_reserved) {
            m_server.bodyBytes.fetch_sub(m_reserved);
            m_reserved = 0;
        }
    }

    void respond() {
        auto& req = m_parser->get();
        const std::string_view method = toView(req.method_string());
        const std::string_view target = toView(req.target());
        // The request's fields are views into the parser's message, so the parser has to stay
        // until handle() returns. The call runs on an I/O thread and occupies it for that long.
        ApiRequest r{method,
                     target,
                     toView(req[http::field::authorization]),
                     req.body(),
                     m_remote,
                     toView(req["X-Forwarded-For"]),
                     toView(req[http::field::content_encoding]),
                     toView(req["X-Batch-Id"])};
        ApiResponse out = m_server.api.handle(r);
        // Whatever is still needed from the request is copied out here, because `req`, `method`
        // and `target` all point into the parser that is reset below.
        const bool keepAlive = req.keep_alive();
        const unsigned version = req.version();
        const std::string route = Api::routeName(method, target);
        m_parser.reset(); // the body's memory goes back before the answer is written
        release();
        send(std::move(out), keepAlive, version, route);
    }

    /// Answers a request that could not be read, then closes the connection.
    void fail(int status, std::string_view code, std::string_view message) {
        // The placeholder is logged when the head was not read in full and no route can be known.
        std::string route = "(unread)";
        if (m_parser && m_parser->is_header_done()) {
            route = Api::routeName(toView(m_parser->get().method_string()), toView(m_parser->get().target()));
        }
        // The rest of the request may still be on its way, so the connection is drained after the
        // answer and not used again. The version is given as 11 (HTTP/1.1), because the request's
        // own may not have been read.
        m_drain = true;
        send(errorResponse(status, code, message), false, 11, route);
    }

    void send(ApiResponse out, bool keepAlive, unsigned version, const std::string& route) {
        // The response is a member because async_write refers to it until onWritten runs.
        m_response.emplace();
        auto& res = *m_response;
        res.version(version);
        res.result(static_cast<http::status>(out.status));
        res.set(http::field::server, "skarvel-service");
        res.set(http::field::content_type, out.contentType);
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        if (out.retryAfterSeconds > 0) {
            res.set(http::field::retry_after, std::to_string(out.retryAfterSeconds));
        }
        if (!out.allow.empty()) {
            res.set(http::field::allow, out.allow);
        }
        if (!out.disposition.empty()) {
            res.set(http::field::content_disposition, out.disposition);
        }
        // `set` replaces a field of the same name, so a header from the Api wins over the defaults
        // above, such as Cache-Control.
        for (const auto& [name, value] : out.headers) {
            res.set(name, value);
        }
        res.body() = std::move(out.body);
        res.keep_alive(keepAlive);
        // Works out Content-Length from the body, so it has to come after the body is in place.
        res.prepare_payload();
        // Logged before the write: the line tells which answer was chosen and how long that took,
        // not whether it reached the client.
        if (m_server.requestLog) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started)
                    .count();
            char duration[32];
            std::snprintf(duration, sizeof duration, "%.3fms", ms);
            m_server.requestLog(iso8601(nowMillis()) + " " + route + " " + std::to_string(out.status) + " " +
                                duration);
        }
        lowest().expires_after(std::chrono::seconds(kWriteTimeoutSeconds));
        http::async_write(m_stream, res, [self = this->shared_from_this()](error_code ec, std::size_t) {
            self->onWritten(ec);
        });
    }

    void onWritten(error_code ec) {
        // Read before the reset below, which destroys the response. A failed write ends the
        // connection whatever the answer said.
        const bool keep = !ec && m_response->keep_alive();
        m_response.reset();
        m_parser.reset();
        if (!keep && m_drain && !ec) {
            return drainThenClose();
        }
        if (!keep) {
            return close();
        }
        // Bytes left in the buffer belong to the next request and must stay; waitForRequest()
        // starts on them directly.
        if (m_buffer.size() == 0) {
            m_buffer.shrink_to_fit(); // an idle connection keeps no buffer of the last request
        }
        waitForRequest();
    }

    /// After an answer to a request whose body was left unread (too large): the sending side is shut
    /// and what the client still sends is read and dropped for a little while, so its answer is not
    /// lost to a reset from closing a socket with unread data.
    void drainThenClose() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            lowest().expires_after(std::chrono::seconds(2));
            // What was read of the refused request is not needed any more, and its memory can take
            // the drained bytes.
            m_buffer.clear();
            drainSome();
        } else {
            close();
        }
    }

    void drainSome() {
        // Draining ends when the client closes, when the two seconds set in drainThenClose() run
        // out (the timer is not renewed here), or once more than 8 MiB (8,388,608 bytes) have been
        // dropped.
        constexpr std::size_t kDrainAtMost = 8u << 20;
        m_stream.async_read_some(m_buffer.prepare(16 * 1024),
                                 [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                     self->m_drained += n;
                                     // Emptied after each read, so the buffer does not grow with
                                     // what is thrown away.
                                     self->m_buffer.clear();
                                     if (ec || self->m_drained > kDrainAtMost) {
                                         return self->lowest().close();
                                     }
                                     self->drainSome();
                                 });
    }

    void close() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            lowest().close();
        } else {
            // TLS says goodbye with a message of its own and waits for the peer's. Two seconds
            // bound that wait, and the socket is closed whatever the result.
            lowest().expires_after(std::chrono::seconds(2));
            m_stream.async_shutdown(
                [self = this->shared_from_this()](error_code) { self->lowest().close(); });
        }
    }

    HttpServer::Impl& m_server;
    Stream m_stream;
    std::string m_remote;
    // Outlives a single request, as one read can bring in the start of the next one.
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::int64_t m_reserved = 0;
    bool m_drain = false;
    std::size_t m_drained = 0;
};

} // namespace

// Each socket gets its own strand, so a connection's callbacks never run at the same time even
// with several threads, and Session needs no lock. One accept is pending at a time; onAccept
// starts the next.
void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc),
                          [this](error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::onAccept(error_code ec, tcp::socket socket) {
    // A closed acceptor ends the accept loop: no new accept is started.
    if (ec == net::error::operation_aborted || !acceptor.is_open()) {
        return;
    }
    if (ec) {
        // Out of file descriptors (or another passing failure): wait a little rather than spin.
        retryTimer.expires_after(std::chrono::milliseconds(50));
        // Cancelling the timer gives an error here, which also ends the loop.
        retryTimer.async_wait([this](error_code e) {
            if (!e) {
                accept();
            }
        });
        return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (connections.load() >= options.maxConnections) {
        // Built once, on the first refusal, and reused after that.
        static const std::string busy = [] {
            const std::string body =
                R"({"error":{"code":"busy","message":"too many connections; try again later"}})";
            return std::string("HTTP/1.1 503 ") + statusText(503) +
                   "\r\nContent-Type: application/json\r\nRetry-After: 1\r\nConnection: "
                   "close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        }();
        // The write must not block: a client that does not read would otherwise hold up this I/O
        // thread. The answer is best effort, and errors are ignored.
        socket.non_blocking(true, ignored);
        socket.write_some(net::buffer(busy), ignored);
        socket.close(ignored);
        return accept();
    }
    // Fails when the client has already gone; "?" then stands for its address.
    const auto endpoint = socket.remote_endpoint(ignored);
    std::string remote = ignored ? std::string("?") : endpoint.address().to_string();
    // Counted before the Session exists, because its destructor takes the count down again.
    ++connections;
    if (tls) {
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(remote),
                                                                        std::move(socket), *tls)
            ->run();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, std::move(remote), std::move(socket))->run();
    }
    accept();
}

HttpServer::HttpServer(Api& api, HttpServerOptions options, LogFn requestLog, LogFn log)
    : m_impl(std::make_unique<Impl>(api, std::move(options), std::move(requestLog), std::move(log))) {}

HttpServer::~HttpServer() {
    stop();
}

// Returns the bound port, or -1 after logging the reason. Certificates are loaded before the
// socket is opened, so a bad certificate file never leaves a port listening.
int HttpServer::start() {
    Impl& s = *m_impl;
    const auto fail = [&](const std::string& why) {
        if (s.log) {
            s.log(why);
        }
        return -1;
    };
    if (!s.options.certificateFile.empty()) {
        try {
            s.tls.emplace(ssl::context::tls_server);
            s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                               ssl::context::single_dh_use);
            s.tls->use_certificate_chain_file(s.options.certificateFile);
            s.tls->use_private_key_file(s.options.keyFile, ssl::context::pem);
        } catch (const std::exception& e) {
            return fail(std::string("tls: ") + e.what());
        }
    }
    error_code ec;
    const auto address = net::ip::make_address(s.options.host, ec);
    if (ec) {
        return fail("cannot read the address " + s.options.host);
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.options.port));
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
        s.acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        // Kept so that addressInUse() can tell this failure from the others after start() has
        // returned -1.
        s.inUse = ec == net::error::address_in_use;
        return fail("cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) + ": " +
                    (s.inUse ? "the port is in use by another program" : ec.message()));
    }
    // Read back from the socket, because with port 0 the system picks one.
    s.port = s.acceptor.local_endpoint().port();
    // Has to come before the threads start: run() returns at once when the context has no work,
    // and this pending accept is the first.
    s.accept();
    const int n = s.options.threads > 0 ? s.options.threads : 1;
    for (int i = 0; i < n; ++i) {
        s.threads.emplace_back([&s] { s.ioc.run(); });
    }
    return s.port;
}

void HttpServer::stop() {
    if (!m_impl) {
        return;
    }
    Impl& s = *m_impl;
    // Nothing to do if start() did not succeed or stop() has already run, so the destructor can
    // call it again after an explicit stop.
    if (s.threads.empty()) {
        return;
    }
    net::post(s.acceptor.get_executor(), [&s] {
        error_code ec;
        s.acceptor.close(ec);
        s.retryTimer.cancel();
    });
    // Each thread leaves run() after the handler it is in. Callbacks still waiting stay in the
    // context, and their connections end when it is destroyed with Impl.
    s.ioc.stop();
    for (auto& t : s.threads) {
        // Waits for a request being handled to finish. An I/O thread must not call stop(), since
        // it would be joining itself.
        t.join();
    }
    s.threads.clear();
}

int HttpServer::port() const {
    return m_impl->port;
}
bool HttpServer::addressInUse() const {
    return m_impl->inUse;
}
int HttpServer::openConnections() const {
    return m_impl->connections.load();
}

} // namespace sk::service
