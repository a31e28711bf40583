#pragma once
// Sets up the platform services of the browser build on a runtime, as installDesktopServices does on the
// desktop: Application, the localStorage preference store, Screen, Analytics (its lines in a capped
// localStorage log), the local social sign-in, and the HTTP (fetch) and analytics systems. The data
// folder (Application::dataPath(), in memory) is mirrored in localStorage; the front-end calls
// syncMirroredFolders() after every frame.

#include "platform/scene/Runtime.h"

namespace sk {

/// localStorage names the web services use.
struct WebStorageKeys {
    static constexpr const char* kPreferences = "skarvel.pref.";
    static constexpr const char* kDataFolder = "skarvel.data.";
    static constexpr const char* kAnalytics = "skarvel.analytics";
};

/// Analytics lines kept in localStorage (the newest).
constexpr int kWebAnalyticsLines = 500;

void installWebServices(Runtime& rt);

} // namespace sk
