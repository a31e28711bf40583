#pragma once
// The runtime's clock, read by components through Component::time().

#include <cstdint>

namespace sk {

struct Time {
    float deltaTime = 0;         ///< scaled duration of this frame, seconds
    float unscaledDeltaTime = 0; ///< real duration of this frame, seconds
    double time = 0;             ///< scaled seconds since the runtime started
    double unscaledTime = 0;
    double sceneLoadTime = 0; ///< value of `time` when the active scene was loaded
    int64_t frameCount = 0;   ///< frames run so far (the current frame's number while it runs)
    float timeScale = 1;

    double timeSinceLevelLoad() const { return time - sceneLoadTime; }
};

} // namespace sk
