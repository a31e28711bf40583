/*
 * Derives the data folder from the location of the running executable, stores it as
 * app.assets-dir, and resolves relative file names against it. useAssetFolder has to run first, or
 * the setting has to be given, for resolveAsset to have a folder to fall back on.
 */
#include "app/AssetFolder.h"

#include <filesystem>
#include <system_error>

#ifndef SKARVEL_INSTALLED_ASSET_DIR
#define SKARVEL_INSTALLED_ASSET_DIR "/usr/local/share/skarvel"
#endif

namespace sk::app {

namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& p) {
    // The error_code overload does not throw, so a path that is absent or cannot be examined
    // simply counts as no folder.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

} // namespace

std::string programPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string findAssetFolder(const std::string& program, const std::string& builtFor) {
    if (!program.empty()) {
        const fs::path folder = fs::path(program).parent_path();
        for (const fs::path& candidate : {folder / ".." / "share" / "skarvel", folder / ".." / "assets"}) {
            if (isFolder(candidate)) {
                // The ".." is removed from the text: for /opt/bin/skarvel the first candidate
                // becomes /opt/share/skarvel.
                return candidate.lexically_normal().string();
            }
        }
    }
    return isFolder(builtFor) ? builtFor : std::string();
}

void useAssetFolder(Settings& settings) {
    if (!settings.has("app.assets-dir")) {
        const std::string folder = findAssetFolder(programPath(), SKARVEL_INSTALLED_ASSET_DIR);
        if (!folder.empty()) {
            settings.set("app.assets-dir", folder);
        }
    }
}

std::string resolveAsset(const Settings& settings, const std::string& path) {
    std::error_code ec;
    if (path.empty() || fs::path(path).is_absolute() || fs::exists(path, ec)) {
        return path;
    }
    const std::string folder = settings.get("app.assets-dir");
    if (folder.empty()) {
        return path;
    }
    const fs::path inside = fs::path(folder) / path;
    // When neither place has the file, the name comes back unchanged.
    return fs::exists(inside, ec) ? inside.string() : path;
}

} // namespace sk::app
