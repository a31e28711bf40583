#pragma once
// `skarvel --replay FILE`: plays a recorded run again. Headless it plays as fast as it can without
// drawing (or drawing the frames --capture asks for) and prints one line: "replay: score S, frames F,
// world hash H: matches the recording" (exit 0) or "... differs from frame K on: <what>" (exit 1); a
// file that cannot be read or played gets one line on stderr and exit 2. In a window it shows the run in
// real time, with its sound.

#include "app/CommandLine.h"

namespace sk::app {

/// Returns the process exit code.
int runReplay(const CommandLine& cl, bool headless);

} // namespace sk::app
