// adconfig-server: the ad configuration server for development (see --help).
#include "platform/tls/SelfSignedCertificate.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef SK_VERSION
// Used when the build does not define SK_VERSION; --version then prints "adconfig-server 0".
#define SK_VERSION "0"
#endif

namespace {

const char* kUsage =
    "usage: adconfig-server [flags]\n"
    "The ad configuration server for development: answers the game's three configuration posts\n"
    "(/sdk/banner.aspx, /sdk/inter.aspx, /sdk/reward.aspx) and the start-up GET (/android/jsads1.aspx)\n"
    "with the lists its flags give, and logs each post (the device id masked) with the time and the\n"
    "answer. For lists chosen by rules (app version, system, language, a split of players) that are\n"
    "read again when the file changes, run skarvel-service --ad-rules FILE instead.\n"
    "\n"
    "  --port N          port to listen on (8077; 0 takes a free one). A port another program holds\n"
    "                    is refused with exit status 2\n"
    "  --host ADDR       address to listen on (127.0.0.1; 0.0.0.0 for phones on this network)\n"
    "  --banner LIST     the banner's SDK list (3)\n"
    "  --inter LIST~MODE the interstitial's list and mode (3~1)\n"
    "  --reward LIST     the rewarded video's list (3)\n"
    "  --devpage TEXT    the start-up GET's reply (empty)\n"
    "  --delay-ms N      wait N ms before every reply (0)\n"
    "  --status CODE     answer every configuration request with this HTTP status (200)\n"
    "  --malformed       answer with a body that is not a list\n"
    "  --serve-dir DIR   also serve the files of DIR (the web build), cross-origin isolated\n"
    "                    (COOP same-origin, COEP require-corp), so the page may run threads\n"
    "  --no-isolation    serve them without those headers (the page's single-threaded program)\n"
    "  --tls             HTTPS with a self-signed certificate of its own (made on first use)\n"
    "  --tls-dir DIR     where that certificate is kept\n"
    "  --service URL     hand /v1/ requests on to the game service at URL\n"
    "  --config FILE     read \"name=value\" lines (the flags' names) from FILE where it stands\n"
    "  --help, --version\n"
    "\n"
    "Lists: SDK ids joined by \"#\" in the order the game tries them: \"3#6\" asks UnitSdk (3) first,\n"
    "then PlacementSdk (6); ZoneSdk is 4; ids the game does not know are skipped. The interstitial's\n"
    "list ends with \"~\" and the mode: \"3~1\" shows interstitials from UnitSdk; mode 2 plays a\n"
    "rewarded video in the interstitial's place (when the rewarded list names two SDKs or more).\n";

/// Whether another socket listens on host:port (a bind with SO_REUSEADDR alone fails then).
bool portTaken(const std::string& host, int port) {
    // Port 0 lets the kernel pick a free port, so no other program can be holding it; main then
    // prints its general message.
    if (port == 0) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // False here means "not known to be taken": without a socket there is nothing to probe with.
    if (fd < 0) {
        return false;
    }
    // Lets the bind get past old connections of an earlier run still in TIME_WAIT, so that a
    // failure points to a socket really holding the port.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton reads only dotted IPv4 addresses, so "localhost" is translated by hand. Any other
    // host name leaves parsed false, and the answer is then false.
    const bool parsed =
        ::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &a.sin_addr) == 1;
    // errno is tested straight after the bind, before close can overwrite it. Other failures, such
    // as EACCES on a privileged port, do not count as taken.
    const bool taken =
        parsed && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

} // namespace

// Returns 0 after --help, --version or a requested stop, and 2 when the flags are refused or the
// server cannot start.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Searched before the real parsing, so these flags win even beside an invalid one; if both are
    // given, the first decides.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("adconfig-server %s\n", SK_VERSION);
            return 0;
        }
    }
    sk::AdConfigOptions options;
    std::string error;
    if (!sk::parseAdConfigArgs(args, options, error)) {
        std::fprintf(stderr, "adconfig-server: %s\n(adconfig-server --help lists the flags)\n",
                     error.c_str());
        return 2;
    }
    // Block the stop signals before the server's threads start so only sigwait below receives them.
    sigset_t stopSignals;
    // A stop signal that arrives while the server is still starting stays pending, and sigwait
    // then returns at once. Unblocked, its default action would end the process before
    // server.stop() runs.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sk::AdConfigServer server(options);
    // Negative on failure. The result is kept apart from options.port, which may be 0, and is what
    // the network lines below print.
    int port = server.start();
    if (port < 0) {
        // The probe runs only after a failed start and only chooses the message; the exit status
        // is 2 either way.
        if (portTaken(options.host, options.port)) {
            std::fprintf(stderr,
                         "adconfig-server: %s:%d is in use by another program; stop it or pick another port "
                         "(--port 0 takes a free one)\n",
                         options.host.c_str(), options.port);
        } else {
            std::fprintf(stderr, "adconfig-server: cannot listen on %s:%d%s\n", options.host.c_str(),
                         options.port, options.tls ? " with TLS" : "");
        }
        return 2;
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
    // Stdout to a pipe or file is fully buffered; without this the lines above would stay unseen
    // while sigwait blocks.
    std::fflush(stdout);
    int sig = 0;
    // The main thread sleeps here while the server runs. Which signal came is not looked at:
    // SIGINT and SIGTERM lead to the same stop.
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
