/*
 * Writes game events as JSON, one object per line, to a file opened for appending, and condenses
 * frame timings into performance events. A custom event is built, stamped, dumped into a shared
 * line buffer and written; the performance event takes the same path but reuses one kept document.
 * The frame system samples thread CPU time from the Input stage to EndOfFrame and, separately, the
 * gaps between presented frames. It reports both sets when a buffer fills, the report interval
 * elapses or the run quits. Consent is looked up for each event: without it the event is still
 * written, but carries no install id and does not reach the line listener.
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

/// Wall-clock time: Unix seconds in UTC, with fractions.
double unixNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

#ifndef SK_BUILD_TYPE
#define SK_BUILD_TYPE "unknown"
#endif

/// Nearest rank: the smallest value with at least p percent of the values at or below it.
double rankValue(const float* sorted, size_t count, size_t percent) {
    // For 10 samples, p50 gives 599 / 100 = 5, the fifth smallest, and p95 gives 1049 / 100 = 10,
    // the largest.
    size_t rank = (percent * count + 99) / 100; // ceil(p * n / 100), 1-based
    // The clamp needs a count of at least 1; computeFrameTimeStats returns before this on an empty
    // set.
    rank = std::clamp<size_t>(rank, 1, count);
    return sorted[rank - 1];
}

} // namespace

// Sorts the caller's array in place. report() relies on that order afterwards, both to pick a
// quick frame and to count the late ones.
FrameTimeStats computeFrameTimeStats(float* times, size_t count) {
    FrameTimeStats s;
    s.frames = count;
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

// A monotonic clock with an arbitrary origin: only differences between two readings mean anything,
// and changes to the wall clock do not disturb them.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts only the time this thread was running, so sleeping or waiting for the display adds
// nothing. Both readings of a difference must come from the same thread.
double threadCpuSeconds() {
    timespec ts{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) {
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    return steadySeconds(); // no per-thread clock here: the frame's wall time stands in
}

// Analytics -----------------------------------------------------------------------------------------

Analytics::Analytics(Runtime& rt, std::string path)
    : m_rt(rt), m_path(std::move(path)), m_session(entropyHexId()) {
    // Without a registered Application service, a temporary one supplies the version, so the build
    // text is set either way.
    const Application* app = m_rt.findService<Application>();
    m_build = (app ? app->version() : Application(m_rt).version()) + " " + SK_BUILD_TYPE;
    ensureOpen();
}

// Consent is checked before the cached id, so withdrawing it takes effect on the next call even
// when the id is already known. The id is first asked for only after consent; while there is no
// Application service it stays empty and is looked up again next time.
const std::string& Analytics::installId() {
    static const std::string none;
    if (!consented()) {
        return none;
    }
    if (m_install.empty()) {
        if (const Application* app = m_rt.findService<Application>()) {
            m_install = app->deviceUniqueIdentifier();
        }
    }
    return m_install;
}

void Analytics::stamp(nlohmann::json& event) {
    event["time"] = unixNow();
    if (nlohmann::json& session = event["session"]; !session.is_string()) {
        session = m_session; // set once in the kept performance document
    }
    event["frame"] = m_rt.time().frameCount;
    const std::string& install = installId();
    // The kept performance document may still hold the id from an earlier report, so a missing id
    // has to be erased, not merely left unset. CustomEvent and performanceEvent test for this key
    // before calling the listener.
    if (install.empty()) {
        event.erase("install");
    } else if (auto it = event.find("install"); it != event.end() && it->is_string()) {
        it->get_ref<std::string&>().assign(install);
    } else {
        event["install"] = install;
    }
}

Analytics::~Analytics() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Called again for every line, so a file that could not be opened at first is retried with each
// later event. The failure flag is shared with writeLine, which keeps a lasting fault from filling
// the runtime's log.
bool Analytics::ensureOpen() {
    if (m_fd >= 0) {
        return true;
    }
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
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
    // Continues where a partial write stopped: if 120 of 200 bytes went out, the next call sends
    // the remaining 80. An interrupted call is repeated with the same offset.
    while (off < line.size()) {
        ssize_t n = ::write(m_fd, line.data() + off, line.size() - off);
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
        off += static_cast<size_t>(n);
    }
    // Reached only once the whole line is written, so lines that were dropped or cut short are not
    // counted.
    ++m_lines;
    return true;
}

void Analytics::CustomEvent(const std::string& name, const nlohmann::json& params) {
    nlohmann::json event;
    event["name"] = name;
    // Params always end up as an object: null becomes {} and a bare 5 becomes {"value": 5}.
    if (params.is_object()) {
        event["params"] = params;
    } else if (params.is_null()) {
        event["params"] = nlohmann::json::object();
    } else {
        event["params"] = {{"value", params}};
    }
    stamp(event);
    dumpToLine(event);
    writeLine(m_line);
    // The result of the write is not consulted, so the listener still gets the line when the file
    // is unavailable.
    if (m_lineListener && event.contains("install")) {
        m_lineListener(m_line);
    }
}

// The serializer is made once and stays bound to m_line through its adapter, so the text must be
// built in that very string. JSON escapes line breaks inside texts, so the newline added at the
// end is the only one in the line.
void Analytics::dumpToLine(const nlohmann::json& event) {
    m_line.clear();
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

// Builds the document once, with every key and string room in place, so that later reports mostly
// overwrite existing nodes instead of allocating during play. Once the document is non-null this
// does nothing.
void Analytics::preparePerformanceEvent() {
    nlohmann::json& event = m_performanceEvent;
    if (!event.is_null()) {
        return;
    }
    event["name"] = "performance";
    nlohmann::json params = nlohmann::json::object();
    params["reason"] = std::string(16, ' '); // room for the longest reason
    for (const char* key :
         {"p50", "p95", "p99", "worst", "interval_p50", "interval_p95", "interval_p99", "interval_worst",
          "cpu_p50", "cpu_p95", "cpu_p99", "cpu_worst", "missed", "display_hz", "window"}) {
        params[key] = 0.0;
    }
    params["frames"] = size_t{0};
    params["screen"] = std::string(24, ' ');
    params["build"] = m_build;
    event["params"] = std::move(params);
    stamp(event);
    dumpToLine(event); // makes the serializer and gives the line buffer room
    // Leaves slack for values that print longer than the zeros used here: a 400-byte line reserves
    // 864.
    m_line.reserve(2 * m_line.size() + 64);
}

void Analytics::performanceEvent(const char* reason, const PerformanceReport& r) {
    preparePerformanceEvent();
    nlohmann::json& event = m_performanceEvent;
    // Every value is set in place: numbers into their nodes, texts into strings that keep their capacity.
    nlohmann::json& params = event["params"];
    params["reason"].get_ref<std::string&>().assign(reason);
    // The plain percentiles describe what the player saw when presented gaps were recorded, and
    // fall back to CPU times when there were none, as in a run that presents nothing.
    const FrameTimeStats& shown = r.interval.frames > 0 ? r.interval : r.cpu;
    params["p50"] = shown.p50;
    params["p95"] = shown.p95;
    params["p99"] = shown.p99;
    params["worst"] = shown.worst;
    params["interval_p50"] = r.interval.p50;
    params["interval_p95"] = r.interval.p95;
    params["interval_p99"] = r.interval.p99;
    params["interval_worst"] = r.interval.worst;
    params["cpu_p50"] = r.cpu.p50;
    params["cpu_p95"] = r.cpu.p95;
    params["cpu_p99"] = r.cpu.p99;
    params["cpu_worst"] = r.cpu.worst;
    params["missed"] = r.missed;
    params["display_hz"] = r.displayHz;
    params["frames"] = r.frames;
    params["window"] = r.windowSeconds;
    std::array<char, 32> screen{};
    std::snprintf(screen.data(), screen.size(), "%dx%d", r.screenWidth, r.screenHeight);
    params["screen"].get_ref<std::string&>().assign(screen.data());
    stamp(event);
    dumpToLine(event);
    writeLine(m_line);
    if (m_lineListener && event.contains("install")) {
        m_lineListener(m_line);
    }
}

void Analytics::gameStart() {
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string version;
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
    // Covers a runtime torn down without a quit having been reported, so the last partial window
    // is not lost. report() uses the runtime, which must therefore still be usable here.
    if (!m_quitReported) {
        report("quit");
    }
}

void AnalyticsSystem::recordFrame(float seconds, double cpuSeconds) {
    // Empties the full buffer before storing, which keeps the index below Capacity. The time check
    // further down usually depends on the clock alone, so a high frame rate can fill the buffer
    // first.
    if (m_count == Capacity) {
        report("interval");
    }
    m_cpu[m_count++] = static_cast<float>(cpuSeconds * 1000.0);
    m_sinceReport += seconds;
    if (m_sinceReport >= ReportInterval) {
        report("interval");
    }
}

void AnalyticsSystem::framePresented(double nowSeconds) {
    if (m_rt.paused()) {
        m_lastShown = -1; // a full-screen ad is not play, and the gap over it is no missed frame
        return;
    }
    // A negative m_lastShown means there is no earlier frame to measure from, so the first frame
    // after the start or a pause only sets the base. Times of 10.000 and 10.016 then store 16 ms.
    if (m_lastShown >= 0 && nowSeconds >= m_lastShown) {
        if (m_presented == Capacity) {
            report("interval");
        }
        m_intervals[m_presented++] = static_cast<float>((nowSeconds - m_lastShown) * 1000.0);
    }
    m_lastShown = nowSeconds;
}

void AnalyticsSystem::onStage(FrameStage stage) {
    if (stage == FrameStage::Input) {
        m_frameStart = m_rt.paused() ? -1 : threadCpuSeconds();
        return;
    }
    if (stage != FrameStage::EndOfFrame) {
        return;
    }
    // The start is -1 when the Input stage ran paused or did not run, and the frame then counts as
    // 0 ms of CPU time.
    const double cpu = m_frameStart >= 0 ? threadCpuSeconds() - m_frameStart : 0;
    m_frameStart = -1;
    // Recorded before the quit check so that the final frame is part of the quit report.
    recordFrame(m_rt.time().unscaledDeltaTime, cpu);
    if (m_rt.quitRequested() && !m_quitReported) {
        report("quit");
        m_quitReported = true;
    }
}

void AnalyticsSystem::report(const char* reason) {
    PerformanceReport r;
    r.windowSeconds = m_sinceReport;
    r.frames = m_count;
    const size_t presented = m_presented;
    // The counters are reset before the early return, so samples taken while reporting is off are
    // discarded and a later report covers only its own window. The arrays keep their contents,
    // which the statistics below still read.
    m_count = 0;
    m_presented = 0;
    m_sinceReport = 0;
    if (r.frames == 0 || !m_analytics || !m_analytics->performanceReporting()) {
        return;
    }
    r.cpu = computeFrameTimeStats(m_cpu.data(), r.frames);
    r.interval = computeFrameTimeStats(m_intervals.data(), presented);
    if (presented > 0) {
        // Without a rate from the front-end, the display's interval is the one the quicker frames keep.
        r.displayHz = m_displayHz;
        if (r.displayHz <= 0) {
            // The array is sorted by now, so this is a value near the fastest tenth: with 100 gaps
            // it is index 9, and 16 ms there gives 62.5 Hz.
            const double quick = m_intervals[(presented - 1) / 10];
            r.displayHz = quick > 0 ? 1000.0 / quick : 0;
        }
        // Taking the lower of the two rates means a display faster than kGameHz does not make
        // frames at the game's own pace count as late. An unknown rate falls back to kGameHz.
        const double slotMs = 1000.0 / std::min(r.displayHz > 0 ? r.displayHz : kGameHz, kGameHz);
        const auto late = static_cast<float>(kMissedSlots * slotMs);
        const float* begin = m_intervals.data();
        const float* end = begin + presented;
        // Everything after the upper bound is strictly longer than the limit, so 3 such gaps out
        // of 120 give 0.025.
        r.missed =
            static_cast<double>(end - std::upper_bound(begin, end, late)) / static_cast<double>(presented);
    }
    const Vec2 screen = m_rt.screenSize();
    r.screenWidth = static_cast<int>(screen.x);
    r.screenHeight = static_cast<int>(screen.y);
    m_analytics->performanceEvent(reason, r);
}

// Lets a front-end pass on the time of a presented frame without holding the system; it does
// nothing when the runtime has no AnalyticsSystem.
void framePresented(Runtime& rt, double nowSeconds) {
    if (AnalyticsSystem* system = rt.findSystem<AnalyticsSystem>()) {
        system->framePresented(nowSeconds);
    }
}

} // namespace sk
