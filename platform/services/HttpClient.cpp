#include "platform/services/HttpClient.h"

#include "platform/core/Error.h"

// The browser build supplies its own transport (HttpClientWeb.cpp) and shares only the request and the
// form encoding above the client.
#if !defined(__EMSCRIPTEN__)
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace sk {

// Request -------------------------------------------------------------------------------------------

HttpRequest::HttpRequest(std::string method, std::string url)
    : m_method(std::move(method)), m_url(std::move(url)) {}

void HttpRequest::cancel() {
    if (!m_response.done) {
        m_cancel = true;
    }
}

void HttpRequest::finish(bool error, std::string errorText, long status, std::string body) {
    if (m_response.done) {
        return;
    }
    m_response.done = true;
    m_response.error = error;
    m_response.errorText = std::move(errorText);
    m_response.status = status;
    m_response.body = std::move(body);
}

// Form encoding -------------------------------------------------------------------------------------

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string encodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out += '&';
        }
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

// Client --------------------------------------------------------------------------------------------

#if !defined(__EMSCRIPTEN__)

namespace {

using Clock = std::chrono::steady_clock;

/// New transfers handed to libcurl per poll. Each one costs its connection set-up (socket, connect,
/// and for HTTPS a TLS context and handshake) in the poll that admits it; admitting them one per frame
/// spreads a burst of requests over a few frames instead of stacking every set-up into one.
constexpr size_t kAdmitPerPoll = 1;
/// Time one poll may spend on ready sockets before it leaves the rest to the next poll. A single step
/// of a TLS handshake can take over a millisecond; the budget keeps several of them out of one frame.
constexpr std::chrono::microseconds kPollBudget{500};
/// Finished easy handles kept for the next requests.
constexpr size_t kSpareHandles = 4;

void globalInit(DeviceLog& log) {
    static std::once_flag once;
    std::call_once(once, [&] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (!(info->features & CURL_VERSION_ASYNCHDNS)) {
            // Without an asynchronous resolver a host-name look-up would stall the frame.
            log.write(
                "http: this libcurl resolves host names synchronously; a slow DNS server can stall a frame");
        }
    });
}

/// The body as it arrives, decoded, held to the transfer's cap.
struct BodySink {
    std::string received;
    size_t maxBytes = 0;
    bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    if (n > sink->maxBytes - sink->received.size()) {
        // Returning less than was given stops the transfer with a write error.
        sink->tooLarge = true;
        return 0;
    }
    sink->received.append(data, n);
    return n;
}

/// Stops a transfer whose bytes on the wire (before decoding) pass the cap, so a reply that is large but
/// unpacks to little is stopped as well.
int watchProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* sink = static_cast<BodySink*>(user);
    if (downloaded > static_cast<curl_off_t>(sink->maxBytes)) {
        sink->tooLarge = true;
        return 1;
    }
    return 0;
}

/// True when the address starts with "https:" in any case.
bool isHttps(const std::string& url) {
    static constexpr std::string_view scheme = "https:";
    if (url.size() < scheme.size()) {
        return false;
    }
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

/// Certificate stores, read once per CA source and handed to every TLS connection. libcurl on its own
/// reads the whole CA bundle again for each new connection (about 30 ms for the system bundle, all of
/// it inside the poll that opens the connection); here it is read at start-up, or the first time a
/// "http.ca-file" value is used.
class CaStores {
public:
    CaStores() = default;
    CaStores(const CaStores&) = delete;
    CaStores& operator=(const CaStores&) = delete;
    ~CaStores() {
        for (auto& e : m_entries) {
            X509_STORE_free(e.store);
        }
    }

    /// libcurl's own default CA bundle and folder, used when no "http.ca-file" is set.
    void setDefaults(std::string file, std::string folder) {
        m_defaultFile = std::move(file);
        m_defaultFolder = std::move(folder);
    }

    /// The store for a CA file setting (empty: the system's), read on first use. Never null: a file
    /// that cannot be read gives an empty store, so every certificate is refused.
    X509_STORE* storeFor(const std::string& caFile, DeviceLog& log) {
        for (auto& e : m_entries) {
            if (e.caFile == caFile) {
                return e.store;
            }
        }
        X509_STORE* store = X509_STORE_new();
        if (!store) {
            return nullptr;
        }
        // The same verification flags libcurl sets on the stores it makes itself.
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        const std::string& file = caFile.empty() ? m_defaultFile : caFile;
        bool loaded = false;
        if (!file.empty()) {
            loaded = X509_STORE_load_file(store, file.c_str()) == 1;
        }
        // The folder is looked up lazily, by the hash of the issuer's name, during verification.
        if (caFile.empty() && !m_defaultFolder.empty()) {
            loaded = X509_STORE_load_path(store, m_defaultFolder.c_str()) == 1 || loaded;
        }
        ERR_clear_error();
        if (!loaded) {
            log.write("http: cannot read the CA certificates in '" + (file.empty() ? m_defaultFolder : file) +
                      "'; HTTPS servers will be refused");
        }
        m_entries.push_back({caFile, store});
        return store;
    }

private:
    struct Entry {
        std::string caFile;
        X509_STORE* store;
    };
    std::vector<Entry> m_entries;
    std::string m_defaultFile;
    std::string m_defaultFolder;
};

CURLcode useCaStore(CURL*, void* sslContext, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

std::string curlText(CURL* easy, CURLINFO info) {
    char* text = nullptr;
    if (curl_easy_getinfo(easy, info, &text) != CURLE_OK || !text) {
        return {};
    }
    return text;
}

} // namespace

struct HttpClient::Impl {
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        CURL* easy = nullptr;
        bool admitted = false; ///< handed to libcurl (otherwise waiting for its turn)
        std::string postBody;
        BodySink body;
        curl_slist* headers = nullptr;
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    Runtime& rt;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
    std::deque<CURL*> waiting;   ///< started but not admitted yet, oldest first
    std::vector<CURL*> spare;    ///< finished handles, reset, for the next requests
    std::vector<pollfd> sockets; ///< the sockets libcurl watches, with the events it waits for
    std::vector<pollfd> ready;   ///< scratch: sockets with events in this poll
    size_t rotation = 0;         ///< where the next poll starts in `sockets`, so that none waits for ever
    bool deferredLast = false;   ///< the last poll left admission and the timer to this one
    bool timerSet = false;       ///< libcurl asked to be called at `timerDue`
    Clock::time_point timerDue{};
    CaStores ca;
    bool ownCaStores = true; ///< false when libcurl's TLS library is not OpenSSL

    explicit Impl(Runtime& r) : rt(r) {
        globalInit(rt.log());
        multi = curl_multi_init();
        share = curl_share_init();
        if (!multi || !share) {
            curl_multi_cleanup(multi);
            curl_share_cleanup(share);
            throw IoError("http: could not create the transfer set");
        }
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        // Host look-ups and TLS sessions are kept for every transfer of this client, so a later
        // connection to the same server resumes its TLS session instead of a full handshake.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);

        // Ask libcurl for its compiled-in CA locations and read them now, before the first frame.
        // Without that handle libcurl reads the CA files itself, for each connection.
        CURL* probe = curl_easy_init();
        ownCaStores = probe && curl_easy_setopt(probe, CURLOPT_SSL_CTX_FUNCTION, &useCaStore) == CURLE_OK;
        if (probe) {
            ca.setDefaults(curlText(probe, CURLINFO_CAINFO), curlText(probe, CURLINFO_CAPATH));
            curl_easy_reset(probe);
            spare.push_back(probe);
        }
        if (ownCaStores) {
            ca.storeFor(rt.settings().get("http.ca-file"), rt.log());
        }
    }

    ~Impl() {
        for (auto& [easy, t] : transfers) {
            if (t->admitted) {
                curl_multi_remove_handle(multi, easy);
            }
            curl_easy_cleanup(easy);
            curl_slist_free_all(t->headers);
            t->request->finish(true, "client shut down", 0, {});
        }
        transfers.clear();
        for (CURL* easy : spare) {
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    static int onSocket(CURL*, curl_socket_t s, int what, void* user, void*) {
        auto& list = static_cast<Impl*>(user)->sockets;
        auto it = std::find_if(list.begin(), list.end(), [s](const pollfd& p) { return p.fd == s; });
        if (what == CURL_POLL_REMOVE) {
            if (it != list.end()) {
                list.erase(it);
            }
            return 0;
        }
        const short events =
            static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
        if (it != list.end()) {
            it->events = events;
        } else {
            list.push_back({s, events, 0});
        }
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->timerSet = timeoutMs >= 0;
        self->timerDue = Clock::now() + std::chrono::milliseconds(std::max(0L, timeoutMs));
        return 0;
    }

    /// The largest reply body taken, in bytes, on the wire and once decoded.
    size_t replyCap() {
        constexpr long long fallback = kDefaultMaxReplyBytes;
        long long v = rt.settings().getInt("http.max-reply-bytes", fallback);
        if (v <= 0 || v > kLargestMaxReplyBytes) {
            rt.log().write("http: http.max-reply-bytes must be between 1 and " +
                           std::to_string(kLargestMaxReplyBytes) + "; using " + std::to_string(fallback));
            v = fallback;
        }
        return static_cast<size_t>(v);
    }

    /// A time-out setting in milliseconds; 0 would mean "never" to libcurl, so only positive values count.
    long timeoutSetting(const char* name, long fallback) {
        long long v = rt.settings().getInt(name, fallback);
        if (v <= 0 || v > 24LL * 3600 * 1000) {
            rt.log().write(std::string("http: ") + name +
                           " must be a positive number of milliseconds; using " + std::to_string(fallback));
            return fallback;
        }
        return static_cast<long>(v);
    }

    CURL* takeHandle() {
        if (!spare.empty()) {
            CURL* easy = spare.back();
            spare.pop_back();
            return easy;
        }
        return curl_easy_init();
    }

    void releaseHandle(CURL* easy) {
        if (spare.size() < kSpareHandles) {
            curl_easy_reset(easy);
            spare.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }

    std::shared_ptr<HttpRequest> start(const char* method, const std::string& url, const std::string* body) {
        auto request = std::make_shared<HttpRequest>(method, url);
        auto t = std::make_unique<Transfer>();
        t->request = request;
        CURL* easy = takeHandle();
        if (!easy) {
            request->finish(true, "could not create a transfer", 0, {});
            return request;
        }
        t->easy = easy;
        const long connectMs = timeoutSetting("http.connect-timeout-ms", 10000);
        const long totalMs = timeoutSetting("http.timeout-ms", 30000);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A transfer that started on HTTPS stays on it: a redirect to plain http would send the form,
        // and the device's identity in it, in clear text.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(url) ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // A development server with its own certificate is trusted through its own CA file instead
        // of the system's; the certificate and host checks stay on either way.
        const std::string caFile = rt.settings().get("http.ca-file");
        X509_STORE* store = ownCaStores ? ca.storeFor(caFile, rt.log()) : nullptr;
        if (store) {
            // libcurl reads no CA file of its own; the connection verifies against the kept store.
            curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useCaStore);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, store);
        } else if (!caFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        t->body.maxBytes = replyCap();
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->body.maxBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t->body);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, watchProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t->body);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        if (body) {
            t->postBody = *body;
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postBody.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postBody.size()));
            // libcurl sends the form content type by default for POSTFIELDS; say so explicitly with the
            // character set, and drop "Expect: 100-continue" so small posts go out in one round trip.
            t->headers = curl_slist_append(t->headers,
                                           "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
            t->headers = curl_slist_append(t->headers, "Expect:");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
        }
        // Handed to libcurl by a later poll(): the frame that asks for a request never pays for it.
        waiting.push_back(easy);
        transfers.emplace(easy, std::move(t));
        return request;
    }

    void end(CURL* easy) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) {
            return;
        }
        if (it->second->admitted) {
            curl_multi_remove_handle(multi, easy);
        } else {
            waiting.erase(std::remove(waiting.begin(), waiting.end(), easy), waiting.end());
        }
        curl_slist_free_all(it->second->headers);
        transfers.erase(it);
        releaseHandle(easy);
    }

    void admit() {
        for (size_t n = 0; n < kAdmitPerPoll && !waiting.empty(); ++n) {
            CURL* easy = waiting.front();
            waiting.pop_front();
            Transfer& t = *transfers.at(easy);
            CURLMcode rc = curl_multi_add_handle(multi, easy);
            if (rc != CURLM_OK) {
                t.request->finish(true, curl_multi_strerror(rc), 0, {});
                end(easy);
                continue;
            }
            t.admitted = true;
        }
    }

    void act(curl_socket_t s, int events) {
        int running = 0;
        CURLMcode rc = curl_multi_socket_action(multi, s, events, &running);
        if (rc != CURLM_OK) {
            rt.log().write(std::string("http: transfer set failed: ") + curl_multi_strerror(rc));
        }
    }

    void collect() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = msg->easy_handle;
            auto it = transfers.find(easy);
            if (it == transfers.end()) {
                continue;
            }
            Transfer& t = *it->second;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            CURLcode result = msg->data.result;
            if (result == CURLE_FILESIZE_EXCEEDED || (result != CURLE_OK && t.body.tooLarge)) {
                // What arrived of an oversized reply is dropped: a cut list must not pass for a whole one.
                t.request->finish(true, "reply larger than " + std::to_string(t.body.maxBytes) + " bytes",
                                  status, {});
            } else if (result != CURLE_OK) {
                std::string text = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
                t.request->finish(true, std::move(text), status, std::move(t.body.received));
            } else if (status >= 400) {
                t.request->finish(true, "HTTP status " + std::to_string(status), status,
                                  std::move(t.body.received));
            } else {
                t.request->finish(false, {}, status, std::move(t.body.received));
            }
            end(easy);
        }
    }

    void poll() {
        // Cancelled requests first, so a cancelled transfer never reports success afterwards.
        for (auto it = transfers.begin(); it != transfers.end();) {
            Transfer& t = *it->second;
            CURL* easy = it->first;
            ++it;
            if (t.request->cancelRequested()) {
                t.request->finish(true, "cancelled", 0, {});
                end(easy);
            }
        }
        if (transfers.empty()) {
            return;
        }
        // One poll(2) over every socket, and libcurl is only called for the sockets that are ready and
        // when its timer is due: a frame in which the servers stay silent costs one system call.
        const Clock::time_point deadline = Clock::now() + kPollBudget;
        ready.clear();
        if (!sockets.empty() && ::poll(sockets.data(), sockets.size(), 0) > 0) {
            const size_t n = sockets.size();
            for (size_t i = 0; i < n; ++i) {
                const pollfd& p = sockets[(i + rotation) % n];
                if (p.revents) {
                    ready.push_back(p);
                }
            }
            ++rotation;
        }
        bool overBudget = false;
        for (const pollfd& p : ready) {
            if (&p != &ready.front() && Clock::now() >= deadline) {
                overBudget = true; // the rest are still ready at the next poll
                break;
            }
            act(p.fd, ((p.revents & POLLIN) ? CURL_CSELECT_IN : 0) |
                          ((p.revents & POLLOUT) ? CURL_CSELECT_OUT : 0) |
                          ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) ? CURL_CSELECT_ERR : 0));
        }
        overBudget = overBudget || Clock::now() >= deadline;
        // New transfers and libcurl's timer (connection starts, time-outs) wait for a poll with time to
        // spare, but never more than one poll.
        if (!overBudget || deferredLast) {
            deferredLast = false;
            admit();
            if (timerSet && Clock::now() >= timerDue) {
                timerSet = false;
                act(CURL_SOCKET_TIMEOUT, 0);
            }
        } else {
            deferredLast = true;
        }
        collect();
    }
};

HttpClient::HttpClient(Runtime& rt) : m_impl(std::make_unique<Impl>(rt)) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::get(const std::string& url) {
    return m_impl->start("GET", url, nullptr);
}

std::shared_ptr<HttpRequest> HttpClient::postForm(const std::string& url, const FormFields& fields) {
    const std::string body = encodeForm(fields);
    return m_impl->start("POST", url, &body);
}

size_t HttpClient::inFlight() const {
    return m_impl->transfers.size();
}

void HttpClient::poll() {
    m_impl->poll();
}

// The runtime runs the Input stage for paused frames too, so transfers keep moving while a
// full-screen ad is up.
void HttpClient::onStage(FrameStage stage) {
    if (stage == FrameStage::Input) {
        poll();
    }
}

#endif // !__EMSCRIPTEN__

} // namespace sk
