#include "platform/input/ScriptedInput.h"
#include "shell/PrefsKeys.h"
#include "shell/takeScreenShot.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sk;
namespace fs = std::filesystem;

namespace {
void pressG(sktest::TestEngine& e) {
    ScriptedInput in;
    in.at(e->time().frameCount + 1, "key", {"G"});
    e->setInputSource(&in);
    e.run(2);
    e->setInputSource(nullptr);
}
} // namespace

TEST(ScreenShot, NumbersFilesAcrossRestartsAndAfterReset) {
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
        PrefsKeys::store(*e).DeleteAll();
        const auto before = fs::last_write_time(data + "/ScreenShot-640X1136-0.png");
        pressG(e);
        EXPECT_EQ(PrefsKeys::number.get(PrefsKeys::store(*e)), 1);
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
