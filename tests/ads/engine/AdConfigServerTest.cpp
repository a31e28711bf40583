// The configuration protocol against the development server running in-process on 127.0.0.1.

#include "tools/adconfig-server/AdConfigServer.h"
#include "ads/support/AdFakes.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "platform/services/SocialService.h"
#include "shell/PrefsKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace sk;
using namespace sktest;

namespace {

// Fixture that joins a Runtime with a real HttpClient to a server on the loopback interface. A
// test calls serve() before startEngine(), because serve() stores the address the engine will ask,
// and then steps frames with runUntilHandled(). Tables that need a new server for each row end the
// row with finishCase().
class ConfigServer : public ::testing::Test {
protected:
    ConfigServer() { freshRuntime(); }
    ~ConfigServer() override {
        // The runtime first: its HTTP client closes the kept-alive connections, so the server stops at once.
        rt.reset();
        if (server) {
            server->stop();
        }
    }

    void freshRuntime() {
        // The old runtime must be gone before the new one is built; assigning directly would
        // construct the second while the first was still alive.
        rt.reset();
        rt = std::make_unique<Runtime>(RuntimeOptions{.echoLog = false});
        // Keeps environment variables of the machine from changing the settings a test relies on.
        rt->settings().useEnvironment(false);
        // The process id in the directory name keeps test processes running side by side out of
        // each other's data.
        rt->settings().set("app.data-dir", (std::filesystem::temp_directory_path() /
                                            ("skarvel-adcfg-" + std::to_string(::getpid())))
                                               .string());
        rt->setService<Application>(std::make_shared<Application>(*rt));
        rt->setService<Screen>(std::make_shared<Screen>(*rt));
        rt->addSystem<HttpClient>(*rt);
        // Consent given at an earlier launch.
        prefs = std::make_shared<MemoryPreferenceStore>();
        PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyGiven);
        rt->setService<PreferenceStore>(prefs);
        trace.clear();
        AdEngine::sdkAdapters.add(SdkId::UnitSdk, std::make_shared<FakeUnit>(trace));
    }

    /// Ends the case: the runtime goes, then the server.
    void finishCase() {
        rt.reset();
        server->stop();
        server.reset();
        freshRuntime();
    }

    void serve(AdConfigOptions options) {
        options.host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the base address is known only after start()
        // and is stored last.
        options.port = 0;
        server = std::make_unique<AdConfigServer>(options, [this](const std::string& line) {
            // The lock lets requestsSeen() read the log on the test's thread while the server may
            // be appending to it.
            std::lock_guard lock(serverLogMutex);
            serverLog.push_back(line);
        });
        ASSERT_GT(server->start(), 0);
        rt->settings().set("adconfig.base-url", server->baseUrl());
    }

    AdEngine& startEngine() { return rt->createObject("AdEngine").addComponent<AdEngine>(); }

    /// Steps 60 Hz frames until every request of the engine has been handled (its routines are over),
    /// giving the network a moment between frames. Returns the frames it took; -1 after 20 s.
    int runUntilHandled() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int frames = 1; std::chrono::steady_clock::now() < deadline; ++frames) {
            rt->step(1.f / 60.f);
            // The first frame is not accepted as the end, since a count of zero right after
            // creation need not mean the work is over. At least two frames therefore run.
            if (frames > 1 && rt->routineCount() == 0) {
                return frames;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Callers assert a result above 0, so a timeout fails the test instead of hanging it.
        return -1;
    }

    int countOf(const std::string& entry) const {
        return static_cast<int>(std::count(trace.begin(), trace.end(), entry));
    }

    size_t requestsSeen() {
        std::lock_guard lock(serverLogMutex);
        return serverLog.size();
    }

    std::unique_ptr<AdConfigServer> server;
    // The mutex and the log are declared after the server and so are destroyed before it. The
    // fixture's destructor calls stop() in its body, while both still exist for the server's log
    // callback.
    std::mutex serverLogMutex;
    std::vector<std::string> serverLog;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    Trace trace;
    std::unique_ptr<Runtime> rt;
};

TEST_F(ConfigServer, NothingReachesTheServerBeforeConsentThenEverythingAtOnce) {
    // freshRuntime() has already stored consent, so it is taken back before the engine exists.
    PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyPending);
    auto social = std::make_shared<LocalSocialService>(*rt);
    rt->setService<SocialService>(social);
    rt->addSystem<LocalSocialSystem>(social);
    serve({});
    AdEngine& e = startEngine();
    // Thirty frames with 2 ms pauses give a request sent too early at least 60 ms to show up in
    // the server's log.
    for (int i = 0; i < 30; ++i) {
        rt->step(1.f / 60.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(requestsSeen(), 0u) << "no start-up test and no post";
    EXPECT_FALSE(e.hasConsent());
    EXPECT_FALSE(e.is_login) << "no sign-in requested";
    EXPECT_TRUE(e.bannerPriority.empty());

    // Accept: the start-up test, the sign-in and the three posts, at once.
    PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyGiven);
    e.consentGiven();
    ASSERT_GT(runUntilHandled(), 0);
    EXPECT_TRUE(e.is_login);
    EXPECT_EQ(server->posts().size(), 3u);
    // Three posts plus the start-up test make four requests; posts() does not count the start-up
    // test.
    EXPECT_EQ(requestsSeen(), 4u);
    EXPECT_EQ(e.bannerPriority, ids({3}));
    e.consentGiven(); // a second acceptance posts nothing more
    ASSERT_GT(runUntilHandled(), 0);
    EXPECT_EQ(requestsSeen(), 4u);
}

TEST_F(ConfigServer, ThreePostsWithTheSevenFieldsInOrder) {
    AdConfigOptions o;
    o.banner = "3";
    o.inter = "3~1";
    // The id is repeated on purpose: the list must keep both entries while initialisation still
    // runs once for the format.
    o.reward = "3#3";
    serve(o);
    AdEngine& e = startEngine();
    ASSERT_GT(runUntilHandled(), 0);

    const auto posts = server->posts();
    ASSERT_EQ(posts.size(), 3u);
    std::vector<std::string> paths;
    for (const auto& p : posts) {
        paths.push_back(p.path);
        std::vector<std::string> names;
        const std::string deviceId = rt->service<Application>().deviceUniqueIdentifier();
        for (const auto& [name, value] : p.fields) {
            names.push_back(name);
            // The desktop's stand-ins fill every field: the per-install id, the app's version, the
            // system (uname), the machine, the language from the environment.
            EXPECT_FALSE(value.empty()) << name;
            if (name == "id") {
                EXPECT_EQ(value, deviceId);
                EXPECT_EQ(value.size(), 32u);
            } else if (name == "AppId") {
                EXPECT_EQ(value, "7856");
            } else if (name == "appver") {
                EXPECT_EQ(value, "0.1.0");
            } else if (name == "osver") {
                // rfind with position 0 matches only at the start, so this is a prefix test.
                EXPECT_EQ(value.rfind("Linux ", 0), 0u) << value;
            } else if (name == "appname") {
                EXPECT_EQ(value, "Skarvel");
            }
        }
        EXPECT_EQ(names, (std::vector<std::string>{"id", "AppId", "appver", "osver", "model", "appname",
                                                   "language"}));
    }
    // The posts may reach the server in any order, so the paths are sorted before comparing. The
    // field names are not sorted, because their order is part of what is checked.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/sdk/banner.aspx", "/sdk/inter.aspx", "/sdk/reward.aspx"}));

    EXPECT_EQ(e.bannerPriority, ids({3}));
    EXPECT_EQ(e.fulladPriority, ids({3}));
    EXPECT_EQ(e.fulladType, 1);
    EXPECT_EQ(e.videoadPriority, ids({3, 3}));
    // The lists hold four entries for UnitSdk (one banner, one interstitial, two rewarded), but
    // the count is 3: one per format, not one per entry.
    EXPECT_EQ(countOf("unit:InitializeAds"), 3); // each format's initialisation ran once
}

TEST_F(ConfigServer, RepliesAreFilteredIntoTheLists) {
    AdConfigOptions o;
    // Only UnitSdk (id 3) has an adapter here. "6#3#3" therefore loses its 6 and keeps both 3s,
    // and "4#3~2" keeps one 3 with mode 2. In "3#x#3" reading ends at the x, so the last 3 is
    // never reached.
    o.banner = "6#3#3";
    o.inter = "4#3~2";
    o.reward = "3#x#3";
    serve(o);
    AdEngine& e = startEngine();
    ASSERT_GT(runUntilHandled(), 0);
    EXPECT_EQ(e.bannerPriority, ids({3, 3}));
    EXPECT_EQ(e.fulladPriority, ids({3}));
    EXPECT_EQ(e.fulladType, 2);
    EXPECT_EQ(e.videoadPriority, ids({3}));
    EXPECT_TRUE(rt->log().contains("ad config: rewarded reply not fully read: piece 2 is not an SdkId"));
}

TEST_F(ConfigServer, BadServersLeaveTheListsEmptyAndTheGameRunning) {
    struct Case {
        const char* name;
        int status;
        bool malformed;
        bool down;
    };
    const Case cases[] = {{"server down", 200, false, true},
                          {"HTTP 500", 500, false, false},
                          {"malformed body", 200, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdConfigOptions o;
        o.status = c.status;
        o.malformed = c.malformed;
        serve(o);
        if (c.down) {
            // Stopping after serve() leaves the base address pointing at a port that was just in
            // use. finishCase() stops the server again, so stop() has to accept a second call.
            server->stop(); // nothing listens on the port any more
        }
        AdEngine& e = startEngine();
        ASSERT_GT(runUntilHandled(), 0);
        EXPECT_TRUE(e.bannerPriority.empty());
        EXPECT_TRUE(e.fulladPriority.empty());
        EXPECT_TRUE(e.videoadPriority.empty());
        // The mode and the banner id keep the values they had before any reply, since a failed
        // request must not write to them.
        EXPECT_EQ(e.fulladType, 1);
        EXPECT_EQ(e.bannerId, SdkId::UnitSdk);
        EXPECT_EQ(countOf("unit:InitializeAds"), 0);
        EXPECT_FALSE(e.nativeAdBlank);
        // Requests stop early; the game goes on.
        e.UnHideAds();
        e.videoAd();
        e.HideAds();
        rt->step(1.f / 60.f);
        EXPECT_EQ(joined(trace), "");
        finishCase();
    }
}

TEST_F(ConfigServer, ASlowServerNeverHoldsAFrameBack) {
    AdConfigOptions o;
    o.delayMs = 1500;
    serve(o);
    AdEngine& e = startEngine();
    int framesWithoutReply = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Counts frames up to the banner reply only; the other replies may still be on their way and
    // are awaited by runUntilHandled() below. The deadline ends the loop if no reply comes.
    while (e.bannerPriority.empty() && std::chrono::steady_clock::now() < deadline) {
        rt->step(1.f / 60.f);
        ++framesWithoutReply;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // About 300 frames fit in the 1.5 s at one per ~5 ms; a frame that waited for the server would
    // leave one or two. The bound leaves room for a loaded machine.
    EXPECT_GT(framesWithoutReply, 20);
    EXPECT_EQ(e.bannerPriority, ids({3}));
    ASSERT_GT(runUntilHandled(), 0);
    EXPECT_EQ(e.fulladPriority, ids({3}));
}

TEST_F(ConfigServer, StartUpAddressTest) {
    const std::string devPage = "https://play.example.test/store/apps/dev?id=7003";
    struct Case {
        std::string body;
        int status;
        bool expected;
    };
    // The flag needs status 200 and a body equal to the configured address to the last character:
    // one trailing newline is enough to make it false, as is the right body with status 500.
    const Case cases[] = {
        {devPage, 200, true}, {devPage + "\n", 200, false}, {devPage, 500, false}, {"", 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Set again for each row because finishCase() builds a new runtime with new settings, and
        // before startEngine() because the test runs at start-up.
        rt->settings().set("adconfig.devpage-url", devPage);
        AdConfigOptions o;
        o.devpage = c.body;
        o.status = c.status;
        serve(o);
        AdEngine& e = startEngine();
        ASSERT_GT(runUntilHandled(), 0);
        EXPECT_EQ(e.nativeAdBlank, c.expected);
        finishCase();
    }
}

} // namespace
