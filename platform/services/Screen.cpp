/*
 * Reads the screen size from the runtime and holds one resolution request until it is collected.
 */
#include "platform/services/Screen.h"

#include <string>

namespace sk {

Screen::Screen(Runtime& rt) : m_rt(rt) {}

int Screen::width() const {
    return static_cast<int>(m_rt.screenSize().x);
}

int Screen::height() const {
    return static_cast<int>(m_rt.screenSize().y);
}

void Screen::SetResolution(int w, int h, bool fullscreen) {
    if (w <= 0 || h <= 0) {
        m_rt.log().write("Screen.SetResolution ignored: " + std::to_string(w) + "x" + std::to_string(h));
        return;
    }
    // A newer request overwrites one not yet taken, so only the latest is handed over.
    m_pending = true;
    m_w = w;
    m_h = h;
    m_fullscreen = fullscreen;
}

bool Screen::takePendingResolution(int& w, int& h, bool& fullscreen) {
    // The output arguments stay unchanged when nothing is pending.
    if (!m_pending) {
        return false;
    }
    m_pending = false;
    w = m_w;
    h = m_h;
    fullscreen = m_fullscreen;
    return true;
}

} // namespace sk
