#pragma once
// Analytics: every event is appended as one JSON line {name, params, time, session} to
// <data folder>/analytics.jsonl. Each line goes out in a single write() on a file opened for
// appending, so a crash loses at most the line being written. Performance reporting adds frame-time
// percentiles (p50, p95, p99, worst) every 10 s of play and at quit.

#include "platform/core/DeviceLog.h"
#include "platform/scene/Runtime.h"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <string>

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
    void performanceEvent(const char* reason, const FrameTimeStats& stats, double windowSeconds);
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
    /// Makes the kept performance document, its serializer and room in the line buffer.
    void preparePerformanceEvent();

    Runtime& m_rt;
    std::string m_path;
    std::string m_session;
    int m_fd = -1;
    bool m_performance = false;
    bool m_reportedFailure = false;
    size_t m_lines = 0;
    nlohmann::json m_performanceEvent;        ///< filled in place for each report
    std::string m_line;                       ///< the line being written, kept with its capacity
    std::unique_ptr<Serializer> m_serializer; ///< writes into m_line
};

/// Records every frame's unscaled duration into a fixed buffer (no allocation per frame) and, while
/// performance reporting is on, writes a "performance" event every 10 s of play and once at quit
/// (or when the runtime is torn down without a quit). Paused frames (a full-screen ad) are not play.
class AnalyticsSystem : public System {
public:
    static constexpr double ReportInterval = 10.0;
    /// Frames kept per report; a window that fills up (over ~1600 frames per second) is reported early.
    static constexpr size_t Capacity = 16384;

    AnalyticsSystem(Runtime& rt, std::shared_ptr<Analytics> analytics);
    // Only running out of memory can throw in here.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    ~AnalyticsSystem() override;

    void onStage(FrameStage stage) override;
    /// Writes a report of the frames recorded since the last one (nothing when there are none).
    void report(const char* reason);
    /// Records one frame of `seconds` (called by onStage; tests call it with known values).
    void recordFrame(float seconds);
    size_t recorded() const { return m_count; }

private:
    Runtime& m_rt;
    std::shared_ptr<Analytics> m_analytics;
    std::array<float, Capacity> m_times{}; ///< milliseconds
    size_t m_count = 0;
    double m_sinceReport = 0;
    bool m_quitReported = false;
};

} // namespace sk
