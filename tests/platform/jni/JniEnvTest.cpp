// The real JNI path against a JVM started in this process: the activity bridge's six calls with their
// Java argument types, missing classes, members and fields, Java exceptions, text, and the Android
// system calls of the identity gathering, all through JniEnv. The JVM runs with checked JNI, and any
// warning it prints about the native side's use of JNI (a call with an exception pending, too many
// live local references) fails the test.

#include "platform/jni/JniEnv.h"

#include "platform/core/Error.h"
#include "platform/jni/AndroidSystem.h"
#include "shell/NativeActivityBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace sk;
using testing::HasSubstr;

namespace {

// These are set once by JvmEnvironment and shared by the tests. Null means that the JVM did not
// start, and g_startError then holds the reason. A JNIEnv belongs to the thread that created it,
// so the tests have to run on that same thread.
JavaVM* g_vm = nullptr;
JNIEnv* g_jni = nullptr;
std::string g_startError;
std::string g_jvmOutput; // everything the JVM printed since the current test began

// The JVM calls this in place of its own vfprintf. The text is kept for the check in TearDown and
// then still printed, so the test output loses nothing.
jint JNICALL captureJvmOutput(FILE* stream, const char* format, va_list args) {
    va_list copy;
    // Formatting uses up a va_list, and the arguments are needed a second time for the real print
    // below, so the first pass works on a copy.
    va_copy(copy, args);
    char buffer[4096];
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n > 0) {
        // vsnprintf returns the length it wanted, not the length it wrote. A message of 5000 bytes
        // returns 5000 but leaves 4095 in the buffer, and without the minimum the append would
        // read past its end.
        g_jvmOutput.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
    }
    return std::vfprintf(stream, format, args);
}

class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The option table stores bare pointers into these strings, so they must stay alive and
        // unchanged until JNI_CreateJavaVM has returned.
        std::string classPath = std::string("-Djava.class.path=") + SKARVEL_JNI_TEST_CLASSES;
        std::string checked = "-Xcheck:jni";
        std::string vfprintf = "vfprintf";
        JavaVMOption options[3] = {};
        options[0].optionString = classPath.data();
        options[1].optionString = checked.data();
        options[2].optionString = vfprintf.data();
        options[2].extraInfo = reinterpret_cast<void*>(&captureJvmOutput);
        JavaVMInitArgs init{};
        init.version = JNI_VERSION_10;
        init.nOptions = 3;
        init.options = options;
        // With this setting an option the JVM does not know makes the start fail, so the tests
        // cannot run silently without checked JNI.
        init.ignoreUnrecognized = JNI_FALSE;
        jint rc = JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&g_jni), &init);
        // A failed start is only noted here. The fixture's SetUp then fails each test with this
        // reason before it can touch a null pointer.
        if (rc != JNI_OK) {
            g_vm = nullptr;
            g_jni = nullptr;
            g_startError = "JNI_CreateJavaVM failed with code " + std::to_string(rc);
        }
    }
    void TearDown() override {
        if (g_vm) {
            g_vm->DestroyJavaVM();
            g_vm = nullptr;
            g_jni = nullptr;
        }
    }
};

// The static initialiser registers the environment before main runs, and GoogleTest takes
// ownership of the object. Its SetUp runs before the first test and its TearDown after the last.
const auto* const g_jvmEnvironment = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NativeCallError& e) {
        return e.what();
    }
    return "(no NativeCallError)";
}

// Gives each test a fresh JniEnv over the shared JVM and checks afterwards that it left nothing
// behind: no pending exception, no live reference and no JNI warning. The Java classes keep their
// static state from test to test, hence the reset call in SetUp.
class Jni : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_jni, nullptr) << g_startError;
        // Must come before the first JNI call of the test, so that a warning is charged to the
        // test that caused it.
        g_jvmOutput.clear();
        m_env = std::make_unique<JniEnv>(g_jni);
        callStatic("com.games.apps.main.MainPanelActivity", "reset");
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed, and then no environment exists
        // and g_jni is null.
        if (!m_env) {
            return;
        }
        EXPECT_FALSE(g_jni->ExceptionCheck()) << "no Java exception may be left pending";
        // An exception left pending has already failed this test; clearing it keeps it from
        // upsetting the JNI calls of the next one.
        g_jni->ExceptionClear();
        for (auto* env : {m_env.get(), m_other.get()}) {
            if (env) {
                // The test body has returned by now, so its local handles are gone and the count
                // must be zero.
                EXPECT_EQ(env->liveRefs(), 0u) << "every local reference is released";
            }
        }
        // Both environments go before the output is examined, so that a warning printed while they
        // are destroyed counts too.
        m_other.reset();
        m_env.reset();
        EXPECT_THAT(g_jvmOutput, testing::Not(HasSubstr("WARNING"))) << g_jvmOutput;
    }

    void callStatic(const char* cls, const char* method, const JavaArgs& args = {}) {
        JavaRef c = m_env->findClass(cls);
        m_env->callStaticVoidMethod(c, method, args);
    }
    // Returns the calls recorded since the last time and empties the record, which is why a second
    // use in the same test lists only the later calls. A Java null becomes "(null)" and so cannot
    // pass for an empty record.
    std::string takeCalls() {
        JavaRef c = m_env->findClass("com.games.apps.main.MainPanelActivity");
        return m_env->callStaticStringMethod(c, "takeCalls").value_or("(null)");
    }
    /// An environment whose classes come from a loader that sees only the JDK and `dir`.
    JniEnv& isolatedEnv(const std::string& dir) {
        // Raw JNI is used here, so the class name takes slashes and each local reference has to be
        // deleted by hand.
        jclass fixtures = g_jni->FindClass("com/skarvel/test/Fixtures");
        jmethodID make = g_jni->GetStaticMethodID(fixtures, "isolatedLoader",
                                                  "(Ljava/lang/String;)Ljava/lang/ClassLoader;");
        jstring path = g_jni->NewStringUTF(dir.c_str());
        jobject loader = g_jni->CallStaticObjectMethod(fixtures, make, path);
        EXPECT_FALSE(g_jni->ExceptionCheck());
        // The local reference to the loader is deleted right after this, so the new environment
        // must hold a reference of its own. A second call in one test would destroy the
        // environment returned by the first.
        m_other = std::make_unique<JniEnv>(g_jni, loader);
        g_jni->DeleteLocalRef(loader);
        g_jni->DeleteLocalRef(path);
        g_jni->DeleteLocalRef(fixtures);
        return *m_other;
    }

    std::unique_ptr<JniEnv> m_env;
    std::unique_ptr<JniEnv> m_other;
};

TEST_F(Jni, TheSixCallsReachTheActivityWithTheirJavaTypesInOrder) {
    NativeActivityBridge bridge(*m_env);
    EXPECT_FALSE(bridge.isLogin());
    bridge.onSignInButtonClicked();
    EXPECT_TRUE(bridge.isLogin());
    bridge.onShowLeaderboardsRequested();
    bridge.submitScoreOnGBoard(150, "Best Score");
    bridge.hideSplashView();
    // The count is of the text as Java received it: 26 characters including the leading space,
    // which also explains the two spaces after the colon.
    EXPECT_EQ(bridge.ShareOption(" check it out 'Skarvel' -x"), "shared 26:  check it out 'Skarvel' -x");
    EXPECT_EQ(takeCalls(), "isLogin()\n"
                           "onSignInButtonClicked()\n"
                           "isLogin()\n"
                           "onShowLeaderboardsRequested()\n"
                           "submitScoreOnGBoard(int 150, String Best Score)\n"
                           "hideSplashView()\n"
                           "ShareOption(String  check it out 'Skarvel' -x)");
    // Extreme scores pass as a JNI int unchanged.
    bridge.submitScoreOnGBoard(-2147483647 - 1, "");
    bridge.submitScoreOnGBoard(2147483647, "Best Score");
    EXPECT_EQ(takeCalls(), "submitScoreOnGBoard(int -2147483648, String )\n"
                           "submitScoreOnGBoard(int 2147483647, String Best Score)");

    // Checked JNI warns once more than 32 local references are alive on this thread, so a single
    // reference kept by any call would show up here, whatever our own count says.
    for (int i = 0; i < 40; ++i) {
        // Each call runs 40 times, so a single kind of call that kept one reference would reach 40
        // and pass the limit of 32.
        bridge.isLogin();
        bridge.submitScoreOnGBoard(i, "Best Score");
        bridge.ShareOption("again");
    }
    takeCalls();
}

TEST_F(Jni, TextCrossesIntactInBothDirections) {
    NativeActivityBridge bridge(*m_env);
    // "café 🚗 中": 9 UTF-16 units, the car being a surrogate pair.
    EXPECT_EQ(bridge.ShareOption("caf\xC3\xA9 \xF0\x9F\x9A\x97 \xE4\xB8\xAD"),
              "shared 9: caf\xC3\xA9 \xF0\x9F\x9A\x97 \xE4\xB8\xAD");
    // Malformed UTF-8 arrives as one replacement character instead of upsetting the JVM.
    EXPECT_EQ(bridge.ShareOption("\xFF"), "shared 1: \xEF\xBF\xBD");
    // The lengths are given explicitly because a plain literal would end at the NUL. The prefix
    // "shared 3: " has 10 bytes and the text 3, which makes 13.
    EXPECT_EQ(bridge.ShareOption(std::string("a\0b", 3)), std::string("shared 3: a\0b", 13));
}

TEST_F(Jni, AMissingClassRaisesToTheCaller) {
    // With an empty path the loader finds the JDK's classes and nothing else, so even the activity
    // class is missing.
    JniEnv& empty = isolatedEnv("");
    NativeActivityBridge bridge(empty);
    std::string error = errorOf([&] { bridge.isLogin(); });
    EXPECT_THAT(error, HasSubstr("class not found: com.games.apps.main.MainPanelActivity"));
    EXPECT_THAT(error, HasSubstr("java.lang.ClassNotFoundException"));

    error = errorOf([&] { m_env->findClass("com.games.apps.main.NoSuchActivity"); });
    EXPECT_THAT(error, HasSubstr("class not found: com.games.apps.main.NoSuchActivity"));
    // The Java type differs by route: a lookup through a class loader gives
    // ClassNotFoundException, while JNI's own FindClass raises NoClassDefFoundError.
    EXPECT_THAT(error, HasSubstr("java.lang.NoClassDefFoundError"));
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(Jni, AMissingMethodRaisesToTheCaller) {
    NativeActivityBridge bridge(isolatedEnv(SKARVEL_JNI_TEST_CLASSES_PARTIAL));
    // The usual activity answers false before a sign-in, so true shows that the class really came
    // from the other folder.
    EXPECT_TRUE(bridge.isLogin()) << "the older activity class is the one in use";
    std::string error = errorOf([&] { bridge.hideSplashView(); });
    EXPECT_THAT(error, HasSubstr("no method com.games.apps.main.MainPanelActivity.hideSplashView()V"));
    EXPECT_THAT(error, HasSubstr("java.lang.NoSuchMethodError"));
    // If the NoSuchMethodError were still pending, checked JNI would warn about this call and
    // TearDown would fail the test.
    bridge.submitScoreOnGBoard(1, "Best Score"); // the next call works
}

TEST_F(Jni, AMissingOrNullFieldRaisesToTheCaller) {
    JavaRef cls = m_env->findClass("com.games.apps.main.MainPanelActivity");
    // JNI matches a static field by name and exact type descriptor, so a field that exists under
    // another declared type is reported as missing.
    std::string error = errorOf([&] { m_env->getStaticObjectField(cls, "ctx", "Landroid/app/Activity;"); });
    EXPECT_THAT(
        error,
        HasSubstr(
            "no static field com.games.apps.main.MainPanelActivity.ctx of type Landroid/app/Activity;"));
    EXPECT_THAT(error, HasSubstr("java.lang.NoSuchFieldError"));
    // An instance is passed where a class belongs. JNI leaves the result of that undefined, so the
    // wrapper has to refuse it before making the call.
    EXPECT_THAT(errorOf([&] {
                    m_env->callStaticVoidMethod(
                        m_env->getStaticObjectField(cls, "ctx", "Lcom/games/apps/main/MainPanelActivity;"),
                        "reset");
                }),
                HasSubstr("not a class"));

    callStatic("com.games.apps.main.MainPanelActivity", "clearCtx");
    NativeActivityBridge bridge(*m_env);
    EXPECT_THAT(errorOf([&] { bridge.hideSplashView(); }),
                HasSubstr("com.games.apps.main.MainPanelActivity.ctx is null"));
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(Jni, TheBridgeFindsCtxWhateverObjectTypeTheHostDeclaresItWith) {
    // This set of classes declares ctx as Object, which a lookup by the activity's own type would
    // miss. The "object ctx: " prefix of the shared text shows that this variant answered.
    JniEnv& env = isolatedEnv(SKARVEL_JNI_TEST_CLASSES_OBJECT_CTX);
    NativeActivityBridge bridge(env);
    EXPECT_FALSE(bridge.isLogin()) << "ctx declared as Object";
    bridge.onSignInButtonClicked();
    EXPECT_TRUE(bridge.isLogin());
    bridge.submitScoreOnGBoard(7, "Best Score");
    bridge.hideSplashView();
    EXPECT_EQ(bridge.ShareOption("x"), "object ctx: x");

    JavaRef cls = env.findClass("com.games.apps.main.MainPanelActivity");
    EXPECT_TRUE(env.getStaticObjectFieldOfAnyType(cls, "hidden")) << "a private static field";
    // The three refusals differ: a primitive static field, an instance field, and no field at all.
    // Each needs its own message, since the remedy on the Java side differs.
    const struct {
        const char* field;
        const char* error;
    } refused[] = {
        {"count", "static field com.games.apps.main.MainPanelActivity.count holds a int, not an object"},
        {"label", "field com.games.apps.main.MainPanelActivity.label is not static"},
        {"missing", "no static field com.games.apps.main.MainPanelActivity.missing"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.field);
        EXPECT_THAT(errorOf([&] { env.getStaticObjectFieldOfAnyType(cls, r.field); }), HasSubstr(r.error));
        EXPECT_FALSE(g_jni->ExceptionCheck());
    }
    // This is the exception of Java reflection, not the NoSuchFieldError that a lookup by
    // descriptor raises in the test for missing fields.
    EXPECT_THAT(errorOf([&] { env.getStaticObjectFieldOfAnyType(cls, "missing"); }),
                HasSubstr("java.lang.NoSuchFieldException"));
    // The host's own class as the declared type, as the usual activity has it.
    NativeActivityBridge usual(*m_env);
    usual.hideSplashView();
    EXPECT_EQ(takeCalls(), "hideSplashView()");
}

TEST_F(Jni, AJavaExceptionIsDescribedClearedAndRaised) {
    NativeActivityBridge bridge(*m_env);
    // Arms one failure for the named method. The call is still recorded before it throws, so both
    // 150 and 151 appear in the record below, and the second one succeeds.
    callStatic("com.games.apps.main.MainPanelActivity", "failNext", {"submitScoreOnGBoard"});
    std::string error = errorOf([&] { bridge.submitScoreOnGBoard(150, "Best Score"); });
    EXPECT_THAT(
        error,
        HasSubstr("com.games.apps.main.MainPanelActivity.submitScoreOnGBoard(ILjava/lang/String;)V threw"));
    EXPECT_THAT(error, HasSubstr("java.lang.IllegalStateException: submitScoreOnGBoard told to fail"));
    // The exception must be cleared by the time the C++ error arrives, because hardly any JNI
    // function may be called while one is pending.
    EXPECT_FALSE(g_jni->ExceptionCheck());
    bridge.submitScoreOnGBoard(151, "Best Score");
    EXPECT_EQ(takeCalls(), "submitScoreOnGBoard(int 150, String Best Score)\n"
                           "submitScoreOnGBoard(int 151, String Best Score)");

    callStatic("com.games.apps.main.MainPanelActivity", "failNext", {"isLogin"});
    EXPECT_THAT(errorOf([&] { bridge.isLogin(); }), HasSubstr("isLogin told to fail"));
}

TEST_F(Jni, TheIdentityCallsReachAndroidsClasses) {
    // The three values are the package name, the version name and the android_id that the calls
    // below must read back.
    callStatic("com.skarvel.test.Fixtures", "installActivity", {"com.example.game", "1.4.2", "a1b2c3d4"});
    AndroidSystem android(*m_env);
    {
        JavaRef activity = android.currentActivity();
        JavaRef resolver = android.getContentResolver(activity);
        JavaRef secure = android.findSettingsSecure();
        JavaRef manager = android.getPackageManager(activity);
        EXPECT_EQ(android.getSecureString(secure, resolver, "android_id"), "a1b2c3d4");
        auto packageName = android.getPackageName(activity);
        EXPECT_EQ(packageName, "com.example.game");
        JavaRef info = android.getPackageInfo(manager, packageName.value_or(""), 0);
        EXPECT_EQ(android.getVersionName(info), "1.4.2");
        JavaRef fixtures = m_env->findClass("com.skarvel.test.Fixtures");
        // Asking for 0 and then for 1 shows that the fixture compares the flags it was given and
        // does not just answer true.
        EXPECT_TRUE(m_env->callStaticBooleanMethod(fixtures, "lastPackageInfoFlagsWere", {0}));
        EXPECT_FALSE(m_env->callStaticBooleanMethod(fixtures, "lastPackageInfoFlagsWere", {1}));
    }
}

TEST_F(Jni, IdentityCallsReportNullsAndFailures) {
    // Empty strings make the fixture answer null for the version and the identifier, and the
    // wrapper must report those as nullopt, not as empty text or an error.
    callStatic("com.skarvel.test.Fixtures", "installActivity", {"com.example.game", "", ""});
    AndroidSystem android(*m_env);
    JavaRef activity = android.currentActivity();
    JavaRef secure = android.findSettingsSecure();
    EXPECT_EQ(android.getSecureString(secure, android.getContentResolver(activity), "android_id"),
              std::nullopt);
    JavaRef manager = android.getPackageManager(activity);
    EXPECT_EQ(android.getVersionName(android.getPackageInfo(manager, "com.example.game", 0)), std::nullopt);
    // Only the installed package name is known, so another one raises a Java exception instead of
    // returning null.
    EXPECT_THAT(errorOf([&] { android.getPackageInfo(manager, "com.example.other", 0); }),
                HasSubstr("NameNotFoundException"));

    callStatic("com.skarvel.test.Fixtures", "clearActivity");
    // The handle named activity is still alive here, yet the call fails, so the static field is
    // read anew each time.
    EXPECT_THAT(errorOf([&] { android.currentActivity(); }),
                HasSubstr("com.skarvel.engine.PlayerActivity.currentActivity is null"));
}

} // namespace
