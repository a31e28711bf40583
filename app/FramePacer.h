#pragma once
// Sixty game frames a second on any display. The game's rules count frames (score, fuel and tilt
// steering move by a fixed step each frame) and were made for 60 a second, so a front-end runs a game
// frame of exactly 1/60 s each time that much real time has passed: on a 120 Hz or 144 Hz display some
// displayed frames run none, on a 30 Hz display each runs two. A displayed frame that comes late (a
// large window on a slow display takes 40 ms to present) runs the frames that are due, so the game
// keeps the wall clock's pace down to 15 displayed frames a second. A slower display, or a stall (a
// dragged window, a tab coming back), runs at most four and lets the rest go, so the game slows down
// instead of jumping.
//
//   FramePacer pacer;
//   every displayed frame: stepGameFrames(rt, pacer, secondsSinceTheLastDisplayedFrame); then draw

#include "platform/scene/Runtime.h"

namespace sk::app {

class FramePacer {
public:
    static constexpr double kGameFrame = 1.0 / 60.0;
    static constexpr int kMaxPerDisplayedFrame = 4;
    /// A frame counts as due this much before its exact time, so that the clock's jitter on a 60 Hz
    /// display does not turn one frame each into none, then two.
    static constexpr double kEarly = 0.002;

    /// The number of game frames to run for a displayed frame that comes `elapsedSeconds` after the
    /// previous one (0 to kMaxPerDisplayedFrame).
    int framesFor(double elapsedSeconds);

private:
    double m_owed = 0; ///< real time not yet run as game frames
};

/// Runs the game frames due for one displayed frame (each exactly 1/60 s) and returns how many ran.
int stepGameFrames(Runtime& rt, FramePacer& pacer, double elapsedSeconds);

} // namespace sk::app
