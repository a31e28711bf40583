#pragma once
// What Application asks of the system it runs on. One implementation per build, chosen by
// platform/services/CMakeLists.txt: ApplicationDesktop.cpp (a desktop system: the xdg-open launcher,
// uname, /etc/os-release, DMI) and ApplicationWeb.cpp (the browser).

#include "platform/core/DeviceLog.h"
#include "platform/services/Application.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace sk {

/// Hands a checked web address to the system's browser; false, with a line in the log, when it could
/// not. A launcher process it starts is added to `launchers`.
bool hostOpenUrl(const std::string& url, DeviceLog& log, std::vector<pid_t>& launchers);
/// Collects the launcher processes that have ended and drops them from `launchers`.
void hostReapLaunchers(std::vector<pid_t>& launchers);
RuntimePlatform hostPlatform();
/// Starts gathering what the system gives only later (the browser's detailed user agent data), so that
/// it is there when the identity is read.
void hostPrepareIdentity();
std::string hostOperatingSystem();
std::string hostDeviceModel();

/// The first line of a text file without its trailing white space; empty when it cannot be read.
std::string readFirstLine(const char* path);

} // namespace sk
