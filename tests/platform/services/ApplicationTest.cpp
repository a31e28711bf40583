/*
 * Checks the application services: opening web addresses, choosing the data folder, network state,
 * identity, language and quitting. The answers come from runtime settings, environment variables
 * or files in the data folder, so each test sets up one of these sources and asks an Application
 * built on the runtime. The fixture turns real address opening off and puts the data folder in a
 * temporary one; tests that need other behaviour change the setting or use a runtime of their own.
 */
#include "platform/services/Application.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace sk;
using sktest::TempDir;

namespace {

/// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
    // Keeps the name pointer without copying it, so the name must outlive this object; string
    // literals do. The old value is copied, because changing the variable can invalidate what
    // getenv returned. A null value removes the variable.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist, which differs from one set to an
        // empty string, so it is removed again.
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class App : public ::testing::Test {
protected:
    App() : rt({.echoLog = false}) {
        rt.settings().useEnvironment(false);
        rt.settings().set("app.open-urls", "false");
        rt.settings().set("app.data-dir", dir.file("data"));
    }
    TempDir dir;
    Runtime rt;
};

} // namespace

TEST_F(App, OnlyWebAddressesAreOpened) {
    Application app(rt);
    // Covers other schemes, a missing host, blanks and line breaks, and a leading dash, which a
    // launcher program could take for an option.
    const char* refused[] = {"file:///etc/passwd",
                             "javascript:alert(document.cookie)",
                             "JavaScript://%0aalert(1)",
                             "ftp://example.com/",
                             "mailto:someone@example.com",
                             "intent://scan/#Intent;scheme=zxing;end",
                             "",
                             "http://",
                             "https:///path-only",
                             "https://example.com/with space",
                             "https://example.com/\nSet-Cookie:x",
                             "-https://example.com"};
    for (const char* url : refused) {
        // Cleared for each address, so the refusal found below belongs to this one and not to an
        // earlier one.
        rt.log().clear();
        EXPECT_FALSE(app.OpenURL(url)) << url;
        EXPECT_TRUE(rt.log().contains("OpenURL refused")) << url;
    }
    EXPECT_TRUE(app.openedUrls().empty());

    EXPECT_TRUE(app.OpenURL("https://play.example/store/apps/details?id=x&y=1"));
    // The scheme is matched without regard to case, but the address is recorded as it was given.
    EXPECT_TRUE(app.OpenURL("HTTP://Example.com"));
    EXPECT_EQ(app.openedUrls(), (std::vector<std::string>{"https://play.example/store/apps/details?id=x&y=1",
                                                          "HTTP://Example.com"}));
}

TEST_F(App, LauncherGetsTheAddressAsOneArgumentWithoutAShell) {
    // A stand-in xdg-open first on PATH writes its arguments to a file.
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    const std::string out = dir.file("args.txt");
    // Prints the number of arguments and then each argument, all followed by a bar. Writing to a
    // temporary name and renaming it means the wait below cannot find a half-written file.
    sktest::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out + ".tmp' && mv '" +
                                             out + ".tmp' '" + out + "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    // The old search path is kept behind the new folder, because the script itself still needs to
    // find mv.
    const char* oldPath = std::getenv("PATH");
    ScopedEnv path("PATH", (bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str());

    rt.settings().set("app.open-urls", "true");
    Application app(rt);
    // A shell would expand the command substitutions and split at the semicolon. Arriving as one
    // unchanged argument shows that none was involved.
    const std::string url = "https://example.com/a?b=$(touch%20pwned)&c=`id`;d='e'";
    ASSERT_TRUE(app.OpenURL(url));
    // The launcher is another process and may still be running after OpenURL returns, so its
    // output is awaited for up to 10 s.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sktest::readFile(out), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

TEST_F(App, DataFolderFromTheSettingIsCreatedOnFirstUse) {
    rt.settings().set("app.data-dir", dir.file("deep/er/skarvel/"));
    Application app(rt);
    // Constructing the Application creates nothing; dataPath() makes the whole chain of folders
    // and drops the trailing slash.
    EXPECT_FALSE(std::filesystem::exists(dir.file("deep")));
    EXPECT_EQ(app.dataPath(), dir.file("deep/er/skarvel"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("deep/er/skarvel")));
}

TEST_F(App, DataFolderFollowsXdgThenHome) {
    // Needs a runtime without the fixture's app.data-dir setting, which would decide the folder
    // before the environment is looked at.
    Runtime plain({.echoLog = false});
    plain.settings().useEnvironment(false);
    {
        ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg").c_str());
        Application app(plain);
        EXPECT_EQ(app.dataPath(), dir.file("xdg/skarvel"));
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("xdg/skarvel")));
    }
    {
        // Removed explicitly, since a value from the machine running the test would win over HOME.
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", dir.file("home").c_str());
        Application app(plain);
        EXPECT_EQ(app.dataPath(), dir.file("home/.local/share/skarvel"));
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("home/.local/share/skarvel")));
    }
}

TEST_F(App, ReachabilityFromSettingOrOverride) {
    struct Case {
        const char* value;
        NetworkReachability expected;
    };
    // The null case leaves the setting out and so checks the default, a local network.
    const Case cases[] = {{nullptr, NetworkReachability::ViaLocalAreaNetwork},
                          {"none", NetworkReachability::NotReachable},
                          {"carrier", NetworkReachability::ViaCarrierDataNetwork},
                          {"local", NetworkReachability::ViaLocalAreaNetwork}};
    for (const auto& c : cases) {
        Runtime r({.echoLog = false});
        r.settings().useEnvironment(false);
        if (c.value) {
            r.settings().set("net.reachability", c.value);
        }
        Application app(r);
        EXPECT_EQ(app.internetReachability(), c.expected) << (c.value ? c.value : "(unset)");
        // The override is made on an Application that has already answered from its setting, and
        // has to win over it.
        app.setReachability(NetworkReachability::NotReachable);
        EXPECT_EQ(app.internetReachability(), NetworkReachability::NotReachable);
    }
}

TEST_F(App, IdentityOfTheDesktopBuild) {
    Application app(rt);
    EXPECT_EQ(app.platform(), RuntimePlatform::Desktop);
    EXPECT_STREQ(toString(app.platform()), "Desktop");
    EXPECT_EQ(app.productName(), "Skarvel");
    EXPECT_EQ(app.version(), "0.1.0");
    // Changed after version() was first called on the same object, so the setting must be read
    // again on each call.
    rt.settings().set("app.version", "0.2.5");
    EXPECT_EQ(app.version(), "0.2.5");
    EXPECT_FALSE(app.operatingSystem().empty());
    EXPECT_FALSE(app.deviceModel().empty());
}

TEST_F(App, DeviceIdentifierIsMadeOnceAndKept) {
    std::string first;
    {
        Application app(rt);
        first = app.deviceUniqueIdentifier();
        EXPECT_EQ(first.size(), 32u);
        EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
        EXPECT_EQ(app.deviceUniqueIdentifier(), first);
    }
    // A second Application on the same data folder finds the same identifier, while one with
    // another folder gets a different one: the identifier belongs to the folder.
    Application again(rt);
    EXPECT_EQ(again.deviceUniqueIdentifier(), first);
    TempDir other;
    Runtime r2({.echoLog = false});
    r2.settings().useEnvironment(false);
    r2.settings().set("app.data-dir", other.path());
    EXPECT_NE(Application(r2).deviceUniqueIdentifier(), first);
}

TEST_F(App, SystemLanguageFromTheLocale) {
    struct Case {
        const char* locale;
        const char* name;
    };
    // For Chinese the region decides between the two scripts. The "C" locale and unknown codes
    // give "Unknown" and not a default language.
    const Case cases[] = {{"de_DE.UTF-8", "German"},
                          {"en_US", "English"},
                          {"zh_CN.UTF-8", "ChineseSimplified"},
                          {"zh_TW.UTF-8", "ChineseTraditional"},
                          {"pt_BR", "Portuguese"},
                          {"C", "Unknown"},
                          {"xx_YY", "Unknown"}};
    for (const auto& c : cases) {
        // LC_ALL takes precedence over the other locale variables, so setting it alone is enough
        // whatever the machine uses.
        ScopedEnv all("LC_ALL", c.locale);
        EXPECT_EQ(Application(rt).systemLanguage(), c.name) << c.locale;
    }
    // The setting outranks the locale, which by now is the machine's own again.
    rt.settings().set("app.language", "Japanese");
    EXPECT_EQ(Application(rt).systemLanguage(), "Japanese");
}

TEST_F(App, QuitAsksTheRuntimeToStop) {
    Application app(rt);
    EXPECT_FALSE(rt.quitRequested());
    app.Quit();
    EXPECT_TRUE(rt.quitRequested());
}
