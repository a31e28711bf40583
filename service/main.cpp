// skarvel-service: the game service (player accounts, boards of verified runs).
#include "service/ReplayCheck.h"
#include "service/Report.h"
#include "service/Service.h"
#include "service/Storage.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>

#ifndef SK_SERVICE_VERSION
#define SK_SERVICE_VERSION "0"
#endif

namespace {

/// Every connection is a file descriptor: take all the system allows this process.
void raiseFileLimit() {
    // A process may raise its soft limit up to the hard one without privileges. If either call
    // fails, the program goes on with the limit it had.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

/// skarvel-service report [--since 7d] [--db ...] [--config FILE] [--boards NAME]: the page on stdout.
int report(std::vector<std::string> args) {
    int days = 7;
    // Takes --since out of the arguments, since the rest go to parseServiceArgs. When it is given
    // more than once, the last value counts.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        // A trailing "--since" without a value fails this test and stays in the list for
        // parseServiceArgs to judge.
        if (args[i] == "--since" && i + 1 < args.size()) {
            value = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (args[i].rfind("--since=", 0) == 0) {
            // "--since=" is 8 characters long, so "--since=30d" leaves "30d".
            value = args[i].substr(8);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            continue;
        }
        const auto parsed = sk::service::parseReportSince(value);
        if (!parsed) {
            std::fprintf(stderr,
                         "skarvel-service report: --since takes a number of days such as 7d (1 to 3650)\n");
            return 2;
        }
        days = *parsed;
        // The erase moved the next argument into this place, so the index steps back before the
        // loop advances it. At 0 the unsigned index wraps round and the increment brings it back
        // to 0.
        --i;
    }
    sk::service::ServiceConfig config;
    std::string error;
    if (!sk::service::parseServiceArgs(args, config, error)) {
        std::fprintf(stderr, "skarvel-service report: %s\n", error.c_str());
        return 2;
    }
    try {
        // Opening the storage also applies the migrations the database lacks, so even a report can
        // change its schema. A failure to open ends in the handler below with exit code 1; bad
        // arguments give 2.
        sk::service::Storage storage(config.db.empty() ? sk::service::defaultDatabase() : config.db, 2);
        const std::string page = sk::service::renderReportHtml(
            sk::service::collectReport(storage, days, sk::service::nowMillis(), config.boards.front()));
        std::fwrite(page.data(), 1, page.size(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarvel-service report: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The word counts only as the first argument, and it is dropped before the rest are parsed.
    if (!args.empty() && args[0] == "report") {
        for (const auto& a : args) {
            if (a == "--help" || a == "-h") {
                std::fputs(sk::service::serviceUsage().c_str(), stdout);
                return 0;
            }
        }
        return report({args.begin() + 1, args.end()});
    }
    // Looked for before parsing, so help and version are answered even beside options that would
    // be rejected.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(sk::service::serviceUsage().c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("skarvel-service %s\n", SK_SERVICE_VERSION);
            return 0;
        }
    }
    sk::service::ServiceConfig config;
    std::string error;
    if (!sk::service::parseServiceArgs(args, config, error)) {
        std::fprintf(stderr, "skarvel-service: %s\n%s", error.c_str(), sk::service::serviceUsage().c_str());
        return 2;
    }
    raiseFileLimit();

    std::FILE* requestOut = stderr;
    if (config.logFile == "-") {
        requestOut = stdout;
    } else if (config.logFile == "off") {
        requestOut = nullptr;
    } else if (!config.logFile.empty()) {
        // Opened for appending, so a restart keeps the lines already in the log.
        requestOut = std::fopen(config.logFile.c_str(), "a");
        if (!requestOut) {
            std::fprintf(stderr, "skarvel-service: cannot open the log %s\n", config.logFile.c_str());
            return 2;
        }
    }
    // One mutex serves both logs, because both may go to stderr. Being static, it is usable in the
    // lambda without a capture.
    static std::mutex logMutex;
    auto writeTo = [](std::FILE* f) {
        return [f](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::fwrite(line.data(), 1, line.size(), f);
            std::fputc('\n', f);
            // Flushed line by line, so the log can be followed live and a crash does not lose
            // lines left in the buffer.
            std::fflush(f);
        };
    };
    sk::service::Service::LogFn requestLog;
    if (requestOut) {
        requestLog = writeTo(requestOut);
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the signal mask of the thread that creates them, which is why this comes
    // before the service is built.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed would otherwise end the process; now the write
    // fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    sk::service::Service service(config, sk::service::makeReplayLibraryCheck(), requestLog, writeTo(stderr));
    // Exit code 2 marks what the caller can change, an address in use or bad settings; other
    // failures give 1.
    if (!service.start(error)) {
        std::fprintf(stderr, "skarvel-service: %s\n", error.c_str());
        if (service.addressInUse()) {
            std::fprintf(stderr,
                         "skarvel-service: another program listens on %s:%d; stop it or pick another port "
                         "(--listen %s:0 takes a free one)\n",
                         config.host.c_str(), config.port, config.host.c_str());
            return 2;
        }
        return service.badSettings() ? 2 : 1;
    }
    std::printf("listening on %s\n", service.baseUrl().c_str());
    if (!service.certificatePath().empty()) {
        std::printf("certificate (self-signed): %s\n", service.certificatePath().c_str());
    }
    // Output to a pipe or file is buffered in blocks, so without this a program waiting for the
    // address would not see it.
    std::fflush(stdout);
    int sig = 0;
    // A stop signal that came during start is still pending and is taken here at once. Stopping
    // then runs as ordinary code, free of the limits on signal handlers.
    sigwait(&stopSignals, &sig);
    service.stop();
    return 0;
}
