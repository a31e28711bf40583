#pragma once
// Sets up the desktop platform services on a runtime: Application, the SQLite preference store at
// <data folder>/prefs.sqlite, Screen, Analytics, the local social sign-in, and the HTTP and analytics
// systems. installPlatformServices is what a front-end calls: the desktop's or the browser's set,
// whichever the build links.

#include "platform/scene/Runtime.h"

namespace sk {

void installDesktopServices(Runtime& rt);

/// The platform services of the build the program is made for: installDesktopServices here
/// (Services.cpp), installWebServices in the browser (ServicesWeb.cpp), each with the device log file
/// attached to <data folder>/device.log.
void installPlatformServices(Runtime& rt);

} // namespace sk
