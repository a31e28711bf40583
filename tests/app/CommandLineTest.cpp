/*
 * Checks the two gates that text from a launch passes through: the parser that turns arguments
 * into fields, and the check that refuses settings with unusable values. Both report by a string
 * that stays empty on success, so a test reads that string first and then the fields or the
 * offending name in it. The tables pair values just inside a limit with values just past it. The
 * last test covers how the launch seed is picked from the parsed options and the kind of run.
 */
#include "app/CommandLine.h"
#include "app/Desktop.h"
#include "platform/core/Settings.h"

#include <gtest/gtest.h>

using sk::app::CommandLine;

TEST(CommandLine, ReadsTheHeadlessOptions) {
    std::string error;
    // Every option gets a different value, so a value stored in the wrong field fails the test. In
    // the size, the number before the x is the width.
    CommandLine c = CommandLine::parse({"--headless", "--frames", "120", "--frame-time", "0.02", "--input",
                                        "run.txt", "--capture", "out", "--every", "30", "--audio-out",
                                        "mix.wav", "--seed", "7", "--size", "720x1280"},
                                       error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(c.headless);
    EXPECT_EQ(c.frames, 120);
    EXPECT_FLOAT_EQ(c.frameTime, 0.02f);
    EXPECT_EQ(c.inputScript, "run.txt");
    EXPECT_EQ(c.captureDir, "out");
    EXPECT_EQ(c.captureEvery, 30);
    EXPECT_EQ(c.audioOut, "mix.wav");
    EXPECT_EQ(c.seed, 7u);
    EXPECT_EQ(c.width, 720);
    EXPECT_EQ(c.height, 1280);
}

TEST(CommandLine, BadArgumentsAreNamed) {
    // The refused forms are a missing or empty value, a sign or space out of place, trailing
    // characters and numbers out of range. 4294967296 is 2^32, whose low 32 bits are all zero, and
    // 2147483648 is one more than a 32-bit int holds. "nan" needs its own row because it compares
    // false with any bound, so a plain range test can let it through.
    const std::vector<std::vector<std::string>> bad = {{"--frames"},
                                                       {"--frames", "-3"},
                                                       {"--frames", "99999999999999999999"}, // would saturate
                                                       {"--frames", "12x"},
                                                       {"--frames", " 12"},
                                                       {"--size", "720"},
                                                       {"--size", "4x4"},
                                                       {"--size", "4294967296x720"},
                                                       {"--every", "0"},
                                                       {"--every", "4294967296"}, // would wrap to 0 in an int
                                                       {"--every", "2147483648"},
                                                       {"--every", ""},
                                                       {"--frame-time", "2"},
                                                       {"--frame-time", "0.01s"},
                                                       {"--frame-time", "nan"},
                                                       {"--seed", "-1"},
                                                       {"--seed", "18446744073709551616"},
                                                       {"--seed", "7 "},
                                                       {"--wat"}};
    for (const auto& args : bad) {
        std::string error;
        CommandLine::parse(args, error);
        // Some rows hold the option alone, so the size is tested before args[1] is read.
        EXPECT_FALSE(error.empty()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(error.find(args[0]), std::string::npos) << error; // the message names the option
    }
}

TEST(CommandLine, NumbersAtTheirLimitsAreTaken) {
    std::string error;
    // Zero frames is a valid count although zero for --every is refused. The seed is 2^64 - 1,
    // which only an unsigned 64-bit parse can take, and a leading plus sign is allowed.
    CommandLine c = CommandLine::parse({"--every", "1000000", "--frames", "0", "--seed",
                                        "18446744073709551615", "--size", "16x8192", "--frame-time", "+0.5"},
                                       error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(c.captureEvery, 1000000);
    EXPECT_EQ(c.frames, 0);
    EXPECT_EQ(c.seed, 18446744073709551615u);
    EXPECT_EQ(c.width, 16);
    EXPECT_EQ(c.height, 8192);
    EXPECT_FLOAT_EQ(c.frameTime, 0.5f);
}

TEST(CommandLine, SettingsWithBadNumbersAreRefused) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    };
    // Limits come in pairs: 67108864 passes and 67108865 fails; art.seed stops at 2^32 - 1, unlike
    // the 64-bit --seed. 1e400 is beyond the range of a double. The text setting shows that a
    // value is judged by its setting's type.
    const Case cases[] = {
        {"http.timeout-ms", "30000", true},
        {"http.timeout-ms", "0", false},
        {"http.timeout-ms", "-5", false},
        {"http.timeout-ms", "9223372036854775808", false},
        {"http.timeout-ms", "30s", false},
        {"http.max-reply-bytes", "67108864", true},
        {"http.max-reply-bytes", "67108865", false},
        {"art.seed", "4294967295", true},
        {"art.seed", "4294967296", false},
        {"unitsdk.init-delay", "0.25", true},
        {"unitsdk.init-delay", "1e400", false},
        {"unitsdk.init-delay", "inf", false},
        {"unitsdk.init-delay", "-1", false},
        {"social.fail", "yes", true},
        {"social.fail", "2", false},
        {"adconfig.base-url", "not a number, and not meant to be", true},
        // The sandbox SDKs' settings, for every id and for one.
        {"unitsdk.latency", "abc", false},
        {"unitsdk.latency", "0.75", true},
        {"unitsdk.unit.rewardedVideo.latency", "nan", false},
        {"unitsdk.unit.rewardedVideo.latency", "2", true},
        {"unitsdk.unit.rewardedVideo.format", "rewarded", true},
        {"zonesdk.zone.z1.reward-amount", "1.5", false},
        {"placementsdk.placement.p1.duration", "-3", false},
        {"unitsdk.fill", "maybe", false},
    };
    for (const Case& c : cases) {
        // A new Settings for each row keeps an earlier bad value from failing a later good one,
        // and with the environment off the result depends on the row alone.
        sk::Settings s;
        s.useEnvironment(false);
        s.set(c.name, c.value);
        const std::string error = sk::app::checkSettings(s);
        EXPECT_EQ(error.empty(), c.ok) << c.name << "=" << c.value << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
            EXPECT_NE(error.find(c.value), std::string::npos) << error;
        }
    }
}

TEST(CommandLine, AWindowPlaysAFreshRoadUnlessASeedIsGiven) {
    std::string error;
    const CommandLine none = CommandLine::parse({}, error);
    EXPECT_EQ(none.launchSeed(true), 1u); // headless: the scripted runs and their stored hashes stay
    // Both draws come from the same const object, so a seed remembered after the first call would
    // fail here.
    const uint64_t a = none.launchSeed(false), b = none.launchSeed(false);
    EXPECT_NE(a, b); // two launches, two roads (64 bits of entropy each)
    EXPECT_NE(a, 0u);
    const CommandLine given = CommandLine::parse({"--seed", "42"}, error);
    // A given seed wins in both modes, so a windowed run can be repeated too.
    EXPECT_EQ(given.launchSeed(false), 42u);
    EXPECT_EQ(given.launchSeed(true), 42u);
    const CommandLine replay = CommandLine::parse({"--replay", "run.skreplay"}, error);
    EXPECT_EQ(replay.replayFile, "run.skreplay");
    EXPECT_TRUE(error.empty()) << error;
}
