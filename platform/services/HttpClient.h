#pragma once
// Non-blocking HTTP client: GETs and form posts whose transfers run on a thread owned by the client, and
// whose outcomes are handed to the main thread and delivered by poll() between frames (the client is a
// System polled at FrameStage::Input), so a request's state only changes on the main thread and poll()
// never waits on the network. HTTPS checks the certificate and the host name. A transfer error or a
// status >= 400 is a failure. Time-outs come from the settings "http.connect-timeout-ms" (10000) and
// "http.timeout-ms" (30000); "http.ca-file" names a CA bundle to trust instead of the system's (a
// development server with its own certificate). A reply body larger than "http.max-reply-bytes" (65536),
// counted on the wire and again once decoded, stops the transfer as a failure ("reply larger than N
// bytes"), so no reply can take unbounded memory or time. A transfer that starts on https follows redirects
// to https only. The settings are read on the main thread when a request is made. The transport is hidden
// behind a pimpl so a web build can supply another one (the browser's fetch, no thread).
//
// Frame cost: making a request records it; it is handed to the transfer thread between frames, when the
// front-end calls Runtime::betweenFrames, or else by the next poll; a poll takes the outcomes that came
// back, under one short lock, and one with nothing to hand over and nothing back takes no lock. The
// transfer thread is woken (a system call that costs tens of microseconds when it sleeps) only for what
// was handed over while it sleeps, at most once per frame, between frames when the front-end allows.
// Connection set-ups, TLS handshakes and reading the CA certificates (when the first HTTPS transfer starts,
// and on first use of another "http.ca-file" value) happen on the transfer thread. Destroying the client
// stops every transfer and joins the thread; requests still in flight end as failed ("client shut down").
//
#include "platform/scene/Runtime.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sk {

/// The reply cap when "http.max-reply-bytes" is not set, and the largest value the setting takes.
constexpr long long kDefaultMaxReplyBytes = 64 * 1024;
constexpr long long kLargestMaxReplyBytes = 64LL * 1024 * 1024;

/// The reply cap from "http.max-reply-bytes"; a value out of range is logged and the default used.
/// Both transports read it when a request is made.
long long httpReplyCap(Runtime& rt);
/// A time-out setting in milliseconds: positive and at most a day (0 would mean "never" to a transport);
/// anything else is logged and the declared default used.
long long httpTimeoutSetting(Runtime& rt, const char* name);

/// A snapshot of a request's outcome.
struct HttpResponse {
    bool done = false;
    bool error = false;
    std::string errorText;
    long status = 0;
    std::string body;
    /// Seconds from the reply's "Retry-After" header (a number of seconds), 0 when it had none.
    long retryAfterSeconds = 0;
};

/// One request, shared between the caller and the client (std::shared_ptr<HttpRequest>). The caller
/// may drop its pointer at any time; the client then finishes or drops the transfer on its own.
class HttpRequest {
public:
    HttpRequest(std::string method, std::string url);
    /// True once the request finished (successfully, with an error, or cancelled).
    bool isDone() const { return m_response.done; }
    /// True when the transfer failed, the status was >= 400, or the request was cancelled.
    bool failed() const { return m_response.error; }
    const std::string& body() const { return m_response.body; }
    long status() const { return m_response.status; }
    const std::string& errorText() const { return m_response.errorText; }
    const std::string& url() const { return m_url; }
    const std::string& method() const { return m_method; }
    const HttpResponse& response() const { return m_response; }
    /// The reply's "Retry-After" in seconds (0 when it had none).
    long retryAfterSeconds() const { return m_response.retryAfterSeconds; }
    /// Stops the transfer at the next poll; the request ends as failed with the text "cancelled".
    void cancel();
    bool cancelRequested() const { return m_cancel; }

    /// Called by the transport, on the main thread, when the transfer ends.
    void finish(bool error, std::string errorText, long status, std::string body, long retryAfterSeconds = 0);

private:
    std::string m_method;
    std::string m_url;
    HttpResponse m_response;
    bool m_cancel = false;
};

/// Ordered form fields; names may repeat.
using FormFields = std::vector<std::pair<std::string, std::string>>;

/// Extra request header lines, in order, such as {"Authorization", "Bearer ..."}.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// Percent-encodes a URL component (RFC 3986 unreserved characters are kept, everything else is %XX
/// of its UTF-8 bytes).
std::string percentEncode(const std::string& text);
/// An application/x-www-form-urlencoded body: fields in the given order, names and values
/// percent-encoded so no value can add or change a field, empty values kept ("a=&b=2").
std::string encodeForm(const FormFields& fields);

class HttpClient : public System {
public:
    explicit HttpClient(Runtime& rt);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a GET; the transfer begins once the next poll() has handed it over.
    std::shared_ptr<HttpRequest> get(const std::string& url);
    /// Starts a POST with an application/x-www-form-urlencoded body.
    std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields);
    /// Starts a request of any method ("GET", "POST", "PUT", ...) with the given headers and, unless `body`
    /// is null, that body (the headers should name its "Content-Type"). A header whose name is not a token
    /// or whose value holds a line break or NUL ends the request at once as failed ("bad header"), so no
    /// value can add a header of its own.
    std::shared_ptr<HttpRequest> send(const std::string& method, const std::string& url,
                                      const std::string* body, const HttpHeaders& headers);
    /// Requests started and not finished yet (their outcome not delivered by a poll).
    size_t inFlight() const;
    /// Hands new requests and cancels to the transfer thread and finishes the requests whose transfer
    /// ended, in the order they ended. Never waits on the network.
    void poll();

    void onStage(FrameStage stage) override;
    /// Hands over the requests made in the frame that just ran and wakes the transfer thread for what was
    /// handed over, so the frames themselves make no wake-up system call (see Runtime::betweenFrames).
    void onBetweenFrames() override;

private:
    /// Records a request for the transport; `body` is null for a request without one.
    std::shared_ptr<HttpRequest> start(const std::string& method, const std::string& url,
                                       const std::string* body, HttpHeaders headers);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sk
