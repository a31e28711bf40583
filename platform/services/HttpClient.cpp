#include "platform/services/HttpClient.h"

#include "platform/core/SettingRegistry.h"

// The request, the form encoding and the client's calls that do not depend on the transport, shared by
// both transports: libcurl on a thread of its own (HttpClientCurl.cpp, desktop) and the browser's fetch
// (HttpClientWeb.cpp). The build picks one; it supplies the client's constructor, destructor, start(),
// inFlight() and poll().

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingInt("http.max-reply-bytes", "65536", 1, 64.0 * 1024 * 1024,
                   "the largest reply body an HTTP request takes, in bytes"),
    sk::settingInt("http.connect-timeout-ms", "10000", 1, 86'400'000,
                   "milliseconds an HTTP request may take to connect"),
    sk::settingInt("http.timeout-ms", "30000", 1, 86'400'000, "milliseconds an HTTP request may take in all"),
    sk::settingText("http.ca-file", "", "a file of CA certificates for HTTPS (default: the system's)"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

// Settings both transports read ----------------------------------------------------------------------

long long httpReplyCap(Runtime& rt) {
    const long long v = rt.settings().getInt("http.max-reply-bytes");
    if (v <= 0 || v > kLargestMaxReplyBytes) {
        rt.log().write("http: http.max-reply-bytes must be between 1 and " +
                       std::to_string(kLargestMaxReplyBytes) + "; using " +
                       std::to_string(kDefaultMaxReplyBytes));
        return kDefaultMaxReplyBytes;
    }
    return v;
}

long long httpTimeoutSetting(Runtime& rt, const char* name) {
    const long long v = rt.settings().getInt(name);
    const long long fallback = Settings::readInt(Settings::defaultOf(name)).value_or(30000);
    if (v <= 0 || v > 24LL * 3600 * 1000) {
        rt.log().write(std::string("http: ") + name + " must be a positive number of milliseconds; using " +
                       std::to_string(fallback));
        return fallback;
    }
    return v;
}

// Request -------------------------------------------------------------------------------------------

HttpRequest::HttpRequest(std::string method, std::string url)
    : m_method(std::move(method)), m_url(std::move(url)) {}

void HttpRequest::cancel() {
    if (!m_response.done) {
        m_cancel = true;
    }
}

void HttpRequest::finish(bool error, std::string errorText, long status, std::string body,
                         long retryAfterSeconds) {
    if (m_response.done) {
        return;
    }
    m_response.done = true;
    m_response.error = error;
    m_response.errorText = std::move(errorText);
    m_response.status = status;
    m_response.body = std::move(body);
    m_response.retryAfterSeconds = retryAfterSeconds > 0 ? retryAfterSeconds : 0;
}

// Form encoding -------------------------------------------------------------------------------------

namespace {

/// Appends `text` percent-encoded to `out`.
void appendPercentEncoded(std::string& out, const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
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
}

} // namespace

std::string percentEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    appendPercentEncoded(out, text);
    return out;
}

std::string encodeForm(const FormFields& fields) {
    // One allocation for the whole body (the longest it can be), not one per name and value: a request is
    // made inside a frame.
    size_t longest = 0;
    for (const auto& [name, value] : fields) {
        longest += 3 * (name.size() + value.size()) + 2;
    }
    std::string out;
    out.reserve(longest);
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out += '&';
        }
        appendPercentEncoded(out, name);
        out += '=';
        appendPercentEncoded(out, value);
    }
    return out;
}

// Client --------------------------------------------------------------------------------------------

namespace {

bool isToken(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (unsigned char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<HttpRequest> HttpClient::get(const std::string& url) {
    return start("GET", url, nullptr, {});
}

std::shared_ptr<HttpRequest> HttpClient::postForm(const std::string& url, const FormFields& fields) {
    const std::string body = encodeForm(fields);
    return start("POST", url, &body, {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}});
}

std::shared_ptr<HttpRequest> HttpClient::send(const std::string& method, const std::string& url,
                                              const std::string* body, const HttpHeaders& headers) {
    bool bad = !isToken(method);
    for (const auto& [name, value] : headers) {
        bad =
            bad || !isToken(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    }
    if (bad) {
        auto request = std::make_shared<HttpRequest>(method, url);
        request->finish(true, "bad header", 0, {});
        return request;
    }
    return start(method, url, body, headers);
}

// The runtime runs the Input stage for paused frames too, so transfers keep moving while a
// full-screen ad is up.
void HttpClient::onStage(FrameStage stage) {
    if (stage == FrameStage::Input) {
        poll();
    }
}

} // namespace sk
