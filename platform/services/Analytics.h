#pragma once
// Analytics: every event is appended as one JSON line {name, params, time, session} to
// <data folder>/analytics.jsonl. Each line goes out in a single write() on a file opened for
// appending, so a crash loses at most the line being written. Performance reporting adds frame-time
// percentiles (p50, p95, p99, worst) every 10 s of play and at quit.

#include "platform/core/DeviceLog.h"
#include "platform/scene/Runtime.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace sk {

using AnalyticsParams = std::vector<std::pair<std::string, nlohmann::json>>;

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

    void CustomEvent(const std::string& name, const AnalyticsParams& params = {});
    /// `params` must be a JSON object (anything else is logged and written as {"value": params}).
    void CustomEvent(const std::string& name, const nlohmann::json& params);
    /// The standard game-start event with the platform, version and screen size.
    void gameStart();
    /// Turns on the frame-time reports written by AnalyticsSystem.
    void enablePerformanceReporting() { m_performance = true; }
    bool performanceReporting() const { return m_performance; }

    const std::string& sessionId() const { return m_session; }
    const std::string& path() const { return m_path; }

private:
    bool writeLine(const std::string& line);

    Runtime& m_rt;
    std::string m_path;
    std::string m_session;
    int m_fd = -1;
    bool m_performance = false;
    bool m_reportedOpenFailure = false;
};

/// Records every frame's unscaled duration into a fixed buffer (no allocation per frame) and writes a
/// "performance" event every 10 s of play and when the runtime quits or the system is destroyed.
class AnalyticsSystem : public System {
public:
    static constexpr double ReportInterval = 10.0;
    static constexpr size_t Capacity = 4096;

    AnalyticsSystem(Runtime& rt, Analytics& analytics);
    ~AnalyticsSystem() override;

    void onStage(FrameStage stage) override;
    /// Writes a report of the frames recorded since the last one (nothing when there are none).
    void report(const char* reason);
    /// Records one frame of `seconds` (called by onStage; tests call it with known values).
    void recordFrame(float seconds);
    size_t recorded() const { return m_count; }

private:
    Runtime& m_rt;
    Analytics& m_analytics;
    std::array<float, Capacity> m_times{};
    size_t m_count = 0;
    size_t m_dropped = 0;
    double m_sinceReport = 0;
    bool m_quitReported = false;
};

} // namespace sk
