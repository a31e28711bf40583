#pragma once
// The loop every front-end runs, one displayed frame at a time, over what a port owes it: its events,
// the screen's size, a clock, showing a frame, a short sleep, the clipboard and keeping the screen on.
// The desktop drives it with run(); the browser calls frame() from each animation frame; headless
// runs it with a fixed game frame per displayed frame.
//
// A displayed frame: the port's events; the screen size; the game frames due (FramePacer: 60 a second
// on any display, or one fixed step headless); the systems' work between frames (before presenting
// when presenting waits for the display, after it otherwise); the screen kept on or let go; a
// requested resolution; the frame shown (or a short sleep when nothing new was shown); the port's
// work after the frame. The loop ends when the game quits or after a given number of game frames.

#include "app/FramePacer.h"
#include "platform/scene/Runtime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sk::app {

/// Durations of the last frames in milliseconds (step and present times, for the page's budget checks).
class FrameTimes {
public:
    static constexpr size_t kCapacity = 600;
    void add(double ms);
    size_t count() const { return m_count < kCapacity ? m_count : kCapacity; }
    /// Median of the kept durations (0 when there are none).
    double median() const;

private:
    std::array<double, kCapacity> m_values{};
    size_t m_count = 0;
};

/// What a platform gives the loop.
class FrontEndPort {
public:
    struct Size {
        int width = 0, height = 0;
    };
    enum class ScreenOn {
        FollowSleepTimeout, ///< a desktop: the game's "never sleep" holds the screen saver off
        WhileRunInPlay,     ///< a browser's wake lock: only while a run is in play (ScreenAwake.h)
    };
    enum class Ended { Quit, FrameLimit };

    virtual ~FrontEndPort() = default;

    /// Seconds on a steady clock.
    virtual double now() = 0;
    /// The platform's events since the last frame: input, focus, text entry, a request to quit.
    virtual void pollEvents(Runtime& rt) = 0;
    /// The screen's size in pixels now, or none to keep the runtime's.
    virtual std::optional<Size> screenSize() = 0;
    /// After the game frames of a displayed frame (`ran` of them, 0 when none was due).
    virtual void gameFramesRan(Runtime& rt, int ran) {
        (void)rt;
        (void)ran;
    }
    /// Whether the work between frames goes before present(): where presenting waits for the display
    /// (vsync), that wait is the time the work would otherwise leave idle. Otherwise it follows.
    virtual bool betweenFramesFirst() const { return false; }
    /// Shows the framebuffer; `newFrame` is false when no game frame ran (a port may show the last one
    /// again, after its window was uncovered). Returns whether anything was shown.
    virtual bool present(Runtime& rt, bool newFrame) = 0;
    /// Waits a little: nothing was shown, so nothing waited for the display.
    virtual void sleepBriefly() {}
    /// A resolution the game asked for (Screen::SetResolution), taken between frames.
    virtual void applyResolution(Runtime& rt, int width, int height, bool fullscreen) {
        (void)rt;
        (void)width;
        (void)height;
        (void)fullscreen;
    }
    virtual ScreenOn screenOnPolicy() const { return ScreenOn::FollowSleepTimeout; }
    /// Called every displayed frame with whether the screen should stay on.
    virtual void keepScreenOn(bool on) { (void)on; }
    /// Puts text on the system clipboard; false when the platform has none.
    virtual bool hasClipboard() const { return false; }
    virtual void copyText(const std::string& text) { (void)text; }
    /// The port's own work at the end of a displayed frame.
    virtual void endFrame(Runtime& rt) { (void)rt; }
    /// The loop is over after `gameFrames` game frames; the runtime is still there.
    virtual void ended(Runtime& rt, Ended why, int64_t gameFrames) {
        (void)rt;
        (void)why;
        (void)gameFrames;
    }
};

struct FrontEndLoopOptions {
    /// Each displayed frame runs one game frame of this many seconds instead of the paced ones.
    std::optional<float> fixedStep;
    /// The loop ends after this many game frames.
    std::optional<int64_t> frameLimit;
};

class FrontEndLoop {
public:
    FrontEndLoop(Runtime& rt, FrontEndPort& port, FrontEndLoopOptions options = {});
    ~FrontEndLoop();
    FrontEndLoop(const FrontEndLoop&) = delete;
    FrontEndLoop& operator=(const FrontEndLoop&) = delete;

    /// One displayed frame; false once the loop is over (then it does nothing more).
    bool frame();
    /// Displayed frames until the loop is over.
    void run();

    bool over() const { return m_over; }
    /// Game frames run since the loop began.
    int64_t gameFrames() const;
    /// Seconds on the port's clock since the first displayed frame.
    double seconds() const;
    /// Milliseconds of a game frame's step and of a new frame's present, for the page's checks.
    const FrameTimes& stepTimes() const { return m_step; }
    const FrameTimes& presentTimes() const { return m_present; }

private:
    void finish(FrontEndPort::Ended why);

    Runtime& m_rt;
    FrontEndPort& m_port;
    FrontEndLoopOptions m_options;
    FramePacer m_pacer;
    int64_t m_firstFrame = 0;
    std::optional<double> m_last;
    double m_started = 0;
    bool m_over = false;
    FrameTimes m_step;
    FrameTimes m_present;
};

} // namespace sk::app
