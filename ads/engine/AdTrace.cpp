/*
 * Keeps the running record of ad activity and turns it into listener events. Engine calls arrive
 * through the recording wrapper at the end, which writes to the active trace before it forwards;
 * SDK callbacks arrive through heard(), and load answers through loadAnswered(). All three update
 * the same per-SDK format states, from which the request, fill, fail, show, reward and close steps
 * are told. Order matters: a call must be recorded before its answer, and a failure callback
 * before the engine's answer, so that latency and reason are there when the answer is recorded.
 * Ends of shows that no callback reported are filled in after a pause.
 */
#include "ads/engine/AdTrace.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdSdkDescription.h"
#include "platform/scene/StaticReset.h"

#include <algorithm>

namespace sk {

namespace {
// One pointer per thread, so code on another thread finds no trace there and records nothing.
thread_local AdTrace* g_active = nullptr;
} // namespace

SK_STATIC_RESET([] { g_active = nullptr; });

const char* adFormatName(AdFormat format) {
    switch (format) {
    case AdFormat::Banner:
        return "banner";
    case AdFormat::Interstitial:
        return "interstitial";
    case AdFormat::Rewarded:
        return "rewarded";
    }
    // Reached only for a value outside the enumerators, for instance one cast from an integer.
    return "?";
}

std::string sdkName(SdkId id) {
    if (const AdSdkDescription* sdk = AdSdks::find(id)) {
        return sdk->name;
    }
    // An id without a description still gets a readable name: id 9 gives "SDK 9".
    return "SDK " + std::to_string(static_cast<std::int32_t>(id));
}

AdTrace::AdTrace(Runtime& rt) : m_rt(rt) {
    // The trace built last on a thread becomes the active one.
    g_active = this;
}

AdTrace::~AdTrace() {
    // Only the active trace clears the pointer, so destroying an older trace after a newer one was
    // built leaves the newer one active.
    if (g_active == this) {
        g_active = nullptr;
    }
}

AdTrace* AdTrace::active() {
    return g_active;
}

double AdTrace::now() const {
    return m_rt.time().unscaledTime;
}

void AdTrace::note(std::string source, std::string text) {
    // Events are added one at a time, so testing for equality is enough to hold the bound: with 50
    // events held, the next one pushes out the oldest.
    if (m_events.size() == kEventCapacity) {
        m_events.pop_front();
    }
    m_events.push_back({m_rt.time().frameCount, now(), std::move(source), std::move(text)});
}

// Finds the state of an SDK or appends an idle one, keeping m_sdks and m_states in the same order.
// Appending can move the vector's elements, so a reference from here or from state() must not be
// kept across a call for an id not seen before. The callers below hold one only while they ask for
// the same id again.
AdTrace::SdkState& AdTrace::sdk(SdkId id) {
    for (SdkState& s : m_states) {
        if (s.id == id) {
            return s;
        }
    }
    m_sdks.push_back(id);
    m_states.push_back({id, {}, {}, 0});
    return m_states.back();
}

const AdTrace::FormatState& AdTrace::format(SdkId id, AdFormat format) const {
    // Reading must not add an SDK to the list, so an unknown id gets this shared idle state
    // instead of going through sdk().
    static const FormatState idle;
    for (const SdkState& s : m_states) {
        if (s.id == id) {
            return s.formats[index(format)];
        }
    }
    return idle;
}

int AdTrace::answers(SdkId id) const {
    for (const SdkState& s : m_states) {
        if (s.id == id) {
            return s.answers;
        }
    }
    return 0;
}

// Configuration requests --------------------------------------------------------------------------------

void AdTrace::requestSent(AdFormat format, std::string address) {
    ConfigRequest& r = m_requests[index(format)];
    // Clears the whole record first; otherwise the body, parsed list and problem of an earlier
    // request would show beside the new one.
    r = {};
    r.state = ConfigRequest::State::Waiting;
    r.address = std::move(address);
    r.sentAt = now();
    note("engine", std::string("posted the ") + adFormatName(format) + " configuration request");
}

void AdTrace::requestAnswered(AdFormat format, bool failed, long status, std::string error,
                              std::string body) {
    ConfigRequest& r = m_requests[index(format)];
    r.state = failed ? ConfigRequest::State::Failed : ConfigRequest::State::Answered;
    r.status = status;
    r.error = std::move(error);
    r.body = std::move(body);
    r.answeredAt = now();
    std::string text = std::string(adFormatName(format)) + " configuration ";
    if (failed) {
        // An HTTP error status says more than the transfer's message, so a failure with status 404
        // reads "HTTP 404", while one with status 0 gives the error text. The text is read from
        // r.error because `error` has been moved from.
        text += "failed: " + (status >= 400 ? "HTTP " + std::to_string(status) : r.error);
    } else {
        // At most the first 40 characters of the reply go into the event line; the request record
        // keeps all of it.
        text += "answered: HTTP " + std::to_string(status) + ", \"" + r.body.substr(0, 40) + "\"";
    }
    note("server > engine", std::move(text));
}

void AdTrace::requestParsed(AdFormat format, std::vector<std::int32_t> parsed,
                            std::optional<std::int32_t> mode, std::string problem) {
    ConfigRequest& r = m_requests[index(format)];
    r.parsed = std::move(parsed);
    r.mode = mode;
    r.problem = std::move(problem);
}

// SDK formats --------------------------------------------------------------------------------------------

void AdTrace::engineCall(SdkId id, std::string_view operation) {
    // HideAds asks every SDK to hide its banner; only a hide that takes a banner down is worth a line.
    if (operation != "HideBanner" || state(id, AdFormat::Banner).stage == FormatState::Stage::Showing) {
        note("engine > " + sdkName(id), std::string(operation));
    }
    const auto load = [&](AdFormat f) {
        FormatState& s = state(id, f);
        s.stage = FormatState::Stage::Loading;
        s.reason.clear();
        s.loadAskedAt = now();
        s.loadAnsweredAt = -1;
        s.loadResult.clear();
        ++s.loads;
        tell(f, id, "request");
    };
    const auto show = [&](AdFormat f) {
        FormatState& s = state(id, f);
        // Read before the stage is overwritten: it tells the listener whether the ad was already
        // loaded when the show was asked for.
        const bool ready = s.stage == FormatState::Stage::Loaded;
        s.stage = FormatState::Stage::Showing;
        s.showAt = now();
        s.showResult = "showing";
        ++s.shows;
        // Kept apart from the stage because a load asked for while the ad is up sets the stage to
        // Loading. The close is then still told when the show ends, and the new load keeps its
        // stage.
        sdk(id).showOpen[index(f)] = true;
        tell(f, id, "show", {}, {}, 0, ready);
    };
    if (operation == "LoadInterstitial") {
        load(AdFormat::Interstitial);
    } else if (operation == "LoadRewarded") {
        load(AdFormat::Rewarded);
    } else if (operation == "ShowInterstitial") {
        show(AdFormat::Interstitial);
    } else if (operation == "ShowRewarded") {
        show(AdFormat::Rewarded);
    } else if (operation.starts_with("ShowBanner")) {
        // A banner show loads the banner first where the SDK needs that; its failure comes back as a
        // banner failure, its success shows it.
        FormatState& s = state(id, AdFormat::Banner);
        // Only "request" is told here; "fill" and "show" follow when the SDK reports the banner
        // loaded. The load time is set to the show time so that the latency counts from this call.
        s.stage = FormatState::Stage::Showing;
        s.reason.clear();
        s.showAt = now();
        s.showResult = "showing";
        ++s.shows;
        s.loadAskedAt = s.showAt;
        tell(AdFormat::Banner, id, "request");
    } else if (operation == "HideBanner") {
        FormatState& s = state(id, AdFormat::Banner);
        if (s.stage == FormatState::Stage::Showing) {
            s.stage = FormatState::Stage::Idle;
            s.showResult = "hidden";
        }
    } else {
        sdk(id); // initialisation: the SDK appears in the list
    }
}

bool AdTrace::loadAnswered(SdkId current, AdFormat format, bool loaded) {
    std::optional<TestLoad> test = std::move(m_testLoads[index(format)]);
    // Moving out of an optional leaves it engaged, so the slot needs an explicit reset. It is
    // emptied before the callback runs, which lets that callback claim another test load of the
    // same format.
    m_testLoads[index(format)].reset();
    // A test load may go through another SDK than the one the engine is at, so the answer is
    // booked under the id that claimed it.
    const SdkId id = test ? test->id : current;
    FormatState& s = state(id, format);
    // Taken before the stage changes, since only an answer to a waiting load is told to the
    // listener. A load asked at 12.0 s and answered at 12.5 s is told with 500 ms; a second answer
    // after it updates the state and the count but tells nothing.
    const bool asked = s.stage == FormatState::Stage::Loading;
    // An answer for a load already answered (a late report) still counts as what the SDK said last.
    s.stage = loaded ? FormatState::Stage::Loaded : FormatState::Stage::Failed;
    s.loadAnsweredAt = now();
    s.loadResult = loaded ? "loaded" : "failed";
    if (loaded) {
        s.reason.clear();
    } else if (s.reason.empty()) {
        s.reason = "load failed";
    }
    ++sdk(id).answers;
    if (asked) { // an ad already loaded answers again when it is asked for: no second fill
        tell(format, id, loaded ? "fill" : "fail", s.loadResult, s.reason, msSince(s.loadAskedAt));
    }
    note(sdkName(id) + " > " + (test ? "inspector" : "engine"),
         std::string(adFormatName(format)) + (loaded ? " loaded" : " failed to load"));
    if (test && test->answer) {
        test->answer(loaded);
    }
    return test.has_value();
}

void AdTrace::heard(SdkId id, AdFormat format, std::string_view callback, News news,
                    std::string_view detail) {
    if (AdTrace* t = active()) {
        t->record(id, format, callback, news, detail);
    }
}

void AdTrace::record(SdkId id, AdFormat format, std::string_view callback, News news,
                     std::string_view detail) {
    std::string text(callback);
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    note(sdkName(id), std::move(text));
    FormatState& s = state(id, format);
    // A callback without detail gives its own name as the reason, so a failure is not left blank.
    const std::string reason = detail.empty() ? std::string(callback) : std::string(detail);
    switch (news) {
    case News::Loaded:
        if (format == AdFormat::Banner) {
            ++sdk(id).answers; // a banner's load is answered to its adapter only
            tell(format, id, "fill", "loaded", {}, msSince(s.loadAskedAt));
            tell(format, id, "show");
        }
        break;
    case News::LoadFailed:
        s.reason = reason;
        if (format == AdFormat::Banner) { // the others' failures come with the engine's answer
            tell(format, id, "fail", "failed", s.reason, msSince(s.loadAskedAt));
        }
        break;
    case News::ShowFailed:
        s.reason = reason;
        s.stage = FormatState::Stage::Failed;
        s.showResult = "failed";
        // A failed show is finished with the "fail" step; clearing the flag keeps a later end or
        // pause from telling a close for it as well.
        sdk(id).showOpen[index(format)] = false;
        tell(format, id, "fail", "show_failed", s.reason);
        break;
    case News::ShowEnded:
        s.showResult = reason;
        // The reward is told before the close, and only when the detail is exactly "completed"; a
        // skipped or closed ad gives just the close.
        if (format == AdFormat::Rewarded && reason == "completed") {
            tell(format, id, "reward", s.showResult);
        }
        // A stage of Loading or Loaded here belongs to the next ad, requested during the show, and
        // must survive the end of this one.
        if (s.stage == FormatState::Stage::Showing) {
            s.stage = FormatState::Stage::Idle;
        }
        // The flag makes the close a single event: a second end callback, or the pause check in
        // onStage, finds it false.
        if (bool& open = sdk(id).showOpen[index(format)]; open) {
            open = false;
            tell(format, id, "close", s.showResult);
        }
        break;
    case News::Other:
        break;
    }
}

void AdTrace::onStage(FrameStage stage) {
    // While the game is still paused this returns with the flag kept, so the check runs once, at
    // the first Input stage after the pause.
    if (stage != FrameStage::Input || !m_sawPause || m_rt.paused()) {
        return;
    }
    m_sawPause = false;
    for (SdkState& s : m_states) {
        for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
            FormatState& fs = s.formats[index(f)];
            if (fs.stage == FormatState::Stage::Showing) {
                fs.stage = FormatState::Stage::Idle;
                if (fs.showResult == "showing") {
                    fs.showResult = "closed";
                }
            }
            // Tested apart from the stage, because a show followed by a preload is no longer in
            // the Showing stage but still lacks its close.
            if (bool& open = s.showOpen[index(f)]; open) {
                open = false;
                tell(f, s.id, "close", "closed");
            }
        }
    }
}

// Nothing is told to the listener here, as the "fail" step comes from the SDK's own callback. `to`
// appears only in the event text; its state changes when the engine calls its adapter.
void AdTrace::bannerRotated(SdkId from, SdkId to, std::int32_t index) {
    FormatState& s = state(from, AdFormat::Banner);
    s.stage = FormatState::Stage::Failed;
    s.showResult = "failed";
    if (s.reason.empty()) {
        s.reason = "banner failed to load";
    }
    ++sdk(from).answers;
    note(sdkName(from) + " > engine",
         "banner failed; rotation to " + sdkName(to) + " (position " + std::to_string(index) + ")");
}

// Test loads ---------------------------------------------------------------------------------------------

void AdTrace::claimTestLoad(SdkId id, AdFormat format, std::function<void(bool)> answer) {
    // Each format has one slot: a second claim before the answer replaces the first, whose
    // callback is then not called.
    m_testLoads[index(format)] = TestLoad{id, std::move(answer)};
}

bool AdTrace::testLoadPending(AdFormat format) const {
    return m_testLoads[index(format)].has_value();
}

// The recording adapter ----------------------------------------------------------------------------------

namespace {

/// Forwards every operation to the adapter it wraps, recording the call first when a trace is active.
class TracedAdapter : public AdSdkAdapter {
public:
    TracedAdapter(SdkId id, std::shared_ptr<AdSdkAdapter> inner) : m_id(id), m_inner(std::move(inner)) {}

    void InitializeAds(AdEngine& engine) override {
        // Recording comes first here and in the operations below: an adapter that answers within
        // the call would otherwise have its answer overwritten by the Loading or Showing stage.
        record("InitializeAds");
        m_inner->InitializeAds(engine);
    }
    void ShowBanner(AdEngine& engine, BannerPos pos) override {
        record(pos == BannerPos::Top_Center ? "ShowBanner top" : "ShowBanner bottom");
        m_inner->ShowBanner(engine, pos);
    }
    void HideBanner(AdEngine& engine) override {
        record("HideBanner");
        m_inner->HideBanner(engine);
    }
    void LoadInterstitial(AdEngine& engine) override {
        record("LoadInterstitial");
        m_inner->LoadInterstitial(engine);
    }
    void ShowInterstitial(AdEngine& engine) override {
        record("ShowInterstitial");
        m_inner->ShowInterstitial(engine);
    }
    void LoadRewarded(AdEngine& engine) override {
        record("LoadRewarded");
        m_inner->LoadRewarded(engine);
    }
    void ShowRewarded(AdEngine& engine) override {
        record("ShowRewarded");
        m_inner->ShowRewarded(engine);
    }
    // This and status() are passed on without a record, so polling an adapter's status does not
    // push real events out of the list.
    void onEngineDestroyed(AdEngine& engine) override { m_inner->onEngineDestroyed(engine); }
    AdSdkStatus status(const AdEngine& engine) const override { return m_inner->status(engine); }

private:
    void record(std::string_view operation) const {
        // The trace is looked up at each call, so an adapter wrapped before the trace was added is
        // recorded from then on.
        if (AdTrace* t = AdTrace::active()) {
            t->engineCall(m_id, operation);
        }
    }
    SdkId m_id;
    std::shared_ptr<AdSdkAdapter> m_inner;
};

} // namespace

std::shared_ptr<AdSdkAdapter> AdTrace::traced(SdkId id, std::shared_ptr<AdSdkAdapter> adapter) {
    // A null adapter stays null, so a caller's test for a missing adapter still works after
    // wrapping.
    if (!adapter) {
        return adapter;
    }
    return std::make_shared<TracedAdapter>(id, std::move(adapter));
}

void noteAdEvent(std::string_view eventName) {
    if (AdTrace* t = AdTrace::active()) {
        t->note("engine", std::string(eventName));
    }
}

AdTrace& installAdTrace(Runtime& rt) {
    // Repeated calls return the trace already there, which keeps its events and listener.
    if (AdTrace* t = rt.findSystem<AdTrace>()) {
        return *t;
    }
    return rt.addSystem<AdTrace>(rt);
}

} // namespace sk
