// The HTTP client's transport in the browser: the browser's fetch. Compiled in the web build in place of
// the libcurl transport of HttpClientCurl.cpp; HttpClient.cpp supplies HttpRequest and the form encoding to
// both.
//
// Each transfer is started by a fetch whose outcome the page keeps until poll() takes it, so the frame
// never waits. The outcomes follow the desktop: a transfer error or a status >= 400 is a failure
// ("HTTP status 404", the body kept), a cancelled request ends as "cancelled", only http and https are
// fetched, a body past "http.max-reply-bytes" ends as "reply larger than N bytes", redirects are followed
// for http only (an https fetch fails on a redirect rather than risk one to plain http). The browser does not
// tell connecting from waiting for the reply, so "http.connect-timeout-ms" cannot be told apart from the
// rest: the transfer as a whole is limited by "http.timeout-ms". No cookies are sent and no reply is taken
// from the cache.

#include "platform/services/HttpClient.h"

#include <emscripten.h>

#include <cctype>
#include <cstdlib>
#include <map>

// clang-format off
EM_JS(void, skHttpStart, (int id, const char* method, const char* url, const char* body, int bodyLength,
                          int hasBody, const char* headerLines, int timeoutMs, int maxBytes), {
    const http = Module.skHttp || (Module.skHttp = {live : new Map()});
    const entry = {done : false, error : "", status : 0, body : null, reason : "", retryAfter : 0,
                   controller : new AbortController()};
    http.live.set(id, entry);
    const address = UTF8ToString(url);
    // A fetch that starts on https may not be sent on to plain http, and the browser cannot be told
    // "https only", so an https fetch follows no redirect at all; the protocol needs none.
    const secure = address.toLowerCase().startsWith("https:");
    const init = {method : UTF8ToString(method), signal : entry.controller.signal, credentials : "omit",
                  cache : "no-store", redirect : secure ? "error" : "follow"};
    // "name\tvalue" lines, checked for line breaks by the client before they get here.
    const headers = {};
    for (const line of UTF8ToString(headerLines).split("\n")) {
        const tab = line.indexOf("\t");
        if (tab > 0) {
            headers[line.slice(0, tab)] = line.slice(tab + 1);
        }
    }
    init.headers = headers;
    if (hasBody) {
        init.body = HEAPU8.slice(body, body + bodyLength);
    }
    const timer = setTimeout(function() {
        if (!entry.done) {
            entry.reason = "Operation timed out after " + timeoutMs + " milliseconds";
            entry.controller.abort();
        }
    }, timeoutMs);
    const finish = function(error, bytes) {
        clearTimeout(timer);
        entry.done = true;
        entry.error = error;
        entry.body = bytes;
    };
    // The body is read piece by piece (already decoded by the browser) and the transfer is stopped
    // once it passes maxBytes, so an oversized or endlessly unpacking reply never fills the page's memory.
    const readCapped = function(response) {
        if (!response.body) {
            return response.arrayBuffer().then(function(buffer) {
                if (buffer.byteLength > maxBytes) {
                    entry.reason = "reply larger than " + maxBytes + " bytes";
                    throw new Error(entry.reason);
                }
                finish("", new Uint8Array(buffer));
            });
        }
        const reader = response.body.getReader();
        const parts = [];
        let total = 0;
        const next = function() {
            return reader.read().then(function(piece) {
                if (piece.done) {
                    const bytes = new Uint8Array(total);
                    let at = 0;
                    for (const p of parts) {
                        bytes.set(p, at);
                        at += p.length;
                    }
                    finish("", bytes);
                    return;
                }
                total += piece.value.length;
                if (total > maxBytes) {
                    entry.reason = "reply larger than " + maxBytes + " bytes";
                    entry.controller.abort();
                    throw new Error(entry.reason);
                }
                parts.push(piece.value);
                return next();
            });
        };
        return next();
    };
    fetch(address, init)
        .then(function(response) {
            entry.status = response.status;
            const retry = parseInt(response.headers.get("Retry-After") || "", 10);
            entry.retryAfter = retry > 0 ? Math.min(retry, 86400) : 0;
            return readCapped(response);
        })
        .catch(function(err) {
            const text = (err && err.message) ? err.message : String(err);
            finish(entry.reason || ("could not fetch " + address + ": " + text), null);
        });
});

// 0: still running; 1: ended (outputs written, buffers from malloc); 2: unknown to the page.
EM_JS(int, skHttpTake, (int id, int* status, char** error, char** body, int* bodyLength, int* retryAfter), {
    const http = Module.skHttp;
    const entry = http ? http.live.get(id) : undefined;
    if (!entry) {
        return 2;
    }
    if (!entry.done) {
        return 0;
    }
    http.live.delete(id);
    HEAP32[status >> 2] = entry.status;
    HEAP32[retryAfter >> 2] = entry.retryAfter;
    HEAP32[error >> 2] = 0;
    if (entry.error) {
        const n = lengthBytesUTF8(entry.error) + 1;
        const p = _malloc(n);
        stringToUTF8(entry.error, p, n);
        HEAP32[error >> 2] = p;
    }
    HEAP32[body >> 2] = 0;
    HEAP32[bodyLength >> 2] = 0;
    if (entry.body && entry.body.length) {
        const p = _malloc(entry.body.length);
        HEAPU8.set(entry.body, p);
        HEAP32[body >> 2] = p;
        HEAP32[bodyLength >> 2] = entry.body.length;
    }
    return 1;
});

EM_JS(void, skHttpAbort, (int id), {
    const http = Module.skHttp;
    const entry = http ? http.live.get(id) : undefined;
    if (entry) {
        http.live.delete(id);
        entry.reason = "cancelled";
        entry.controller.abort();
    }
});
// clang-format on

namespace sk {

namespace {

/// The scheme of an address in lower case ("" when it has none).
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) {
        return {};
    }
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

} // namespace

struct HttpClient::Impl {
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        std::string body;
        bool hasBody = false;
        bool started = false;
        std::string headerLines; ///< "name\tvalue" lines
    };

    Runtime& rt;
    int nextId = 1;
    std::map<int, Transfer> transfers;

    explicit Impl(Runtime& r) : rt(r) {}

    ~Impl() {
        for (auto& [id, t] : transfers) {
            if (t.started) {
                skHttpAbort(id);
            }
            t.request->finish(true, "client shut down", 0, {});
        }
    }

    std::shared_ptr<HttpRequest> start(const std::string& method, const std::string& url,
                                       const std::string* body, const HttpHeaders& headers) {
        auto request = std::make_shared<HttpRequest>(method, url);
        const std::string scheme = schemeOf(url);
        if (scheme != "http" && scheme != "https") {
            request->finish(true, "Protocol \"" + scheme + "\" not supported", 0, {});
            return request;
        }
        Transfer t;
        t.request = request;
        if (body) {
            t.body = *body;
            t.hasBody = true;
        }
        for (const auto& [name, value] : headers) {
            t.headerLines += name + "\t" + value + "\n";
        }
        transfers.emplace(nextId++, std::move(t));
        return request;
    }

    void poll() {
        for (auto it = transfers.begin(); it != transfers.end();) {
            const int id = it->first;
            Transfer& t = it->second;
            if (t.request->cancelRequested()) {
                if (t.started) {
                    skHttpAbort(id);
                }
                t.request->finish(true, "cancelled", 0, {});
                it = transfers.erase(it);
                continue;
            }
            if (!t.started) {
                // The same time-out settings as the desktop; the connection phase is inside the total.
                httpTimeoutSetting(rt, "http.connect-timeout-ms");
                const int totalMs = static_cast<int>(httpTimeoutSetting(rt, "http.timeout-ms"));
                skHttpStart(id, t.request->method().c_str(), t.request->url().c_str(), t.body.data(),
                            static_cast<int>(t.body.size()), t.hasBody ? 1 : 0, t.headerLines.c_str(),
                            totalMs, static_cast<int>(httpReplyCap(rt)));
                t.started = true;
                ++it;
                continue;
            }
            int status = 0;
            char* error = nullptr;
            char* bytes = nullptr;
            int length = 0;
            int retryAfter = 0;
            const int state = skHttpTake(id, &status, &error, &bytes, &length, &retryAfter);
            if (state == 0) {
                ++it;
                continue;
            }
            std::string errorText = error ? error : "";
            std::string received = bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string();
            std::free(error);
            std::free(bytes);
            if (state == 2) {
                t.request->finish(true, "transfer lost by the page", 0, {});
            } else if (!errorText.empty()) {
                t.request->finish(true, std::move(errorText), status, std::move(received), retryAfter);
            } else if (status >= 400) {
                t.request->finish(true, "HTTP status " + std::to_string(status), status, std::move(received),
                                  retryAfter);
            } else {
                t.request->finish(false, {}, status, std::move(received));
            }
            it = transfers.erase(it);
        }
    }
};

HttpClient::HttpClient(Runtime& rt) : m_impl(std::make_unique<Impl>(rt)) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::start(const std::string& method, const std::string& url,
                                               const std::string* body, HttpHeaders headers) {
    return m_impl->start(method, url, body, headers);
}

size_t HttpClient::inFlight() const {
    return m_impl->transfers.size();
}

void HttpClient::poll() {
    m_impl->poll();
}

// Fetches are started by the browser; nothing needs waking.
void HttpClient::onBetweenFrames() {}

} // namespace sk
