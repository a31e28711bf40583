/*
 * Checks the analytics file, in which each event is a JSON line with a name, parameters, time and
 * session id, and the percentiles worked out from frame times. CustomEvent and gameStart write
 * when called, while periodic performance lines come from a system that the runtime steps once
 * reporting is enabled. Most tests read the file back while the writer is still open, so a line
 * has to be in the file by the time the call or step that made it returns.
 */
#include "platform/services/Analytics.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {
/// "YYYY-MM-DDTHH:MM:SS.mmmZ"
bool isIsoUtcMillis(const std::string& t) {
    static constexpr const char* pattern = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (t.size() != std::char_traits<char>::length(pattern)) {
        return false;
    }
    // A 'd' in the pattern stands for one digit and other characters must match exactly. This
    // checks the shape alone, not whether a month or hour is in range.
    for (size_t i = 0; i < t.size(); ++i) {
        const bool ok = pattern[i] == 'd' ? (t[i] >= '0' && t[i] <= '9') : t[i] == pattern[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}
} // namespace

using namespace sk;
using nlohmann::json;
using sktest::TempDir;

namespace {

// Splits on line breaks, so a raw line break inside a value would cut its event in two and fail
// the parse.
std::vector<json> readLines(const std::string& path) {
    std::vector<json> out;
    std::istringstream in(sktest::readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(json::parse(line)); // throws, failing the test, on a line that is not JSON
    }
    return out;
}

class AnalyticsFile : public ::testing::Test {
protected:
    AnalyticsFile() : rt({.echoLog = false}) { rt.settings().useEnvironment(false); }
    std::string path() const { return dir.file("analytics.jsonl"); }
    // Declared before the runtime, so the folder is removed after the runtime has gone.
    TempDir dir;
    Runtime rt;
};

} // namespace

TEST_F(AnalyticsFile, EachEventIsOneJsonLine) {
    Analytics a(rt, path());
    a.CustomEvent("Scene Change", {{"Scene Name", "Tarrowind"}, {"time_elapsed", 0.25}});
    a.CustomEvent("Quenby Ads Callback", {{"AdUnitID_ANDROID", "unit-1 line\nbreak \"quoted\""}});
    // These two bytes are not valid UTF-8. Each one comes back as U+FFFD, three bytes in UTF-8,
    // with the valid text after them kept.
    a.CustomEvent("bad bytes", {{"text", "\xFF\xFEok"}});
    a.CustomEvent("no params");
    a.gameStart();

    auto lines = readLines(path());
    ASSERT_EQ(lines.size(), 5u);
    for (const json& l : lines) {
        ASSERT_TRUE(l.contains("name") && l.contains("params") && l.contains("time") && l.contains("session"))
            << l;
        EXPECT_TRUE(l["params"].is_object());
        EXPECT_TRUE(isIsoUtcMillis(l["time"].get<std::string>())) << l["time"];
        EXPECT_EQ(l["session"], a.sessionId());
    }
    EXPECT_EQ(lines[0]["name"], "Scene Change");
    EXPECT_EQ(lines[0]["params"]["Scene Name"], "Tarrowind");
    EXPECT_DOUBLE_EQ(lines[0]["params"]["time_elapsed"].get<double>(), 0.25);
    EXPECT_EQ(lines[1]["params"]["AdUnitID_ANDROID"], "unit-1 line\nbreak \"quoted\"");
    EXPECT_EQ(lines[2]["params"]["text"], "\xEF\xBF\xBD\xEF\xBF\xBDok"); // replaced, not dropped
    EXPECT_EQ(lines[3]["params"], json::object());
    EXPECT_EQ(lines[4]["name"], "gameStart");
    EXPECT_EQ(
        lines[4]["params"],
        (json{{"platform", "Desktop"}, {"version", "0.1.0"}, {"screen_width", 450}, {"screen_height", 800}}));
    EXPECT_EQ(a.linesWritten(), 5u);
}

TEST_F(AnalyticsFile, SessionsAppendWithTheirOwnIds) {
    std::string first;
    {
        // The first writer is closed before the second opens the same path, which must add to the
        // file and not truncate it.
        Analytics a(rt, path());
        a.CustomEvent("one");
        first = a.sessionId();
    }
    Analytics b(rt, path());
    b.CustomEvent("two");
    auto lines = readLines(path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["session"], first);
    EXPECT_EQ(lines[1]["session"], b.sessionId());
    EXPECT_NE(first, b.sessionId());
}

TEST_F(AnalyticsFile, UnwritableFileIsLoggedOnceAndTheGameGoesOn) {
    Analytics a(rt, dir.file("missing/folder/analytics.jsonl"));
    a.CustomEvent("one");
    a.CustomEvent("two");
    EXPECT_EQ(a.linesWritten(), 0u);
    // Two events failed to be written, yet one log line mentions it, so a lasting fault does not
    // flood the log.
    EXPECT_EQ(std::count_if(rt.log().lines().begin(), rt.log().lines().end(),
                            [](const std::string& l) { return l.find("analytics") != std::string::npos; }),
              1);
}

TEST(FrameTimes, NearestRankPercentiles) {
    struct Case {
        std::vector<float> times;
        FrameTimeStats expected;
    };
    std::vector<float> hundred(100);
    for (int i = 0; i < 100; ++i) {
        hundred[i] = static_cast<float>(i + 1);
    }
    // Shuffled, so the function cannot rely on sorted input; the fixed seed gives the same order
    // on each run.
    std::shuffle(hundred.begin(), hundred.end(), std::mt19937(7));
    // 1000 frames of 16 ms with slow ones at the top: p99 is rank 990, so ten slow frames (ranks
    // 991-1000) stay above it and eleven reach it.
    std::vector<float> tenSlow(1000, 16.0f);
    tenSlow[3] = 50.0f;
    for (int i = 0; i < 9; ++i) {
        tenSlow[100 + i] = 33.0f;
    }
    std::vector<float> elevenSlow = tenSlow;
    elevenSlow[500] = 33.0f;
    // Nearest rank takes the value at position ceil(p * n) of the sorted times. For four values
    // p50 is rank 2 and p95 is rank ceil(3.8) = 4. With eleven slow frames 989 fast ones remain,
    // so rank 990 is the first slow one, 33.
    const Case cases[] = {
        {{5.0f}, {1, 5, 5, 5, 5}},
        {{4.0f, 1.0f, 3.0f, 2.0f}, {4, 2, 4, 4, 4}},
        {hundred, {100, 50, 95, 99, 100}},
        {tenSlow, {1000, 16, 16, 16, 50}},
        {elevenSlow, {1000, 16, 16, 33, 50}},
    };
    for (const auto& c : cases) {
        std::vector<float> t = c.times;
        FrameTimeStats s = computeFrameTimeStats(t.data(), t.size());
        EXPECT_EQ(s.frames, c.expected.frames);
        EXPECT_DOUBLE_EQ(s.p50, c.expected.p50);
        EXPECT_DOUBLE_EQ(s.p95, c.expected.p95);
        EXPECT_DOUBLE_EQ(s.p99, c.expected.p99);
        EXPECT_DOUBLE_EQ(s.worst, c.expected.worst);
    }
    // No frames and a null pointer are valid input and give a count of zero.
    FrameTimeStats none = computeFrameTimeStats(nullptr, 0);
    EXPECT_EQ(none.frames, 0u);
}

TEST_F(AnalyticsFile, PerformanceIsReportedEveryTenSecondsAndAtQuit) {
    auto a = std::make_shared<Analytics>(rt, path());
    // The system shares ownership of the Analytics object, so the test can go on using its own
    // pointer.
    rt.addSystem<AnalyticsSystem>(rt, a);
    a->enablePerformanceReporting();
    // 0.25 s frames: 40 frames make 10 s exactly; one of them is slow.
    for (int i = 0; i < 40; ++i) {
        rt.step(i == 7 ? 0.75f : 0.25f);
    }
    auto lines = readLines(path());
    ASSERT_EQ(lines.size(), 1u);
    // The slow frame pushed the tenth second into frame 38.
    EXPECT_EQ(lines[0]["name"], "performance");
    EXPECT_EQ(lines[0]["params"]["reason"], "interval");
    // 37 frames of 0.25 s and one of 0.75 s add up to exactly 10 s. The p99 rank is ceil(37.62) =
    // 38, the slowest frame, hence 750 ms. The last two frames stay for the next report.
    EXPECT_EQ(lines[0]["params"]["frames"], 38);
    EXPECT_DOUBLE_EQ(lines[0]["params"]["p50_ms"].get<double>(), 250.0);
    EXPECT_DOUBLE_EQ(lines[0]["params"]["p99_ms"].get<double>(), 750.0);
    EXPECT_DOUBLE_EQ(lines[0]["params"]["worst_ms"].get<double>(), 750.0);

    rt.time().timeScale = 0.0f;
    rt.step(0.1f); // unscaled time still counts: game-side pauses are still frames drawn
    rt.setPaused(true);
    rt.step(5.0f); // a full-screen ad: not play, not recorded
    rt.setPaused(false);
    rt.requestQuit();
    rt.step(0.2f);
    // Steps once more after the quit frame: this must neither write another line nor add to the
    // four frames reported.
    rt.step(0.2f);
    lines = readLines(path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["params"]["reason"], "quit");
    EXPECT_EQ(lines[1]["params"]["frames"], 4); // 2 left over, the scaled-out one and the quit frame
    // The worst is one of the two 0.25 s frames left over; had the paused step counted, it would
    // be 5000 ms.
    EXPECT_NEAR(lines[1]["params"]["worst_ms"].get<double>(), 250.0, 1e-3);
}

TEST_F(AnalyticsFile, APerformanceLineReadsAsTheSameCustomEvent) {
    // The report fills a kept document in place; its line must be the one CustomEvent writes, text for
    // text but the time, and stay so when a later report has shorter and longer values.
    Analytics a(rt, path());
    a.enablePerformanceReporting();
    // From the first report to the second the frame count shrinks from three digits to one, while
    // worst grows to twelve digits. Text left over from the longer value, or a cut longer one,
    // would show.
    const FrameTimeStats reports[] = {{601, 16.666666030883789, 16.75, 33.5, 250.0},
                                      {3, 16.0, 16.0, 1e-7, 123456789.125}};
    const char* reasons[] = {"interval", "quit"};
    for (size_t i = 0; i < 2; ++i) {
        const FrameTimeStats& r = reports[i];
        a.performanceEvent(reasons[i], r, 10.016666666666667);
        a.CustomEvent("performance", {{"reason", reasons[i]},
                                      {"frames", r.frames},
                                      {"window_s", 10.016666666666667},
                                      {"p50_ms", r.p50},
                                      {"p95_ms", r.p95},
                                      {"p99_ms", r.p99},
                                      {"worst_ms", r.worst}});
    }
    // Compares raw text, since parsing would hide differences in number format or key order.
    std::istringstream in(sktest::readFile(path()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t time = line.find("\"time\":\"");
        ASSERT_NE(time, std::string::npos) << line;
        // The search text is 8 characters long, so the erase starts just after the opening quote
        // of the time and leaves both quotes in place.
        lines.push_back(line.erase(time + 8, 24)); // the 24 characters of the time
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[2], lines[3]);
    // Guards against a kept document that still holds the first report's values.
    EXPECT_NE(lines[0], lines[2]);
}

TEST_F(AnalyticsFile, NoPerformanceLinesUntilEnabled) {
    auto a = std::make_shared<Analytics>(rt, path());
    {
        Runtime local({.echoLog = false});
        local.addSystem<AnalyticsSystem>(local, a);
        // 25 s of frames, enough for two intervals. The runtime is gone before the file is read,
        // so a line written at shutdown would be noticed too.
        for (int i = 0; i < 100; ++i) {
            local.step(0.25f);
        }
    }
    EXPECT_TRUE(sktest::readFile(path()).empty());
}
