/*
 * Checks the order in which a setting's sources win, the refusal of malformed numbers, and the
 * roll-over of an oversized log file. Each test builds its own store or log, so the tests share no
 * object. What does reach outside them is the process environment and a temporary folder, which
 * the tests undo in their last lines.
 */
#include "platform/core/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Settings, CommandLineBeatsEnvironmentBeatsDefault) {
    sk::Settings s;
    EXPECT_EQ(s.get("test.only-default", "d"), "d");
    ::setenv("SKARVEL_TEST_LAYERED", "env", 1);
    EXPECT_EQ(s.get("test.layered", "d"), "env");
    const char* argv[] = {"prog", "--set", "test.layered=cli", "--frames", "5", "--set=other=1"};
    // Both spellings are consumed, "--set key=value" and "--set=key=value"; the second splits
    // again at the next '=', giving other = 1. The program name is dropped and the arguments left
    // over come back in order, here "--frames" and "5".
    auto rest = s.parseArgs(6, argv);
    EXPECT_EQ(s.get("test.layered", "d"), "cli");
    EXPECT_EQ(s.getInt("other", 0), 1);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], "--frames");
    s.useEnvironment(false);
    EXPECT_FALSE(s.has("test.unset"));
    ::unsetenv("SKARVEL_TEST_LAYERED");
}

TEST(Settings, MalformedNumbersFallBack) {
    sk::Settings s;
    s.useEnvironment(false);
    s.set("n", "12x");
    s.set("b", "maybe");
    EXPECT_EQ(s.getInt("n", 7), 7);
    EXPECT_TRUE(s.getBool("b", true));
    s.set("n", "-3");
    EXPECT_EQ(s.getInt("n", 7), -3);
    // Digits with anything around them count as malformed, so the result is the caller's 7 and not
    // a partly read 3 or a clamped maximum.
    for (const char* bad : {"99999999999999999999", " 3", "3 ", "", "0x10"}) {
        s.set("n", bad);
        EXPECT_EQ(s.getInt("n", 7), 7) << '"' << bad << '"'; // no saturation, no partial read
    }
    for (const char* bad : {"nan", "inf", "1e999", " 1", "0x1p3"}) {
        s.set("d", bad);
        EXPECT_EQ(s.getDouble("d", 0.5), 0.5) << '"' << bad << '"';
    }
    s.set("d", "-2.5e1");
    EXPECT_EQ(s.getDouble("d", 0.5), -25.0);
    EXPECT_EQ(sk::Settings::envName("adconfig.base-url"), "SKARVEL_ADCONFIG_BASE_URL");
}

#include "platform/core/DeviceLog.h"

#include <filesystem>
#include <fstream>

TEST(DeviceLog, WritesLinesToTheAttachedFileAndKeepsOneEarlierGeneration) {
    const auto dir = std::filesystem::temp_directory_path() / "skarvel-devicelog-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "device.log").string();
    {
        // The inner scope closes the stream, which flushes all the bytes before attachFile meets
        // the file.
        std::ofstream big(path);
        big << std::string(sk::DeviceLog::kMaxFileBytes + 10, 'x');
    }
    sk::DeviceLog log;
    log.setEcho(false);
    log.attachFile(path);
    log.write("first line");
    log.write("second line");
    EXPECT_TRUE(log.contains("second"));
    std::ifstream in(path);
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_EQ(a, "first line");
    EXPECT_EQ(b, "second line");
    // The old content moved to ".1" whole, ten bytes over the limit, and the new file starts
    // empty.
    EXPECT_EQ(std::filesystem::file_size(path + ".1"), sk::DeviceLog::kMaxFileBytes + 10);
    std::filesystem::remove_all(dir);
}
