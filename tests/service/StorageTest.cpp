// The storage on both engines: migrations, the idempotent queue and its claims, and the boards (best per
// player and period, order, ranks) against a count made the slow way.
#include "ServiceTestSupport.h"

#include "service/Crypto.h"
#include "service/Database.h"
#include "service/Storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace sk::service {
namespace {

// Times in these tests are milliseconds since the Unix epoch, so a day is 24 * 60 * 60 * 1000 =
// 86,400,000.
constexpr std::int64_t kDay = 86'400'000;
// 2027-01-04 is a Monday; 12:00 UTC.
constexpr std::int64_t kMonday = 1'799'064'000'000;

// The parameter is the engine's name, so each test body runs once per engine, with a fresh
// database and a fresh Storage each time.
class StorageTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The macro returns from the function it stands in when it skips or fails, so it has to be
        // used directly in SetUp(). The line below then does not run, and GoogleTest leaves out
        // the test body that would use the null storage.
        SK_OPEN_TEST_DATABASE(GetParam(), address);
        storage = std::make_unique<Storage>(address, 8);
    }

    std::string newPlayer(const std::string& name) {
        const std::string id = randomHex(16);
        storage->createPlayer(Player{id, name, std::vector<std::uint8_t>(32, 1)}, kMonday);
        return id;
    }

    /// Queues a run and records it as verified, as a worker does.
    Submission verifiedRun(const std::string& player, std::int64_t score, std::int64_t at,
                           std::int64_t frames = 600) {
        // The queue must be empty on entry: claim() is expected to hand back the run submitted
        // here, and an older waiting run could come first. The claim at +1000 lasts 60,000 ms, so
        // completing at +2000 falls well inside it. The board dates the run by `at`, not by the
        // time of completion.
        const auto [s, created] =
            storage->submit({player, "Best Score", test::randomRunId(), score, {1, 2, 3}}, randomHex(16), at);
        EXPECT_TRUE(created);
        auto claimed = storage->claim(at + 1000, 60'000);
        EXPECT_TRUE(claimed);
        EXPECT_EQ(claimed->submission.id, s.id);
        EXPECT_TRUE(storage->completeVerified(claimed->submission, score, frames, at + 2000));
        return s;
    }

    std::string address;
    std::unique_ptr<Storage> storage;
};

TEST_P(StorageTest, MigrationsRunOnceAndANewerSchemaIsRefused) {
    EXPECT_EQ(storage->schemaVersion(), Storage::latestSchemaVersion());
    const std::string player = newPlayer("Kept");
    // Closing the first Storage before opening another on the same address means that what is
    // found afterwards was read from the database.
    storage.reset();
    Storage again(address, 2); // opening again applies nothing and keeps the data
    EXPECT_EQ(again.schemaVersion(), Storage::latestSchemaVersion());
    ASSERT_TRUE(again.findPlayer(player));
    EXPECT_EQ(again.findPlayer(player)->name, "Kept");
    {
        // A row with version 999 makes the database look as if a newer program had migrated it.
        // The block ends the lease before the next Storage is opened.
        auto c = again.pool().lease();
        c->runScript("INSERT INTO schema_migrations (version, applied_at) VALUES (999, 0)");
    }
    EXPECT_THROW(Storage(address, 1), StorageError) << "an older program must not write a newer schema";
}

TEST_P(StorageTest, PlayersAreFoundRenamedAndUnknownOnesAreNot) {
    const std::string id = newPlayer("First");
    ASSERT_TRUE(storage->findPlayer(id));
    EXPECT_EQ(storage->findPlayer(id)->secretHash, std::vector<std::uint8_t>(32, 1));
    // The name holds a two-byte and a four-byte UTF-8 character, so both engines must store text
    // beyond ASCII unchanged.
    EXPECT_TRUE(storage->renamePlayer(id, "Zoë 🚗"));
    EXPECT_EQ(storage->findPlayer(id)->name, "Zoë 🚗");
    EXPECT_FALSE(storage->findPlayer(randomHex(16)));
    // Text that would change a statement built from it is only ever a value.
    EXPECT_FALSE(storage->findPlayer("x' OR '1'='1"));
    // If the quote ended the string, the players table would be dropped and the lookup on the next
    // line could not return this name.
    EXPECT_TRUE(storage->renamePlayer(id, "'; DROP TABLE players; --"));
    EXPECT_EQ(storage->findPlayer(id)->name, "'; DROP TABLE players; --");
}

TEST_P(StorageTest, TheSameRunIsQueuedOnceAndClaimedByOneWorkerAtATime) {
    const std::string player = newPlayer("P");
    const NewSubmission run{player, "Best Score", test::randomRunId(), 500, {9, 9}};
    // Both calls pass the same run but a different random submission id. The second must therefore
    // return the id stored by the first, not its own, and the queue stays at one entry.
    const auto [first, created] = storage->submit(run, randomHex(16), kMonday);
    EXPECT_TRUE(created);
    const auto [again, createdAgain] = storage->submit(run, randomHex(16), kMonday + 5);
    EXPECT_FALSE(createdAgain);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(storage->queuedCount(), 1);

    // The claim taken at +10 for 1000 ms runs until +1010. The attempt at +20 falls inside it and
    // gets nothing, while the one at +1011 is past the end and raises the attempts to 2.
    auto claimed = storage->claim(kMonday + 10, 1000);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->replay, (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(claimed->submission.attempts, 1);
    EXPECT_FALSE(storage->claim(kMonday + 20, 1000)) << "held by the first worker";
    // The first worker died: its claim runs out and another takes the run again.
    auto retaken = storage->claim(kMonday + 1011, 1000);
    ASSERT_TRUE(retaken);
    EXPECT_EQ(retaken->submission.attempts, 2);
    EXPECT_TRUE(storage->completeRefused(first.id, "differs", "not the same", kMonday + 1100));
    // `claimed` still describes the first worker's attempt. The submission is already refused by
    // now, so this completion must report false and leave the state alone.
    EXPECT_FALSE(storage->completeVerified(claimed->submission, 500, 10, kMonday + 1200))
        << "a late worker cannot overturn a finished submission";
    // The second claim ended at +2011, so at +5000 it is the finished state, not a running claim,
    // that keeps the submission from being handed out.
    EXPECT_FALSE(storage->claim(kMonday + 5000, 1000));
    EXPECT_EQ(storage->findSubmission(first.id)->state, SubmissionState::Refused);
    EXPECT_FALSE(storage->verifiedReplay(first.id));
}

TEST_P(StorageTest, ConcurrentWorkersClaimEachSubmissionExactlyOnce) {
    const std::string player = newPlayer("P");
    constexpr int kRuns = 40;
    for (int i = 0; i < kRuns; ++i) {
        storage->submit({player, "Best Score", test::randomRunId(), i, {1}}, randomHex(16), kMonday + i);
    }
    std::mutex m;
    // A multiset keeps duplicates, so a submission claimed twice would raise its size above 40,
    // while one missed would lower it. The set made from it below then proves that the 40 ids are
    // distinct.
    std::multiset<std::string> seen;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            // All threads pass the same time, later than the last submission at +39, and claim for
            // 600,000 ms. No claim can run out during the test, so an id seen twice would be a
            // real double claim. Each thread stops when claim() returns nothing.
            while (auto c = storage->claim(kMonday + 100, 600'000)) {
                // The lock covers just the shared multiset; claim() runs outside it so that the
                // workers really compete in the database.
                std::lock_guard lock(m);
                seen.insert(c->submission.id);
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), static_cast<std::size_t>(kRuns));
}

TEST_P(StorageTest, BoardsKeepEachPlayersBestPerPeriodInOrder) {
    const std::string ann = newPlayer("Ann");
    const std::string bob = newPlayer("Bob");
    const std::string cid = newPlayer("Cid");
    verifiedRun(ann, 300, kMonday - 7 * kDay); // last week
    verifiedRun(bob, 200, kMonday);
    // The frame count of 777 differs from the default 600, so the checks below can tell that the
    // entry carries this run's own data.
    const Submission cidRun = verifiedRun(cid, 200, kMonday + 1000, 777); // ties with Bob, later
    verifiedRun(ann, 100, kMonday + 2000); // lower: changes nothing for all time

    const auto all = storage->top("Best Score", "all", 10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "Ann");
    EXPECT_EQ(all[0].score, 300);
    EXPECT_EQ(all[0].rank, 1);
    EXPECT_EQ(all[1].name, "Bob") << "an equal score: the earlier run first";
    EXPECT_EQ(all[1].rank, 2);
    EXPECT_EQ(all[2].name, "Cid");
    EXPECT_EQ(all[2].rank, 2) << "equal scores share a rank";
    EXPECT_EQ(all[2].frames, 777);
    EXPECT_EQ(all[2].submissionId, cidRun.id);
    EXPECT_EQ(all[2].date, kMonday + 1000);

    // Ann's 300 lies seven days back, in the previous week, so this board holds Bob 200, Cid 200
    // and Ann 100.
    const auto week = storage->top("Best Score", periodKey(Period::Week, kMonday), 10);
    ASSERT_EQ(week.size(), 3u);
    EXPECT_EQ(week[0].name, "Bob");
    EXPECT_EQ(week[2].name, "Ann");
    EXPECT_EQ(week[2].score, 100) << "this week's best, not the all-time one";
    // A period without runs and an unknown board name both give an empty list, not an error.
    EXPECT_EQ(storage->top("Best Score", periodKey(Period::Day, kMonday + kDay), 10).size(), 0u);
    EXPECT_EQ(storage->top("Best Score", "all", 1).size(), 1u);
    EXPECT_EQ(storage->top("Other", "all", 10).size(), 0u);

    // A better run replaces the best and moves the ranks.
    verifiedRun(cid, 1000, kMonday + 3000);
    const auto moved = storage->top("Best Score", "all", 10);
    EXPECT_EQ(moved[0].name, "Cid");
    // The bests are now 1000, 300 and 200. rankOf() takes a score, not a player, and the score
    // need not be on the board: 5000 beats them all and gets rank 1.
    EXPECT_EQ(storage->rankOf("Best Score", "all", 300), 2);
    EXPECT_EQ(storage->rankOf("Best Score", "all", 200), 3);
    EXPECT_EQ(storage->rankOf("Best Score", "all", 5000), 1);
}

TEST_P(StorageTest, AroundGivesThePlayerWithTheRanksAboveAndBelow) {
    std::vector<std::string> players;
    for (int i = 0; i < 9; ++i) {
        players.push_back(newPlayer("P" + std::to_string(i)));
        // The scores are 900, 800, 700, 600, 500, 500, 300, 200 and 100. P4 and P5 share rank 5,
        // rank 6 is left out, and P6 with six players above it has rank 7.
        verifiedRun(players.back(), 100 * (9 - i) + (i == 5 ? 100 : 0), kMonday + i); // P4 and P5 tie at 500
    }
    // A reach of 2 gives two entries above, the player and two below, so five in all. The leader
    // further down has nobody above and gets 1 + 2 = 3.
    const AroundResult r = storage->around("Best Score", "all", players[6], 2);
    ASSERT_TRUE(r.player);
    EXPECT_EQ(r.player->rank, 7);
    EXPECT_EQ(r.player->score, 300);
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_EQ(r.entries[0].name, "P4");
    EXPECT_EQ(r.entries[0].rank, 5);
    EXPECT_EQ(r.entries[1].name, "P5");
    EXPECT_EQ(r.entries[1].rank, 5);
    EXPECT_EQ(r.entries[2].name, "P6");
    EXPECT_EQ(r.entries[4].name, "P8");
    EXPECT_EQ(r.entries[4].rank, 9);

    const AroundResult first = storage->around("Best Score", "all", players[0], 2);
    ASSERT_EQ(first.entries.size(), 3u) << "nobody above the leader";
    EXPECT_EQ(first.entries[0].rank, 1);
    EXPECT_FALSE(storage->around("Best Score", "all", newPlayer("New"), 2).player);
}

TEST_P(StorageTest, RanksMatchACountOfHigherScoresAcrossTheRanges) {
    // The fixed seed gives the same scores on each run, so a failure can be repeated.
    std::mt19937_64 rng(42);
    std::vector<std::int64_t> scores;
    // Values on and beside each range boundary, equal scores, and the extremes.
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{255}, std::int64_t{256}, std::int64_t{257}, std::int64_t{65535},
          std::int64_t{65536}, std::int64_t{1} << 24, (std::int64_t{1} << 40) + 3, kMaxScore}) {
        scores.push_back(v);
        scores.push_back(v);
    }
    for (int i = 0; i < 1500; ++i) {
        // Drawing the number of bits first, from 1 to 53, spreads the scores over small and large
        // values; a plain 53-bit draw would almost always be huge. With 3 bits the mask is 7 and
        // the score lies between 0 and 7.
        const int bits = static_cast<int>(rng() % 53) + 1;
        scores.push_back(static_cast<std::int64_t>(rng() & ((std::uint64_t{1} << bits) - 1)));
    }
    std::vector<BoardEntry> entries;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        BoardEntry e;
        // Each entry gets its own player id because a board keeps one best per player; a repeated
        // id would break the count made from `scores`.
        e.playerId = randomHex(16);
        e.name = "p";
        e.score = scores[i];
        e.frames = 1;
        e.date = kMonday + static_cast<std::int64_t>(i);
        e.submissionId = randomHex(16);
        entries.push_back(e);
    }
    // Importing puts all 1,518 entries on the board directly, without a submit, claim and
    // completion for each.
    storage->importBests("Best Score", "all", entries);
    std::vector<std::int64_t> probes = scores;
    probes.push_back(kMaxScore - 1);
    probes.push_back(1);
    for (std::size_t i = 0; i < probes.size(); i += 7) {
        const std::int64_t s = probes[i];
        const auto higher =
            std::count_if(scores.begin(), scores.end(), [&](std::int64_t x) { return x > s; });
        // A rank is the number of strictly higher scores plus one, so equal scores share it and a
        // score nobody holds still has one.
        ASSERT_EQ(storage->rankOf("Best Score", "all", s), higher + 1) << "score " << s;
    }
    const auto top = storage->top("Best Score", "all", 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].score, kMaxScore);
    // kMaxScore was added twice, so the second entry ties with the first at rank 1.
    EXPECT_EQ(top[1].rank, 1);
}

// The lambda puts the engine's name at the end of each test name, so a failure shows which engine
// it came from.
INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace sk::service
