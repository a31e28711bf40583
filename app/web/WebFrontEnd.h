#pragma once
// The browser front-end: the browser calls frame() once per animation frame
// (emscripten_set_main_loop), which is one displayed frame of the front-end loop (FrontEndLoop) over
// the browser's port: the canvas laid out in portrait, the game paused while the player has turned
// away, the framebuffer shown on the canvas (WebGlPresent), the screen wake lock, the clipboard, the
// browser's own box for a line of text, the data folder kept in localStorage and new screenshots
// offered as downloads. When the game quits the browser's loop stops and the page is told, which
// offers to start again.

#include "app/FrontEndLoop.h"
#include "platform/scene/Runtime.h"

#include <memory>

namespace sk::app {

/// The canvas's layout for a window of `width` x `height` CSS pixels at `pixelRatio` device pixels per
/// CSS pixel: a portrait canvas as tall as the window (the full window when that is already portrait),
/// drawn at device resolution, but at most `maxHeight` pixels high.
struct CanvasLayout {
    float cssWidth = 0, cssHeight = 0;
    int pixelWidth = 0, pixelHeight = 0;
};
CanvasLayout layoutCanvas(double width, double height, double pixelRatio, int maxHeight);

class WebFrontEnd {
public:
    static constexpr const char* kCanvas = "#canvas";

    explicit WebFrontEnd(std::unique_ptr<Runtime> rt);
    ~WebFrontEnd();

    /// One animation frame.
    void frame();
    /// Starts the browser's loop (returns at once).
    void run();

    Runtime* runtime() { return m_rt.get(); }
    bool ended() const { return m_ended; }
    const FrameTimes& stepTimes() const { return m_loop->stepTimes(); }
    const FrameTimes& presentTimes() const { return m_loop->presentTimes(); }
    /// How frames reach the canvas: "webgl2", "webgl1", "canvas2d", or "none" before the first frame.
    const char* presentPath() const;

private:
    class Port;
    void end();

    std::unique_ptr<Runtime> m_rt;
    std::unique_ptr<Port> m_port;
    std::unique_ptr<FrontEndLoop> m_loop;
    bool m_ended = false;
};

} // namespace sk::app
