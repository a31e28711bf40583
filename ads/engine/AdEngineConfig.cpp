// The ad configuration protocol: three form posts at start, each watched by its own waiting routine
// that the runtime resumes once per frame, and the start-up address test.

#include "ads/engine/AdConfigReply.h"
#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"

#include "platform/scene/Runtime.h"
#include "platform/services/HttpClient.h"

#include <optional>

namespace sk {

namespace {
/// Waits, frame by frame, for a transfer to end. The coroutine frame keeps the request alive, so the
/// condition holds a plain pointer: a condition that owns a shared_ptr is destroyed twice by GCC 12
/// when the awaiter is a temporary of the co_await expression.
WaitUntil untilDone(const HttpRequest& request) {
    const HttpRequest* r = &request;
    return WaitUntil{[r] { return r->isDone(); }};
}

void traceRequest(AdFormat format, const HttpRequest& request) {
    // With no active trace this does nothing, so requests do not depend on the inspector.
    if (AdTrace* t = AdTrace::active()) {
        t->requestSent(format, request.url());
    }
}

/// What the ad inspector shows of a reply: the transfer, then the list as read before the filter.
void traceReply(AdFormat format, const HttpRequest& request, const std::vector<SdkId>& list,
                std::optional<std::int32_t> mode, const std::string& problem) {
    AdTrace* t = AdTrace::active();
    if (!t) {
        return;
    }
    t->requestAnswered(format, request.failed(), request.status(), request.errorText(), request.body());
    std::vector<std::int32_t> ids;
    for (SdkId id : list) {
        ids.push_back(static_cast<std::int32_t>(id));
    }
    t->requestParsed(format, std::move(ids), mode, problem);
}

/// The server page each format's configuration is posted to, by AdFormat.
constexpr const char* kConfigPaths[] = {"/sdk/banner.aspx", "/sdk/inter.aspx", "/sdk/reward.aspx"};

bool isWholeAddress(const std::string& s) {
    return s.starts_with("http://") || s.starts_with("https://");
}
} // namespace

std::string AdEngine::serverAddress(const std::string& pathOrUrl) const {
    if (isWholeAddress(pathOrUrl)) {
        return pathOrUrl;
    }
    std::string base = settings().get("adconfig.base-url");
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + (pathOrUrl.starts_with('/') ? "" : "/") + pathOrUrl;
}

// Reads the identity fields as they are at the time of the call, so getAndroidId has to run before
// the posts. Fields it could not fill are still sent, with empty values.
std::vector<std::pair<std::string, std::string>> AdEngine::configurationForm() const {
    return {{"id", deviceId}, {"AppId", appid},     {"appver", versionName}, {"osver", osVersion},
            {"model", model}, {"appname", appname}, {"language", language}};
}

void AdEngine::FetchBannerDetail() {
    fetchConfiguration(AdFormat::Banner, "FetchBannerDetail");
}

void AdEngine::FetchIntertetialDetail() {
    fetchConfiguration(AdFormat::Interstitial, "FetchIntertetialDetail");
}

void AdEngine::FetchVideoAddDetail() {
    fetchConfiguration(AdFormat::Rewarded, "FetchVideoAddDetail");
}

void AdEngine::fetchConfiguration(AdFormat format, const char* step) {
    if (m_withdrawn) {
        return; // the player withdrew the consent: nothing more leaves the device
    }
    runtime().guard(this, step, [&] {
        auto request = runtime().system<HttpClient>().postForm(
            serverAddress(kConfigPaths[static_cast<size_t>(format)]), configurationForm());
        traceRequest(format, *request);
        startRoutine(waitForConfiguration(format, std::move(request)));
    });
}

std::vector<SdkId>& AdEngine::priorityList(AdFormat format) {
    switch (format) {
    case AdFormat::Banner:
        return bannerPriority;
    case AdFormat::Interstitial:
        return fulladPriority;
    case AdFormat::Rewarded:
        return videoadPriority;
    }
    return bannerPriority;
}

void AdEngine::handleReply(AdFormat format, const std::shared_ptr<HttpRequest>& request) {
    const std::string name = adFormatName(format);
    if (request->failed()) {
        traceReply(format, *request, {}, std::nullopt, {});
        log().write(
            "ad config: " + name + " request failed (" +
            (request->status() >= 400 ? "HTTP " + std::to_string(request->status()) : request->errorText()) +
            "); the list stays empty");
        return;
    }
    const std::string& body = request->body();
    std::vector<SdkId>& list = priorityList(format);
    const bool inter = format == AdFormat::Interstitial;
    std::string problem;
    try {
        problem = inter ? parseInterstitialReply(body, list, fulladType) : appendSdkIdList(body, list);
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        log().write("ad config: " + name + " reply not fully read: " + problem);
    }
    traceReply(format, *request, list, inter ? std::optional<std::int32_t>(fulladType) : std::nullopt,
               problem);
}

Routine AdEngine::waitForConfiguration(AdFormat format, std::shared_ptr<HttpRequest> request) {
    co_await untilDone(*request);
    handleReply(format, request);
    switch (format) {
    case AdFormat::Banner:
        initializebannerSdk();
        break;
    case AdFormat::Interstitial:
        initializefulladSdk();
        break;
    case AdFormat::Rewarded:
        initializevideoadSdk();
        break;
    }
}

Routine AdEngine::WaitForRequestBanner(std::shared_ptr<HttpRequest> request) {
    return waitForConfiguration(AdFormat::Banner, std::move(request));
}

Routine AdEngine::WaitForRequestIntertetial(std::shared_ptr<HttpRequest> request) {
    return waitForConfiguration(AdFormat::Interstitial, std::move(request));
}

Routine AdEngine::WaitForRequestVideo(std::shared_ptr<HttpRequest> request) {
    return waitForConfiguration(AdFormat::Rewarded, std::move(request));
}

Routine AdEngine::TestUrl() {
    // The override is stored in `url` itself, so the field shows the address really tested. It may
    // be a path or a whole address, since serverAddress accepts both.
    if (settings().has("adconfig.test-url")) {
        url = settings().get("adconfig.test-url");
    }
    m_testRequest = runtime().system<HttpClient>().get(serverAddress(url));
    // This second owner lives in the coroutine frame and keeps the request valid across the wait,
    // independent of the member.
    std::shared_ptr<HttpRequest> request = m_testRequest;
    co_await untilDone(*request);
    // Read only after the wait, so the value in force when the answer arrives counts. The body
    // must equal it exactly; even a trailing line break makes the test fail.
    const std::string devPage = settings().get("adconfig.devpage-url");
    // A failed transfer never matches, and with no developer page address set nothing does.
    nativeAdBlank = !request->failed() && !devPage.empty() && request->body() == devPage;
    m_testRequest.reset();
}

} // namespace sk
