// adconfig-server: the ad configuration server for development.
//   adconfig-server [--port 8077] [--host 127.0.0.1] [--banner 3] [--inter 3~1] [--reward 3]
//                   [--devpage TEXT] [--delay-ms N] [--status CODE] [--malformed] [--serve-dir DIR]
//                   [--service URL]
//                   [--tls] [--tls-dir DIR] [--config FILE]
#include "platform/tls/SelfSignedCertificate.h"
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
                        "[--serve-dir DIR] [--tls] [--tls-dir DIR] [--service URL] [--config FILE]\n");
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
        std::fprintf(stderr, "adconfig-server: cannot listen on %s:%d%s\n", options.host.c_str(),
                     options.port, options.tls ? " with TLS" : "");
        return 1;
    }
    std::printf("adconfig-server listening on %s\n", server.baseUrl().c_str());
    if (!server.certificatePath().empty()) {
        std::printf("certificate (self-signed): %s\n", server.certificatePath().c_str());
    }
    if (options.host == "0.0.0.0") {
        for (const auto& address : sk::localAddresses()) {
            if (address.rfind("127.", 0) != 0) {
                std::printf("on this network: %s://%s:%d/\n", options.tls ? "https" : "http", address.c_str(),
                            port);
            }
        }
    }
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
