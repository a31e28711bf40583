#pragma once
// The browser front-end: the browser calls frame() once per animation frame
// (emscripten_set_main_loop); each frame lays the canvas out in portrait, runs the game frames due
// since the last one (FramePacer: 60 a second on any display), shows the framebuffer on the canvas
// (WebGlPresent), keeps the data folder in localStorage, offers new screenshots as downloads, and when the
// game quits stops the loop and tells the page, which offers to start again.

#include "app/FramePacer.h"
#include "app/FrontEndLoop.h"
#include "app/web/WebGlPresent.h"
#include "app/web/WebInput.h"
#include "platform/scene/Runtime.h"

#include <array>
#include <memory>
#include <string>

namespace sk::app {

class PauseScreen;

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
    const FrameTimes& stepTimes() const { return m_step; }
    const FrameTimes& presentTimes() const { return m_present; }
    /// How frames reach the canvas: "webgl2", "webgl1", "canvas2d", or "none" before the first frame.
    const char* presentPath() const;

private:
    void present();
    void end();

    std::unique_ptr<Runtime> m_rt;
    std::unique_ptr<WebInput> m_input;
    std::unique_ptr<WebGlPresent> m_presenter;
    std::string m_dataFolder;
    double m_lastMs = 0;
    FramePacer m_pacer;
    int m_maxHeight = 1280;
    bool m_ended = false;
    PauseScreen* m_pause = nullptr;
    bool m_shown = false;     ///< the first frame is on the canvas (the page's loading screen has gone)
    unsigned m_askedText = 0; ///< the text entry last asked for in the browser's box
    FrameTimes m_step;
    FrameTimes m_present;
};

} // namespace sk::app
