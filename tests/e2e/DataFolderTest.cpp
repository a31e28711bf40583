// Files the app makes in its data folder are for their owner only, even when the folder named by
// app.data-dir already exists and others may list it.

#include "platform/render/RenderSystem.h"
#include "platform/services/PreferenceStore.h"
#include "scenes/Tarrowind.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    // Zeroed so that if stat fails the result is mode 0, which matches neither 0600 nor 0700 and
    // fails the comparison.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(DataFolder, FilesAreMadeForTheOwnerOnly) {
    const mode_t before = ::umask(022); // a common umask: new files 0644 unless the app says otherwise
    const std::string shared = sktest::freshTempDir("shared");
    ::chmod(shared.c_str(), 0755);
    // The existing folder goes first, so its walk is over before the second pass adds new/skarvel
    // inside it.
    for (const std::string& dataDir : {shared, shared + "/new/skarvel"}) {
        SCOPED_TRACE(dataDir);
        {
            // The engine lives only in this inner block, so the checks below see the folder as it
            // stands after shutdown.
            sktest::TestEngine engine(
                {.width = 90, .height = 160, .drawing = true, .dataDir = dataDir.c_str()});
            sk::registerTarrowind(*engine);
            engine->loadSceneNow(std::string(sk::kTarrowindScene));
            engine.run(30);
            engine->service<sk::PreferenceStore>().SetInt("bestScore", 5);
            auto& render = engine->system<sk::RenderSystem>();
            EXPECT_TRUE(render.capturePngLater(dataDir + "/ScreenShot-90X160-0.png"));
            // The capture is only queued above; without this wait the PNG might not be written
            // yet.
            render.waitForCaptures();
        }
        EXPECT_TRUE(fs::exists(dataDir + "/prefs.sqlite"));
        EXPECT_TRUE(fs::exists(dataDir + "/device.log"));
        EXPECT_TRUE(fs::exists(dataDir + "/ScreenShot-90X160-0.png"));
        int files = 0;
        // The walk yields what lies below dataDir, not dataDir itself, so the 0755 set on the
        // shared folder is not compared.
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
    // Neither walk covers this parent: the first ran before it existed, the second starts beneath
    // it.
    EXPECT_EQ(modeOf(shared + "/new"), 0700u);
    ::umask(before);
    fs::remove_all(shared);
}

} // namespace
