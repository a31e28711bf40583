#pragma once
// The desktop front-end: an SDL2 window in portrait whose framebuffer follows the window's pixel size,
// the mouse as the touch screen, the keyboard and a gamepad as the tilt sensor, Escape as the back key.
// It runs sixty game frames a second whatever the monitor's refresh (FramePacer), and the game's sleep
// time-out drives the system's screen saver (ScreenAwake).

#include "app/CommandLine.h"
#include "app/TiltFromKeys.h"
#include "platform/input/InputState.h"
#include "platform/scene/Runtime.h"
#include "platform/sdl/SdlLibrary.h"

namespace sk::app {

/// True when a display is there to open a window on.
bool displayAvailable();

class PauseScreen;

/// Hands the window's focus changes to the pause screen: losing the focus, being minimised or hidden
/// pauses; the focus back or the window restored lets a freeze outside a run go on. True when `e` was
/// one of them.
bool applyFocusEvent(const SDL_Event& e, PauseScreen& pause);

/// Runs the app in a window until it quits; returns the process exit code. With --replay the runtime
/// plays a replay (its input source set, its screen the replay's): the window shows it, scaled.
int runDesktop(Runtime& rt, const CommandLine& cl);

} // namespace sk::app
