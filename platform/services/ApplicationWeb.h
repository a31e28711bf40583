#pragma once
// What the application asks of the browser in the web build (Application.cpp calls these there):
// opening an address in a new tab and describing the browser and the system it runs on.

#include <string>

namespace sk {

/// Opens the address in a new tab (without giving the new page a handle on this one). False when the
/// browser blocked it.
bool webOpenUrl(const std::string& url);
/// The system and browser from the user agent, as "<system> / <browser> <version>".
std::string webOperatingSystem();
/// The kind of device the browser reports ("Mobile", "Desktop"...) with its platform text.
std::string webDeviceModel();

} // namespace sk
