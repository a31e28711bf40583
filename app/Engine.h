#pragma once
// Puts the engine together for a front-end: the systems in their frame order and the platform services.

#include "platform/scene/Runtime.h"

#include <memory>

namespace sk {
class AudioOutput;
}

namespace sk::app {

struct EngineConfig {
    std::unique_ptr<AudioOutput> audio; ///< where the mix goes; none: silence
    bool drawing = true;                ///< rasterise frames (off for pure logic runs)
    bool desktopServices = true; ///< preference store, analytics, host-activity stand-in in the data folder
    bool recordRuns = true;      ///< every run becomes a replay in <data>/replays
    bool replaysOnThread = true; ///< write them on a thread of their own (the browser has none)
};

/// Adds the HTTP client, tweens, physics, rendering, GUI, audio and analytics systems, the services, and
/// the run recorder with its store (the service replay::ReplayStore).
void installEngine(Runtime& rt, EngineConfig config);

/// Registers every scene of the game and returns the name of the one the app starts in.
std::string registerScenes(Runtime& rt);

} // namespace sk::app
