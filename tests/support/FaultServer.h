#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that misbehaves on purpose: it answers every request with one
// chosen fault (a status, a body of any size or encoding, a reset in the middle of the body, one byte at a
// time, or no answer at all) so tests can watch what the client and the game do with it. Plain sockets,
// one thread per connection; stop() (or the destructor) ends every connection and joins the threads.

#include <zlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sktest {

/// gzip of `bytes` zero bytes, made piece by piece so no buffer of that size is ever held.
inline std::string gzipOfZeros(size_t bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out(1 << 16);
    std::string gz;
    size_t left = bytes;
    int flush = Z_NO_FLUSH;
    do {
        const size_t n = std::min(left, zeros.size());
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            gz.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return gz;
}

struct Fault {
    enum class Kind {
        Answer,       ///< a whole reply: status, headers, body
        Silent,       ///< reads the request and never answers
        ResetMidBody, ///< announces the whole body, sends half of it, then resets the connection
        Trickle,      ///< sends the reply one byte per `trickleMs`
    };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string body = "3";
    std::vector<std::string> headers; ///< extra header lines, such as "Content-Encoding: gzip"
    int trickleMs = 1000;

    static Fault reply(int status, std::string body, std::vector<std::string> headers = {}) {
        Fault f;
        f.status = status;
        f.body = std::move(body);
        f.headers = std::move(headers);
        return f;
    }
    static Fault of(Kind kind, std::string body = "3") {
        Fault f;
        f.kind = kind;
        f.body = std::move(body);
        return f;
    }
};

class FaultServer {
public:
    explicit FaultServer(Fault fault) : m_fault(std::move(fault)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 16) != 0) {
            throw std::runtime_error("fault server: cannot listen");
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~FaultServer() { stop(); }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    /// Requests whose head arrived, as "METHOD /path".
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    void stop() {
        if (m_stopping.exchange(true)) {
            return;
        }
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_connections);
        }
        for (auto& t : threads) {
            t.join();
        }
        ::close(m_listen);
    }

    /// A port on which nothing listens (bound, then closed at once).
    static int closedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(fd);
            throw std::runtime_error("no free port on 127.0.0.1");
        }
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    bool waitReadable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void acceptLoop() {
        while (!m_stopping) {
            if (!waitReadable(m_listen, 50)) {
                continue;
            }
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    /// Sleeps up to `ms`, waking early when the server stops; false when it stopped.
    bool pause(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (m_stopping) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !m_stopping;
    }

    bool sendAll(int fd, const char* data, size_t n) {
        while (n > 0 && !m_stopping) {
            ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            n -= static_cast<size_t>(sent);
        }
        return n == 0;
    }

    /// Reads one request (head and a Content-Length body); false when the peer went away first.
    bool readRequest(int fd) {
        std::string in;
        char buf[4096];
        size_t headEnd = std::string::npos;
        size_t need = 0;
        while (!m_stopping) {
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + need) {
                return true;
            }
            if (!waitReadable(fd, 50)) {
                continue;
            }
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                return false;
            }
            in.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(in.substr(0, in.find(' ', in.find(' ') + 1)));
                const size_t cl = in.find("Content-Length: ");
                if (cl != std::string::npos && cl < headEnd) {
                    need = std::stoul(in.substr(cl + 16));
                }
            }
        }
        return false;
    }

    void serve(int fd) {
        if (!readRequest(fd)) {
            return;
        }
        const Fault& f = m_fault;
        if (f.kind == Fault::Kind::Silent) {
            while (pause(50)) {
            }
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(f.status) +
                           " Fault\r\nContent-Length: " + std::to_string(f.body.size()) +
                           "\r\nConnection: close\r\n";
        for (const auto& h : f.headers) {
            head += h + "\r\n";
        }
        head += "\r\n";
        if (f.kind == Fault::Kind::Trickle) {
            const std::string all = head + f.body;
            for (char c : all) {
                if (!sendAll(fd, &c, 1) || !pause(f.trickleMs)) {
                    return;
                }
            }
            return;
        }
        if (!sendAll(fd, head.data(), head.size())) {
            return;
        }
        if (f.kind == Fault::Kind::ResetMidBody) {
            sendAll(fd, f.body.data(), f.body.size() / 2);
            pause(20);
            linger hard{1, 0}; // close with a reset, not an orderly end
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            return;
        }
        sendAll(fd, f.body.data(), f.body.size());
        // Let the client read to the end before the socket closes.
        waitReadable(fd, 2000);
    }

    Fault m_fault;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<std::string> m_requests;
};

} // namespace sktest
