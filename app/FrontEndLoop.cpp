#include "app/FrontEndLoop.h"

#include "app/ScreenAwake.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/services/Screen.h"

#include <algorithm>
#include <vector>

namespace sk::app {

void FrameTimes::add(double ms) {
    m_values[m_count % kCapacity] = ms;
    ++m_count;
}

double FrameTimes::median() const {
    const size_t n = count();
    if (n == 0) {
        return 0;
    }
    std::vector<double> v(m_values.begin(), m_values.begin() + static_cast<std::ptrdiff_t>(n));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2), v.end());
    const double upper = v[n / 2];
    if (n % 2 == 1) {
        return upper;
    }
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2));
    return (lower + upper) / 2;
}

FrontEndLoop::FrontEndLoop(Runtime& rt, FrontEndPort& port, FrontEndLoopOptions options)
    : m_rt(rt), m_port(port), m_options(options), m_firstFrame(rt.time().frameCount) {
    // The host activity's share option puts its message on the system clipboard.
    if (m_port.hasClipboard()) {
        if (auto* activity = m_rt.findService<DesktopActivity>()) {
            activity->setClipboardHook([&port = m_port](const std::string& text) { port.copyText(text); });
        }
    }
}

FrontEndLoop::~FrontEndLoop() {
    if (!m_over) {
        finish(FrontEndPort::Ended::Quit);
    }
}

int64_t FrontEndLoop::gameFrames() const {
    return m_rt.time().frameCount - m_firstFrame;
}

double FrontEndLoop::seconds() const {
    return m_last ? *m_last - m_started : 0.0;
}

void FrontEndLoop::run() {
    while (frame()) {
    }
}

bool FrontEndLoop::frame() {
    if (m_over) {
        return false;
    }
    if (m_rt.quitRequested()) {
        finish(FrontEndPort::Ended::Quit);
        return false;
    }
    if (m_options.frameLimit && gameFrames() >= *m_options.frameLimit) {
        finish(FrontEndPort::Ended::FrameLimit);
        return false;
    }
    m_port.pollEvents(m_rt);
    if (const auto size = m_port.screenSize(); size && size->width > 0 && size->height > 0) {
        m_rt.setScreenSize(size->width, size->height);
    }

    const double now = m_port.now();
    // The first displayed frame runs one game frame; later ones what the time since the last one is due.
    const double elapsed = m_last ? now - *m_last : FramePacer::kGameFrame;
    if (!m_last) {
        m_started = now;
    }
    m_last = now;
    int ran = 1;
    if (m_options.fixedStep) {
        m_rt.step(*m_options.fixedStep);
    } else {
        ran = stepGameFrames(m_rt, m_pacer, elapsed);
    }
    const double stepped = m_port.now();
    if (ran > 0) {
        m_step.add((stepped - now) * 1000.0 / ran);
    }
    m_port.gameFramesRan(m_rt, ran);
    // The game frames are done; the rest of the interval is presenting and waiting.
    const bool workFirst = m_port.betweenFramesFirst();
    if (ran > 0 && workFirst) {
        m_rt.betweenFrames();
    }
    const bool stayOn = m_port.screenOnPolicy() == FrontEndPort::ScreenOn::FollowSleepTimeout
                            ? screenMustStayOn(m_rt)
                            : wantWakeLock(m_rt);
    m_port.keepScreenOn(stayOn);
    // A requested resolution takes effect between frames, as on a device.
    if (Screen* screen = m_rt.findService<Screen>()) {
        int w = 0, h = 0;
        bool fullscreen = false;
        if (screen->takePendingResolution(w, h, fullscreen)) {
            m_port.applyResolution(m_rt, w, h, fullscreen);
        }
    }
    // Nothing new to show presents nothing, so no vsync waits either: a short sleep keeps the loop from
    // spinning until the next game frame is due.
    const double presenting = m_port.now();
    if (!m_port.present(m_rt, ran > 0)) {
        m_port.sleepBriefly();
    } else if (ran > 0) {
        m_present.add((m_port.now() - presenting) * 1000.0);
    }
    if (ran > 0 && !workFirst) {
        m_rt.betweenFrames();
    }
    m_port.endFrame(m_rt);
    if (m_rt.quitRequested()) {
        finish(FrontEndPort::Ended::Quit);
        return false;
    }
    return true;
}

void FrontEndLoop::finish(FrontEndPort::Ended why) {
    m_over = true;
    if (m_port.hasClipboard()) {
        if (auto* activity = m_rt.findService<DesktopActivity>()) {
            activity->setClipboardHook(nullptr);
        }
    }
    m_port.ended(m_rt, why, gameFrames());
}

} // namespace sk::app
