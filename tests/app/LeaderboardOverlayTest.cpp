/*
 * Drives the leaderboard board inside a running engine with scripted taps, first with no service
 * address given by the test, then against a scripted service that returns prepared rows. Each test
 * asks for the board through NativeActivityBridge, steps frames, and reads back the pause state
 * and what the board shows. A TapCounter takes the place of the game, so a tap that slips past the
 * board shows up in its count of releases. The online tests share OnlineBoard and keep one order:
 * set the replies, sign in, wait for the account, open the board, wait for its Online mode.
 */
#include "app/LeaderboardOverlay.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/TextEntry.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/GameService.h"
#include "platform/services/PreferenceStore.h"
#include "shell/NativeActivityBridge.h"
#include "shell/PrefsKeys.h"
#include "support/ScriptedService.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace sk;

namespace {
/// Counts the frames the game runs and the pointer releases it sees.
struct TapCounter : Component {
    SK_COMPONENT(TapCounter)
    int frames = 0;
    // Stays 0 as long as the board keeps its taps to itself; one release seen by the game is
    // enough to fail a test.
    int releases = 0;
    void update() override {
        ++frames;
        releases += input().pointerReleased() ? 1 : 0;
    }
};
} // namespace

TEST(LeaderboardOverlay, PausesTheGameUntilATapClosesIt) {
    sktest::TestEngine e({.drawing = true});
    TapCounter& game = e->createObject("game").addComponent<TapCounter>();
    // The runs of 2, 3 and 7 frames below add up to 12, so this tap falls after the board has
    // opened and before the check that it has closed.
    ScriptedInput taps = ScriptedInput::parse("10 tap 100 100\n");
    e->setInputSource(&taps);
    e.run(2);
    NativeActivityBridge::fromRuntime(*e).onShowLeaderboardsRequested();
    e.run(3);
    EXPECT_TRUE(e->paused());
    // Read while the game is paused, so a larger count at the end shows that the game's updates
    // run again.
    const int framesBefore = game.frames;
    e.run(7); // the tap: pressed at frame 10, released at 11
    EXPECT_FALSE(e->service<DesktopActivity>().leaderboardShowing());
    e.run(2);
    EXPECT_FALSE(e->paused());
    EXPECT_GT(game.frames, framesBefore);
    EXPECT_EQ(game.releases, 0); // the closing tap never reached the game
    e->setInputSource(nullptr);
}

// The online board ---------------------------------------------------------------------------------

namespace {

// Builds the service's JSON reply for ranks first to first + count - 1, with the player's own row
// at rank `me`. Ranks start at 1 in these tests, so me = 0 marks no row. Scores fall by 137 a
// rank: rank 1 has 4863 and rank 10 has 3630.
std::string boardRows(int first, int count, int me) {
    nlohmann::json entries = nlohmann::json::array();
    const char* names[] = {"Ace", "Night Owl", "Blue Comet", "Ray",  "Lumen", "Skid Row", "Ola", "Quick Tom",
                           "Zed", "Nova 5",    "Tarmac",     "Gale", "Kite",  "Piotr",    "Mae"};
    for (int rank = first; rank < first + count; ++rank) {
        // Since 7 and 15 share no factor, 15 ranks in a row get 15 different names: rank 1 takes
        // index 7, rank 2 index 14, rank 3 index 6.
        entries.push_back({{"rank", rank},
                           {"name", rank == me ? "Swift Fox 12" : names[(rank * 7) % 15]},
                           {"score", 5000 - rank * 137},
                           {"frames", 5000 - rank * 137},
                           {"date", "2027-01-04T10:00:00Z"},
                           {"submission_id", "s" + std::to_string(rank)},
                           {"me", rank == me}});
    }
    return nlohmann::json{{"board", "Best Score"}, {"period", "all"}, {"entries", entries}}.dump();
}

/// The engine with its leaderboard over a scripted service, signed in with consent given.
struct OnlineBoard {
    // The scripted service has to outlive this object, because the engine is set up with its
    // address. Consent is stored before the first frames run; signIn() is left to the tests.
    explicit OnlineBoard(sktest::ScriptedService& server, int w = 450, int h = 800)
        : e({.width = w,
             .height = h,
             .drawing = true,
             .settings = {{"service.base-url", server.baseUrl()}}}) {
        PreferenceStore& prefs = e->service<PreferenceStore>();
        PrefsKeys::isPrivacyPolicy.set(prefs, PrefsKeys::PrivacyGiven);
        e->createObject("game").addComponent<TapCounter>();
        e->setInputSource(&taps);
        e.run(2);
    }
    // `taps` is declared after `e` and so is destroyed first; detaching it here keeps the engine
    // from holding a pointer to a dead input source.
    ~OnlineBoard() { e->setInputSource(nullptr); }
    app::LeaderboardOverlay& board() { return e->system<app::LeaderboardOverlay>(); }
    GameService& service() { return e->system<GameService>(); }
    // Steps the game one frame at a time until `done` holds or 5 s of real time have passed. The
    // short sleep gives the service's replies real time to arrive, which frames alone would not.
    // `done` is asked once more at the end, so a condition met by the last frame still counts, and
    // false means the time ran out.
    bool await(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            e.run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return done();
    }
    // Taps the centre of a rectangle. Rectangles measure y from the top and the script from the
    // bottom, hence the flip: on a screen 800 high, {2, 2, 4, 4} has its centre at 4, 4 and is
    // tapped at 4, 796. The tap is set for the coming frame, and three frames cover its press, its
    // release and one more.
    void tap(const Rect& r) {
        const float H = e->screenSize().y;
        taps.at(e->time().frameCount + 1, "tap",
                {std::to_string(r.x + r.width / 2), std::to_string(H - (r.y + r.height / 2))});
        e.run(3);
    }
    sktest::TestEngine e;
    ScriptedInput taps;
};

} // namespace

TEST(OnlineLeaderboard, TabsReadEachPeriodAndTheNameChangesFromTheBoard) {
    sktest::ScriptedService server;
    server.boardReply = boardRows(1, 10, 0);
    // Ranks 12 to 16 with the player at 14, which is why the row at index 2 is the one marked `me`
    // below.
    server.aroundReply = boardRows(12, 5, 14);
    OnlineBoard o(server);
    o.service().signIn();
    ASSERT_TRUE(o.await([&] { return o.service().hasAccount(); }));
    NativeActivityBridge::fromRuntime(*o.e).onShowLeaderboardsRequested();
    ASSERT_TRUE(o.await([&] { return o.board().mode() == app::LeaderboardOverlay::Mode::Online; }));
    EXPECT_TRUE(o.e->paused());
    EXPECT_EQ(o.service().board(BoardPeriod::AllTime).top.size(), 10u);
    ASSERT_EQ(o.service().board(BoardPeriod::AllTime).around.size(), 5u);
    EXPECT_TRUE(o.service().board(BoardPeriod::AllTime).around[2].me);

    // A tab reads its own period (and does not close the board).
    const int dayReads = server.count("GET /v1/boards/Best Score/top");
    o.tap(o.board().tabRect(BoardPeriod::Today));
    EXPECT_EQ(o.board().tab(), BoardPeriod::Today);
    EXPECT_TRUE(o.board().showing());
    // The tab's request has to be answered before the service's count is compared.
    ASSERT_TRUE(o.await([&] { return o.service().inFlight() == 0; }));
    // The counted request names no period, so only its growth since before the tap shows that the
    // tab made a read of its own.
    EXPECT_GT(server.count("GET /v1/boards/Best Score/top"), dayReads);

    // The name: the button opens the field, typed text is saved on the service.
    TextEntry& entry = o.e->service<TextEntry>();
    o.tap(o.board().nameButtonRect());
    ASSERT_TRUE(entry.active());
    EXPECT_EQ(entry.text(), "Swift Fox 12");
    // "Swift Fox 12" is 12 characters long, so 12 backspaces empty the field.
    for (int i = 0; i < 12; ++i) {
        entry.backspace();
    }
    entry.type("Night\x01 Rider and more");
    // The control character is dropped and the text is cut at 16 characters, which leaves a space
    // at the end. The saved name checked below has lost that space and is 15 characters long.
    EXPECT_EQ(entry.text(), "Night Rider and ");
    entry.submit();
    ASSERT_TRUE(o.await([&] { return o.board().nameMessage() == "Name saved"; })) << o.board().nameMessage();
    EXPECT_EQ(server.name, "Night Rider and");
    EXPECT_EQ(o.service().playerName(), "Night Rider and");
    EXPECT_TRUE(o.board().showing());

    // A tap beside the buttons closes it, and the game behind never saw a tap.
    o.tap({2, 2, 4, 4});
    o.e.run(2);
    EXPECT_FALSE(o.board().showing());
    EXPECT_FALSE(o.e->paused());
    // Covers the taps on the tab, on the name button and beside the buttons alike.
    EXPECT_EQ(o.e->findComponent<TapCounter>()->releases, 0);
}

TEST(OnlineLeaderboard, ReadsOnEveryScreenFromPhoneToTablet) {
    sktest::ScriptedService server;
    server.boardReply = boardRows(1, 10, 0);
    server.aroundReply = boardRows(12, 5, 14);
    const std::string folder = sktest::freshTempDir("leaderboard-frames");
    // Each size gets a fresh engine and signs in again, while the one scripted service serves all
    // three.
    for (const auto& [w, h] : {std::pair{450, 800}, std::pair{1080, 2400}, std::pair{1440, 3200}}) {
        OnlineBoard o(server, w, h);
        o.service().signIn();
        ASSERT_TRUE(o.await([&] { return o.service().hasAccount(); }));
        NativeActivityBridge::fromRuntime(*o.e).onShowLeaderboardsRequested();
        ASSERT_TRUE(o.await([&] { return o.board().mode() == app::LeaderboardOverlay::Mode::Online; }));
        // Everything the player taps lies on the screen, inside the board, and apart.
        const Rect tabs[] = {o.board().tabRect(BoardPeriod::AllTime), o.board().tabRect(BoardPeriod::Today),
                             o.board().tabRect(BoardPeriod::ThisWeek)};
        for (const Rect& r : tabs) {
            EXPECT_GE(r.x, 0);
            EXPECT_LE(r.x + r.width, static_cast<float>(w));
            // The least height grows with the screen: about 27 pixels at 800 high, 80 at 2400 and
            // 107 at 3200.
            EXPECT_GE(r.height, static_cast<float>(h) / 30) << "a tab too small to tap at " << w << "x" << h;
        }
        EXPECT_LE(tabs[0].x + tabs[0].width, tabs[1].x);
        const Rect name = o.board().nameButtonRect();
        EXPECT_LE(name.y + name.height, static_cast<float>(h));
        o.e.run(1);
        const std::string path =
            folder + "/leaderboard-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        // Only the capture's success is checked, not the picture; the path is printed so that
        // someone can open it and look.
        ASSERT_TRUE(o.e->system<RenderSystem>().capturePng(path));
        std::printf("leaderboard frame: %s\n", path.c_str());
    }
}
