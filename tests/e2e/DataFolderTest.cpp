// Files the app makes in its data folder are for their owner only, even when the folder named by
// app.data-dir already exists and others may list it.

#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#include "platform/services/PreferenceStore.h"
#include "scenes/Tarrowind.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Masks off the file type and special bits, so a regular file whose st_mode is 0100600 compares as
// plain 0600. stat follows symbolic links, so a link reports its target's mode.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(DataFolder, FilesAreMadeForTheOwnerOnly) {
    // The umask belongs to the whole process, so the old one is put back at the end. Under a
    // stricter one such as 077, new files would come out 0600 by themselves and the checks would
    // prove nothing.
    const mode_t before = ::umask(022); // a common umask: new files 0644 unless the app says otherwise
    const std::string shared = sktest::freshTempDir("shared");
    ::chmod(shared.c_str(), 0755);
    // The first pass uses a folder that already exists with mode 0755; the second names two nested
    // levels that do not exist yet, so they have to be created during the launch.
    for (const std::string& dataDir : {shared, shared + "/new/skarvel"}) {
        SCOPED_TRACE(dataDir);
        {
            // The engine lives only in this inner block, so the modes are read after it has been
            // destroyed.
            sktest::TestEngine engine(
                {.width = 90, .height = 160, .drawing = true, .dataDir = dataDir.c_str()});
            sk::registerTarrowind(*engine);
            engine->loadSceneNow(std::string(sk::kTarrowindScene));
            engine.run(30);
            engine->service<sk::PreferenceStore>().SetInt("bestScore", 5);
            auto& render = engine->system<sk::RenderSystem>();
            EXPECT_TRUE(render.capturePngLater(dataDir + "/ScreenShot-90X160-0.png"));
            // The capture is finished later than the call that asks for it; without this wait the
            // file might not be there to check.
            render.waitForCaptures();
        }
        EXPECT_TRUE(fs::exists(dataDir + "/prefs.sqlite"));
        EXPECT_TRUE(fs::exists(dataDir + "/device.log"));
        EXPECT_TRUE(fs::exists(dataDir + "/ScreenShot-90X160-0.png"));
        int files = 0;
        // The walk yields what lies below dataDir, not dataDir itself, so the 0755 set on the
        // shared folder is not held against the 0700 check.
        for (const auto& entry : fs::recursive_directory_iterator(dataDir)) {
            if (entry.is_regular_file()) {
                ++files;
                EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
            } else if (entry.is_directory()) {
                EXPECT_EQ(modeOf(entry.path()), 0700u) << entry.path();
            }
        }
        EXPECT_GE(files, 2);
    }
    // The second walk starts below this intermediate folder and never visits it, so its mode is
    // checked here.
    EXPECT_EQ(modeOf(shared + "/new"), 0700u);
    ::umask(before);
    fs::remove_all(shared);
}

TEST(DataFolder, WhatAnOlderVersionLeftReadableByOthersIsMadeOwnerOnlyAndLogged) {
    // The game's own data folder (XDG_DATA_HOME/skarvel) and its files are tightened; in a folder the
    // player named, only the game's files are, never the folder or the player's other files.
    const std::string home = sktest::freshTempDir("xdg");
    const std::string own = home + "/skarvel";
    const std::string named = sktest::freshTempDir("named");
    for (const std::string& dir : {own, named}) {
        fs::create_directories(dir + "/asset-cache");
        // Every file starts at 0644, set by chmod so that the umask has no say; notes.txt is the
        // control that must stay that way.
        for (const char* f : {"/prefs.sqlite", "/analytics.jsonl", "/notes.txt", "/asset-cache/art.bin"}) {
            std::ofstream(dir + f) << "x";
            ::chmod((dir + f).c_str(), 0644);
        }
        ::chmod(dir.c_str(), 0755);
        ::chmod((dir + "/asset-cache").c_str(), 0755);
    }
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
    // tells an unset variable from an empty one.
    const std::string saved = before ? before : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    for (const std::string& dir : {own, named}) {
        SCOPED_TRACE(dir);
        sk::Runtime rt({.echoLog = false});
        rt.settings().useEnvironment(false);
        // Without the setting, the path has to come from XDG_DATA_HOME.
        if (dir == named) {
            rt.settings().set("app.data-dir", dir);
        }
        // Nothing else runs before the checks, so constructing this object must already have
        // tightened the modes.
        const sk::Application app(rt);
        ASSERT_EQ(app.dataPath(), dir);
        EXPECT_EQ(modeOf(dir + "/prefs.sqlite"), 0600u);
        EXPECT_EQ(modeOf(dir + "/analytics.jsonl"), 0600u);
        EXPECT_EQ(modeOf(dir + "/asset-cache"), 0700u);
        EXPECT_EQ(modeOf(dir + "/asset-cache/art.bin"), 0600u);
        EXPECT_EQ(modeOf(dir + "/notes.txt"), 0644u) << "not a file of the game";
        EXPECT_EQ(modeOf(dir), dir == own ? 0700u : 0755u);
        EXPECT_TRUE(rt.log().contains("data folder: made owner-only prefs.sqlite: 0644 -> 0600"));
    }
    if (before) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(home);
    fs::remove_all(named);
}

} // namespace
