// The asset folder found relative to the program, installed or in a build folder, and files named on
// the command line found in it.

#include "app/AssetFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace sk;
namespace fs = std::filesystem;

namespace {

// Gives a test its own temporary directory tree under root, so lookups run against real folders
// without touching an installed copy.
class AssetFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template must sit in a writable buffer.
        // The finished path is then in base, and root takes it only after the call has succeeded.
        std::string base = fs::temp_directory_path().string() + "/skarvel-assets-XXXXXX";
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        root = base;
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void makeFolder(const std::string& relative) { fs::create_directories(root / relative); }

    fs::path root;
};

} // namespace

TEST_F(AssetFolderTest, FoundBesideTheProgramInstalledOrBuilt) {
    makeFolder("prefix/bin");
    makeFolder("prefix/share/skarvel");
    makeFolder("build/app");
    makeFolder("build/assets");
    makeFolder("elsewhere/bin");
    makeFolder("built-for");
    const std::string builtFor = (root / "built-for").string();
    // No skarvel program file is created, only folders, so the answer must come from the path
    // given. From prefix/bin/skarvel the expected folder is prefix/share/skarvel.
    EXPECT_EQ(app::findAssetFolder((root / "prefix/bin/skarvel").string(), builtFor),
              (root / "prefix/share/skarvel").string());
    EXPECT_EQ(app::findAssetFolder((root / "build/app/skarvel").string(), builtFor),
              (root / "build/assets").string());
    EXPECT_EQ(app::findAssetFolder((root / "elsewhere/bin/skarvel").string(), builtFor), builtFor)
        << "a program moved away from its files falls back to the prefix it was built for";
    // With neither a folder near the program nor the built-for one on disk, the result is an empty
    // string.
    EXPECT_EQ(app::findAssetFolder((root / "elsewhere/bin/skarvel").string(), (root / "missing").string()),
              "");
}

TEST_F(AssetFolderTest, NamedFilesAreFoundInTheAssetFolder) {
    makeFolder("share/skarvel/scripts");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before any lookup.
    std::ofstream(root / "share/skarvel/scripts/showcase.input") << "# script\n";
    std::ofstream(root / "here.input") << "# script\n";
    Settings settings;
    settings.useEnvironment(false);
    settings.set("app.assets-dir", (root / "share/skarvel").string());
    app::useAssetFolder(settings);
    EXPECT_EQ(settings.get("app.assets-dir"), (root / "share/skarvel").string()) << "a given folder is kept";

    // Pairs of name given and path expected. A relative name gains the asset folder in front,
    // while here.input lies outside that folder and its absolute path comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"scripts/showcase.input", (root / "share/skarvel/scripts/showcase.input").string()},
        {(root / "here.input").string(), (root / "here.input").string()},
        {"scripts/missing.input", "scripts/missing.input"}, // reported as the user named it
        {"", ""},
    };
    for (const auto& [named, found] : cases) {
        EXPECT_EQ(app::resolveAsset(settings, named), found) << named;
    }
}
