// Sixty game frames a second on every display: the pacer's count of game frames per displayed frame,
// and the real game played by the same script on displays of 30, 60, 120 and 144 Hz.

#include "app/FramePacer.h"
#include "app/Engine.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/input/ScriptedInput.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace sk;
using sk::app::FramePacer;

namespace {

struct PaceCase {
    double hz;
    double jitter;    ///< seconds added to and taken from alternate frames
    int perSecond;    ///< game frames run in the first second of display frames
    int mostPerFrame; ///< the largest count for one displayed frame
    int fewestPerFrame;
};

} // namespace

TEST(FramePacer, RunsSixtyGameFramesASecondOnEveryDisplay) {
    for (const PaceCase& c : {
             PaceCase{60, 0, 60, 1, 1},
             PaceCase{60, 0.0006, 60, 1, 1}, // a real clock: vsync frames a little early and late
             PaceCase{30, 0, 60, 2, 2}, PaceCase{30, 0.001, 60, 2, 2}, PaceCase{120, 0, 60, 1, 0},
             PaceCase{144, 0, 60, 1, 0}, PaceCase{144, 0.0004, 60, 1, 0}, PaceCase{75, 0, 60, 1, 0},
             PaceCase{40, 0, 60, 2, 1}, PaceCase{22, 0.002, 60, 3, 2}, // late frames: the due frames run
             PaceCase{20, 0, 60, 3, 3}, PaceCase{15, 0, 60, 4, 4},
             PaceCase{12, 0, 48, 4, 4}, // too slow: four per displayed frame, the rest let go
         }) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz, jitter " + std::to_string(c.jitter));
        FramePacer pacer;
        int total = 0, most = 0, fewest = 99;
        const int displayed = static_cast<int>(std::lround(c.hz));
        for (int i = 0; i < displayed; ++i) {
            const int n = pacer.framesFor(1.0 / c.hz + (i % 2 == 0 ? c.jitter : -c.jitter));
            total += n;
            most = std::max(most, n);
            fewest = std::min(fewest, n);
        }
        EXPECT_EQ(total, c.perSecond);
        EXPECT_EQ(most, c.mostPerFrame);
        EXPECT_EQ(fewest, c.fewestPerFrame);
    }
}

TEST(FramePacer, AStallRunsAtMostFourFramesAndBadClockReadingsRunNone) {
    FramePacer pacer;
    EXPECT_EQ(pacer.framesFor(5.0), FramePacer::kMaxPerDisplayedFrame)
        << "a dragged window or a tab coming back";
    EXPECT_LE(pacer.framesFor(1.0 / 120), 1) << "the stall is not paid back later";
    EXPECT_EQ(pacer.framesFor(0.0005), 0);
    EXPECT_EQ(pacer.framesFor(-1.0), 0);
    EXPECT_EQ(pacer.framesFor(std::nan("")), 0);
    EXPECT_EQ(pacer.framesFor(1.0 / 60), 1);
}

namespace {

/// What a player sees of the run at one moment.
struct Seen {
    int64_t frames;
    int score;
    int fuel;
    bool dead;
    uint64_t world; ///< a hash of every object's name and position
    bool operator==(const Seen&) const = default;
};

uint64_t worldHash(Runtime& rt) {
    uint64_t h = 1469598103934665603ULL;
    const auto mix = [&](const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ p[i]) * 1099511628211ULL;
        }
    };
    for (SceneObject* o : rt.objects()) {
        const Vec3 p = o->transform().position();
        mix(o->name().data(), o->name().size());
        mix(&p, sizeof p);
    }
    return h;
}

/// Starts a run and steers it, on a display of `hz`, looking at it each second of wall time.
std::vector<Seen> playOnDisplay(double hz) {
    sktest::TestEngine e({.width = 180, .height = 320, .seed = 5});
    e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
    ScriptedInput input = ScriptedInput::parse("0.5s tap 50% 30.5%\n2.5s tap 50% 47.5%\n"
                                               "6s tilt 0.4 -1 0\n7.5s tilt -0.5 -0.8 0\n"
                                               "9s tilt 0.2 -1.1 0\n10s tilt 0 -1 0\n");
    e->setInputSource(&input);
    e->loadSceneNow(app::registerScenes(*e));
    FramePacer pacer;
    std::vector<Seen> seen;
    const int perSecond = static_cast<int>(std::lround(hz));
    for (int second = 1; second <= 14; ++second) {
        for (int i = 0; i < perSecond; ++i) {
            app::stepGameFrames(*e, pacer, 1.0 / hz);
        }
        seen.push_back({e->time().frameCount, ScoreIndicater::ScoreCount, ScoreIndicater::FuelCount,
                        PlayerCarController::isDead, worldHash(*e)});
    }
    e->setInputSource(nullptr);
    return seen;
}

} // namespace

TEST(FramePacer, TheSameRunOnEveryDisplayRateAtTheSameWallTime) {
    const std::vector<Seen> at60 = playOnDisplay(60);
    ASSERT_EQ(at60.size(), 14u);
    EXPECT_GT(at60.back().score, 300) << "the script starts a run";
    EXPECT_LT(at60.back().fuel, 1000);
    EXPECT_EQ(at60.back().frames, 14 * 60);
    for (const double hz : {30.0, 120.0, 144.0}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        const std::vector<Seen> other = playOnDisplay(hz);
        ASSERT_EQ(other.size(), at60.size());
        for (size_t s = 0; s < other.size(); ++s) {
            EXPECT_EQ(other[s].frames, at60[s].frames) << "at " << s + 1 << " s";
            EXPECT_EQ(other[s].score, at60[s].score) << "at " << s + 1 << " s";
            EXPECT_EQ(other[s].fuel, at60[s].fuel) << "at " << s + 1 << " s";
            EXPECT_EQ(other[s].dead, at60[s].dead) << "at " << s + 1 << " s";
            EXPECT_EQ(other[s].world, at60[s].world) << "at " << s + 1 << " s";
        }
    }
}
