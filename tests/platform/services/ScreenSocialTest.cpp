/*
 * Runs the screen, social and desktop services against a real Runtime whose log echo is off, and
 * checks both their answers and what they leave in the log or on disk. Requests made here are
 * deferred: a new resolution waits until it is taken, and a sign-in answers during a later
 * rt.step(). The tests therefore check the state before the hand-over as well as after it.
 */
#include "platform/services/Analytics.h"
#include "platform/services/Application.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "platform/services/Services.h"
#include "platform/services/SocialService.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sk;

TEST(ScreenService, SizeFromTheRuntimeAndPendingResolution) {
    Runtime rt({.screenWidth = 720, .screenHeight = 1280, .echoLog = false});
    Screen screen(rt);
    EXPECT_EQ(screen.width(), 720);
    EXPECT_EQ(screen.height(), 1280);
    EXPECT_EQ(screen.sleepTimeout, Screen::SystemSetting);

    int w = 0, h = 0;
    // Starts as true so that the false read back later proves the call wrote it.
    bool full = true;
    EXPECT_FALSE(screen.takePendingResolution(w, h, full));
    screen.SetResolution(640, 1136, false);
    EXPECT_EQ(screen.width(), 720); // applied by the front-end later, not now
    ASSERT_TRUE(screen.takePendingResolution(w, h, full));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 1136);
    EXPECT_FALSE(full);
    EXPECT_FALSE(screen.takePendingResolution(w, h, full)); // handed over once

    // A zero width is refused as a whole: nothing becomes pending, and the log line is the only
    // trace.
    screen.SetResolution(0, 100, true);
    EXPECT_FALSE(screen.takePendingResolution(w, h, full));
    EXPECT_TRUE(rt.log().contains("SetResolution ignored"));
}

namespace {
// A null fail leaves "social.fail" unset, which is a different case from setting it to "false";
// both must sign in.
struct SocialCase {
    const char* fail;
    bool expected;
};
class LocalSignIn : public ::testing::TestWithParam<SocialCase> {};
} // namespace

TEST_P(LocalSignIn, CompletesOnTheNextFrame) {
    Runtime rt({.echoLog = false});
    // Settings are fixed before the service is built, so the outcome does not depend on when it
    // reads them.
    rt.settings().useEnvironment(false);
    if (GetParam().fail) {
        rt.settings().set("social.fail", GetParam().fail);
    }
    auto social = std::make_shared<LocalSocialService>(rt);
    rt.addSystem<LocalSocialSystem>(social);
    rt.step(0.1f);
    std::vector<bool> results;
    social->authenticate([&](bool ok) { results.push_back(ok); });
    social->completePending(); // same frame: nothing yet
    EXPECT_TRUE(results.empty());
    rt.step(0.1f);
    // Comparing the whole vector checks the number of calls along with the answer.
    ASSERT_EQ(results, std::vector<bool>{GetParam().expected});
    EXPECT_EQ(social->isAuthenticated(), GetParam().expected);
    rt.step(0.1f);
    EXPECT_EQ(results.size(), 1u); // called once
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LocalSignIn,
                         ::testing::Values(SocialCase{nullptr, true}, SocialCase{"false", true},
                                           SocialCase{"true", false}));

TEST(LocalSignInFailures, AThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    Runtime rt({.echoLog = false});
    auto social = std::make_shared<LocalSocialService>(rt);
    rt.addSystem<LocalSocialSystem>(social);
    bool second = false;
    // The throwing request is queued first, so the second one is reached only if the exception is
    // caught per callback.
    social->authenticate([](bool) { throw std::runtime_error("boom"); });
    social->authenticate([&](bool ok) { second = ok; });
    rt.step(0.1f);
    EXPECT_TRUE(rt.log().contains("boom"));
    EXPECT_TRUE(second);
}

TEST(DesktopServices, InstallsEveryServiceInTheDataFolder) {
    // Declared before the Runtime and so destroyed after it: the folder is removed once the
    // Runtime is gone.
    sktest::TempDir dir;
    Runtime rt({.echoLog = false});
    rt.settings().useEnvironment(false);
    rt.settings().set("app.data-dir", dir.file("data"));
    rt.settings().set("app.open-urls", "false");
    installDesktopServices(rt);
    ASSERT_NE(rt.findService<Application>(), nullptr);
    ASSERT_NE(rt.findService<Screen>(), nullptr);
    ASSERT_NE(rt.findService<SocialService>(), nullptr);
    ASSERT_NE(rt.findSystem<HttpClient>(), nullptr);
    ASSERT_NE(rt.findSystem<AnalyticsSystem>(), nullptr);
    EXPECT_EQ(rt.service<Application>().dataPath(), dir.file("data"));

    rt.service<PreferenceStore>().SetInt("bestScore", 12);
    // Checked with no frame in between, as is the analytics line below: neither file may depend on
    // a later step to appear.
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/prefs.sqlite")));
    rt.service<Analytics>().gameStart();
    EXPECT_NE(sktest::readFile(dir.file("data/analytics.jsonl")).find("\"gameStart\""), std::string::npos);

    bool signedIn = false;
    rt.service<SocialService>().authenticate([&](bool ok) { signedIn = ok; });
    rt.step(0.1f);
    EXPECT_TRUE(signedIn);
}
