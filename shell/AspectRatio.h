#pragma once
// Reduces a pixel resolution to an aspect ratio w:h with h a small whole number (1080 x 1920 -> 9:16).

#include "platform/core/Math.h"

namespace sk {

class DeviceLog;

class AspectRatio {
public:
    static Vec2 GetAspectRatio(int x, int y);
    static Vec2 GetAspectRatio(Vec2 xy);
    /// With debug set, writes "Aspect ratio is <w>:<h> (Resolution: <x>x<y>)" to the log.
    static Vec2 GetAspectRatio(int x, int y, bool debug, DeviceLog* log = nullptr);
    static Vec2 GetAspectRatio(Vec2 xy, bool debug, DeviceLog* log = nullptr);
};

} // namespace sk
