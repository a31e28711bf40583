/*
 * Exercises the lookup of settings and the registry that declares them. The tables below are
 * registered under test names, and each test builds its own Settings, feeds it through set(),
 * parseArgs() or environment variables, and reads values back or asks checkGiven() for a
 * complaint. Two ways of handling bad input are pinned down: the typed getters quietly fall back
 * to the declared default, while checkGiven() describes the problem. Registry and environment are
 * shared by the whole process, so tests switch the environment off or unset what they set.
 */
#include "platform/core/Settings.h"
#include "platform/core/SettingRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The defaults and ranges here are repeated in the expectations below, in the help text too, so
// changing one means changing both.
const sk::SettingDecl kTestSettings[] = {
    sk::settingText("test.only-default", "d", "a text with a default"),
    sk::settingText("test.layered", "d", "set from the environment and the command line"),
    sk::settingInt("test.n", "7", -100, 100, "a whole number"),
    sk::settingDecimal("test.d", "0.5", -50, 50, "a decimal"),
    sk::settingBool("test.b", true, "a switch").fromAddress(),
    sk::settingText("test.address", "", "no default"),
};
SK_DECLARE_SETTINGS(kTestSettings);
// One key declared per id answers to two kinds of name: testsdk.latency for the family and
// testsdk.unit.<id>.latency for a single id.
const sk::SettingDecl kTestKeys[] = {
    sk::settingDecimal("latency", "0.5", 0, 10, "seconds a load takes").fromAddress(),
};
SK_DECLARE_SETTINGS_PER_ID("testsdk.", "unit.", kTestKeys);

TEST(Settings, CommandLineBeatsEnvironmentBeatsTheDeclaredDefault) {
    sk::Settings s;
    EXPECT_EQ(s.get("test.only-default"), "d");
    ::setenv("SKARVEL_TEST_LAYERED", "env", 1);
    // The variable was set after s was built, so the environment is consulted on reading and not
    // copied at construction.
    EXPECT_EQ(s.get("test.layered"), "env");
    const char* argv[] = {"prog", "--set", "test.layered=cli", "--frames", "5", "--set=test.n=1"};
    auto rest = s.parseArgs(6, argv);
    EXPECT_EQ(s.get("test.layered"), "cli");
    EXPECT_EQ(s.getInt("test.n"), 1);
    // Both spellings, "--set name=value" and "--set=name=value", are consumed and the program name
    // is dropped, which leaves "--frames" and "5" for the caller.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], "--frames");
    s.useEnvironment(false);
    EXPECT_FALSE(s.has("test.address"));
    EXPECT_FALSE(s.given("test.only-default").has_value()); // a default is not a given value
    ::unsetenv("SKARVEL_TEST_LAYERED");
}

TEST(Settings, MalformedNumbersFallBackToTheDeclaredDefault) {
    sk::Settings s;
    // Keeps a SKARVEL_TEST_* variable in the developer's shell from changing the defaults expected
    // here.
    s.useEnvironment(false);
    EXPECT_EQ(s.getInt("test.n"), 7);
    EXPECT_EQ(s.getDouble("test.d"), 0.5);
    EXPECT_TRUE(s.getBool("test.b"));
    s.set("test.n", "12x");
    s.set("test.b", "maybe");
    EXPECT_EQ(s.getInt("test.n"), 7);
    EXPECT_TRUE(s.getBool("test.b"));
    s.set("test.n", "-3");
    EXPECT_EQ(s.getInt("test.n"), -3);
    // The value before the first bad one is a valid -3, so getting 7 shows that a malformed value
    // yields the default, not the last good value.
    for (const char* bad : {"99999999999999999999", " 3", "3 ", "", "0x10"}) {
        s.set("test.n", bad);
        EXPECT_EQ(s.getInt("test.n"), 7) << '"' << bad << '"'; // no saturation, no partial read
    }
    // The C library's strtod would take these spellings, as not-a-number, infinity, an overflow, a
    // skipped blank and hexadecimal 8, so the parser has to be stricter than that.
    for (const char* bad : {"nan", "inf", "1e999", " 1", "0x1p3"}) {
        s.set("test.d", bad);
        EXPECT_EQ(s.getDouble("test.d"), 0.5) << '"' << bad << '"';
    }
    s.set("test.d", "-2.5e1");
    EXPECT_EQ(s.getDouble("test.d"), -25.0);
    // Dot and dash both turn into an underscore, so two names differing only in those would share
    // one variable.
    EXPECT_EQ(sk::Settings::envName("adconfig.base-url"), "SKARVEL_ADCONFIG_BASE_URL");
}

TEST(SettingRegistry, GivenValuesAreCheckedAgainstTheirDeclaration) {
    struct Case {
        const char* name;
        const char* value;
        const char* problem; // a part of the message, or "" when the value is taken
    };
    // Bounds are inclusive: 100 and -50 are taken, 101 and 50.01 are refused.
    const Case cases[] = {
        {"test.n", "100", ""},
        {"test.n", "101", "must be a whole number from -100 to 100"},
        {"test.n", "1.5", "must be a whole number"},
        {"test.d", "-50", ""},
        {"test.d", "50.01", "must be a number from -50 to 50"},
        {"test.b", "off", ""},
        {"test.b", "2", "must be 1, 0, true, false"},
        {"test.address", "anything at all", ""},
        {"testsdk.latency", "nan", "must be a number from 0 to 10"},
        {"testsdk.unit.Rewarded_Android.latency", "2", ""},
        {"testsdk.unit.a.b.latency", "11", "setting testsdk.unit.a.b.latency"},  // an id may hold dots
        {"testsdk.unit..latency", "1", "unknown setting testsdk.unit..latency"}, // but is not empty
        {"test.layerd", "x", "unknown setting test.layerd (from --set); the nearest known: test.layered"},
    };
    for (const Case& c : cases) {
        sk::Settings s;
        s.useEnvironment(false);
        s.set(c.name, c.value);
        const std::string error = s.checkGiven();
        // Searching for an empty string succeeds in any message, so accepted values need this
        // separate check that there is no message at all.
        if (c.problem[0] == '\0') {
            EXPECT_EQ(error, "") << c.name << "=" << c.value;
        } else {
            EXPECT_NE(error.find(c.problem), std::string::npos) << c.name << "=" << c.value << ": " << error;
        }
    }
}

TEST(SettingRegistry, TheEnvironmentIsCheckedForDeclaredNamesOnly) {
    sk::Settings s;
    ::setenv("SKARVEL_TEST_N", "1000", 1);
    ::setenv("SKARVEL_TEST_NO_SUCH_SETTING", "1", 1); // the build and the test scripts keep their own
    // Of the two variables only the declared one is reported. An unknown name is an error when it
    // comes from --set, but not when it comes from the environment.
    const std::string error = s.checkGiven();
    EXPECT_NE(error.find("setting test.n (from SKARVEL_TEST_N) must be"), std::string::npos) << error;
    ::setenv("SKARVEL_TEST_N", "10", 1);
    // The same Settings object sees the corrected variable, so the earlier complaint is not
    // remembered.
    EXPECT_EQ(s.checkGiven(), "");
    EXPECT_EQ(s.getInt("test.n"), 10);
    ::unsetenv("SKARVEL_TEST_N");
    ::unsetenv("SKARVEL_TEST_NO_SUCH_SETTING");
}

TEST(SettingRegistry, PerIdSettingsFallBackToTheFamilyAndDescribeThemselves) {
    const sk::SettingDecl* every = sk::SettingRegistry::find("testsdk.latency");
    // The id x is registered nowhere; the lookup matches the name against the pattern and returns
    // the declaration named with "*".
    const sk::SettingDecl* one = sk::SettingRegistry::find("testsdk.unit.x.latency");
    ASSERT_TRUE(every && one);
    EXPECT_EQ(every->defaultValue, "0.5");
    EXPECT_EQ(one->defaultValue, "") << "one id has no default of its own: it falls back to the family";
    EXPECT_TRUE(one->settableFromAddress);
    EXPECT_EQ(one->name, "testsdk.unit.*.latency");
    const std::string help = sk::SettingRegistry::helpText();
    EXPECT_NE(help.find("  test.n (int -100..100, default 7)\n      a whole number\n"), std::string::npos)
        << help;
    EXPECT_NE(help.find("  test.b (bool, default true, page address too)"), std::string::npos) << help;
    EXPECT_NE(help.find("testsdk.unit.*.latency (decimal 0..10, no default, page address too)"),
              std::string::npos);
}

TEST(SettingRegistry, ReadsOfUndeclaredNamesAndDoubleDeclarationsAreNoted) {
    // The list of undeclared reads is process-wide. It is emptied first because the comparison
    // below is exact, and again afterwards so the deliberate read does not linger.
    sk::SettingRegistry::clearUndeclaredReads();
    sk::Settings s;
    s.useEnvironment(false);
    EXPECT_EQ(s.get("test.never-declared"), "");
    EXPECT_EQ(s.getInt("test.n"), 7);
    EXPECT_EQ(sk::SettingRegistry::undeclaredReads(), std::vector<std::string>{"test.never-declared"});
    sk::SettingRegistry::clearUndeclaredReads();

    // Wrong twice over: the name is taken, and the default 8 lies outside 0..1. The table is local
    // to this test while the registry lives on, so the registry must not keep pointers into it.
    const sk::SettingDecl again[] = {sk::settingInt("test.n", "8", 0, 1, "again, with a bad default")};
    sk::SettingRegistry::declareCopies(again);
    const std::vector<std::string> problems = sk::SettingRegistry::problems();
    EXPECT_TRUE(std::count(problems.begin(), problems.end(), "setting 'test.n' is declared twice"))
        << problems.size();
    EXPECT_EQ(s.getInt("test.n"), 7) << "the first declaration stands";
}

} // namespace
