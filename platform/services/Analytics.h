#pragma once
// Analytics: every event is appended as one JSON line {name, params, time, session, frame[, install]}
// to <data folder>/analytics.jsonl: `time` is Unix seconds (UTC, with fractions), `frame` the runtime's
// frame number, and `install` the per-install random id, written only once the privacy consent is given.
// Each line goes out in a single write() on a file opened for appending, so a crash loses at most the
// line being written. Performance reporting adds measured frame times every 10 s of play and at quit:
// the wall-clock time between displayed frames (the front-end calls framePresented once per presented
// frame), the CPU time of each game frame, and the share of displayed frames that missed their slot.

#include "platform/core/DeviceLog.h"
#include "platform/scene/Runtime.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sk {

/// Frame-time percentiles in milliseconds.
struct FrameTimeStats {
    size_t frames = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
    double worst = 0;
};

/// Nearest-rank percentiles of the given frame times (milliseconds). Sorts the span in place.
FrameTimeStats computeFrameTimeStats(float* times, size_t count);

/// One window of measured frames, as the "performance" event reports it.
struct PerformanceReport {
    FrameTimeStats interval; ///< wall clock between displayed frames (none headless)
    FrameTimeStats cpu;      ///< CPU time of each game frame
    size_t frames = 0;       ///< game frames in the window
    double windowSeconds = 0;
    double missed = 0;    ///< share of displayed frames that came over 1.5x their slot
    double displayHz = 0; ///< the display's rate (0 without a display)
    int screenWidth = 0;
    int screenHeight = 0;
};

/// Seconds of CPU time this thread has used (the steady clock where the platform has no thread clock).
double threadCpuSeconds();
/// Seconds of the steady clock.
double steadySeconds();

class Analytics {
public:
    /// Appends to `path`; the session id is made fresh for each Analytics.
    Analytics(Runtime& rt, std::string path);
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    /// Appends one event. `params` is a JSON object, usually written in place:
    /// CustomEvent("Scene Change", {{"Scene Name", name}, {"time_elapsed", t}}). Any other JSON value
    /// is written as {"value": params}.
    void CustomEvent(const std::string& name, const nlohmann::json& params = nlohmann::json::object());
    /// The "performance" event of a frame-time report: the line CustomEvent would write with these
    /// parameters, made in a kept document and buffer, so a report allocates nothing after the first.
    /// p50/p95/p99/worst are the displayed frames' intervals when there were any, else the CPU times.
    void performanceEvent(const char* reason, const PerformanceReport& report);
    /// "<version> <build type>", as the performance reports name the build.
    const std::string& build() const { return m_build; }
    /// Asked before each line: `install` is written only while it says yes (unset: never).
    void setConsentCheck(std::function<bool()> check) { m_consent = std::move(check); }
    bool consented() const { return m_consent && m_consent(); }
    /// Told of every line written with consent (the uploader gathers them), with its newline.
    void setLineListener(std::function<void(std::string_view line)> listener) {
        m_lineListener = std::move(listener);
    }
    /// The standard game-start event with the platform, version and screen size.
    void gameStart();
    /// Turns on the frame-time reports written by AnalyticsSystem.
    void enablePerformanceReporting();
    bool performanceReporting() const { return m_performance; }

    const std::string& sessionId() const { return m_session; }
    const std::string& path() const { return m_path; }
    /// Lines written by this instance.
    size_t linesWritten() const { return m_lines; }

private:
    using Serializer = nlohmann::detail::serializer<nlohmann::json>;
    bool writeLine(const std::string& line);
    bool ensureOpen();
    /// Serializes `event` as CustomEvent does, into m_line, followed by a newline.
    void dumpToLine(const nlohmann::json& event);
    /// Sets the keys every line carries besides name and params.
    void stamp(nlohmann::json& event);
    /// The per-install id once the consent is given, else empty.
    const std::string& installId();
    /// Makes the kept performance document, its serializer and room in the line buffer.
    void preparePerformanceEvent();

    Runtime& m_rt;
    std::string m_path;
    std::string m_session;
    std::string m_build;
    std::string m_install;
    std::function<bool()> m_consent;
    std::function<void(std::string_view)> m_lineListener;
    int m_fd = -1;
    bool m_performance = false;
    bool m_reportedFailure = false;
    size_t m_lines = 0;
    nlohmann::json m_performanceEvent;        ///< filled in place for each report
    std::string m_line;                       ///< the line being written, kept with its capacity
    std::unique_ptr<Serializer> m_serializer; ///< writes into m_line
};

/// Measures every game frame's CPU time (from its input stage to its end: add the system first, so
/// it wraps the other systems' work) and, from framePresented, the wall-clock interval between
/// displayed frames, into fixed buffers (no allocation per frame). While performance reporting is on it
/// writes a "performance" event every 10 s of play (game frames' unscaled time) and once at quit (or
/// when the runtime is torn down without a quit). Paused frames (a full-screen ad) are not play.
class AnalyticsSystem : public System {
public:
    static constexpr double ReportInterval = 10.0;
    /// Frames kept per report; a window that fills up (over ~1600 frames per second) is reported early.
    static constexpr size_t Capacity = 16384;
    /// A displayed frame missed its slot when it came this many slots after the previous one.
    static constexpr double kMissedSlots = 1.5;
    /// The game's own rate: on a faster display a displayed frame's slot is still one game frame.
    static constexpr double kGameHz = 60.0;

    AnalyticsSystem(Runtime& rt, std::shared_ptr<Analytics> analytics);
    // Only running out of memory can throw in here.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    ~AnalyticsSystem() override;

    void onStage(FrameStage stage) override;
    /// Writes a report of the frames recorded since the last one (nothing when there are none).
    void report(const char* reason);
    /// Records one game frame of `seconds` of game time that took `cpuSeconds` (called by onStage;
    /// tests call it with known values).
    void recordFrame(float seconds, double cpuSeconds);
    /// A frame was shown at `nowSeconds` (steady clock). The front-end calls it once per presented frame.
    void framePresented(double nowSeconds);
    /// The display's refresh rate, when the front-end knows it; otherwise it is read from the intervals.
    void setDisplayRate(double hz) { m_displayHz = hz; }
    size_t recorded() const { return m_count; }
    size_t presented() const { return m_presented; }

private:
    Runtime& m_rt;
    std::shared_ptr<Analytics> m_analytics;
    std::array<float, Capacity> m_cpu{};       ///< milliseconds
    std::array<float, Capacity> m_intervals{}; ///< milliseconds
    size_t m_count = 0;
    size_t m_presented = 0;
    double m_sinceReport = 0;
    double m_frameStart = -1; ///< thread CPU seconds at the frame's input stage; < 0 outside a frame
    double m_lastShown = -1;  ///< the previous displayed frame; < 0 after a pause
    double m_displayHz = 0;
    bool m_quitReported = false;
};

/// The one call a front-end makes per presented frame: tells the runtime's AnalyticsSystem (if any).
void framePresented(Runtime& rt, double nowSeconds);

} // namespace sk
