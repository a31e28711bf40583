#pragma once
// The one-line summary a headless run prints at its end.

#include "platform/scene/Runtime.h"

#include <string>

namespace sk::app {

std::string summaryLine(Runtime& rt, int64_t frames, int captured);

} // namespace sk::app
