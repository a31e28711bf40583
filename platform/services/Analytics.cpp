/*
 * Appends events to a file as JSON lines and condenses frame durations into percentile reports.
 * AnalyticsSystem gathers milliseconds in a fixed array and, when the interval ends, the array
 * fills, the game quits or the system is destroyed, passes the statistics to Analytics. Both kinds
 * of event go through dumpToLine and then writeLine, sharing m_line, so a line must be written
 * before the next one is serialized.
 */
#include "platform/services/Analytics.h"

#include "platform/core/Random.h"
#include "platform/services/Application.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace sk {

namespace {

using TimeText = std::array<char, 40>;

/// Wall-clock time in UTC, ISO 8601 with milliseconds.
void utcNow(TimeText& buf) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    // Keeps only the part below a second: 1234567 ms leaves 567.
    long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    // strftime returns the length without the terminator, so the milliseconds are printed over it.
    size_t n = std::strftime(buf.data(), buf.size(), "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf.data() + n, buf.size() - n, ".%03ldZ", ms);
}

/// Nearest rank: the smallest value with at least p percent of the values at or below it.
double rankValue(const float* sorted, size_t count, size_t percent) {
    // With 10 values, p95 gives (950 + 99) / 100 = 10, the largest, and p50 gives (500 + 99) / 100
    // = 5.
    size_t rank = (percent * count + 99) / 100; // ceil(p * n / 100), 1-based
    // A percent of 0 would give rank 0 and index before the array. The count must be at least 1
    // here.
    rank = std::clamp<size_t>(rank, 1, count);
    return sorted[rank - 1];
}

} // namespace

FrameTimeStats computeFrameTimeStats(float* times, size_t count) {
    FrameTimeStats s;
    s.frames = count;
    // Must come before the ranking, which has no value to return for an empty array; the
    // statistics stay zero.
    if (count == 0) {
        return s;
    }
    std::sort(times, times + count);
    s.p50 = rankValue(times, count, 50);
    s.p95 = rankValue(times, count, 95);
    s.p99 = rankValue(times, count, 99);
    s.worst = times[count - 1];
    return s;
}

// Analytics -----------------------------------------------------------------------------------------

Analytics::Analytics(Runtime& rt, std::string path)
    : m_rt(rt), m_path(std::move(path)), m_session(entropyHexId()) {
    // Opening now logs a bad path at start-up instead of at the first event.
    ensureOpen();
}

Analytics::~Analytics() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool Analytics::ensureOpen() {
    if (m_fd >= 0) {
        return true;
    }
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // Opening is retried for each line, but the flag is shared with write failures and never
    // cleared, so an instance logs at most one failure.
    if (m_fd < 0 && !m_reportedFailure) {
        m_reportedFailure = true;
        m_rt.log().write("analytics: cannot open " + m_path + ": " + std::strerror(errno) +
                         "; events are dropped");
    }
    return m_fd >= 0;
}

bool Analytics::writeLine(const std::string& line) {
    if (!ensureOpen()) {
        return false;
    }
    // One write() of the whole line on an append-mode descriptor: no user-space buffer to lose, and a
    // crash can cut at most this line. A short write (disk full) is finished or reported.
    size_t off = 0;
    while (off < line.size()) {
        ssize_t n = ::write(m_fd, line.data() + off, line.size() - off);
        // Interrupted before any byte went out, so the same remainder is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (!m_reportedFailure) {
                m_reportedFailure = true;
                m_rt.log().write("analytics: writing " + m_path + " failed: " + std::strerror(errno));
            }
            return false;
        }
        // If 60 bytes of a 100-byte line were accepted, the next pass sends the remaining 40.
        off += static_cast<size_t>(n);
    }
    // Counted only once the whole line has been accepted.
    ++m_lines;
    return true;
}

void Analytics::CustomEvent(const std::string& name, const nlohmann::json& params) {
    nlohmann::json event;
    event["name"] = name;
    if (params.is_object()) {
        event["params"] = params;
    } else if (params.is_null()) {
        event["params"] = nlohmann::json::object();
    } else {
        // A bare 5 becomes {"value": 5}, so "params" is an object in every event.
        event["params"] = {{"value", params}};
    }
    TimeText time;
    utcNow(time);
    event["time"] = time.data();
    event["session"] = m_session;
    dumpToLine(event);
    writeLine(m_line);
}

void Analytics::dumpToLine(const nlohmann::json& event) {
    m_line.clear();
    // The serializer's adapter refers to m_line itself, so one serializer serves every event as
    // long as that string is cleared and refilled, not replaced by another object.
    if (!m_serializer) {
        // Texts that are not valid UTF-8 are written with replacement characters rather than dropped.
        m_serializer = std::make_unique<Serializer>(
            std::make_shared<nlohmann::detail::output_string_adapter<char, std::string>>(m_line), ' ',
            nlohmann::json::error_handler_t::replace);
    }
    m_serializer->dump(event, false, false, 0); // as json::dump(-1, ' ', false, replace)
    m_line += '\n';
}

void Analytics::enablePerformanceReporting() {
    m_performance = true;
    preparePerformanceEvent();
}

void Analytics::preparePerformanceEvent() {
    nlohmann::json& event = m_performanceEvent;
    // The document is null only until its first fill, so repeated calls cost nothing.
    if (!event.is_null()) {
        return;
    }
    event["name"] = "performance";
    event["params"] = {{"reason", std::string(16, ' ')}, // room for the longest reason
                       {"frames", size_t{0}},
                       {"window_s", 0.0},
                       {"p50_ms", 0.0},
                       {"p95_ms", 0.0},
                       {"p99_ms", 0.0},
                       {"worst_ms", 0.0}};
    // 40 blanks, more than the 24 characters of a timestamp, so later assignments fit in the
    // existing capacity.
    event["time"] = std::string(TimeText{}.size(), ' ');
    event["session"] = m_session;
    dumpToLine(event); // makes the serializer and gives the line buffer room
    // The placeholders serialize short, as 0 or 0.0, while measured values can take many more
    // digits; doubling leaves room for them.
    m_line.reserve(2 * m_line.size());
}

void Analytics::performanceEvent(const char* reason, const FrameTimeStats& stats, double windowSeconds) {
    // Needed when reporting was never enabled: the string references below throw if the nodes are
    // not already strings.
    preparePerformanceEvent();
    nlohmann::json& event = m_performanceEvent;
    // Every value is set in place: numbers into their nodes, texts into strings that keep their capacity.
    nlohmann::json& params = event["params"];
    params["reason"].get_ref<std::string&>().assign(reason);
    params["frames"] = stats.frames;
    params["window_s"] = windowSeconds;
    params["p50_ms"] = stats.p50;
    params["p95_ms"] = stats.p95;
    params["p99_ms"] = stats.p99;
    params["worst_ms"] = stats.worst;
    TimeText time;
    utcNow(time);
    event["time"].get_ref<std::string&>().assign(time.data());
    dumpToLine(event);
    writeLine(m_line);
}

void Analytics::gameStart() {
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string version;
    // Without a registered Application service, a temporary one supplies the same two values.
    if (Application* app = m_rt.findService<Application>()) {
        platform = app->platform();
        version = app->version();
    } else {
        Application local(m_rt);
        platform = local.platform();
        version = local.version();
    }
    const Vec2 screen = m_rt.screenSize();
    CustomEvent("gameStart", {{"platform", toString(platform)},
                              {"version", version},
                              {"screen_width", static_cast<int>(screen.x)},
                              {"screen_height", static_cast<int>(screen.y)}});
}

// Frame times ---------------------------------------------------------------------------------------

AnalyticsSystem::AnalyticsSystem(Runtime& rt, std::shared_ptr<Analytics> analytics)
    : m_rt(rt), m_analytics(std::move(analytics)) {}

// Only running out of memory can throw in here.
// NOLINTNEXTLINE(bugprone-exception-escape)
AnalyticsSystem::~AnalyticsSystem() {
    // Covers a teardown without a quit; the flag prevents a second "quit" event.
    if (!m_quitReported) {
        report("quit");
    }
}

void AnalyticsSystem::recordFrame(float seconds) {
    // Checked before storing, so m_count is a valid index below.
    if (m_count == Capacity) {
        report("interval");
    }
    // Samples are kept in milliseconds but the window in seconds: 0.016 is stored as 16 and adds
    // 0.016 to the window.
    m_times[m_count++] = seconds * 1000.0f;
    m_sinceReport += seconds;
    if (m_sinceReport >= ReportInterval) {
        report("interval");
    }
}

void AnalyticsSystem::onStage(FrameStage stage) {
    if (stage != FrameStage::EndOfFrame) {
        return;
    }
    // Unscaled time keeps slow motion or a changed timeScale from distorting the figures.
    // Recording before the quit check puts the quitting frame in the last report.
    recordFrame(m_rt.time().unscaledDeltaTime);
    if (m_rt.quitRequested() && !m_quitReported) {
        report("quit");
        m_quitReported = true;
    }
}

void AnalyticsSystem::report(const char* reason) {
    const double window = m_sinceReport;
    const size_t count = m_count;
    // Reset before the early return, so the window also restarts while reporting is off. Otherwise
    // the first report after enabling it could cover far more than one interval.
    m_count = 0;
    m_sinceReport = 0;
    if (count == 0 || !m_analytics || !m_analytics->performanceReporting()) {
        return;
    }
    FrameTimeStats s = computeFrameTimeStats(m_times.data(), count);
    m_analytics->performanceEvent(reason, s, window);
}

} // namespace sk
