// Runs of the real app are recorded as they are played and verify by playing them again in a runtime of
// their own; a changed input, a damaged file or a replay of another build does not pass.

#include "replay/Replay.h"
#include "app/InputScript.h"
#include "e2e/AppFixture.h"
#include "gameplay/ScoreIndicater.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayStore.h"
#include "replay/RunRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

using namespace sk;

namespace {

/// Plays the showcase script from the first launch screen to the game over, recording the run; then
/// plays again with other steering to a second game over. Returns both runs' files.
class Recording : public sktest::AppFixture {
protected:
    std::vector<replay::RecordedRun> runs;
    int gameScore = -1;

    void recordShowcase(bool second) {
        launch();
        rt().addSystem<replay::RunRecorder>(rt(), [this](replay::RecordedRun r) {
            gameScore = ScoreIndicater::ScoreCount;
            runs.push_back(std::move(r));
        });
        script = ScriptedInput::load("scenes/scripts/showcase.input");
        app::findTapTargets(script, rt());
        ASSERT_TRUE(runUntil([&] { return !runs.empty(); }, 4000)) << "no run was recorded";
        if (!second) {
            return;
        }
        // Play again once the game-over screen is in, and start a run that weaves the other way.
        script = ScriptedInput();
        ASSERT_TRUE(runUntil([&] { return named("Playagain").transform().position().y > -30; }, 600));
        run(30);
        tapWorld(named("Playagain").ref());
        waitForGame();
        run(45);
        tapWorld(named("StartButton").ref());
        int t = 0;
        ASSERT_TRUE(
            runUntil([&] { return runs.size() == 2; }, 4000,
                     [&] {
                         if (++t % 40 == 0) {
                             script.at(frame() + 1, "tilt", {t % 80 == 0 ? "0.3" : "-0.25", "-1", "0"});
                         }
                     }))
            << "no second run was recorded";
    }
};

std::vector<std::uint8_t> showcaseFile;
std::vector<std::uint8_t> secondRunFile;
std::string recordingDataDir; ///< the data folder of the launch that played both runs

class ReplayOfARun : public Recording {
protected:
    void SetUp() override {
        if (showcaseFile.empty()) {
            recordShowcase(true);
            ASSERT_EQ(runs.size(), 2u);
            showcaseFile = runs[0].file();
            secondRunFile = runs[1].file();
            recordingDataDir = dataDir;
            end(); // the launch ends: its replays are written
        }
    }
};

replay::ReplayData dataOf(const std::vector<std::uint8_t>& file) {
    replay::ReadError kind{};
    std::string why;
    std::optional<replay::ReplayData> d = replay::readFile(file, kind, why);
    EXPECT_TRUE(d) << why;
    return d ? std::move(*d) : replay::ReplayData{};
}

/// The first frame of the run the car is steered in: it is then in the middle of the road.
std::uint32_t firstSteeredFrame(const std::vector<std::uint8_t>& file) {
    const replay::ReplayData d = dataOf(file);
    for (std::uint32_t i = 0; i < d.frames.size(); ++i) {
        if (d.frames[i].input.acceleration.x != 0) {
            return i;
        }
    }
    ADD_FAILURE() << "the run is never steered";
    return 0;
}

/// The file with the bit of 1/4 g of the sideways tilt flipped, in one frame or from it to the end.
std::vector<std::uint8_t> withTiltFlipped(const std::vector<std::uint8_t>& file, std::uint32_t frame,
                                          bool toTheEnd = false) {
    std::optional<replay::ReplayData> d = dataOf(file);
    if (d->frames.empty()) {
        return {};
    }
    for (std::uint32_t i = frame; i < (toTheEnd ? d->frames.size() : frame + 1); ++i) {
        float& x = d->frames.at(i).input.acceleration.x;
        const auto steps = static_cast<std::int32_t>(x * InputState::kAccelerationSteps) ^ 1024;
        x = static_cast<float>(steps) / InputState::kAccelerationSteps;
    }
    std::vector<std::uint8_t> inputs, checkpoints;
    replay::InputEncoder enc(inputs);
    for (const auto& f : d->frames) {
        enc.add(f);
    }
    enc.flush();
    checkpoints.push_back(static_cast<std::uint8_t>(d->checkpoints.size())); // fewer than 128 here
    std::uint32_t previous = 0;
    for (const auto& c : d->checkpoints) {
        replay::appendCheckpoint(c, previous, checkpoints);
        previous = c.frame;
    }
    return replay::writeFile(d->header, inputs, d->digestBits, checkpoints);
}

} // namespace

TEST_F(ReplayOfARun, TheShowcaseRunVerifiesAndIsSmall) {
    std::string why;
    const auto h = replay::readHeader(showcaseFile, &why);
    ASSERT_TRUE(h) << why;
    EXPECT_EQ(h->simulationVersion, replay::simulationVersion());
    EXPECT_EQ(h->runId.size(), 32u);
    EXPECT_GT(h->frames, 600u);
    EXPECT_EQ(h->screenW, 450);
    const replay::VerifyResult r = replay::verify(showcaseFile, 1'000'000);
    EXPECT_EQ(r.status, replay::VerifyResult::Status::Matches) << r.message;
    EXPECT_EQ(r.score, h->score);
    EXPECT_EQ(r.worldHash, h->worldHash);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h->worldHash));
    EXPECT_EQ(r.message, "replay: score " + std::to_string(h->score) + ", frames " +
                             std::to_string(h->frames) + ", world hash " + hash + ": matches the recording");
    // At most 1 KB for every 10 s of play.
    const double seconds = h->frames / 60.0;
    std::printf("showcase replay: %zu bytes for %u frames (%.1f s): %.0f bytes per 10 s\n",
                showcaseFile.size(), h->frames, seconds, showcaseFile.size() / seconds * 10);
    EXPECT_LE(showcaseFile.size(), seconds / 10 * 1024);
}

TEST_F(ReplayOfARun, ASecondRunOfTheSameLaunchVerifiesToo) {
    // The class-wide run flags and the scene's memory are left over from the first run here, and the
    // runtime has run the splash and a game over before: none of it may change what the run does.
    const replay::VerifyResult r = replay::verify(secondRunFile, 1'000'000);
    EXPECT_EQ(r.status, replay::VerifyResult::Status::Matches) << r.message;
    EXPECT_NE(replay::readHeader(secondRunFile, nullptr)->runId,
              replay::readHeader(showcaseFile, nullptr)->runId);
}

TEST_F(ReplayOfARun, OneInputBitFlippedDiffersFromItsFrame) {
    const std::uint32_t frame = firstSteeredFrame(showcaseFile);
    // Once: the car is a quarter of a lane off for a while, until the road's edge stops both.
    const replay::VerifyResult once = replay::verify(withTiltFlipped(showcaseFile, frame), 1'000'000);
    ASSERT_EQ(once.status, replay::VerifyResult::Status::Differs) << once.message;
    EXPECT_GE(once.firstDifferingFrame, static_cast<int>(frame) + 1);
    EXPECT_LE(once.firstDifferingFrame, static_cast<int>(frame) + 4);
    EXPECT_NE(once.message.find("differs from frame " + std::to_string(once.firstDifferingFrame) + " on: "),
              std::string::npos)
        << once.message;
    // From there on: the car is somewhere else at the next checkpoint, and it is named.
    const replay::VerifyResult always = replay::verify(withTiltFlipped(showcaseFile, frame, true), 1'000'000);
    ASSERT_EQ(always.status, replay::VerifyResult::Status::Differs) << always.message;
    EXPECT_EQ(always.firstDifferingFrame, once.firstDifferingFrame);
    EXPECT_NE(always.message.find(": position of PlayerCar"), std::string::npos) << always.message;
}

TEST_F(ReplayOfARun, VerificationsOnSeveralThreadsAtOnceAgree) {
    replay::VerifyResult a, b, c;
    std::thread ta([&] { a = replay::verify(showcaseFile, 1'000'000); });
    std::thread tb([&] { b = replay::verify(secondRunFile, 1'000'000); });
    std::thread tc([&] {
        c = replay::verify(withTiltFlipped(showcaseFile, firstSteeredFrame(showcaseFile)), 1'000'000);
    });
    ta.join();
    tb.join();
    tc.join();
    EXPECT_EQ(a.status, replay::VerifyResult::Status::Matches) << a.message;
    EXPECT_EQ(b.status, replay::VerifyResult::Status::Matches) << b.message;
    EXPECT_EQ(c.status, replay::VerifyResult::Status::Differs) << c.message;
    EXPECT_EQ(a.worldHash, replay::readHeader(showcaseFile, nullptr)->worldHash);
}

TEST_F(ReplayOfARun, TheAppKeepsItsRunsInTheDataFolder) {
    // The engine every front-end installs records too: the two runs of the launch, and the better one.
    const std::string folder = recordingDataDir + "/replays";
    ASSERT_EQ(replay::ReplayStore::keptRuns(folder).size(), 2u);
    const auto best = replay::ReplayStore::bestRun(folder);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->score, std::max(replay::readHeader(showcaseFile, nullptr)->score,
                                    replay::readHeader(secondRunFile, nullptr)->score));
    EXPECT_EQ(replay::verify(best->bytes, 1'000'000).status, replay::VerifyResult::Status::Matches);
}

TEST_F(ReplayOfARun, TheBudgetStopsALongRunBeforeItIsPlayed) {
    const auto h = replay::readHeader(showcaseFile, nullptr);
    const replay::VerifyResult r = replay::verify(showcaseFile, h->frames + h->leadIn - 1);
    EXPECT_EQ(r.status, replay::VerifyResult::Status::OverBudget) << r.message;
    EXPECT_EQ(r.message.rfind("replay: over the frame budget", 0), 0u) << r.message;
}

TEST_F(ReplayOfARun, TheStoreKeepsTenRunsAndTheBestOwnerOnly) {
    replay::ReadError kind{};
    std::string why;
    const auto d = replay::readFile(showcaseFile, kind, why);
    ASSERT_TRUE(d);
    const std::string folder = dataDir + "/store-test"; // not the app's own replays folder
    {
        replay::ReplayStore store(folder, nullptr);
        for (int i = 0; i < 12; ++i) {
            replay::RecordedRun run;
            run.header = d->header;
            run.header.runId = replay::newRunId();
            run.header.score = i == 4 ? 9999 : i; // the best is not among the last ten
            replay::InputEncoder enc(run.inputs);
            for (std::uint32_t f = 0; f < d->header.frames; ++f) {
                enc.add({});
            }
            enc.flush();
            run.digestBits.assign((d->header.frames + 7) / 8, 0);
            run.checkpoints = {0};
            store.add(std::move(run));
        }
        store.flush();
    }
    const auto kept = replay::ReplayStore::keptRuns(folder);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_NE(kept.front().find("run-000003-"), std::string::npos) << kept.front();
    const auto best = replay::ReplayStore::bestRun(folder);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->score, 9999);
    EXPECT_EQ(best->runId.size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(kept.back().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(e.path().extension(), ".skreplay") << e.path(); // no temporary file left behind
    }
}
