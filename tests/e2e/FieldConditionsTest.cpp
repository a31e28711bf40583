// The ad layer as a player meets it in the field: the whole app from its first scene against the
// development configuration server (or none), the UnitSdk sandbox serving the ads. Each row sets up one
// condition of the server or the SDK and states what the player sees: the rewarded video asked for from
// the menu, a run, the game over with its interstitial and banner, and a second run.

#include "AppFixture.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "ads/inspector/AdsReport.h"
#include "ads/prompts/AdCoVideoAdCalling.h"
#include "platform/adsdk/UnitSdk.h"
#include "shell/corvalith_engine.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <thread>

using namespace sk;
using namespace sktest;

namespace {

/// How long a prompt stayed up.
/// How long a prompt stayed up: not at all, briefly, the game over's 3 s wait, the video's 15 s wait.
enum class Shown { Never, Briefly, ThreeSeconds, FifteenSeconds };

std::ostream& operator<<(std::ostream& os, Shown s) {
    return os << (s == Shown::Never          ? "never"
                  : s == Shown::Briefly      ? "briefly"
                  : s == Shown::ThreeSeconds ? "3 s"
                                             : "15 s");
}

Shown shownFor(int frames) {
    if (frames == 0) {
        return Shown::Never;
    }
    if (frames >= 170 && frames <= 190) {
        return Shown::ThreeSeconds;
    }
    return frames >= 14 * 60 && frames <= 16 * 60 ? Shown::FifteenSeconds : Shown::Briefly;
}

struct Row {
    const char* name;
    // The condition.
    bool serverUp = true;
    AdConfigOptions server = {};
    std::vector<std::pair<std::string, std::string>> sdk = {};
    // What the player sees. The rewarded video asked for from the menu's offer:
    bool offer = true;              ///< the FREE offer is on the menu
    Shown loading = Shown::Briefly; ///< "Loading Ad" while the video loads
    bool sorry = false;             ///< the sorry prompt answers the request
    bool video = true;              ///< the video plays
    bool paid = true;               ///< the reward prompt opens
    // The game over:
    Shown interLoading = Shown::Briefly; ///< "Loading Ad" over the game-over screen
    bool interstitial = true;            ///< the interstitial plays
    bool playAgainAtOnce = true;         ///< PLAY AGAIN is free when it arrives on the screen
    bool banner = true;                  ///< the banner is on the game-over screen
};

AdConfigOptions serverWith(std::string banner, std::string inter, std::string reward) {
    AdConfigOptions o;
    o.banner = std::move(banner);
    o.inter = std::move(inter);
    o.reward = std::move(reward);
    return o;
}

AdConfigOptions failingServer(int status, bool malformed) {
    AdConfigOptions o;
    o.status = status;
    o.malformed = malformed;
    return o;
}

const Row kRows[] = {
    {.name = "everything fills"},
    {.name = "server down",
     .serverUp = false,
     .offer = false,
     .interLoading = Shown::Never,
     .interstitial = false,
     .banner = false},
    {.name = "HTTP 500",
     .server = failingServer(500, false),
     .offer = false,
     .interLoading = Shown::Never,
     .interstitial = false,
     .banner = false},
    {.name = "malformed reply",
     .server = failingServer(200, true),
     .offer = false,
     .interLoading = Shown::Never,
     .interstitial = false,
     .banner = false},
    {.name = "20 s slow load",
     .sdk = {{"unitsdk.latency", "20"}},
     .loading = Shown::FifteenSeconds,
     .sorry = true,
     .video = false,
     .paid = false,
     .interLoading = Shown::ThreeSeconds, // the game over waits 3 s: PLAY AGAIN is free when it comes
     .interstitial = false,
     .banner = false},
    {.name = "no fill",
     .sdk = {{"unitsdk.fill", "false"}},
     .sorry = true,
     .video = false,
     .paid = false,
     .interstitial = false,
     .banner = false},
    {.name = "show failure",
     .sdk = {{"unitsdk.show", "failed"}},
     .sorry = true,
     .video = false,
     .paid = false,
     .interstitial = false},
    {.name = "unsupported ids",
     .server = serverWith("6", "6~1", "4#6"),
     .offer = false,
     .interLoading = Shown::Never,
     .interstitial = false,
     .banner = false},
    {.name = "unknown mode",
     .server = serverWith("3", "3~3", "3"),
     .interLoading = Shown::Never,
     .interstitial = false},
    {.name = "mode 2 with one rewarded entry",
     .server = serverWith("3", "3~2", "3"),
     .interLoading = Shown::Never,
     .interstitial = false},
};

class FieldConditions : public AppFixture, public ::testing::WithParamInterface<Row> {
protected:
    ~FieldConditions() override {
        end();
        if (server) {
            server->stop();
        }
    }

    void launchWith(const Row& row, std::vector<std::pair<std::string, std::string>> more = {}) {
        LaunchOptions o;
        if (row.serverUp) {
            AdConfigOptions options = row.server;
            options.host = "127.0.0.1";
            options.port = 0;
            server = std::make_unique<AdConfigServer>(options, [](const std::string&) {});
            server->holdBannerReplies(holdBanner);
            ASSERT_GT(server->start(), 0);
            o.adServer = server->baseUrl();
        }
        // Ads that end by themselves, so a row needs no taps on them.
        o.settings = {{"unitsdk.init-delay", "0.2"},
                      {"unitsdk.latency", "0.3"},
                      {"unitsdk.show", "completed"},
                      {"unitsdk.duration", "1"}};
        o.settings.insert(o.settings.end(), row.sdk.begin(), row.sdk.end());
        o.settings.insert(o.settings.end(), more.begin(), more.end());
        launch(o);
        waitForGame();
        // The configuration exchange is over (answered or failed) once no routine is left; with the
        // banner reply held, once the other two lists are in.
        const auto exchanged = [&] {
            if (!holdBanner) {
                return rt().routineCount() == 0;
            }
            const AdEngine* e = AdEngine::_instance.tryGet();
            return e && !e->fulladPriority.empty() && !e->videoadPriority.empty();
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        run(90);
        while (!exchanged() && std::chrono::steady_clock::now() < giveUp) {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        run(30);
    }

    UnitSdk& sdk() { return rt().system<UnitSdk>(); }
    AdCoVideoAdCalling& offer() { return *rt().findComponent<AdCoVideoAdCalling>(); }
    SceneObject& prompt(const char* name) { return *named("AdLoading").findChild(name); }
    bool fullScreenOf(UnitSdk::FullScreenFormat f) {
        return sdk().fullScreen().has_value() && sdk().fullScreen()->format == f;
    }

    /// Plays a run of about `seconds` clear of traffic, then crashes; true when a full-screen ad came up
    /// during it. `eachFrame` runs before every frame of the run, from the start button on.
    bool playRun(float seconds, const std::function<void()>& eachFrame = {}) {
        startPlaying();
        bool adDuringRun = false;
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames && !PlayerCarController::isDead; ++i) {
            dodge();
            if (eachFrame) {
                eachFrame();
            }
            run(1);
            adDuringRun = adDuringRun || sdk().fullScreen().has_value() || rt().paused();
        }
        runUntil([] { return PlayerCarController::isDead; }, 60 * 20,
                 [&] {
                     chaseTraffic();
                     if (eachFrame) {
                         eachFrame();
                     }
                     adDuringRun = adDuringRun || sdk().fullScreen().has_value();
                 });
        EXPECT_TRUE(PlayerCarController::isDead) << "no crash";
        return adDuringRun;
    }

    /// Steps frames, a little real time apart, until the condition holds (at most 10 s of real time).
    bool runAwaiting(const std::function<bool()>& condition) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < giveUp) {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }
    bool bannerListIn() { return !AdEngine::_instance->bannerPriority.empty(); }

    std::unique_ptr<AdConfigServer> server;
    bool holdBanner = false; ///< the server holds the banner reply until the test lets it go
};

TEST_P(FieldConditions, WhatThePlayerSees) {
    const Row& row = GetParam();
    launchWith(row);

    // The rewarded video from the menu.
    EXPECT_EQ(offer().AdCoButton->activeInHierarchy(), row.offer) << "the FREE offer";
    if (row.offer) {
        tapWidget(*offer().AdCoButton);
        SceneObject& loading = prompt("LoadingPrompt");
        SceneObject& sorry = prompt("SorryPrompt");
        SceneObject& congo = *offer().VideoAddCongoPrompt;
        int loadingFrames = loading.activeSelf() ? 1 : 0;
        bool video = false;
        runUntil([&] { return sorry.activeSelf() || congo.activeSelf(); }, 60 * 18,
                 [&] {
                     loadingFrames += loading.activeSelf() ? 1 : 0;
                     video = video || fullScreenOf(UnitSdk::FullScreenFormat::Rewarded);
                 });
        EXPECT_EQ(shownFor(loadingFrames), row.loading)
            << "\"Loading Ad\" for " << loadingFrames << " frames";
        EXPECT_EQ(sorry.activeSelf(), row.sorry) << "the sorry prompt";
        EXPECT_EQ(video, row.video) << "the video";
        EXPECT_EQ(congo.activeSelf(), row.paid) << "the reward";
        if (sorry.activeSelf()) {
            tapWidget(*sorry.findChild("Panel/OkBtn"));
        }
        if (congo.activeSelf()) {
            tapWidget(*congo.findChild("videoBg/okBtn"));
        }
    }

    // A run: no full-screen ad comes up while it is played.
    EXPECT_FALSE(playRun(6)) << "an ad during the first run";

    // The game over: its prompt, its interstitial and its banner; PLAY AGAIN when it arrives.
    SceneObject& interLoading = prompt("InterLoadingPrompt");
    int interFrames = 0;
    bool interstitial = false;
    bool banner = false;
    const int arrives = 5 * 60; // the buttons slide in once the score has counted up
    bool freeOnArrival = false;
    for (int i = 0; i < 17 * 60; ++i) {
        run(1);
        interFrames += interLoading.activeSelf() ? 1 : 0;
        interstitial = interstitial || sdk().fullScreen().has_value();
        banner = banner || sdk().bannerVisible();
        if (i == arrives) {
            freeOnArrival =
                !interLoading.activeSelf() && !prompt("LoadingPrompt").activeSelf() && !rt().paused();
        }
    }
    EXPECT_EQ(shownFor(interFrames), row.interLoading) << "\"Loading Ad\" for " << interFrames << " frames";
    EXPECT_EQ(interstitial, row.interstitial) << "the interstitial";
    EXPECT_EQ(freeOnArrival, row.playAgainAtOnce) << "PLAY AGAIN when it arrives";
    EXPECT_EQ(banner, row.banner) << "the banner at game over";

    // PLAY AGAIN works, and the second run has no ad either (a late interstitial is kept, not shown).
    const uint64_t before = gc().serial();
    tapWorld(gc().PlayAgain->findChild("Playagain")->ref());
    ASSERT_TRUE(runUntil([&] { return controller() && gc().serial() != before; }, 10)) << "PLAY AGAIN";
    EXPECT_FALSE(playRun(8)) << "an ad during the second run";
}

INSTANTIATE_TEST_SUITE_P(Rows, FieldConditions, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string n;
    for (const char c : std::string(info.param.name)) {
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});

/// A slow banner list: the development server holds the banner reply until the game-over screen is up,
/// or lets it go during the run. The banner the game-over screen wants comes as soon as the list does;
/// none shows during a run; the next scene's menu and run hide it again.
TEST_F(FieldConditions, ABannerListThatArrivesLateComesOnTheScreenThatWantsIt) {
    for (const bool onGameOver : {true, false}) {
        SCOPED_TRACE(onGameOver ? "the list arrives on the game-over screen"
                                : "the list arrives during the run");
        holdBanner = true;
        launchWith(kRows[0]);
        ASSERT_FALSE(bannerListIn()) << "the banner reply is held";

        bool bannerDuringRun = false;
        bool listDuringRun = false;
        EXPECT_FALSE(playRun(6, [&] {
            if (!onGameOver && !listDuringRun && gc().startGameFlag()) {
                server->holdBannerReplies(false);
                // A little real time per frame until the list is in, so it arrives while the run lasts.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            listDuringRun = listDuringRun || bannerListIn();
            bannerDuringRun = bannerDuringRun || sdk().bannerVisible();
        })) << "an ad during the run";
        EXPECT_EQ(listDuringRun, !onGameOver) << "the banner list during the run";
        EXPECT_FALSE(bannerDuringRun) << "a banner during the run";

        if (onGameOver) {
            // Two seconds of the game-over screen with the list still on its way: no banner yet.
            for (int i = 0; i < 120; ++i) {
                run(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_FALSE(bannerListIn());
            EXPECT_FALSE(sdk().bannerVisible());
            server->holdBannerReplies(false);
        }
        EXPECT_TRUE(runAwaiting([&] { return sdk().bannerVisible(); })) << "the banner at game over";
        EXPECT_TRUE(gc().GameOverMenu->activeSelf());

        // PLAY AGAIN: the menu of the new scene and its run show no banner.
        run(8 * 60); // the buttons slide in once the score has counted up
        const uint64_t before = gc().serial();
        tapWorld(gc().PlayAgain->findChild("Playagain")->ref());
        ASSERT_TRUE(runUntil([&] { return controller() && gc().serial() != before; }, 10)) << "PLAY AGAIN";
        run(1);
        EXPECT_FALSE(sdk().bannerVisible()) << "a banner on the menu after PLAY AGAIN";
        bannerDuringRun = false;
        playRun(2, [&] { bannerDuringRun = bannerDuringRun || sdk().bannerVisible(); });
        EXPECT_FALSE(bannerDuringRun) << "a banner during the second run";
        end();
        server->stop();
        server.reset();
    }
}

/// The first launch from the first scene: nothing reaches the server, and no sign-in is asked for, until
/// the player accepts the privacy policy; then everything goes at once.
TEST_F(FieldConditions, NothingReachesTheServerBeforeAccept) {
    std::atomic<int> requests{0};
    AdConfigOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    server = std::make_unique<AdConfigServer>(options, [&](const std::string&) { ++requests; });
    ASSERT_GT(server->start(), 0);
    launch({.consentGiven = false, .adServer = server->baseUrl()});
    installAdTrace(rt());
    const auto requestStates = [&] {
        const nlohmann::ordered_json r = adsReport(rt());
        std::vector<std::string> states;
        for (const char* format : {"banner", "interstitial", "rewarded"}) {
            states.push_back(r["requests"][format]["state"].get<std::string>());
        }
        return states;
    };
    SceneObject& dialog = *named("corvalith_engine").findChild("privacy_policy_prompt");
    for (int i = 0; i < 120; ++i) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(dialog.activeInHierarchy());
    EXPECT_EQ(requests.load(), 0) << "no start-up test and no post before Accept";
    EXPECT_EQ(callsOf("isLogin"), 0) << "no sign-in before Accept";
    EXPECT_EQ(requestStates(), (std::vector<std::string>{"not sent", "not sent", "not sent"}));

    tapWidget(*dialog.findChild("acceptBtn"));
    waitForGame();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (requests.load() < 4 && std::chrono::steady_clock::now() < giveUp) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(requests.load(), 4) << "the start-up test and the three posts";
    const auto answersBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (requestStates() != std::vector<std::string>(3, "answered") &&
           std::chrono::steady_clock::now() < answersBy) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(requestStates(), (std::vector<std::string>{"answered", "answered", "answered"}));
    // Sent in that order; they may arrive in any order over their own connections.
    std::vector<std::string> paths;
    for (const ReceivedPost& p : server->posts()) {
        paths.push_back(p.path);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/sdk/banner.aspx", "/sdk/inter.aspx", "/sdk/reward.aspx"}));
    EXPECT_GE(callsOf("isLogin"), 1) << "signed in on acceptance";
}

/// The wait for a slow ad SDK at game over, by its latency: loading on demand with the 15 s wait, and
/// as shipped (preloading, a 3 s wait). A late ad is kept for the next break.
TEST_F(FieldConditions, ASlowAdKeepsPlayAgainWaitingAtMostTheInterstitialWait) {
    // Seconds from the game over until PLAY AGAIN is in place with nothing over it (no loading prompt,
    // no full-screen ad), as the player waits to play again.
    const auto gameOverToPlayAgain = [&] {
        crashIntoTraffic();
        int frames = 0;
        const auto free = [&] {
            const Vec3 at = gc().PlayAgain->transform().localPosition;
            return std::abs(at.y + 17) < 0.01f && !prompt("InterLoadingPrompt").activeInHierarchy() &&
                   !sdk().fullScreen().has_value();
        };
        while (!free() && frames < 60 * 40) {
            run(1);
            ++frames;
        }
        return frames / 60.0;
    };
    std::string table = "unitsdk.latency | on demand, 15 s wait | shipped\n";
    for (const char* latency : {"0", "1", "5", "30"}) {
        double seconds[2] = {0, 0};
        for (const bool shipped : {false, true}) {
            SCOPED_TRACE(std::string(latency) + (shipped ? " s, shipped" : " s, on demand"));
            std::vector<std::pair<std::string, std::string>> more = {{"unitsdk.latency", latency}};
            if (shipped) {
                more.emplace_back("ads.preload", "true"); // the fixture's flows load on demand
            } else {
                more.emplace_back("ads.interstitial.wait", "15");
            }
            launchWith(kRows[0], more);
            startPlaying();
            seconds[shipped ? 1 : 0] = gameOverToPlayAgain();
            if (shipped) {
                // The count-up and PLAY AGAIN's arrival take 4.5 s; an ad that is on time adds its own
                // second on screen, a late one at most the 3 s wait.
                EXPECT_LE(seconds[1], 4.5 + 3 + 0.2) << latency;
            }
            end();
            server->stop();
            server.reset();
        }
        char row[96];
        std::snprintf(row, sizeof row, "%15s | %19.2f | %7.2f\n", latency, seconds[0], seconds[1]);
        table += row;
    }
    RecordProperty("wait_table", table);
    std::printf("game over to PLAY AGAIN, seconds:\n%s", table.c_str());
}

/// The back key on a loading prompt ends the wait at once; a rewarded video keeps its 15 s wait.
TEST_F(FieldConditions, TheBackKeyClosesTheLoadingPromptsAndTheLateAdWaitsForTheNextBreak) {
    launchWith(kRows[0], {{"unitsdk.latency", "30"}});
    tapWidget(*offer().AdCoButton);
    SceneObject& loading = prompt("LoadingPrompt");
    run(60 * 5);
    EXPECT_TRUE(loading.activeSelf()) << "the video the player asked for is waited for longer than 3 s";
    pressKey("Escape");
    EXPECT_FALSE(loading.activeSelf());
    EXPECT_FALSE(corvalith_engine::is_show_prompt) << "the key closed the prompt, not the menu";
    EXPECT_TRUE(gc().mainmenu->activeSelf());

    startPlaying();
    crashIntoTraffic();
    SceneObject& inter = prompt("InterLoadingPrompt");
    ASSERT_TRUE(runUntil([&] { return inter.activeSelf(); }, 60));
    pressKey("Escape");
    EXPECT_FALSE(inter.activeSelf());
    EXPECT_FALSE(AdEngine::_instance->waitingForAd());
    run(60 * 30); // the ad loads meanwhile: kept, not shown over the game over
    EXPECT_FALSE(sdk().fullScreen().has_value());
}

/// Consent taken back in the privacy panel: the ad engine posts and shows nothing more, and the next
/// launch asks again.
TEST_F(FieldConditions, WithdrawnConsentStopsThePostsAndIsAskedForAgainAtTheNextLaunch) {
    launchWith(kRows[0]);
    ASSERT_EQ(server->posts().size(), 3u);
    tapWorld(gc().privacy_btn);
    ASSERT_TRUE(gc().privacy_policy_prompt->activeSelf());
    tapWorld(ObjectRef(named("PrivacyWithdraw")));
    EXPECT_FALSE(gc().privacy_policy_prompt->activeSelf()) << "the panel closes";
    EXPECT_EQ(PrefsKeys::isPrivacyPolicy.get(prefs()), PrefsKeys::PrivacyPending);
    AdEngine& engine = *AdEngine::_instance;
    EXPECT_FALSE(engine.hasConsent());
    EXPECT_FALSE(sdk().bannerVisible());

    // Nothing more leaves the device: no configuration post (not even one asked for again), no ad.
    engine.FetchBannerDetail();
    engine.videoAd();
    run(2);
    EXPECT_FALSE(offer().AdCoButton->activeInHierarchy()) << "no offer of a video";
    EXPECT_FALSE(prompt("LoadingPrompt").activeSelf());
    startPlaying();
    crashIntoTraffic();
    run(60 * 8);
    EXPECT_FALSE(sdk().fullScreen().has_value());
    EXPECT_FALSE(sdk().bannerVisible());
    EXPECT_EQ(server->posts().size(), 3u);

    launch({.consentGiven = false, .adServer = server->baseUrl()});
    run(2);
    EXPECT_TRUE(named("corvalith_engine").findChild("privacy_policy_prompt")->activeInHierarchy());
}

/// Time from the game over to the interstitial on screen, without and with "ads.preload".
TEST_F(FieldConditions, PreloadPutsTheInterstitialOnScreenAtTheGameOver) {
    double seconds[2] = {0, 0};
    for (const bool preload : {false, true}) {
        SCOPED_TRACE(preload ? "preload" : "no preload");
        launchWith(kRows[0], {{"ads.preload", preload ? "true" : "false"}});
        startPlaying();
        crashIntoTraffic();
        ASSERT_TRUE(runUntil([&] { return gc().GameOverMenu->activeSelf(); }, 60 * 5));
        int frames = 0;
        while (!fullScreenOf(UnitSdk::FullScreenFormat::Interstitial) && frames < 60 * 5) {
            run(1);
            ++frames;
        }
        ASSERT_TRUE(fullScreenOf(UnitSdk::FullScreenFormat::Interstitial));
        seconds[preload ? 1 : 0] = frames / 60.0;
        if (server) {
            end();
            server->stop();
            server.reset();
        }
    }
    std::printf("game over to interstitial on screen: %.3f s without preload, %.3f s with\n", seconds[0],
                seconds[1]);
    EXPECT_GE(seconds[0], 0.25) << "the load (0.3 s in the sandbox) follows the game over";
    EXPECT_EQ(seconds[1], 0) << "loaded ahead: on screen in the game over's own frame";
}

} // namespace
