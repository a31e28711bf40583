// The desktop activity's sign-in and leaderboard files as a hostile or damaged disk leaves them: the
// input's first byte picks the file, the rest is its content. Reading never crashes, and two readings
// of the same files agree.

#include "platform/core/DeviceLog.h"
#include "platform/jni/DesktopActivity.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string folder = [] {
        auto dir =
            std::filesystem::temp_directory_path() / ("skarvel-fuzz-activity-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    if (size == 0) {
        return 0;
    }
    const bool leaderboard = data[0] & 1;
    const std::string name(leaderboard ? sk::DesktopActivity::kLeaderboardFile
                                       : sk::DesktopActivity::kSignInFile);
    std::filesystem::remove(folder + "/" + std::string(sk::DesktopActivity::kLeaderboardFile));
    std::filesystem::remove(folder + "/" + std::string(sk::DesktopActivity::kSignInFile));
    {
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    sk::DeviceLog log;
    log.setEcho(false);
    sk::DesktopActivity first(folder, log);
    sk::DesktopActivity second(folder, log);
    if (first.signedIn() != second.signedIn() ||
        !(first.leaderboardEntries() == second.leaderboardEntries())) {
        std::abort();
    }
    return 0;
}
