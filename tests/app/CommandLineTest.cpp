#include "app/CommandLine.h"
#include "app/Desktop.h"

#include <gtest/gtest.h>

using sk::app::CommandLine;

TEST(CommandLine, ReadsTheHeadlessOptions) {
    std::string error;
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
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},     {"--frames", "-3"},    {"--size", "720"}, {"--size", "4x4"},
        {"--every", "0"}, {"--frame-time", "2"}, {"--wat"}};
    for (const auto& args : bad) {
        std::string error;
        CommandLine::parse(args, error);
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(TiltFromKeys, MovesSmoothlyAndReturnsToLevel) {
    sk::app::TiltFromKeys tilt;
    sk::Vec3 v{};
    for (int i = 0; i < 3; ++i) {
        v = tilt.step({1, 0}, 1.f / 60.f);
    }
    EXPECT_GT(v.x, 0.1f);
    EXPECT_LT(v.x, 0.6f); // no jump to full tilt
    for (int i = 0; i < 120; ++i) {
        v = tilt.step({1, 0}, 1.f / 60.f);
    }
    EXPECT_NEAR(v.x, 1.0f, 1e-3);
    for (int i = 0; i < 240; ++i) {
        v = tilt.step({0, 0}, 1.f / 60.f);
    }
    EXPECT_NEAR(v.x, 0.0f, 1e-3);
    EXPECT_NEAR(v.z, -1.0f, 1e-3); // level: lying flat, screen up
}
