#pragma once
// The service's HTTP/1.1 server on Asio (Boost.Beast): event-driven, a few threads for any number of
// connections. Each connection has its own time-outs (idle between requests, the request's head, its
// body), bodies are capped per route before they are read, and connections past the cap are answered
// 503 and closed, so idle keep-alive connections and slow senders cost a little memory and never
// stop the others' answers.

#include "service/Api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sk::service {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    int threads = 1;
    int maxConnections = 20'000;
    int idleTimeoutSeconds = 75;
    int headTimeoutSeconds = 10;
    int bodyTimeoutSeconds = 60;
    /// Bodies being received hold at most this much memory together; a request whose body would pass it
    /// is answered 503 before its body is read, so slow senders of large bodies cannot use up memory.
    std::int64_t maxBodyMemory = 256ll << 20;
    std::string certificateFile; ///< HTTPS when set, with this PEM certificate ...
    std::string keyFile;         ///< ... and key
};

class HttpServer {
public:
    using LogFn = std::function<void(const std::string&)>;
    /// `requestLog` gets one line per request: time, route, status, duration. `log` gets the rest.
    HttpServer(Api& api, HttpServerOptions options, LogFn requestLog, LogFn log);
    ~HttpServer();
    /// Listens and starts the threads; the port it listens on, or -1 with the reason logged.
    int start();
    void stop();
    int port() const;
    int openConnections() const;
    /// After a failed start(): whether another socket holds the address and port.
    bool addressInUse() const;

    struct Impl; // the connections reach it too

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace sk::service
