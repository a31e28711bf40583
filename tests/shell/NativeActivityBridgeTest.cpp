// The activity bridge over the desktop stand-in of the host activity: the six calls, what the
// stand-in keeps across launches, and failures reaching the caller.

#include "shell/NativeActivityBridge.h"

#include "platform/core/DeviceLog.h"
#include "platform/core/Error.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/scene/Runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace sk;
namespace fs = std::filesystem;

namespace {

using Call = DesktopActivity::Call;
using Entry = DesktopActivity::LeaderboardEntry;

// Renders a call as method, JNI signature and bracketed arguments, such as
// "submitScoreOnGBoard(ILjava/lang/String;)V [150] [Best Score]". The brackets keep arguments that
// contain spaces apart.
std::string describe(const Call& c) {
    std::string s = c.method + c.signature;
    for (const auto& a : c.args) {
        s += " [" + a + "]";
    }
    return s;
}

// Keeps the order of the calls, so comparing the result checks sequence as well as content, and a
// mismatch prints as readable text.
std::vector<std::string> describe(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        out.push_back(describe(c));
    }
    return out;
}

// Gives each test its own data folder, log and activity. The folder outlives any one activity,
// which is what lets a test act out a restart.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        // The process id separates test programs running at the same time, and the counter
        // separates tests within one program.
        static std::atomic<int> counter{0};
        m_folder = fs::temp_directory_path() /
                   ("skarvel-bridge-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a folder left by an aborted run could otherwise feed old
        // scores into this test.
        fs::remove_all(m_folder);
        m_log.setEcho(false);
        relaunch();
    }
    ~BridgeTest() override {
        // The activity goes first, so it no longer exists when its folder is deleted.
        m_activity.reset();
        fs::remove_all(m_folder);
    }

    /// A new activity over the same data folder, as after a restart of the app.
    void relaunch() {
        // Assigning alone would build the new activity while the old one still existed. The reset
        // ends the old one before the new one opens the same files.
        m_activity.reset();
        m_activity = std::make_unique<DesktopActivity>(m_folder.string(), m_log);
    }
    void writeFile(std::string_view name, const std::string& content) {
        // The constructor deletes the folder, so it may not exist yet. Binary mode writes the
        // bytes unchanged, which the corrupt contents depend on.
        fs::create_directories(m_folder);
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }
    // Binds to the activity that is current at the time of the call, so take a new bridge after
    // relaunch() rather than keep one from before it.
    NativeActivityBridge bridge() { return NativeActivityBridge(*m_activity); }

    fs::path m_folder;
    // Declared before the activity that is given it, so it is destroyed after that activity.
    DeviceLog m_log;
    std::unique_ptr<DesktopActivity> m_activity;
};

TEST_F(BridgeTest, SixCallsReachTheActivityWithTheirTypesAndOrder) {
    NativeActivityBridge b = bridge();
    EXPECT_FALSE(b.isLogin());
    b.onSignInButtonClicked();
    EXPECT_TRUE(b.isLogin());
    // Questions put directly to the activity, like this one, leave no entry in the recorded calls;
    // only those made through the bridge do.
    EXPECT_FALSE(m_activity->leaderboardShowing());
    b.onShowLeaderboardsRequested();
    EXPECT_TRUE(m_activity->leaderboardShowing());
    b.submitScoreOnGBoard(150, "Best Score");
    b.hideSplashView();
    const std::string message = " check it out 'Skarvel' -https://example.test/store";
    EXPECT_EQ(b.ShareOption(message), message);

    EXPECT_EQ(describe(m_activity->calls()),
              (std::vector<std::string>{
                  "isLogin()Z",
                  "onSignInButtonClicked()V",
                  "isLogin()Z",
                  "onShowLeaderboardsRequested()V",
                  "submitScoreOnGBoard(ILjava/lang/String;)V [150] [Best Score]",
                  "hideSplashView()V",
                  "ShareOption(Ljava/lang/String;)Ljava/lang/String; [" + message + "]",
              }));
    EXPECT_EQ(m_activity->leaderboardEntries(), (std::vector<Entry>{{"Best Score", 150}}));
    EXPECT_EQ(m_activity->clipboardText(), message);
    EXPECT_EQ(m_activity->liveRefs(), 0u) << "every class and ctx handle is released after its call";

    m_activity->dismissLeaderboard();
    EXPECT_FALSE(m_activity->leaderboardShowing());
}

TEST_F(BridgeTest, SignInAndBestScorePerBoardSurviveARestart) {
    NativeActivityBridge b = bridge();
    b.onSignInButtonClicked();
    b.submitScoreOnGBoard(150, "Best Score");
    b.submitScoreOnGBoard(120, "Best Score"); // lower: the best stays
    // A board's first score is kept even when negative, so a board without a score must not count
    // as holding 0.
    b.submitScoreOnGBoard(-5, "Laps");
    relaunch();
    EXPECT_TRUE(bridge().isLogin());
    EXPECT_EQ(m_activity->leaderboardEntries(), (std::vector<Entry>{{"Best Score", 150}, {"Laps", -5}}));

    // 151 has to beat the 150 that the new activity read from disk, not one it still had in
    // memory.
    bridge().submitScoreOnGBoard(151, "Best Score");
    // Signing out must survive the restart just as signing in did, and it leaves the scores alone.
    m_activity->signOut();
    relaunch();
    EXPECT_FALSE(bridge().isLogin());
    EXPECT_EQ(m_activity->leaderboardEntries(), (std::vector<Entry>{{"Best Score", 151}, {"Laps", -5}}));
    // The log is not cleared in this test, so this also covers the first launch, when neither file
    // existed: a missing file is not an error.
    EXPECT_FALSE(m_log.contains("DesktopActivity")) << "nothing to complain about in files it wrote itself";
}

TEST_F(BridgeTest, CorruptFilesAreLoggedAndTreatedAsEmpty) {
    struct Case {
        const char* content;
        // The entries that must survive loading.
        std::vector<Entry> kept;
    };
    // The first four are unusable as a whole: cut short, empty, not an object, not valid text. In
    // the last two each entry is judged alone: a quoted "150" is dropped while 7 stays,
    // 99999999999 exceeds the 32-bit limit of 2147483647, and 1.5 is not whole.
    const Case cases[] = {
        {"{\"Best Score\": 1", {}},
        {"", {}},
        {"[150]", {}},
        {"\xff\xfe garbage", {}},
        {"{\"Best Score\": \"150\", \"Laps\": 7}", {{"Laps", 7}}},
        {"{\"Best Score\": 99999999999, \"Laps\": 1.5}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Lines from the previous round would otherwise satisfy the log checks below.
        m_log.clear();
        writeFile(DesktopActivity::kLeaderboardFile, c.content);
        writeFile(DesktopActivity::kSignInFile, "yes please");
        relaunch();
        EXPECT_EQ(m_activity->leaderboardEntries(), c.kept);
        EXPECT_TRUE(m_log.contains("leaderboard")) << "a corrupt leaderboard gets a log line";
        // Checked before isLogin() is called, so the flag has to be read at launch and not on
        // first use.
        EXPECT_TRUE(m_log.contains("sign-in")) << "a corrupt sign-in flag gets a log line";
        EXPECT_FALSE(bridge().isLogin());
    }
    // The game goes on: the next score replaces the corrupt file with a good one.
    bridge().submitScoreOnGBoard(42, "Best Score");
    m_log.clear();
    relaunch();
    EXPECT_EQ(m_activity->leaderboardEntries(), (std::vector<Entry>{{"Best Score", 42}}));
    // Only the leaderboard is checked, because no sign-in has taken place here to replace the bad
    // flag file.
    EXPECT_FALSE(m_log.contains("leaderboard"));
}

TEST_F(BridgeTest, AFailingMethodRaisesToTheCallerAndReleasesItsHandles) {
    m_activity->failMethod("submitScoreOnGBoard");
    try {
        bridge().submitScoreOnGBoard(150, "Best Score");
        // Reached only when nothing was thrown; the catch below does not take other exception
        // types, which also fail the test.
        FAIL() << "the failure must reach the caller";
    } catch (const NativeCallError& e) {
        EXPECT_NE(std::string(e.what()).find("com.games.apps.main.MainPanelActivity.submitScoreOnGBoard"),
                  std::string::npos)
            << e.what();
    }
    // The call ended in an exception, so the handles must be released on that path too.
    EXPECT_EQ(m_activity->liveRefs(), 0u);
    EXPECT_TRUE(m_activity->leaderboardEntries().empty());
    EXPECT_FALSE(bridge().isLogin()) << "other methods keep working";

    // Game code does not catch: the runtime's guard logs the error and the rest of the handler is skipped.
    Runtime rt({.echoLog = false});
    // The returned pointer is dropped at once, yet the bridge below still finds the activity,
    // because the runtime keeps it.
    installDesktopActivity(rt, m_folder.string())->failMethod("isLogin");
    bool afterCall = false;
    // The guard returns false when the handler throws, and afterCall shows that the throw left the
    // handler at the failing line.
    EXPECT_FALSE(rt.guard(nullptr, "start", [&] {
        NativeActivityBridge::fromRuntime(rt).isLogin();
        afterCall = true;
    }));
    EXPECT_FALSE(afterCall);
    EXPECT_TRUE(rt.log().contains("isLogin"));
}

TEST_F(BridgeTest, TheRuntimeServiceReachesTheInstalledActivity) {
    Runtime rt({.echoLog = false});
    // An activity has to be installed before a bridge is asked for; without one the request itself
    // throws, not the first call on the bridge.
    EXPECT_THROW(NativeActivityBridge::fromRuntime(rt), ConfigurationError);
    auto activity = installDesktopActivity(rt, m_folder.string());
    EXPECT_EQ(rt.findService<DesktopActivity>(), activity.get());
    NativeActivityBridge::fromRuntime(rt).onSignInButtonClicked();
    EXPECT_TRUE(activity->signedIn());
    EXPECT_EQ(activity->calls().size(), 1u);
}

TEST_F(BridgeTest, FrontEndHooksSeeTheLeaderboardAndTheSharedMessage) {
    int shown = 0;
    std::string clipboard;
    m_activity->setLeaderboardListener([&] { ++shown; });
    m_activity->setClipboardHook([&](const std::string& text) { clipboard = text; });
    bridge().onShowLeaderboardsRequested();
    // The last character takes four bytes in UTF-8, a length that Java's own modified encoding
    // does not use, so it shows whether text survives the trip both ways.
    EXPECT_EQ(bridge().ShareOption("hello \xF0\x9F\x9A\x97"), "hello \xF0\x9F\x9A\x97");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(clipboard, "hello \xF0\x9F\x9A\x97");

    // An error thrown by a front-end hook reaches the game as NativeCallError, like any other
    // failing call, and leaves no handle behind.
    m_activity->setClipboardHook([](const std::string&) { throw std::runtime_error("no clipboard owner"); });
    EXPECT_THROW(bridge().ShareOption("x"), NativeCallError);
    EXPECT_EQ(m_activity->liveRefs(), 0u);
}

} // namespace
