#include "tools/adconfig-server/AdConfigServer.h"

#include "platform/tls/SelfSignedCertificate.h"
#include "tools/adconfig-server/ServiceForward.h"
#include "tools/adconfig-server/StaticFolder.h"

#include <httplib.h>

#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace sk {

namespace {

// The whole text must be a number: from_chars skips no leading spaces, and ptr == end rejects
// leftovers such as the "x" in "80x". Empty or overflowing text fails through ec.
bool toInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Case-sensitive, so "True" is refused. `out` is written only on success, so applyOption can pass
// the option field itself.
bool toBool(const std::string& text, bool& out) {
    if (text == "1" || text == "true" || text == "on" || text == "yes") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "off" || text == "no") {
        out = false;
        return true;
    }
    return false;
}

bool applyOption(const std::string& key, const std::string& value, AdConfigOptions& o, std::string& error) {
    auto number = [&](int& field, int lo, int hi) {
        int v = 0;
        if (!toInt(value, v) || v < lo || v > hi) {
            error = key + ": expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                    ", got '" + value + "'";
            return false;
        }
        field = v;
        return true;
    };
    if (key == "port") {
        return number(o.port, 0, 65535);
    }
    if (key == "delay-ms") {
        return number(o.delayMs, 0, 600000);
    }
    if (key == "status") {
        return number(o.status, 100, 599);
    }
    if (key == "malformed" || key == "tls" || key == "no-isolation") {
        bool& flag = key == "tls" ? o.tls : key == "no-isolation" ? o.noIsolation : o.malformed;
        if (!toBool(value, flag)) {
            error = key + ": expected true or false, got '" + value + "'";
            return false;
        }
        return true;
    }
    std::string* text = key == "host"        ? &o.host
                        : key == "banner"    ? &o.banner
                        : key == "inter"     ? &o.inter
                        : key == "reward"    ? &o.reward
                        : key == "devpage"   ? &o.devpage
                        : key == "serve-dir" ? &o.serveDir
                        : key == "tls-dir"   ? &o.tlsDir
                        : key == "service"   ? &o.service
                                             : nullptr;
    if (!text) {
        error = "unknown option '" + key + "'";
        return false;
    }
    *text = value;
    return true;
}

// -1 marks a character that is not a hex digit; decodeComponent tests for it before calculating
// with the result.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Undoes form encoding for one name or value: "+" becomes a space and "%41" becomes 4 * 16 + 1 =
// 65, "A". A "%" without two hex digits after it is kept as it stands, so "50%" survives and
// decoding never fails.
std::string decodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

constexpr size_t kWorkers = 1024;           ///< connections served at once (more wait for a worker)
constexpr time_t kReadTimeoutSeconds = 2;   ///< the longest pause while a request arrives
constexpr time_t kWriteTimeoutSeconds = 10; ///< the longest pause while a reply is taken
constexpr time_t kKeepAliveSeconds = 2;     ///< how long an idle connection is kept
constexpr size_t kMaxBodyBytes =
    1024 * 1024; ///< the form posts are a few hundred bytes, runs for the service ~100 KB
constexpr size_t kLogLineBytes = 300;
constexpr size_t kKeptPosts = 1000;

/// A value quoted for a log line: quotes, backslashes and control bytes escaped, so every request
/// stays on one line whatever the client sent.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up do not turn negative and pass the c < 0x20 test: UTF-8
    // reaches the log unchanged, while a newline is shown as \x0A.
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

/// A log line cut to a short prefix, with the length of what was left out: a client's large post never
/// fills the log.
std::string clipped(const std::string& line) {
    if (line.size() <= kLogLineBytes) {
        return line;
    }
    return line.substr(0, kLogLineBytes) + "... (" + std::to_string(line.size() - kLogLineBytes) +
           " more bytes)";
}

/// A device identifier as the log shows it: its length and, when it is long enough that they do not
/// give it away, its last 4 characters. An empty one stays empty (the game could not read it).
std::string maskDeviceId(const std::string& id) {
    if (id.empty()) {
        return id;
    }
    std::string shown = "<" + std::to_string(id.size()) + " chars";
    // In 8 characters or fewer, the last 4 would be at least half of the identifier. A
    // 16-character id ending in cdef is shown as <16 chars, ends cdef>.
    if (id.size() > 8) {
        shown += ", ends " + id.substr(id.size() - 4);
    }
    return shown + ">";
}

const char* kMalformedBody = "<html>not a list</html>";

} // namespace

bool parseAdConfigArgs(const std::vector<std::string>& args, AdConfigOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            error = "unexpected argument '" + a + "'";
            return false;
        }
        std::string key = a.substr(2);
        std::string value;
        if (auto eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key = key.substr(0, eq);
        } else if (key == "malformed" || key == "tls" || key == "no-isolation") {
            value = "true";
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = a + ": missing value";
            return false;
        }
        bool ok = key == "config" ? loadAdConfigFile(value, options, error)
                                  : applyOption(key, value, options, error);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Lines apply in order: a repeated key takes its last value, and lines before a bad one stay
// applied. Skipped lines are still counted, so the number in an error matches the file.
bool loadAdConfigFile(const std::string& path, AdConfigOptions& options, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the \r of Windows line ends, which would otherwise become part of the
        // value.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected key=value";
            return false;
        }
        // Blanks around the key are dropped but those after "=" are not: "port = 80" gives the
        // value " 80", which toInt refuses, while "port =80" works.
        std::string key = line.substr(start, eq - start);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.pop_back();
        }
        // The value is taken verbatim after "=": replies are compared byte for byte by the game.
        if (!applyOption(key, line.substr(eq + 1), options, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

// Splits at "&" and "=" before decoding, so an encoded %26 or %3D stays inside its value. Repeated
// names stay separate entries.
std::vector<std::pair<std::string, std::string>> decodeFormBody(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (body.empty()) {
        return fields;
    }
    size_t pos = 0;
    // The bound is <= so that the empty piece after a final "&" counts too: "a=1&" yields a=1 and
    // a field with an empty name. In "a=1&b=2" the pieces start at 0 and 4, and pos = 8 ends the
    // loop.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos) {
            amp = body.size();
        }
        std::string_view piece(body.data() + pos, amp - pos);
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            fields.emplace_back(decodeComponent(piece), "");
        } else {
            fields.emplace_back(decodeComponent(piece.substr(0, eq)), decodeComponent(piece.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return fields;
}

// The post handler compares the received names with this list as a whole, so a missing, extra or
// reordered field marks the log line; the post is still stored and answered.
const std::vector<std::string>& AdConfigServer::identityFields() {
    static const std::vector<std::string> names{"id",    "AppId",   "appver",  "osver",
                                                "model", "appname", "language"};
    return names;
}

AdConfigServer::AdConfigServer(AdConfigOptions options, LogFn log)
    : m_options(std::move(options)), m_log(std::move(log)) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// if the owner did not call stop().
AdConfigServer::~AdConfigServer() {
    stop();
}

void AdConfigServer::log(const std::string& line) const {
    if (m_log) {
        m_log(line);
        return;
    }
    // Standard output gets the UTC time of each line: "2027-01-04T16:51:07.250Z ...".
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    std::fprintf(stdout, "%s %s\n", stamp, line.c_str());
    std::fflush(stdout);
}

void AdConfigServer::sleepForDelay() const {
    // In short steps so stop() is not held up by a long delay.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.delayMs);
    // With a delay of 0 the loop ends without sleeping. When the server stops, the wait ends early
    // and the handler goes on to its reply.
    while (!m_stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool AdConfigServer::setUp() {
    if (m_options.tls) {
        std::vector<std::string> addresses = localAddresses();
        if (m_options.host != "0.0.0.0" && m_options.host != "localhost") {
            addresses.push_back(m_options.host);
        }
        CertificateFiles files;
        std::string error;
        const std::string folder = m_options.tlsDir.empty() ? defaultCertificateFolder() : m_options.tlsDir;
        if (!ensureSelfSignedCertificate(folder, addresses, files, error)) {
            log("tls: " + error);
            return false;
        }
        if (files.created) {
            log("tls: made a self-signed certificate " + files.certificate);
        }
        auto server = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
        if (!server->is_valid()) {
            log("tls: the certificate in " + folder + " cannot be used; remove the folder to make a new one");
            return false;
        }
        m_certificate = files.certificate;
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // Idle and slow clients must not starve the others: each connection has a worker of its own from a
    // large pool (a connection waiting costs a thread, not a turn), a request's head and body must keep
    // arriving (a pause longer than the read time-out ends the connection), idle kept-alive connections
    // are let go soon, and a body is refused past a small size whatever its type.
    // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, with which a second server on the same
    // port listens too and the kernel deals the posts out between the two (old and new lists mixed).
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    m_server->set_read_timeout(kReadTimeoutSeconds, 0);
    m_server->set_write_timeout(kWriteTimeoutSeconds, 0);
    m_server->set_keep_alive_timeout(kKeepAliveSeconds);
    m_server->set_keep_alive_max_count(100);
    m_server->set_payload_max_length(kMaxBodyBytes);
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // No ranges: a reply is always whole. The library would cut any reply to the ranges asked for
        // (several overlapping ones make a small file a huge reply), so they are dropped before it looks;
        // more than one is refused.
        const size_t asked = req.ranges.size();
        const_cast<httplib::Request&>(req).ranges.clear(); // NOLINT(cppcoreguidelines-pro-type-const-cast)
        if (asked > 1) {
            log(clipped(req.method + " " + req.path + ": refused, " + std::to_string(asked) +
                        " ranges asked for"));
            res.status = 416;
            res.set_content("one range at most", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto answerPost = [this](const std::string& path, const std::string& reply) {
        m_server->Post(path, [this, path, reply](const httplib::Request& req, httplib::Response& res) {
            ReceivedPost post{path, decodeFormBody(req.body)};
            std::string line = "POST " + path;
            std::vector<std::string> names;
            for (const auto& [name, value] : post.fields) {
                line += " " + name + "=" + quoted(name == "id" ? maskDeviceId(value) : value);
                names.push_back(name);
            }
            if (names != identityFields()) {
                line += "  [fields differ from id AppId appver osver model appname language]";
            }
            const std::string& answer = m_options.status >= 400 ? std::string("server error")
                                        : m_options.malformed   ? std::string(kMalformedBody)
                                                                : reply;
            log(clipped(line) + " -> " + std::to_string(m_options.status) + " " + quoted(answer));
            {
                std::lock_guard lock(m_mutex);
                if (m_posts.size() >= kKeptPosts) {
                    m_posts.erase(m_posts.begin());
                }
                m_posts.push_back(std::move(post));
            }
            sleepForDelay();
            while (path == "/sdk/banner.aspx" && m_holdBanner && !m_stopping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.status = m_options.status;
            const std::string& body = m_options.status >= 400 ? std::string("server error")
                                      : m_options.malformed   ? std::string(kMalformedBody)
                                                              : reply;
            res.set_content(body, "text/plain; charset=utf-8");
        });
    };
    answerPost("/sdk/banner.aspx", m_options.banner);
    answerPost("/sdk/inter.aspx", m_options.inter);
    answerPost("/sdk/reward.aspx", m_options.reward);
    m_server->Get("/android/jsads1.aspx", [this](const httplib::Request&, httplib::Response& res) {
        log("GET /android/jsads1.aspx -> " + std::to_string(m_options.status) + " " +
            quoted(clipped(m_options.status >= 400 ? std::string("server error")
                           : m_options.malformed   ? std::string(kMalformedBody)
                                                   : m_options.devpage)));
        sleepForDelay();
        res.status = m_options.status;
        const std::string body = m_options.status >= 400 ? std::string("server error")
                                 : m_options.malformed   ? std::string(kMalformedBody)
                                                         : m_options.devpage;
        res.set_content(body, "text/plain; charset=utf-8");
    });
    if (!m_options.service.empty()) {
        forwardServiceRequests(*m_server, m_options.service, [this](const std::string& line) { log(line); });
    }
    if (!m_options.serveDir.empty()) {
        m_files = std::make_unique<StaticFolder>(m_options.serveDir);
        if (!m_files->valid()) {
            log("cannot serve " + m_options.serveDir + ": not a folder");
            m_files.reset();
        }
    }
    if (m_files) {
        // Registered last: the configuration routes above win over a file of the same name.
        m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            StaticReply reply = m_files->get(req.path, req.get_header_value("Accept-Encoding"),
                                             req.get_header_value("If-None-Match"));
            res.status = reply.status;
            if (reply.status == 404) {
                res.set_content("not found", "text/plain; charset=utf-8");
                return;
            }
            res.set_header("Cache-Control", reply.cacheControl);
            res.set_header("ETag", reply.etag);
            res.set_header("X-Content-Type-Options", "nosniff");
            if (!m_options.noIsolation) {
                // Cross-origin isolation: the page may share memory with its worker threads (the
                // threaded program). The page's own files say they may be loaded by it.
                res.set_header("Cross-Origin-Opener-Policy", "same-origin");
                res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
                res.set_header("Cross-Origin-Resource-Policy", "same-origin");
            }
            if (reply.varyByEncoding) {
                res.set_header("Vary", "Accept-Encoding");
            }
            if (!reply.body) {
                return; // 304: the browser's copy is current
            }
            if (!reply.contentEncoding.empty()) {
                res.set_header("Content-Encoding", reply.contentEncoding);
            }
            // A provider of known length: httplib sends it as it is, without compressing it again.
            auto body = reply.body;
            res.set_content_provider(body->size(), reply.contentType,
                                     [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         sink.write(body->data() + offset, length);
                                         return true;
                                     });
        });
    }
    return true;
}

// A call while the thread is running returns the port in use and changes nothing.
int AdConfigServer::start() {
    if (m_thread.joinable()) {
        return m_port;
    }
    if (!setUp()) {
        m_server.reset();
        return -1;
    }
    // Needed for a start after an earlier stop(); otherwise the delay and hold loops would end at
    // once.
    m_stopping = false;
    // Binding is separate from listening, so the port the system picks for 0, or a failure, is
    // known before the thread starts.
    int port = m_options.port == 0
                   ? m_server->bind_to_any_port(m_options.host)
                   : (m_server->bind_to_port(m_options.host, m_options.port) ? m_options.port : -1);
    if (port < 0) {
        m_server.reset();
        return -1;
    }
    m_port = port;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that is already accepting, so do not hand back the port before.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_port;
}

// The order matters: m_stopping first frees handlers from their wait loops, since the join waits
// for running requests; m_server goes last because the thread uses it until joined. Also works
// when start() failed or was not called.
void AdConfigServer::stop() {
    m_stopping = true;
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_server.reset();
}

// Call after start(), which sets m_port; until then it is -1.
std::string AdConfigServer::baseUrl() const {
    return std::string(m_options.tls ? "https://" : "http://") + m_options.host + ":" +
           std::to_string(m_port);
}

// Returns a copy made under the lock, so the caller can go through it while posts keep arriving.
std::vector<ReceivedPost> AdConfigServer::posts() const {
    std::lock_guard lock(m_mutex);
    return m_posts;
}

} // namespace sk
