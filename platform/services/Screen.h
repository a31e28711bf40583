#pragma once
// The screen: its size in pixels, the sleep time-out, and resolution requests that the front-end
// applies between frames.

#include "platform/scene/Runtime.h"

namespace sk {

class Screen {
public:
    explicit Screen(Runtime& rt);

    int width() const;
    int height() const;

    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
    /// Seconds of inactivity before the display sleeps, or NeverSleep / SystemSetting.
    int sleepTimeout = SystemSetting;

    /// Records a resolution request; the front-end applies it later.
    void SetResolution(int w, int h, bool fullscreen);
    /// Hands the pending request to the front-end once; false when there is none.
    bool takePendingResolution(int& w, int& h, bool& fullscreen);

private:
    Runtime& m_rt;
    bool m_pending = false;
    int m_w = 0;
    int m_h = 0;
    bool m_fullscreen = false;
};

} // namespace sk
