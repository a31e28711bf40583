/*
 * Presses G through scripted input in a test engine that draws, and checks the PNG files and log
 * lines that takeScreenShot and the render system leave behind. A capture takes its frame at the
 * press, but the file is written off the main thread, so waitForCaptures() has to come before any
 * look at a file or at the log of a failure. File names carry the screen size and a number kept in
 * the preferences, which is why the data folder decides whether numbering goes on or starts again.
 */
#include "platform/input/ScriptedInput.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Texture.h"
#include "shell/PrefsKeys.h"
#include "shell/takeScreenShot.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sk;
namespace fs = std::filesystem;

namespace {
void pressG(sktest::TestEngine& e) {
    e->settings().set(PrefsKeys::kDeveloperKeys, "true");
    ScriptedInput in;
    // The key is set for the next frame, so the engine has to run after the source is attached;
    // developer keys are switched on first.
    in.at(e->time().frameCount + 1, "key", {"G"});
    e->setInputSource(&in);
    e.run(2);
    // The engine holds a pointer to the local `in`, so it must be detached before this function
    // returns.
    e->setInputSource(nullptr);
    e->system<RenderSystem>().waitForCaptures(); // the file is written off the main thread
}
} // namespace

TEST(ScreenShot, NumbersFilesAcrossRestartsAndAfterReset) {
    // Both engines use this one folder, so the second acts as a restart that finds the first one's
    // files and preferences.
    const std::string data = sktest::freshTempDir("shots");
    {
        sktest::TestEngine e({.width = 640, .height = 1136, .drawing = true, .dataDir = data.c_str()});
        e->createObject("shots").addComponent<takeScreenShot>();
        e.run(1);
        pressG(e);
        pressG(e);
        EXPECT_TRUE(fs::exists(data + "/ScreenShot-640X1136-0.png"));
        EXPECT_TRUE(fs::exists(data + "/ScreenShot-640X1136-1.png"));
        EXPECT_TRUE(e->log().contains("takenShot with 640X1136"));
    }
    {
        sktest::TestEngine e({.width = 640, .height = 1136, .drawing = true, .dataDir = data.c_str()});
        takeScreenShot& shot = e->createObject("shots").addComponent<takeScreenShot>();
        e.run(1);
        pressG(e);
        EXPECT_TRUE(fs::exists(data + "/ScreenShot-640X1136-2.png"));
        EXPECT_EQ(shot.resolution, "640X1136");
        // Clearing the preferences also clears the number, so the next press writes file 0 over
        // the old one and leaves the counter at 1.
        PrefsKeys::store(*e).DeleteAll();
        const auto before = fs::last_write_time(data + "/ScreenShot-640X1136-0.png");
        pressG(e);
        EXPECT_EQ(PrefsKeys::number.get(PrefsKeys::store(*e)), 1);
        // Equal times are accepted because the file system's clock may be too coarse to separate
        // two quick writes.
        EXPECT_GE(fs::last_write_time(data + "/ScreenShot-640X1136-0.png"), before);
    }
}

TEST(ScreenShot, ReadsTheSizeTheScreenReportsNow) {
    sktest::TestEngine e({.width = 450, .height = 800, .drawing = true});
    e->createObject("shots").addComponent<takeScreenShot>();
    e.run(1);
    pressG(e);
    // The 640 x 1136 request takes effect later; the file carries the size at the moment of the press.
    EXPECT_TRUE(fs::exists(e.dataDir + "/ScreenShot-450X800-0.png"));
}

TEST(ScreenShot, SavesTheFrameOfThePressWhileLaterFramesGoOnAndLogsAFailureLater) {
    sktest::TestEngine e({.width = 64, .height = 48, .drawing = true});
    Camera& cam = e->createObject("cam").addComponent<Camera>();
    cam.backgroundColor = Color::rgb8(200, 10, 10);
    e->createObject("shots").addComponent<takeScreenShot>();
    e->settings().set(PrefsKeys::kDeveloperKeys, "true");
    e.run(1);
    ScriptedInput in;
    in.at(e->time().frameCount + 1, "key", {"G"});
    e->setInputSource(&in);
    // One frame runs, the one with the press; the colour changes only after it.
    e.run(1);
    e->setInputSource(nullptr);
    // The frames after the press look different; the file must hold the frame of the press.
    cam.backgroundColor = Color::rgb8(10, 10, 200);
    e.run(3);
    RenderSystem& render = e->system<RenderSystem>();
    render.waitForCaptures();
    const auto shot = Texture::loadPng(e.dataDir + "/ScreenShot-64X48-0.png");
    EXPECT_EQ(shot->pixel(10, 10), Color::rgb8(200, 10, 10));
    EXPECT_EQ(render.framebuffer().pixel(10, 10), Color::rgb8(10, 10, 200));

    // A folder that cannot be written: the frame goes on, the failure is logged on the main thread.
    EXPECT_TRUE(render.capturePngLater(e.dataDir + "/no-such-folder/shot.png"));
    // The request was accepted although the write must fail; the message reaches the log only when
    // waitForCaptures() collects the result.
    EXPECT_FALSE(e->log().contains("could not write"));
    render.waitForCaptures();
    EXPECT_TRUE(e->log().contains("screenshot: could not write " + e.dataDir + "/no-such-folder/shot.png"));
}
