#pragma once
// The real game service (the skarvel-service program) for a test: started on 127.0.0.1 and a free port
// over a database file of the test's own, its address read from its first line, stopped with SIGTERM
// (and waited for) when the object goes. Its request lines go to a log file beside the database.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace sktest {

class ServiceProcess {
public:
    /// Starts `program` with `--listen 127.0.0.1:<port>` (0: a free one) and `--db sqlite:<dbPath>`, plus
    /// `extra` arguments. Throws when it does not say where it listens within 10 s.
    ServiceProcess(const std::string& program, const std::string& dbPath, int port = 0,
                   std::vector<std::string> extra = {}) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("service: no pipe");
        }
        std::vector<std::string> args{program,
                                      "--listen",
                                      "127.0.0.1:" + std::to_string(port),
                                      "--db",
                                      "sqlite:" + dbPath,
                                      "--log",
                                      dbPath + ".requests.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, (dbPath + ".stderr.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("service: cannot start " + program);
        }
        std::string first;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (first.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = ::read(out[0], buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                first.append(buf, static_cast<size_t>(n));
            }
        }
        ::close(out[0]);
        const std::string prefix = "listening on ";
        const size_t at = first.find(prefix);
        if (at == std::string::npos) {
            stop();
            throw std::runtime_error("service: did not start: " + first);
        }
        m_url = first.substr(at + prefix.size(), first.find('\n', at) - at - prefix.size());
    }
    ~ServiceProcess() { stop(); }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    const std::string& baseUrl() const { return m_url; }
    int port() const { return std::stoi(m_url.substr(m_url.rfind(':') + 1)); }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    std::string m_url;
};

} // namespace sktest
