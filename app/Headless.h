#pragma once
// The headless front-end: no window and no sound device; fixed frame time, scripted input, PNG frames
// and a WAV of the mix on request, and a one-line summary at the end.

#include "app/CommandLine.h"
#include "platform/scene/Runtime.h"

namespace sk::app {

/// Runs the app headless; returns the process exit code.
int runHeadless(Runtime& rt, const CommandLine& cl);

} // namespace sk::app
