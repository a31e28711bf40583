#include "platform/services/Analytics.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>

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
    a.CustomEvent("bad bytes", {{"text", "\xFF\xFEok"}});
    a.CustomEvent("no params");
    a.gameStart();

    auto lines = readLines(path());
    ASSERT_EQ(lines.size(), 5u);
    for (const json& l : lines) {
        ASSERT_TRUE(l.contains("name") && l.contains("params") && l.contains("time") &&
                    l.contains("session") && l.contains("frame"))
            << l;
        EXPECT_TRUE(l["params"].is_object());
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        EXPECT_NEAR(l["time"].get<double>(), now, 60.0) << l["time"]; // Unix seconds
        EXPECT_EQ(l["session"], a.sessionId());
        EXPECT_EQ(l["frame"], 0);
        EXPECT_FALSE(l.contains("install")); // no consent asked for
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
    AnalyticsSystem& sys = rt.addSystem<AnalyticsSystem>(rt, a);
    a->enablePerformanceReporting();
    // 0.25 s frames: 40 frames make 10 s exactly; one of them is slow. Each is shown when it ends.
    double shown = 100.0;
    for (int i = 0; i < 40; ++i) {
        const float dt = i == 7 ? 0.75f : 0.25f;
        rt.step(dt);
        shown += dt;
        sys.framePresented(shown);
    }
    auto lines = readLines(path());
    ASSERT_EQ(lines.size(), 1u);
    // The slow frame pushed the tenth second into frame 38; the first shown frame has no interval.
    const json& p = lines[0]["params"];
    EXPECT_EQ(lines[0]["name"], "performance");
    EXPECT_EQ(p["reason"], "interval");
    EXPECT_EQ(p["frames"], 38);
    EXPECT_DOUBLE_EQ(p["window"].get<double>(), 10.0);
    EXPECT_NEAR(p["p50"].get<double>(), 250.0, 1e-3);
    EXPECT_NEAR(p["interval_p50"].get<double>(), 250.0, 1e-3);
    EXPECT_NEAR(p["p99"].get<double>(), 750.0, 1e-3);
    EXPECT_NEAR(p["worst"].get<double>(), 750.0, 1e-3);
    EXPECT_NEAR(p["display_hz"].get<double>(), 4.0, 1e-3);
    // The report came within frame 38, before it was shown: 36 intervals, one of them 0.75 s.
    EXPECT_NEAR(p["missed"].get<double>(), 1.0 / 36, 1e-9);
    EXPECT_EQ(p["screen"], "450x800");
    EXPECT_EQ(p["build"], a->build());

    rt.time().timeScale = 0.0f;
    rt.step(0.1f); // unscaled time still counts: game-side pauses are still frames drawn
    rt.setPaused(true);
    rt.step(5.0f); // a full-screen ad: not play, not recorded, and its gap is no missed frame
    sys.framePresented(shown + 5.0);
    rt.setPaused(false);
    rt.requestQuit();
    rt.step(0.2f);
    sys.framePresented(shown + 5.2);
    rt.step(0.2f);
    lines = readLines(path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["params"]["reason"], "quit");
    EXPECT_EQ(lines[1]["params"]["frames"], 4); // 2 left over, the scaled-out one and the quit frame
    EXPECT_NEAR(lines[1]["params"]["interval_worst"].get<double>(), 250.0, 1e-3);
    EXPECT_EQ(lines[1]["params"]["missed"], 0.0);
}

namespace {
/// Spins on the thread's CPU clock for `ms` in the game frame `frame`.
class SlowFrame : public System {
public:
    SlowFrame(Runtime& rt, int64_t frame, double ms) : m_rt(rt), m_frame(frame), m_ms(ms) {}
    void onStage(FrameStage stage) override {
        if (stage == FrameStage::Physics && m_rt.time().frameCount == m_frame) {
            const double until = threadCpuSeconds() + m_ms / 1000.0;
            while (threadCpuSeconds() < until) {
            }
        }
    }

private:
    Runtime& m_rt;
    int64_t m_frame;
    double m_ms;
};
} // namespace

TEST_F(AnalyticsFile, AHeadlessReportGivesMeasuredCpuTimeAndCatchesASlowFrame) {
    // Fixed 1/60 s steps as a headless run makes them: the report must not read 16.667 ms.
    auto a = std::make_shared<Analytics>(rt, path());
    rt.addSystem<AnalyticsSystem>(rt, a);
    rt.addSystem<SlowFrame>(rt, 300, 40.0);
    a->enablePerformanceReporting();
    for (int i = 0; i < 600; ++i) {
        rt.step(1.0f / 60);
    }
    auto lines = readLines(path());
    ASSERT_EQ(lines.size(), 1u);
    const json& p = lines[0]["params"];
    EXPECT_EQ(p["frames"], 600);
    EXPECT_GE(p["cpu_worst"].get<double>(), 40.0);
    EXPECT_EQ(p["worst"], p["cpu_worst"]); // headless: the CPU times are the report
    EXPECT_LT(p["cpu_p50"].get<double>(), 5.0);
    EXPECT_GT(std::abs(p["p50"].get<double>() - 1000.0 / 60), 5.0);
    EXPECT_LE(p["cpu_p99"].get<double>(), p["cpu_worst"].get<double>());
    for (const char* key : {"interval_p50", "interval_worst", "missed", "display_hz"}) {
        EXPECT_EQ(p[key], 0.0) << key;
    }
}

TEST(DisplayedFrames, MissedSlotsAndTheDisplayRate) {
    // Intervals in ms (with the rate the front-end gives, 0 = read from the intervals), and the share
    // of displayed frames over 1.5 slots. A display faster than the game still has 60 Hz slots.
    struct Case {
        std::vector<double> intervals;
        double givenHz;
        double displayHz;
        double missed;
    };
    std::vector<double> sixty(100, 1000.0 / 60);
    std::vector<double> someLate = sixty;
    someLate[10] = 33.4;
    someLate[50] = 50.0;
    someLate[70] = 24.0; // under 1.5 slots: late, but in time for no one to see
    const Case cases[] = {
        {sixty, 0, 60, 0},
        {someLate, 0, 60, 0.02},
        {someLate, 120, 120, 0.02},
        {std::vector<double>(100, 1000.0 / 30), 30, 30, 0},
        {std::vector<double>(100, 1000.0 / 30), 60, 60, 1},
    };
    for (const Case& c : cases) {
        sktest::TempDir dir;
        Runtime rt({.echoLog = false});
        auto a = std::make_shared<Analytics>(rt, dir.file("a.jsonl"));
        a->enablePerformanceReporting();
        {
            AnalyticsSystem sys(rt, a);
            sys.setDisplayRate(c.givenHz);
            double t = 5.0;
            sys.framePresented(t);
            for (double ms : c.intervals) {
                t += ms / 1000.0;
                sys.framePresented(t);
                sys.recordFrame(1.0f / 60, 0.001);
            }
        } // reports at its end
        auto lines = readLines(dir.file("a.jsonl"));
        ASSERT_EQ(lines.size(), 1u);
        const json& p = lines[0]["params"];
        EXPECT_NEAR(p["display_hz"].get<double>(), c.displayHz, 0.05) << p;
        EXPECT_NEAR(p["missed"].get<double>(), c.missed, 1e-9) << p;
        EXPECT_EQ(p["p50"], p["interval_p50"]);
    }
}

TEST_F(AnalyticsFile, APerformanceLineReadsAsTheSameCustomEvent) {
    // The report fills a kept document in place; its line must be the one CustomEvent writes, text for
    // text but the time, and stay so when a later report has shorter and longer values.
    Analytics a(rt, path());
    a.enablePerformanceReporting();
    PerformanceReport reports[2];
    reports[0].interval = {601, 16.666666030883789, 16.75, 33.5, 250.0};
    reports[0].cpu = {601, 2.5, 3.25, 8.0, 12.0};
    reports[0].frames = 601;
    reports[0].windowSeconds = 10.016666666666667;
    reports[0].missed = 0.125;
    reports[0].displayHz = 59.94;
    reports[0].screenWidth = 1080;
    reports[0].screenHeight = 2400;
    reports[1].cpu = {3, 16.0, 16.0, 1e-7, 123456789.125};
    reports[1].frames = 3;
    reports[1].windowSeconds = 0.05;
    reports[1].screenWidth = 9;
    reports[1].screenHeight = 16;
    const char* reasons[] = {"interval", "quit"};
    for (size_t i = 0; i < 2; ++i) {
        const PerformanceReport& r = reports[i];
        const FrameTimeStats& shown = r.interval.frames ? r.interval : r.cpu;
        a.performanceEvent(reasons[i], r);
        a.CustomEvent("performance",
                      {{"reason", reasons[i]},
                       {"p50", shown.p50},
                       {"p95", shown.p95},
                       {"p99", shown.p99},
                       {"worst", shown.worst},
                       {"interval_p50", r.interval.p50},
                       {"interval_p95", r.interval.p95},
                       {"interval_p99", r.interval.p99},
                       {"interval_worst", r.interval.worst},
                       {"cpu_p50", r.cpu.p50},
                       {"cpu_p95", r.cpu.p95},
                       {"cpu_p99", r.cpu.p99},
                       {"cpu_worst", r.cpu.worst},
                       {"missed", r.missed},
                       {"display_hz", r.displayHz},
                       {"frames", r.frames},
                       {"window", r.windowSeconds},
                       {"screen", std::to_string(r.screenWidth) + "x" + std::to_string(r.screenHeight)},
                       {"build", a.build()}});
    }
    std::istringstream in(sktest::readFile(path()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t time = line.find("\"time\":");
        ASSERT_NE(time, std::string::npos) << line;
        lines.push_back(line.erase(time + 7, line.find_first_of(",}", time) - time - 7));
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[2], lines[3]);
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
