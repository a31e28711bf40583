// The maker's report from a seeded database on both engines: its numbers against counts made here from
// the seeded events, events outside the range and params of the wrong type left out, every stored text
// escaped, nothing fetched or run by the page, and GET /v1/report only with the operator token.
#include "ServiceTestSupport.h"

#include "service/Crypto.h"
#include "service/Report.h"
#include "service/Service.h"
#include "service/Storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace sk::service {
namespace {

using nlohmann::json;

constexpr std::int64_t kDayMs = 86'400'000;

// Seeding takes two steps: add() only gathers events in memory, and flush() writes them to the
// database. The report reads storage, so it sees nothing that has not been flushed.
class ReportTest : public ::testing::TestWithParam<std::string> {
protected:
    // Runs before each test, once for each engine named at the bottom. The address must be filled
    // in before Storage opens it.
    void SetUp() override {
        SK_OPEN_TEST_DATABASE(GetParam(), address);
        storage = std::make_unique<Storage>(address, 4);
    }

    std::string newPlayer(const std::string& name) {
        const std::string id = randomHex(16);
        storage->createPlayer(Player{id, name, std::vector<std::uint8_t>(32, 1)}, now);
        return id;
    }

    // Queues one event as if it happened daysAgo whole days before now. The day is derived from
    // the same timestamp, so the two cannot disagree, and the frame is the number of events
    // already queued for that player: 0, 1, 2 and so on.
    void add(const std::string& player, std::int64_t daysAgo, const std::string& name, const json& params) {
        EventRow e;
        e.atMs = now - daysAgo * kDayMs;
        e.day = dayOf(e.atMs);
        e.name = name;
        e.session = "s";
        e.frame = static_cast<std::int64_t>(pending[player].size());
        e.params = params.dump();
        pending[player].push_back(std::move(e));
    }

    // Sends one batch per player, each with a fresh random id.
    void flush() {
        std::vector<EventBatch> batches;
        for (auto& [player, events] : pending) {
            batches.push_back({player, randomHex(16), std::move(events)});
        }
        // Pointers are taken only after the last push_back, because a growing vector moves its
        // elements and would leave earlier pointers dangling. The batches must also live until the
        // store call returns.
        std::vector<const EventBatch*> ptrs;
        for (const auto& b : batches) {
            ptrs.push_back(&b);
        }
        storage->storeEventBatches(ptrs, now);
        // The event vectors have been moved from, so the map is emptied before add() uses it
        // again.
        pending.clear();
    }

    std::string address;
    std::unique_ptr<Storage> storage;
    // Read once per test, so the seeding and the report share one instant even if midnight passes
    // while the test runs.
    std::int64_t now = nowMillis();
    std::map<std::string, std::vector<EventRow>> pending;
};

/// The nearest-rank quantile of whole numbers.
double nearestRank(std::vector<double> v, double q) {
    // v is a copy, so sorting it leaves the caller's list in its own order.
    std::sort(v.begin(), v.end());
    // Ranks count from 1: four values at q 0.5 give ceil(2.0) = 2, the second smallest, and q 1.0
    // gives the largest. The max keeps q 0 at the first value; the list itself must not be empty.
    const auto rank =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))));
    return v[rank - 1];
}

TEST_P(ReportTest, NumbersMatchTheSeededEventsAndStoredTextIsEscaped) {
    const std::string hostileSdk = "<b>Zone&Sdk</b>";
    const std::vector<std::string> players{newPlayer("Ann"), newPlayer("Bo"),
                                           newPlayer("<img src=x onerror=1>")};
    // These containers hold the expected numbers, filled beside the events as they are seeded and
    // without calling the report code.
    std::map<std::int64_t, std::set<std::string>> playersByDay;
    std::map<std::int64_t, int> runsByDay;
    std::vector<double> seconds, scores;
    std::map<std::string, std::vector<double>> latency;
    std::map<std::pair<std::string, std::string>, std::map<std::string, int>> funnel;
    std::vector<double> p50s;
    int n = 0;
    for (std::int64_t ago = 0; ago < 7; ++ago) {
        for (std::size_t p = 0; p < players.size(); ++p) {
            // Leaves out exactly one of the three players each day: on day 0 the third, on day 1
            // the second, on day 2 the first, then round again.
            if ((ago + static_cast<std::int64_t>(p)) % 3 == 2) {
                continue; // not every player plays every day
            }
            const std::int64_t day = dayOf(now - ago * kDayMs);
            playersByDay[day].insert(players[p]);
            // The player at index p makes p + 1 runs, so the seven days hold 3, 4, 5, 3, 4, 5 and
            // 3 runs, 27 together.
            for (int run = 0; run <= static_cast<int>(p); ++run) {
                // n spreads the values without randomness, so a failure repeats with the same
                // numbers: n = 1 gives 20 + 37 = 57 seconds and a score of 100 + 2919 = 3019.
                const double s = 20 + (n * 37) % 160;
                const std::int64_t score = 100 + (n * 7919) % 5000;
                ++n;
                add(players[p], ago, "run", {{"score", score}, {"seconds", s}, {"ended", "fuel"}});
                ++runsByDay[day];
                seconds.push_back(std::floor(s));
                scores.push_back(static_cast<double>(score));
                // n has been raised by now, so from here it runs from 1 to 27. Odd n takes the
                // name with markup, multiples of 3 are rewarded and multiples of 5 fail. The
                // reference keeps the temporary string alive to the end of the loop body.
                const std::string& sdk = n % 2 ? hostileSdk : std::string("UnitSdk");
                const std::string format = n % 3 ? "interstitial" : "rewarded";
                const double ms = 50 + (n * 131) % 900;
                add(players[p], ago, "ad", {{"sdk", sdk}, {"format", format}, {"action", "request"}});
                add(players[p], ago, "ad",
                    {{"sdk", sdk},
                     {"format", format},
                     {"action", n % 5 ? "fill" : "fail"},
                     {"latency_ms", ms}});
                // A failed request carries a latency too, so it belongs in the expected list along
                // with the fills.
                latency[sdk].push_back(std::floor(ms));
                ++funnel[{sdk, format}]["request"];
                ++funnel[{sdk, format}][n % 5 ? "fill" : "fail"];
                if (n % 5) {
                    add(players[p], ago, "ad", {{"sdk", sdk}, {"format", format}, {"action", "show"}});
                    ++funnel[{sdk, format}]["show"];
                }
                const double p50 = 16.6 + (n % 4);
                add(players[p], ago, "performance",
                    {{"p50", p50},
                     {"p95", 20.0},
                     {"p99", 33.3},
                     {"worst", 40.0 + n},
                     {"missed", 0.02},
                     {"screen", "1080x2400"},
                     {"build", "0.1.0 release"}});
                p50s.push_back(std::floor(p50 * 10) / 10);
            }
        }
    }
    // Outside the range, and params of the wrong type: both left out.
    add(players[0], 9, "run", {{"score", 999999}, {"seconds", 10}});
    // This event still counts as one of today's runs, hence the extra runsByDay, but adds nothing
    // to the seconds and scores lists: 28 runs against 27 durations.
    add(players[0], 0, "run", {{"score", "lots"}, {"seconds", nullptr}});
    ++runsByDay[dayOf(now)];
    flush();
    // Puts a best straight on the board under a name with markup, which gives the page a stored
    // player name to escape.
    storage->importBests("Best Score", periodKey(Period::All, now),
                         {{0, players[2], "<img src=x onerror=1>", 4321, 600, now, randomHex(16)}});

    const ReportData r = collectReport(*storage, 7, now, "Best Score");
    ASSERT_EQ(r.days.size(), 7u);
    std::int64_t runs = 0;
    for (const ReportDay& d : r.days) {
        // operator[] gives an empty set or zero for a day that was not seeded, so a wrong day
        // shows up as a mismatch.
        EXPECT_EQ(d.players, static_cast<std::int64_t>(playersByDay[d.day].size())) << d.day;
        EXPECT_EQ(d.runs, runsByDay[d.day]) << d.day;
        runs += d.runs;
    }
    EXPECT_EQ(r.runs, runs);
    EXPECT_EQ(r.players, 3);
    EXPECT_EQ(r.runSeconds.total, static_cast<std::int64_t>(seconds.size()));
    EXPECT_EQ(r.runSeconds.median, nearestRank(seconds, 0.5));
    EXPECT_EQ(r.scores.median, nearestRank(scores, 0.5));
    EXPECT_EQ(r.scores.p90, nearestRank(scores, 0.9));
    ASSERT_EQ(r.ads.size(), funnel.size());
    for (const AdFunnel& f : r.ads) {
        // An action that never happened reads as 0 here: UnitSdk with rewarded gets n = 6, 12, 18
        // and 24, none a multiple of 5, so its fails must be 0.
        auto& want = funnel[{f.sdk, f.format}];
        EXPECT_EQ(f.requests, want["request"]) << f.sdk << " " << f.format;
        EXPECT_EQ(f.fills, want["fill"]);
        EXPECT_EQ(f.fails, want["fail"]);
        EXPECT_EQ(f.shows, want["show"]);
    }
    ASSERT_EQ(r.latency.size(), 2u);
    for (const LatencyRow& l : r.latency) {
        EXPECT_EQ(l.p50, nearestRank(latency[l.sdk], 0.5)) << l.sdk;
        EXPECT_EQ(l.p99, nearestRank(latency[l.sdk], 0.99)) << l.sdk;
        EXPECT_EQ(l.worst, nearestRank(latency[l.sdk], 1.0)) << l.sdk;
    }
    // The seeded reports share one screen and one build, so they must fall into a single row.
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].reports, static_cast<std::int64_t>(p50s.size()));
    EXPECT_NEAR(r.frames[0].p50, nearestRank(p50s, 0.5), 1e-9);
    EXPECT_NEAR(r.frames[0].missed, 0.02, 1e-4);
    ASSERT_EQ(r.topAll.size(), 1u);

    const std::string page = renderReportHtml(r);
    // The closing < pins the whole number; without it 28 would also match 280.
    EXPECT_NE(page.find("data-n=\"runs\">" + std::to_string(runs) + "<"), std::string::npos);
    EXPECT_NE(page.find("data-n=\"players\">3<"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;Zone&amp;Sdk&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=1&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<b>Zone"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The search covers the whole page, so even the usual xmlns address on the svg element would
    // fail it.
    EXPECT_EQ(page.find("http"), std::string::npos) << "the page fetches nothing";
    EXPECT_NE(page.find("<svg"), std::string::npos);
}

TEST_P(ReportTest, TheServedReportNeedsTheOperatorToken) {
    ServiceConfig c;
    c.port = 0;
    c.db = address;
    c.threads = 1;
    c.workers = 0;
    c.addressPerSecond = 0;
    {
        // Without a reportToken the route answers 404, as an unknown path does. The block ends
        // this service before the second one opens the same database.
        Service off(c, std::make_shared<test::TestReplayCheck>(), nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(off.start(error)) << error;
        EXPECT_EQ(test::httpRequest(off.port(), "GET", "/v1/report").status, 404) << "no token: no report";
    }
    c.reportToken = "operator-token-0123456789";
    Service on(c, std::make_shared<test::TestReplayCheck>(), nullptr, nullptr);
    std::string error;
    ASSERT_TRUE(on.start(error)) << error;
    // In turn: no header, a token one character short, one character too long, and the right token
    // without the Bearer scheme.
    for (const std::string& wrong :
         {std::string(), std::string("Bearer operator-token-012345678"),
          std::string("Bearer operator-token-0123456789x"), std::string("operator-token-0123456789")}) {
        EXPECT_EQ(test::httpRequest(on.port(), "GET", "/v1/report", {}, wrong).status, 401) << wrong;
    }
    const auto r = test::httpRequest(on.port(), "GET", "/v1/report?since=30d", {}, "Bearer " + c.reportToken);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(r.headers.at("content-security-policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(r.body.find("30 days"), std::string::npos);
    // A range of zero days is a bad request, not an empty report.
    EXPECT_EQ(
        test::httpRequest(on.port(), "GET", "/v1/report?since=0d", {}, "Bearer " + c.reportToken).status,
        400);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace sk::service
