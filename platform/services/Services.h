#pragma once
// Sets up the desktop platform services on a runtime: Application, the SQLite preference store at
// <data folder>/prefs.sqlite, Screen, Analytics, the local social sign-in, and the HTTP and analytics
// systems.

#include "platform/scene/Runtime.h"

namespace sk {

void installDesktopServices(Runtime& rt);

} // namespace sk
