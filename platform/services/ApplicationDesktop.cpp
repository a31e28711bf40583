// What Application asks of a desktop system: the browser through xdg-open, the system's name from uname
// and /etc/os-release, the machine's from its DMI data. The browser build uses ApplicationWeb.cpp.

#include "platform/services/ApplicationHost.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the system's address launcher as a child process and describes the machine as text. A
// launcher's pid goes into the caller's list when it starts and leaves it when a later
// non-blocking wait finds it ended, so the game never stops for a browser. The descriptions are
// put together from several sources, and a source that yields nothing is left out of the text.
extern char** environ;

namespace sk {

bool hostOpenUrl(const std::string& url, DeviceLog& log, std::vector<pid_t>& launchers) {
    // The address goes to the launcher as one argument, never through a shell.
    std::array<char*, 3> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The launcher reads from /dev/null, so it cannot take input from the terminal the game was
    // started in.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno. Zero means that the process
    // was started, not that a page was opened.
    if (rc != 0) {
        log.write(std::string("OpenURL: could not start xdg-open: ") + std::strerror(rc));
        return false;
    }
    launchers.push_back(pid);
    return true;
}

void hostReapLaunchers(std::vector<pid_t>& launchers) {
    for (auto it = launchers.begin(); it != launchers.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        // With WNOHANG waitpid gives 0 while the launcher runs, and the pid stays listed. ECHILD
        // means there is no such child left to wait for, so its pid is dropped too.
        if (r == *it || (r < 0 && errno == ECHILD)) {
            it = launchers.erase(it);
        } else {
            ++it;
        }
    }
}

RuntimePlatform hostPlatform() {
    return RuntimePlatform::Desktop;
}

void hostPrepareIdentity() {}

std::string hostOperatingSystem() {
    std::string os;
    utsname u{};
    if (::uname(&u) == 0) {
        os = std::string(u.sysname) + " " + u.release;
    }
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // The key with its equals sign is 12 characters long; PRETTY_NAME="Some Linux" yields
            // Some Linux once the quotes are cut.
            std::string name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
            }
            os += (os.empty() ? "" : " / ") + name;
            break;
        }
    }
    return os.empty() ? "Unknown" : os;
}

std::string hostDeviceModel() {
    std::string vendor = readFirstLine("/sys/class/dmi/id/sys_vendor");
    std::string product = readFirstLine("/sys/class/dmi/id/product_name");
    std::string model = vendor.empty() ? product : (product.empty() ? vendor : vendor + " " + product);
    if (!model.empty()) {
        return model;
    }
    utsname u{};
    return ::uname(&u) == 0 ? std::string("PC ") + u.machine : "PC";
}

} // namespace sk
