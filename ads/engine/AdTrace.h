#pragma once
// A record of what the ad layer did, for the ad inspector and the ads report: the three configuration
// requests (address, state, status, time taken, body, the parsed list), each SDK's ad formats (idle,
// loading, loaded, showing, failed with its reason; the last load and show with their times) and the
// last 50 events (the engine's five events, its calls into the adapters, the adapters' reports and the
// SDK callbacks they heard), each with its frame number and time.
//
// Nothing is recorded unless a front-end or a test adds the system (installAdTrace); the ad layer only
// writes to it, through AdTrace::active(), and never reads it back, so the game behaves the same with
// or without it. The one exception is a test load of the inspector (claimTestLoad): its answer goes to
// the inspector and not to the game's request.

#include "ads/engine/AdSdkAdapter.h"
#include "platform/scene/Runtime.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

inline constexpr std::array<AdFormat, 3> kAdFormats{AdFormat::Banner, AdFormat::Interstitial,
                                                    AdFormat::Rewarded};
/// "banner", "interstitial", "rewarded".
const char* adFormatName(AdFormat format);
/// "UnitSdk", "ZoneSdk", ... or the number of an unknown id.
std::string sdkName(SdkId id);

class AdTrace : public System {
public:
    static constexpr size_t kEventCapacity = 50;

    struct Event {
        int64_t frame = 0;
        double time = 0;    ///< seconds since the runtime started (unscaled)
        std::string source; ///< "engine", "engine > UnitSdk", "UnitSdk > engine", "UnitSdk", "inspector"
        std::string text;
    };

    /// One configuration request of the current start.
    struct ConfigRequest {
        enum class State { NotSent, Waiting, Answered, Failed };
        State state = State::NotSent;
        std::string address;
        long status = 0;
        std::string error;
        double sentAt = -1;
        double answeredAt = -1;
        std::string body;
        std::vector<std::int32_t> parsed; ///< the list as read, before the supported-set filter
        std::optional<std::int32_t> mode; ///< interstitial mode read from the reply
        std::string problem;              ///< what could not be read
    };

    /// One ad format of one SDK.
    struct FormatState {
        enum class Stage { Idle, Loading, Loaded, Showing, Failed };
        Stage stage = Stage::Idle;
        std::string reason;      ///< why the last load or show failed
        double loadAskedAt = -1; ///< the last load
        double loadAnsweredAt = -1;
        std::string loadResult; ///< "loaded", "failed", or empty while it waits
        double showAt = -1;     ///< the last show
        std::string showResult; ///< "showing", "completed", "skipped", "closed", "failed"
        int loads = 0;
        int shows = 0;
    };

    /// One step of an ad's life, for a listener (the analytics "ad" event).
    struct Activity {
        AdFormat format = AdFormat::Banner;
        SdkId sdk{};
        const char* action = ""; ///< "request", "fill", "fail", "show", "reward", "close"
        std::string_view result; ///< "loaded", "failed", "show_failed", how a show ended; "" for none
        std::string_view reason; ///< why it failed; "" for none
        double latencyMs = 0;    ///< since the request, on fill and fail
        bool preloaded = false;  ///< on show: the ad was loaded before it was asked for
    };
    using Listener = std::function<void(const Activity&)>;

    explicit AdTrace(Runtime& rt);
    ~AdTrace() override;
    AdTrace(const AdTrace&) = delete;
    AdTrace& operator=(const AdTrace&) = delete;

    /// The trace of the running runtime, or null when none was added.
    static AdTrace* active();

    // Written by the ad layer -------------------------------------------------------------------------
    void note(std::string source, std::string text);
    void requestSent(AdFormat format, std::string address);
    /// The transfer ended; `body` and the status as received.
    void requestAnswered(AdFormat format, bool failed, long status, std::string error, std::string body);
    void requestParsed(AdFormat format, std::vector<std::int32_t> parsed, std::optional<std::int32_t> mode,
                       std::string problem);
    /// The engine asked an adapter for `operation` ("LoadInterstitial", "ShowBanner top", ...).
    void engineCall(SdkId id, std::string_view operation);
    /// An adapter answered a load of `format`: loaded or failed. `current` is the SDK the engine is at
    /// for that format. Returns true when the answer was for a test load of the inspector, which then
    /// has it, and the engine must not act on it.
    bool loadAnswered(SdkId current, AdFormat format, bool loaded);
    /// What an SDK told its adapter.
    enum class News { Loaded, LoadFailed, ShowFailed, ShowEnded, Other };
    /// Records a callback an SDK delivered to its adapter; nothing when no trace is active. `detail` is
    /// a failure's message, or how a show ended ("completed", "skipped", "closed").
    static void heard(SdkId id, AdFormat format, std::string_view callback, News news,
                      std::string_view detail = {});
    /// The banner rotation moved from `from` to `to`.
    void bannerRotated(SdkId from, SdkId to, std::int32_t index);

    /// Told of every request, fill, failure, show, reward and close, as it is recorded.
    void setListener(Listener listener) { m_listener = std::move(listener); }

    // The inspector's test loads -------------------------------------------------------------------
    /// From now until it is answered, the next load answer of `format` is the inspector's test load
    /// through `id`: it goes to `answer` and not to the game's request.
    void claimTestLoad(SdkId id, AdFormat format, std::function<void(bool loaded)> answer);
    bool testLoadPending(AdFormat format) const;

    // Read by the inspector ----------------------------------------------------------------------------
    const std::deque<Event>& events() const { return m_events; }
    const ConfigRequest& request(AdFormat format) const { return m_requests[index(format)]; }
    /// The state of `format` at SDK `id` (idle when nothing happened yet).
    const FormatState& format(SdkId id, AdFormat format) const;
    /// Every SDK that has appeared so far, in the order it appeared.
    const std::vector<SdkId>& sdks() const { return m_sdks; }
    /// Answers (loaded or failed) of any load of the SDK so far; the inspector's one-shot load
    /// settings wait for the next one.
    int answers(SdkId id) const;
    /// Seconds since the runtime started, as the records give them.
    double now() const;

    /// A full-screen ad pauses the game while it is up: once the game runs again, a show that no
    /// callback ended is over.
    void onStage(FrameStage stage) override;
    void onPausedFrame() override { m_sawPause = true; }

    /// Wraps an adapter so that the engine's calls into it are recorded; calls go on unchanged.
    static std::shared_ptr<AdSdkAdapter> traced(SdkId id, std::shared_ptr<AdSdkAdapter> adapter);

private:
    struct SdkState {
        SdkId id;
        std::array<FormatState, 3> formats;
        std::array<bool, 3> showOpen{}; ///< a show was told and its close not yet (a preload may follow it)
        int answers = 0;
    };
    static size_t index(AdFormat f) { return static_cast<size_t>(f); }
    SdkState& sdk(SdkId id);
    FormatState& state(SdkId id, AdFormat format) { return sdk(id).formats[index(format)]; }

    void record(SdkId id, AdFormat format, std::string_view callback, News news, std::string_view detail);
    void tell(AdFormat format, SdkId id, const char* action, std::string_view result = {},
              std::string_view reason = {}, double latencyMs = 0, bool preloaded = false) const {
        if (m_listener) {
            m_listener(Activity{format, id, action, result, reason, latencyMs, preloaded});
        }
    }
    /// Milliseconds since `since` (seconds of now()), 0 when there was no such time.
    double msSince(double since) const { return since >= 0 ? (now() - since) * 1000.0 : 0.0; }

    Runtime& m_rt;
    Listener m_listener;
    bool m_sawPause = false;
    std::deque<Event> m_events;
    std::array<ConfigRequest, 3> m_requests;
    std::vector<SdkState> m_states;
    std::vector<SdkId> m_sdks;
    struct TestLoad {
        SdkId id;
        std::function<void(bool)> answer;
    };
    std::array<std::optional<TestLoad>, 3> m_testLoads;
};

/// Adds the trace to the runtime (once) and returns it.
AdTrace& installAdTrace(Runtime& rt);

} // namespace sk
