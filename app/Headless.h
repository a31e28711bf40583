#pragma once
// The headless front-end: no window and no sound device; fixed frame time, scripted input, PNG frames
// and a WAV of the mix on request, and a one-line summary at the end.

#include "app/CommandLine.h"
#include "platform/scene/Runtime.h"

#include <cstdint>
#include <string>

namespace sk::app {

/// Runs the app headless; returns the process exit code.
int runHeadless(Runtime& rt, const CommandLine& cl);

/// Makes the folder --capture names; false (with a line on stderr) when it cannot be made.
bool makeCaptureFolder(const std::string& dir);
/// Writes the framebuffer as `dir`/frame-NNNNNN.png for game frame `frame`.
bool captureFrame(Runtime& rt, const std::string& dir, int64_t frame);

} // namespace sk::app
