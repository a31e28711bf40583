#include "platform/services/HttpClient.h"

#include "platform/core/Error.h"

// The desktop transport of the HTTP client: libcurl's multi interface driven by a thread of the client's
// own, TLS checked against CA certificates read once. The browser build uses HttpClientWeb.cpp instead.

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace sk {

// Client --------------------------------------------------------------------------------------------

namespace {

/// The longest the transfer thread sleeps without being woken. Only a fallback: the main thread wakes it
/// whenever it hands over work, and libcurl wakes it for its sockets and its timer.
constexpr int kWorkerWaitMs = 250;
/// Finished easy handles kept for the next requests.
constexpr size_t kSpareHandles = 4;

void globalInit(DeviceLog& log) {
    static std::once_flag once;
    std::call_once(once, [&] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (!(info->features & CURL_VERSION_ASYNCHDNS)) {
            // Without an asynchronous resolver a slow host-name look-up holds up every other transfer,
            // and the client's shut-down.
            log.write("http: this libcurl resolves host names synchronously; a slow DNS server delays every "
                      "transfer");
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

/// Lines for the device log, written by the main thread when it next polls.
using LogLines = std::vector<std::string>;

/// Certificate stores, read once per CA source and handed to every TLS connection. libcurl on its own
/// reads the whole CA bundle again for each new connection (about 30 ms for the system bundle); here it
/// is read the first time an HTTPS transfer uses a CA source (the system's or a "http.ca-file" value).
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
    X509_STORE* storeFor(const std::string& caFile, LogLines& log) {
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
            log.push_back("http: cannot read the CA certificates in '" +
                          (file.empty() ? m_defaultFolder : file) + "'; HTTPS servers will be refused");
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

/// A request as the main thread hands it over: the address, the body, and the settings it runs under,
/// read when the request was made (the settings and the device log belong to the main thread).
struct Job {
    uint64_t id = 0;
    std::string method;
    std::string url;
    bool hasBody = false;
    std::string body;
    HttpHeaders headers;
    long connectMs = 0;
    long totalMs = 0;
    size_t maxBytes = 0;
    std::string caFile;
};

/// How a transfer ended, handed back to the main thread.
struct Outcome {
    uint64_t id = 0;
    bool error = false;
    std::string errorText;
    long status = 0;
    std::string body;
    long retryAfter = 0;
};

/// libcurl's side of the client: the transfer set, its easy handles, the CA stores and the host-name and
/// TLS session caches shared by every transfer. Made and destroyed by the main thread while no transfer
/// thread runs; in between, used by the transfer thread alone, except wakeup().
class Transfers {
public:
    Transfers() {
        multi = curl_multi_init();
        share = curl_share_init();
        if (!multi || !share) {
            curl_multi_cleanup(multi);
            curl_share_cleanup(share);
            throw IoError("http: could not create the transfer set");
        }
        // Host look-ups and TLS sessions are kept for every transfer of this client, so a later
        // connection to the same server resumes its TLS session instead of a full handshake.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;
    ~Transfers() {
        for (auto& [easy, t] : m_transfers) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(t->headers);
        }
        for (CURL* easy : m_spare) {
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    /// Breaks the transfer thread's wait; safe from any thread.
    void wakeup() { curl_multi_wakeup(multi); }

    /// Finds where libcurl keeps its CA certificates. They are read when the first HTTPS transfer starts:
    /// a run that only speaks plain HTTP never holds the system's bundle or touches the TLS library's
    /// certificate code (about 2 MB of memory).
    void prepare() {
        // Ask libcurl for its compiled-in CA locations. Where its TLS library takes a certificate store
        // of ours, libcurl reads no CA file itself, for any connection.
        CURL* probe = curl_easy_init();
        m_ownCaStores = probe && curl_easy_setopt(probe, CURLOPT_SSL_CTX_FUNCTION, &useCaStore) == CURLE_OK;
        if (probe) {
            m_ca.setDefaults(curlText(probe, CURLINFO_CAINFO), curlText(probe, CURLINFO_CAPATH));
            curl_easy_reset(probe);
            m_spare.push_back(probe);
        }
    }

    /// Starts a transfer; one that cannot start ends at once, in `done`.
    void add(Job job, std::vector<Outcome>& done, LogLines& log) {
        CURL* easy = takeHandle();
        if (!easy) {
            done.push_back({job.id, true, "could not create a transfer", 0, {}, 0});
            return;
        }
        auto owned = std::make_unique<Transfer>();
        Transfer& t = *owned;
        t.job = std::move(job);
        const Job& j = t.job;
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_URL, j.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A transfer that started on HTTPS stays on it: a redirect to plain http would send the form,
        // and the device's identity in it, in clear text.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(j.url) ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // A development server with its own certificate is trusted through its own CA file instead
        // of the system's; the certificate and host checks stay on either way.
        // Plain HTTP needs no certificates; one redirected to HTTPS has libcurl read its own CA file.
        X509_STORE* store = m_ownCaStores && isHttps(j.url) ? m_ca.storeFor(j.caFile, log) : nullptr;
        if (store) {
            // libcurl reads no CA file of its own; the connection verifies against the kept store.
            curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useCaStore);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, store);
        } else if (!j.caFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, j.caFile.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, j.connectMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, j.totalMs);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        t.body.maxBytes = j.maxBytes;
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(j.maxBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t.body);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, watchProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t.body);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
        // A POST or PUT without a body still says so (Content-Length: 0), or the server waits for one.
        const bool sendsBody = j.hasBody || j.method == "POST" || j.method == "PUT" || j.method == "PATCH";
        if (sendsBody) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, j.body.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(j.body.size()));
            // Drop "Expect: 100-continue" so bodies go out in the same round trip as the head.
            t.headers = curl_slist_append(t.headers, "Expect:");
        }
        if (j.method != (sendsBody ? "POST" : "GET")) {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, j.method.c_str());
        }
        // The caller's headers (checked for line breaks when the request was made).
        for (const auto& [name, value] : j.headers) {
            t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
        }
        if (t.headers) {
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
        }
        const CURLMcode rc = curl_multi_add_handle(multi, easy);
        if (rc != CURLM_OK) {
            done.push_back({t.job.id, true, curl_multi_strerror(rc), 0, {}, 0});
            curl_slist_free_all(t.headers);
            releaseHandle(easy);
            return;
        }
        m_transfers.emplace(easy, std::move(owned));
    }

    /// Stops the transfer of a cancelled request, if it has not ended yet.
    void drop(uint64_t id) {
        for (auto& [easy, t] : m_transfers) {
            if (t->job.id == id) {
                end(easy);
                return;
            }
        }
    }

    /// Moves every transfer on as far as it can without waiting.
    void perform(LogLines& log) {
        int running = 0;
        const CURLMcode rc = curl_multi_perform(multi, &running);
        if (rc != CURLM_OK) {
            log.push_back(std::string("http: transfer set failed: ") + curl_multi_strerror(rc));
        }
    }

    /// Waits until a socket is ready, libcurl's timer is due, wakeup() is called or `ms` have passed.
    void wait(int ms) { curl_multi_poll(multi, nullptr, 0, ms, nullptr); }

    /// The transfers that ended, in the order libcurl finished them.
    void collect(std::vector<Outcome>& done) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = msg->easy_handle;
            auto it = m_transfers.find(easy);
            if (it == m_transfers.end()) {
                continue;
            }
            Transfer& t = *it->second;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            curl_off_t retryAfter = 0;
            curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retryAfter);
            const CURLcode result = msg->data.result;
            Outcome o{t.job.id, true, {},
                      status,   {},   static_cast<long>(std::clamp<curl_off_t>(retryAfter, 0, 86400))};
            if (result == CURLE_FILESIZE_EXCEEDED || (result != CURLE_OK && t.body.tooLarge)) {
                // What arrived of an oversized reply is dropped: a cut list must not pass for a whole one.
                o.errorText = "reply larger than " + std::to_string(t.body.maxBytes) + " bytes";
            } else if (result != CURLE_OK) {
                o.errorText = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
                o.body = std::move(t.body.received);
            } else if (status >= 400) {
                o.errorText = "HTTP status " + std::to_string(status);
                o.body = std::move(t.body.received);
            } else {
                o.error = false;
                o.body = std::move(t.body.received);
            }
            done.push_back(std::move(o));
            end(easy);
        }
    }

private:
    struct Transfer {
        Job job;
        BodySink body;
        curl_slist* headers = nullptr;
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    CURL* takeHandle() {
        if (!m_spare.empty()) {
            CURL* easy = m_spare.back();
            m_spare.pop_back();
            return easy;
        }
        return curl_easy_init();
    }

    void releaseHandle(CURL* easy) {
        if (m_spare.size() < kSpareHandles) {
            curl_easy_reset(easy);
            m_spare.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }

    void end(CURL* easy) {
        auto it = m_transfers.find(easy);
        if (it == m_transfers.end()) {
            return;
        }
        curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(it->second->headers);
        m_transfers.erase(it);
        releaseHandle(easy);
    }

    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> m_transfers;
    std::vector<CURL*> m_spare; ///< finished handles, reset, for the next requests
    CaStores m_ca;
    bool m_ownCaStores = false; ///< false when libcurl's TLS library is not OpenSSL
};

} // namespace

struct HttpClient::Impl {
    Runtime& rt;
    Transfers transfers;

    // Main thread only.
    std::map<uint64_t, std::shared_ptr<HttpRequest>> pending; ///< made and not finished, by id (start order)
    std::vector<Job> outgoing;      ///< made since the last poll, handed over by the next one
    std::vector<uint64_t> dropping; ///< scratch: cancelled requests whose transfer is to be stopped
    std::vector<Outcome> arrived;   ///< scratch: outcomes taken from the transfer thread
    LogLines arrivedLog;            ///< scratch: its log lines
    uint64_t nextId = 1;

    // Shared with the transfer thread, under `mutex`.
    std::mutex mutex;
    std::vector<Job> inbox;
    std::vector<uint64_t> inboxDrops;
    std::vector<Outcome> outbox;
    LogLines outboxLog;
    bool stopping = false;
    std::atomic<bool> news{false}; ///< the outbox has something; lets an idle poll skip the lock
    /// The transfer thread is in (or about to enter) its wait, having found the inbox empty under the lock:
    /// only then does a hand-over need a wake-up. Set under the lock, so a hand-over that follows sees it.
    std::atomic<bool> asleep{false};

    // Main thread only: waking the transfer thread. The wake-up is a system call that, on a thread whose
    // core is idle, costs the caller tens of microseconds (an inter-processor interrupt); it is made at
    // most once per frame, between frames, once the front-end calls Runtime::betweenFrames.
    bool wakeOwed = false;    ///< something was handed over since the transfer thread was last woken
    bool wakeBetween = false; ///< the front-end calls betweenFrames: wake-ups wait for it

    std::thread worker;

    explicit Impl(Runtime& r) : rt(r) {
        globalInit(rt.log());
        worker = std::thread([this] { run(); });
#if defined(__linux__)
        pthread_setname_np(worker.native_handle(), "sk-http");
#endif
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        transfers.wakeup();
        worker.join();
        // Transfers are stopped when `transfers` goes; their requests end here, on the main thread.
        for (auto& [id, request] : pending) {
            request->finish(true, "client shut down", 0, {});
        }
    }

    /// The transfer thread: takes what the main thread handed over, moves every transfer on, hands back
    /// what ended, and sleeps until a socket, libcurl's timer or the main thread wakes it.
    void run() {
        LogLines log;
        std::vector<Outcome> done;
        std::vector<Job> jobs;
        std::vector<uint64_t> drops;
#if defined(__linux__)
        // A waking transfer thread never preempts the frame: the scheduler treats it as batch work, run
        // beside or after the main thread, which costs a transfer microseconds of latency at most.
        const sched_param batch{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
        transfers.prepare();
        while (true) {
            {
                std::lock_guard lock(mutex);
                if (!done.empty() || !log.empty()) {
                    std::move(done.begin(), done.end(), std::back_inserter(outbox));
                    std::move(log.begin(), log.end(), std::back_inserter(outboxLog));
                    news.store(true, std::memory_order_release);
                }
                if (stopping) {
                    return;
                }
                jobs.swap(inbox);
                drops.swap(inboxDrops);
            }
            done.clear();
            log.clear();
            for (uint64_t id : drops) {
                transfers.drop(id);
            }
            for (Job& job : jobs) {
                transfers.add(std::move(job), done, log);
            }
            jobs.clear();
            drops.clear();
            transfers.perform(log);
            transfers.collect(done);
            if (done.empty() && log.empty()) {
                bool handedOver = false;
                {
                    std::lock_guard lock(mutex);
                    handedOver = !inbox.empty() || !inboxDrops.empty() || stopping;
                    asleep.store(!handedOver, std::memory_order_release);
                }
                if (!handedOver) {
                    transfers.wait(kWorkerWaitMs);
                    asleep.store(false, std::memory_order_release);
                }
            }
        }
    }

    /// Wakes the transfer thread for what was handed over, unless it is awake anyway: then it finds the
    /// inbox before it waits again.
    void wake() {
        wakeOwed = false;
        // The hand-over took the lock after the thread last looked at the inbox, or the thread sees what was
        // handed over; in the first case the flag it set under the lock is visible here.
        if (asleep.load(std::memory_order_acquire)) {
            transfers.wakeup();
        }
    }

    std::shared_ptr<HttpRequest> start(const std::string& method, const std::string& url,
                                       const std::string* body, HttpHeaders headers) {
        auto request = std::make_shared<HttpRequest>(method, url);
        Job job;
        job.id = nextId++;
        job.method = method;
        job.url = url;
        job.headers = std::move(headers);
        if (body) {
            job.hasBody = true;
            job.body = *body;
        }
        job.connectMs = static_cast<long>(httpTimeoutSetting(rt, "http.connect-timeout-ms"));
        job.totalMs = static_cast<long>(httpTimeoutSetting(rt, "http.timeout-ms"));
        job.maxBytes = static_cast<size_t>(httpReplyCap(rt));
        job.caFile = rt.settings().get("http.ca-file");
        // Handed to the transfer thread by the next poll(): the frame that asks for a request only
        // records it.
        pending.emplace(job.id, request);
        outgoing.push_back(std::move(job));
        return request;
    }

    /// Between frames: hands over the requests the frame made, so their transfers start now rather than
    /// after the next frame's poll, and makes the wake-up owed for them or for the last poll.
    void onBetweenFrames() {
        wakeBetween = true;
        if (!outgoing.empty()) {
            std::unique_lock lock(mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                // A request cancelled in the frame that made it stays back: the next poll ends it unsent.
                size_t kept = 0;
                for (size_t i = 0; i < outgoing.size(); ++i) {
                    const auto it = pending.find(outgoing[i].id);
                    if (it == pending.end() || it->second->cancelRequested()) {
                        if (kept != i) {
                            outgoing[kept] = std::move(outgoing[i]);
                        }
                        ++kept;
                    } else {
                        inbox.push_back(std::move(outgoing[i]));
                        wakeOwed = true;
                    }
                }
                outgoing.erase(outgoing.begin() + static_cast<std::ptrdiff_t>(kept), outgoing.end());
            }
        }
        if (wakeOwed) {
            wake();
        }
    }

    void poll() {
        if (wakeOwed) {
            wake(); // handed over by the last poll, and no betweenFrames call since
        }
        // Cancelled requests first, so a cancelled transfer never reports success afterwards.
        for (auto it = pending.begin(); it != pending.end();) {
            if (!it->second->cancelRequested()) {
                ++it;
                continue;
            }
            it->second->finish(true, "cancelled", 0, {});
            const uint64_t id = it->first;
            it = pending.erase(it);
            auto waiting =
                std::find_if(outgoing.begin(), outgoing.end(), [id](const Job& j) { return j.id == id; });
            if (waiting != outgoing.end()) {
                outgoing.erase(waiting);
            } else {
                dropping.push_back(id);
            }
        }
        const bool handOver = !outgoing.empty() || !dropping.empty();
        if (!handOver && !news.load(std::memory_order_acquire)) {
            return; // nothing to hand over and nothing came back: no lock taken
        }
        {
            // The transfer thread holds the lock only to swap lists, but it may be descheduled while it
            // does: the frame never waits for it, and tries again at the next poll.
            std::unique_lock lock(mutex, std::try_to_lock);
            if (!lock.owns_lock()) {
                return;
            }
            std::move(outgoing.begin(), outgoing.end(), std::back_inserter(inbox));
            inboxDrops.insert(inboxDrops.end(), dropping.begin(), dropping.end());
            arrived.swap(outbox);
            arrivedLog.swap(outboxLog);
            news.store(false, std::memory_order_relaxed);
        }
        outgoing.clear();
        dropping.clear();
        if (handOver) {
            wakeOwed = true;
            if (!wakeBetween) {
                wake();
            }
        }
        for (const std::string& line : arrivedLog) {
            rt.log().write(line);
        }
        // In the order the transfers ended; the outcome of a request cancelled meanwhile is dropped.
        for (Outcome& o : arrived) {
            auto it = pending.find(o.id);
            if (it != pending.end()) {
                it->second->finish(o.error, std::move(o.errorText), o.status, std::move(o.body),
                                   o.retryAfter);
                pending.erase(it);
            }
        }
        arrived.clear();
        arrivedLog.clear();
    }
};

HttpClient::HttpClient(Runtime& rt) : m_impl(std::make_unique<Impl>(rt)) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::start(const std::string& method, const std::string& url,
                                               const std::string* body, HttpHeaders headers) {
    return m_impl->start(method, url, body, std::move(headers));
}

size_t HttpClient::inFlight() const {
    return m_impl->pending.size();
}

void HttpClient::poll() {
    m_impl->poll();
}

void HttpClient::onBetweenFrames() {
    m_impl->onBetweenFrames();
}

} // namespace sk
