#include "platform/services/HttpClient.h"

#include "platform/core/Error.h"

// The browser build supplies its own transport (HttpClientWeb.cpp) and shares only the request and the
// form encoding above the client.
#if !defined(__EMSCRIPTEN__)
#include <curl/curl.h>
#endif

#include <mutex>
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

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

struct HttpClient::Impl {
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        CURL* easy = nullptr;
        std::string postBody;
        std::string received;
        curl_slist* headers = nullptr;
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    Runtime& rt;
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;

    explicit Impl(Runtime& r) : rt(r) {
        globalInit(rt.log());
        multi = curl_multi_init();
        if (!multi) {
            throw IoError("http: could not create the transfer set");
        }
    }

    ~Impl() {
        for (auto& [easy, t] : transfers) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(t->headers);
            t->request->finish(true, "client shut down", 0, {});
        }
        transfers.clear();
        curl_multi_cleanup(multi);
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

    std::shared_ptr<HttpRequest> start(const char* method, const std::string& url, const std::string* body) {
        auto request = std::make_shared<HttpRequest>(method, url);
        auto t = std::make_unique<Transfer>();
        t->request = request;
        CURL* easy = curl_easy_init();
        if (!easy) {
            request->finish(true, "could not create a transfer", 0, {});
            return request;
        }
        t->easy = easy;
        const long connectMs = timeoutSetting("http.connect-timeout-ms", 10000);
        const long totalMs = timeoutSetting("http.timeout-ms", 30000);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // A development server with its own certificate is trusted through its own CA file instead
        // of the system's; the certificate and host checks stay on either way.
        const std::string caFile = rt.settings().get("http.ca-file");
        if (!caFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t->received);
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
        CURLMcode rc = curl_multi_add_handle(multi, easy);
        if (rc != CURLM_OK) {
            request->finish(true, curl_multi_strerror(rc), 0, {});
            curl_slist_free_all(t->headers);
            curl_easy_cleanup(easy);
            return request;
        }
        transfers.emplace(easy, std::move(t));
        return request;
    }

    void end(CURL* easy) {
        auto it = transfers.find(easy);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        if (it != transfers.end()) {
            curl_slist_free_all(it->second->headers);
            transfers.erase(it);
        }
    }

    void poll() {
        // Cancelled requests first, so a cancelled transfer never reports success afterwards.
        for (auto it = transfers.begin(); it != transfers.end();) {
            Transfer& t = *it->second;
            if (t.request->cancelRequested()) {
                CURL* easy = it->first;
                t.request->finish(true, "cancelled", 0, {});
                ++it;
                end(easy);
            } else {
                ++it;
            }
        }
        if (transfers.empty()) {
            return;
        }
        int running = 0;
        CURLMcode rc = curl_multi_perform(multi, &running);
        if (rc != CURLM_OK) {
            rt.log().write(std::string("http: transfer set failed: ") + curl_multi_strerror(rc));
        }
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
            if (result != CURLE_OK) {
                std::string text = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
                t.request->finish(true, std::move(text), status, std::move(t.received));
            } else if (status >= 400) {
                t.request->finish(true, "HTTP status " + std::to_string(status), status,
                                  std::move(t.received));
            } else {
                t.request->finish(false, {}, status, std::move(t.received));
            }
            end(easy);
        }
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
