// adconfig-server: the ad configuration server for development.
//   adconfig-server [--port 8077] [--host 127.0.0.1] [--banner 3] [--inter 3~1] [--reward 3]
//                   [--devpage TEXT] [--delay-ms N] [--status CODE] [--malformed] [--serve-dir DIR]
//                   [--config FILE]
#include "tools/adconfig-server/AdConfigServer.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf("usage: adconfig-server [--port N] [--host ADDR] [--banner TEXT] [--inter TEXT] "
                        "[--reward TEXT] [--devpage TEXT] [--delay-ms N] [--status CODE] [--malformed] "
                        "[--serve-dir DIR] [--config FILE]\n");
            return 0;
        }
    }
    sk::AdConfigOptions options;
    std::string error;
    if (!sk::parseAdConfigArgs(args, options, error)) {
        std::fprintf(stderr, "adconfig-server: %s\n", error.c_str());
        return 2;
    }
    // Block the stop signals before the server's threads start so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sk::AdConfigServer server(options);
    int port = server.start();
    if (port < 0) {
        std::fprintf(stderr, "adconfig-server: cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    std::printf("adconfig-server listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
