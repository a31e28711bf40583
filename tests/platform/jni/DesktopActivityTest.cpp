// The desktop stand-in as a Java environment: which classes and members exist, how strictly the
// members' types are matched, and how references are checked and released.

#include "platform/jni/DesktopActivity.h"

#include "platform/core/DeviceLog.h"
#include "platform/core/Error.h"
#include "platform/jni/AndroidSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace sk;
using testing::HasSubstr;

namespace {

constexpr const char* kClass = "com.games.apps.main.MainPanelActivity";
constexpr const char* kCtxSig = "Lcom/games/apps/main/MainPanelActivity;";

// Turns the expected exception into its text so that tests can match on it. Another exception type
// passes through and fails the test, and a call that does not throw yields a fixed sentence that
// none of the expected texts match.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NativeCallError& e) {
        return e.what();
    }
    return "(no NativeCallError)";
}

class DesktopEnv : public ::testing::Test {
protected:
    DesktopEnv() {
        std::filesystem::remove_all(m_folder);
        m_log.setEcho(false);
    }
    ~DesktopEnv() override { std::filesystem::remove_all(m_folder); }

    // The class handle is a temporary that is released at the end of the statement, so a caller
    // gains exactly one live reference, the returned one.
    JavaRef ctx(JavaEnv& env) { return env.getStaticObjectField(env.findClass(kClass), "ctx", kCtxSig); }

    // Members are built in declaration order, and m_activity takes both the folder and the log, so
    // it has to stay last. The process id keeps test processes running at the same time out of
    // each other's folder.
    std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("skarvel-desktop-env-" + std::to_string(getpid()));
    DeviceLog m_log;
    DesktopActivity m_activity{m_folder.string(), m_log};
};

TEST_F(DesktopEnv, OnlyTheHostActivityClassExists) {
    EXPECT_TRUE(m_activity.findClass(kClass));
    // The slashed form used by JNI is accepted as well as the dotted one. Both handles here are
    // temporaries, which is why the count at the end of the test can be zero.
    EXPECT_TRUE(m_activity.findClass("com/games/apps/main/MainPanelActivity"));
    // The third name lacks only its last letter, so a match by prefix would be noticed.
    for (const char* name : {"android.provider.Settings$Secure", "com.skarvel.engine.PlayerActivity",
                             "com.games.apps.main.MainPanelActivit", "java.lang.String"}) {
        EXPECT_THAT(errorOf([&] { m_activity.findClass(name); }),
                    HasSubstr(std::string("class not found: ") + name));
    }
    EXPECT_EQ(errorOf([&] { m_activity.currentActivity(); }), "no Android activity on this platform");
    // The identity gathering therefore stops at its first step.
    AndroidSystem android(m_activity);
    EXPECT_EQ(errorOf([&] { android.currentActivity(); }), "no Android activity on this platform");
    EXPECT_EQ(m_activity.liveRefs(), 0u);
}

TEST_F(DesktopEnv, MembersMatchOnlyWithTheirJavaTypes) {
    JavaRef cls = m_activity.findClass(kClass);
    JavaRef activity = ctx(m_activity);
    ASSERT_TRUE(activity);
    struct Case {
        std::function<void()> call;
        const char* error;
    };
    // Each case differs from an existing member in one respect: the field's type, static against
    // instance, argument order or count, return type, or letter case.
    const Case cases[] = {
        {[&] { m_activity.getStaticObjectField(cls, "ctx", "Landroid/app/Activity;"); },
         "no static field com.games.apps.main.MainPanelActivity.ctx of type Landroid/app/Activity;"},
        {[&] { m_activity.getObjectField(activity, "ctx", kCtxSig); },
         "no field com.games.apps.main.MainPanelActivity.ctx"},
        {[&] {
             // The signature is derived from the C++ arguments in the order given. A string
             // followed by an int becomes (Ljava/lang/String;I)V, while the method is declared
             // with the int first, so the lookup fails.
             m_activity.callVoidMethod(activity, "submitScoreOnGBoard", {"Best Score", 150});
         },
         "no method com.games.apps.main.MainPanelActivity.submitScoreOnGBoard(Ljava/lang/String;I)V"},
        {[&] { m_activity.callVoidMethod(activity, "submitScoreOnGBoard", {150}); },
         "submitScoreOnGBoard(I)V"},
        {[&] { m_activity.callVoidMethod(activity, "isLogin"); }, "isLogin()V"},
        {[&] { m_activity.callStaticBooleanMethod(cls, "isLogin"); }, "no static method"},
        {[&] { m_activity.callBooleanMethod(cls, "isLogin"); }, "no method"},
        {[&] { m_activity.callVoidMethod(activity, "sharEOption", {"x"}); }, "sharEOption"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(errorOf(c.call), HasSubstr(c.error));
    }
    EXPECT_TRUE(m_activity.calls().empty()) << "a call that does not match reaches no method";
    EXPECT_EQ(m_activity.liveRefs(), 2u) << "only the two handles of this test";
}

TEST_F(DesktopEnv, ReferencesAreCheckedAndReleased) {
    // The second activity lives in a subfolder, so the fixture's clean-up removes it too. Its
    // reference is valid but belongs to a different environment.
    DesktopActivity other((m_folder / "other").string(), m_log);
    JavaRef foreign = ctx(other);
    JavaRef null;
    EXPECT_THAT(errorOf([&] { m_activity.callBooleanMethod(null, "isLogin"); }), HasSubstr("null reference"));
    EXPECT_THAT(errorOf([&] { m_activity.callBooleanMethod(foreign, "isLogin"); }),
                HasSubstr("another Java environment"));
    // A refused reference must leave no trace on either side, neither in the environment called
    // nor in the one that owns the reference.
    EXPECT_TRUE(m_activity.calls().empty());
    EXPECT_TRUE(other.calls().empty());

    JavaRef a = ctx(m_activity);
    EXPECT_EQ(m_activity.liveRefs(), 1u);
    JavaRef b = std::move(a);
    EXPECT_FALSE(a); // NOLINT(bugprone-use-after-move): a moved-from reference is empty
    EXPECT_EQ(m_activity.liveRefs(), 1u);
    // For a moment two references are alive: the new one is made first, then the move assignment
    // releases the old one, which brings the count back to 1.
    b = ctx(m_activity); // the old reference is released on assignment
    EXPECT_EQ(m_activity.liveRefs(), 1u);
    auto text = m_activity.callStringMethod(b, "ShareOption", {"hi"});
    EXPECT_EQ(text, "hi");
    b.reset();
    EXPECT_EQ(m_activity.liveRefs(), 0u);
    foreign.reset();
    EXPECT_EQ(other.liveRefs(), 0u);
}

} // namespace
