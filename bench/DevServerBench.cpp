// A normal configuration post to the development server, timed from connect to the whole reply:
//   BM_NormalPost_Alone: nothing else connected (the baseline of the same run);
//   BM_NormalPost_UnderSiege: 500 connections that never send and 100 that send a request head one byte
//       every 2 s are open the whole time (set up before timing, kept between iterations).
// Target: the besieged post at most 100 ms (its mean and max are reported in milliseconds).

#include "tools/adconfig-server/AdConfigServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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

/// Keeps `idle` silent connections and `slow` trickling ones open; a closed one is opened again.
class Siege {
public:
    Siege(int port, int idle, int slow) : m_port(port) {
        for (int i = 0; i < idle; ++i) {
            m_idle.push_back(connectTo(port));
        }
        for (int i = 0; i < slow; ++i) {
            m_slow.push_back(connectTo(port));
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Siege() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_idle) {
            ::close(fd);
        }
        for (int fd : m_slow) {
            ::close(fd);
        }
    }

private:
    void run() {
        const std::string head = "POST /sdk/banner.aspx HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (size_t i = 0; !m_stop; ++i) {
            for (int& fd : m_slow) {
                if (fd < 0 || ::send(fd, &head[i % head.size()], 1, MSG_NOSIGNAL) != 1) {
                    ::close(fd);
                    fd = connectTo(m_port);
                }
            }
            for (int& fd : m_idle) { // one the server let go is replaced: the siege never lets up
                char c;
                if (fd < 0 || ::recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
                    ::close(fd);
                    fd = connectTo(m_port);
                }
            }
            for (int t = 0; t < 200 && !m_stop; ++t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    int m_port;
    std::vector<int> m_idle, m_slow;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void post(benchmark::State& state, int idle, int slow) {
    sk::AdConfigOptions o;
    o.port = 0;
    sk::AdConfigServer server(o, [](const std::string&) {});
    const int port = server.start();
    Siege siege(port, idle, slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double worst = 0, total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30);
        const auto res = c.Post("/sdk/banner.aspx", "id=abc&AppId=x", "application/x-www-form-urlencoded");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!res || res->status != 200) {
            state.SkipWithError("no answer");
            break;
        }
        worst = std::max(worst, ms);
        total += ms;
    }
    state.counters["mean_ms"] = total / std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["max_ms"] = worst;
}

void BM_NormalPost_Alone(benchmark::State& state) {
    post(state, 0, 0);
}
void BM_NormalPost_UnderSiege(benchmark::State& state) {
    post(state, 500, 100);
}

} // namespace

BENCHMARK(BM_NormalPost_Alone)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalPost_UnderSiege)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
