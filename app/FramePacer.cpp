#include "app/FramePacer.h"

#include <algorithm>
#include <cmath>

namespace sk::app {

int FramePacer::framesFor(double elapsedSeconds) {
    if (std::isfinite(elapsedSeconds) && elapsedSeconds > 0) {
        m_owed += elapsedSeconds;
    }
    int frames = 0;
    while (frames < kMaxPerDisplayedFrame && m_owed >= kGameFrame - kEarly) {
        m_owed -= kGameFrame;
        ++frames;
    }
    // What the most frames could not run is let go; half a frame is kept so a 15 Hz display whose
    // frames come a little late still runs four each time.
    if (frames == kMaxPerDisplayedFrame) {
        m_owed = std::min(m_owed, kGameFrame * 0.5);
    }
    return frames;
}

int stepGameFrames(Runtime& rt, FramePacer& pacer, double elapsedSeconds) {
    const int frames = pacer.framesFor(elapsedSeconds);
    for (int i = 0; i < frames && !rt.quitRequested(); ++i) {
        rt.step(static_cast<float>(FramePacer::kGameFrame));
    }
    return frames;
}

} // namespace sk::app
