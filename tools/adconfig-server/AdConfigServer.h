#pragma once
// Development server for the ad configuration protocol: answers the three configuration form posts
// and the start-up GET with replies set by options, logs the identity fields of each post (the device
// id masked: only its length and last 4 characters), and can misbehave on request (slow replies, an
// HTTP error status, a malformed body). It can also serve a folder of static files (the web build,
// compressed for browsers that accept it; see StaticFolder), and serve everything over HTTPS with a
// self-signed certificate of its own (a phone's browser only gives device motion to secure pages).
// Tests run it in-process on 127.0.0.1 with port 0.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace sk {

class StaticFolder;

struct AdConfigOptions {
    std::string host = "127.0.0.1";
    int port = 8077; ///< 0 picks a free port
    std::string banner = "3";
    std::string inter = "3~1";
    std::string reward = "3";
    std::string devpage;
    int delayMs = 0;          ///< wait before every reply
    int status = 200;         ///< status of every configuration reply and the start-up GET
    bool malformed = false;   ///< answer with a body that is not a valid list
    std::string serveDir;     ///< also serve static files from this folder when set
    bool noIsolation = false; ///< serve the files without the cross-origin isolation headers
    bool tls = false;         ///< HTTPS with the server's own self-signed certificate (made on first use)
    std::string tlsDir;       ///< where that certificate lives (empty: defaultCertificateFolder())
    std::string service;      ///< a game service to hand /v1/ requests on to ("http://127.0.0.1:PORT")
};

/// Reads "--name value" flags and "--config FILE" (applied where it stands, so later flags win).
/// False with `error` set on an unknown flag, a missing value or a bad number.
bool parseAdConfigArgs(const std::vector<std::string>& args, AdConfigOptions& options, std::string& error);
/// Reads a key=value file (keys as the flags without "--"; "#" starts a comment line).
bool loadAdConfigFile(const std::string& path, AdConfigOptions& options, std::string& error);
/// Decodes an application/x-www-form-urlencoded body, keeping the fields' order.
std::vector<std::pair<std::string, std::string>> decodeFormBody(const std::string& body);

/// One configuration post as it arrived.
struct ReceivedPost {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;
};

class AdConfigServer {
public:
    using LogFn = std::function<void(const std::string&)>;

    /// `log` receives one line per request (standard output when empty).
    explicit AdConfigServer(AdConfigOptions options, LogFn log = {});
    ~AdConfigServer();
    AdConfigServer(const AdConfigServer&) = delete;
    AdConfigServer& operator=(const AdConfigServer&) = delete;

    /// Binds and starts serving on a thread of its own. Returns the port, or -1 when binding failed.
    int start();
    /// Stops serving and joins the thread (waits for replies being delayed to give up).
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const;
    /// The certificate served with --tls (empty otherwise), once started.
    const std::string& certificatePath() const { return m_certificate; }

    /// While held, banner replies wait (a banner list as slow as a test needs): the post is received and
    /// logged at once and answered once released, or when the server stops.
    void holdBannerReplies(bool held) { m_holdBanner = held; }

    /// Every configuration post received so far, oldest first.
    std::vector<ReceivedPost> posts() const;
    /// The fields the game sends, in the order it sends them.
    static const std::vector<std::string>& identityFields();

private:
    bool setUp();
    void sleepForDelay() const;
    void log(const std::string& line) const;

    AdConfigOptions m_options;
    LogFn m_log;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<StaticFolder> m_files;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_holdBanner{false};
    int m_port = -1;
    std::string m_certificate;
    mutable std::mutex m_mutex;
    std::vector<ReceivedPost> m_posts;
};

} // namespace sk
