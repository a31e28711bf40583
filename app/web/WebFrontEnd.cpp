#include "app/web/WebFrontEnd.h"

#include "app/PauseScreen.h"
#include "app/web/WebGlPresent.h"
#include "app/web/WebInput.h"
#include "platform/core/SettingRegistry.h"
#include "platform/input/TextEntry.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Analytics.h"
#include "platform/services/Application.h"
#include "platform/services/DataFolderWeb.h"
#include "shell/PrefsKeys.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingInt("web.max-height", "1280", 64, 4096, "the tallest canvas the page draws, in pixels")
        .fromAddress(),
    sk::settingDecimal("web.frame-step", "0", 0, 1,
                       "seconds of game time every animation frame runs, whatever the display's pace "
                       "(0: the game keeps real time); for comparing builds frame by frame")
        .fromAddress(),
};

sk::app::FrontEndLoopOptions loopOptions(sk::Runtime& rt) {
    sk::app::FrontEndLoopOptions options;
    if (const double step = rt.settings().getDouble("web.frame-step"); step > 0) {
        options.fixedStep = static_cast<float>(step);
    }
    return options;
}
SK_DECLARE_SETTINGS(kSettings);
} // namespace

// clang-format off
// The browser's own text box for a line of text (it brings up a phone's keyboard); null when cancelled.
EM_JS(char*, skAskText, (const char* title, const char* current), {
    const answer = window.prompt(UTF8ToString(title), UTF8ToString(current));
    if (answer === null) {
        return 0;
    }
    const n = lengthBytesUTF8(answer) + 1;
    const p = _malloc(n);
    stringToUTF8(answer, p, n);
    return p;
});

// The room for the canvas in CSS pixels (the window less the safe-area insets of a notch or rounded
// corners, which the page's body keeps as padding) and the device pixel ratio. Reading the insets makes
// the browser bring the page's style up to date, so they are read again only when the layout can have
// changed: a resize or turn of the window, a change of the body's box (ResizeObserver) or of the window's
// size or pixel ratio seen here. Returns 1 when the numbers are not the ones of the last call.
EM_JS(int, skWindowMetrics, (double* out), {
    const m = Module.skMetrics || (Module.skMetrics = {stale : true, width : -1, height : -1, ratio : -1});
    if (!m.listening) {
        m.listening = true;
        const stale = function() { m.stale = true; };
        window.addEventListener("resize", stale);
        window.addEventListener("orientationchange", stale);
        if (window.visualViewport) {
            window.visualViewport.addEventListener("resize", stale);
        }
        if (typeof ResizeObserver === "function") {
            new ResizeObserver(stale).observe(document.body);
        }
    }
    const ratio = window.devicePixelRatio || 1;
    if (m.stale || window.innerWidth !== m.innerWidth || window.innerHeight !== m.innerHeight || ratio !== m.ratio) {
        m.stale = false;
        m.innerWidth = window.innerWidth;
        m.innerHeight = window.innerHeight;
        const style = getComputedStyle(document.body);
        const inset = function(side) { return parseFloat(style["padding" + side]) || 0; };
        const width = Math.max(1, window.innerWidth - inset("Left") - inset("Right"));
        const height = Math.max(1, window.innerHeight - inset("Top") - inset("Bottom"));
        m.changed = width !== m.width || height !== m.height || ratio !== m.ratio;
        m.width = width;
        m.height = height;
        m.ratio = ratio;
    }
    HEAPF64[out >> 3] = m.width;
    HEAPF64[(out >> 3) + 1] = m.height;
    HEAPF64[(out >> 3) + 2] = m.ratio;
    const changed = m.changed;
    m.changed = false;
    return changed ? 1 : 0;
});

// Whether the player has turned away from the game: 1 while the page is hidden, without the focus or
// on a phone held in landscape; 2 added when that happened since the last call (a hidden page runs no
// frames, so it may be back before the next one).
EM_JS(int, skAwayState, (), {
    const a = Module.skAway || (Module.skAway = {left : false});
    if (!a.listening) {
        a.listening = true;
        a.landscape = window.matchMedia("(orientation: landscape) and (pointer: coarse)");
        const note = function() {
            if (document.visibilityState !== "visible" || !document.hasFocus() || a.landscape.matches) {
                a.left = true;
            }
        };
        document.addEventListener("visibilitychange", note);
        window.addEventListener("blur", function() { a.left = true; });
        a.landscape.addEventListener("change", note);
        window.addEventListener("orientationchange", note);
    }
    const away = document.visibilityState !== "visible" || !document.hasFocus() || a.landscape.matches;
    const state = (away ? 1 : 0) | (a.left ? 2 : 0);
    a.left = false;
    return state;
});

EM_JS(void, skLayoutCanvas, (double cssWidth, double cssHeight, int pixelWidth, int pixelHeight), {
    const canvas = document.getElementById("canvas");
    if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
        canvas.width = pixelWidth;
        canvas.height = pixelHeight;
    }
    const w = cssWidth + "px", h = cssHeight + "px";
    if (canvas.style.width !== w || canvas.style.height !== h) {
        canvas.style.width = w;
        canvas.style.height = h;
    }
});

// Offers every screenshot in `folder` not offered before as a download.
EM_JS(void, skOfferScreenshots, (const char* folderText), {
    const folder = UTF8ToString(folderText);
    const offered = Module.skOffered || (Module.skOffered = new Set());
    let names = [];
    try { names = FS.readdir(folder); } catch (e) { return; }
    names.forEach(function(name) {
        if (!name.startsWith("ScreenShot-") || !name.endsWith(".png")) {
            return;
        }
        const path = folder + "/" + name;
        const st = FS.stat(path);
        const signature = name + ":" + st.ino + ":" + st.mtime.getTime();
        if (offered.has(signature)) {
            return;
        }
        offered.add(signature);
        const url = URL.createObjectURL(new Blob([FS.readFile(path)], {type : "image/png"}));
        const a = document.createElement("a");
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
    });
});

EM_JS(void, skPageEvent, (const char* name, const char* detail), {
    if (typeof Module.onSkarvel === "function") {
        Module.onSkarvel(UTF8ToString(name), UTF8ToString(detail));
    }
});

// Holds the screen wake lock while `want` is set and the page is shown, and lets it go otherwise. The
// browser drops a lock by itself when the page is hidden; it is asked for again once the page is back.
// A refused request is tried again after a few seconds, not every frame.
EM_JS(void, skWakeLock, (int want), {
    const w = Module.skWake || (Module.skWake = {want : false, lock : null, pending : false, refusedAt : -1e9});
    if (!w.listening) {
        w.listening = true;
        document.addEventListener("visibilitychange", function() {
            if (document.visibilityState !== "visible" && w.lock) {
                const lock = w.lock;
                w.lock = null;
                lock.release().catch(function() {});
            }
        });
    }
    w.want = !!want;
    const shown = document.visibilityState === "visible";
    if (w.want && shown && !w.lock && !w.pending && navigator.wakeLock &&
        performance.now() - w.refusedAt > 5000) {
        w.pending = true;
        navigator.wakeLock.request("screen").then(function(lock) {
            w.pending = false;
            if (!w.want || document.visibilityState !== "visible") {
                lock.release().catch(function() {});
                return;
            }
            w.lock = lock;
            lock.addEventListener("release", function() {
                if (w.lock === lock) {
                    w.lock = null;
                }
            });
        }, function() {
            w.pending = false;
            w.refusedAt = performance.now();
        });
    } else if (!w.want && w.lock) {
        const lock = w.lock;
        w.lock = null;
        lock.release().catch(function() {});
    }
});

EM_JS(void, skCopyText, (const char* text), {
    try {
        if (navigator.clipboard) {
            navigator.clipboard.writeText(UTF8ToString(text)).catch(function() {});
        }
    } catch (e) {}
});
// clang-format on

namespace sk::app {

CanvasLayout layoutCanvas(double width, double height, double pixelRatio, int maxHeight) {
    CanvasLayout out;
    width = std::max(width, 1.0);
    height = std::max(height, 1.0);
    pixelRatio = pixelRatio > 0 ? pixelRatio : 1.0;
    // Portrait: a window wider than 9:16 gets a 9:16 canvas as tall as the window, centred by the page.
    const double cssW = std::min(width, height * 9.0 / 16.0);
    const double cssH = height;
    out.cssWidth = static_cast<float>(std::floor(cssW));
    out.cssHeight = static_cast<float>(std::floor(cssH));
    double scale = pixelRatio;
    if (cssH * scale > maxHeight) {
        scale = maxHeight / cssH;
    }
    out.pixelWidth = std::max(1, static_cast<int>(std::lround(out.cssWidth * scale)));
    out.pixelHeight = std::max(1, static_cast<int>(std::lround(out.cssHeight * scale)));
    return out;
}

/// The browser's side of the front-end loop.
class WebFrontEnd::Port : public FrontEndPort {
public:
    Port(WebFrontEnd& owner, Runtime& rt)
        : m_owner(owner), m_input(std::make_unique<WebInput>(kCanvas)),
          m_dataFolder(rt.service<Application>().dataPath()), m_pause(rt.findSystem<PauseScreen>()),
          m_maxHeight(
              static_cast<int>(std::clamp<long long>(rt.settings().getInt("web.max-height"), 64, 4096))) {
        rt.setInputSource(m_input.get());
    }

    double now() override { return emscripten_get_now() / 1000.0; }

    void pollEvents(Runtime&) override {
        // Input arrives through the page's event listeners (WebInput). Turned away (hidden, without the
        // focus, turned to landscape): the game pauses.
        m_away = skAwayState();
        if (m_pause && m_away != 0) {
            m_pause->focusLost();
        }
    }

    std::optional<Size> screenSize() override {
        double metrics[3] = {0, 0, 1};
        if (skWindowMetrics(metrics) != 0 || !m_laidOut) {
            const CanvasLayout layout = layoutCanvas(metrics[0], metrics[1], metrics[2], m_maxHeight);
            skLayoutCanvas(layout.cssWidth, layout.cssHeight, layout.pixelWidth, layout.pixelHeight);
            m_input->setCanvasCssSize(layout.cssWidth, layout.cssHeight);
            m_canvasSize = Size{layout.pixelWidth, layout.pixelHeight};
            m_laidOut = true;
        }
        return m_canvasSize;
    }

    void gameFramesRan(Runtime&, int ran) override {
        // Back, a freeze outside a run ends once a frame has seen it (a run waits for RESUME). A hidden
        // tab gets no animation frames, and the first one back runs at most four game frames.
        if (m_pause && ran > 0 && (m_away & 1) == 0) {
            m_pause->focusGained();
        }
    }

    bool present(Runtime& rt, bool newFrame) override {
        // The canvas keeps what it shows: a frame without a game frame has nothing new for it.
        if (!newFrame) {
            return false;
        }
        RenderSystem& render = rt.system<RenderSystem>();
        const PixelBounds changed = render.takeChangedPixels();
        if (Framebuffer& fb = render.drawTarget(); !fb.empty()) {
            if (!m_presenter) {
                m_presenter = std::make_unique<WebGlPresent>(rt.log());
            }
            m_presenter->present(fb, changed);
            if (!m_shown) {
                m_shown = true;
                skPageEvent("shown", "");
            }
        }
        framePresented(rt, emscripten_get_now() / 1000.0);
        return true;
    }

    // The canvas's size follows the window (screenSize); a requested resolution changes nothing here.

    ScreenOn screenOnPolicy() const override { return ScreenOn::WhileRunInPlay; }
    void keepScreenOn(bool on) override { skWakeLock(on ? 1 : 0); }

    bool hasClipboard() const override { return true; }
    void copyText(const std::string& text) override { skCopyText(text.c_str()); }

    void endFrame(Runtime& rt) override {
        // The leaderboard's name field: the browser asks for the line in its own box, once per entry.
        if (TextEntry* entry = rt.findService<TextEntry>();
            entry && entry->active() && entry->serial() != m_askedText) {
            m_askedText = entry->serial();
            if (char* answer =
                    skAskText("Your name on the leaderboard (1 to 16 characters)", entry->text().c_str())) {
                entry->setText(answer);
                entry->submit();
                std::free(answer);
            } else {
                entry->cancel();
            }
        }
        syncMirroredFolders();
        if (rt.input().keyDown(Key::G) && PrefsKeys::developerKeysOn(rt.settings())) {
            skOfferScreenshots(m_dataFolder.c_str());
        }
    }

    void ended(Runtime&, Ended, int64_t) override {
        if (!m_leaving) {
            m_owner.end();
        }
    }

    const WebGlPresent* presenter() const { return m_presenter.get(); }
    void releaseInput(Runtime& rt) {
        rt.setInputSource(nullptr);
        m_input.reset();
    }
    /// The front-end is being torn down: the loop's end is not the game's quit.
    void leave() { m_leaving = true; }

private:
    WebFrontEnd& m_owner;
    std::unique_ptr<WebInput> m_input;
    std::unique_ptr<WebGlPresent> m_presenter;
    std::string m_dataFolder;
    PauseScreen* m_pause = nullptr;
    int m_maxHeight = 1280;
    int m_away = 0;
    bool m_laidOut = false; ///< the canvas has the size of the window's last metrics
    Size m_canvasSize{1, 1};
    bool m_shown = false;     ///< the first frame is on the canvas (the page's loading screen has gone)
    unsigned m_askedText = 0; ///< the text entry last asked for in the browser's box
    bool m_leaving = false;
};

WebFrontEnd::WebFrontEnd(std::unique_ptr<Runtime> rt)
    : m_rt(std::move(rt)), m_port(std::make_unique<Port>(*this, *m_rt)),
      m_loop(std::make_unique<FrontEndLoop>(*m_rt, *m_port, loopOptions(*m_rt))) {}

WebFrontEnd::~WebFrontEnd() {
    m_port->leave();
    m_loop.reset();
    if (m_rt) {
        m_port->releaseInput(*m_rt);
    }
}

void WebFrontEnd::run() {
    emscripten_set_main_loop_arg([](void* self) { static_cast<WebFrontEnd*>(self)->frame(); }, this, 0,
                                 false);
}

void WebFrontEnd::frame() {
    if (!m_ended) {
        m_loop->frame();
    }
}

const char* WebFrontEnd::presentPath() const {
    const WebGlPresent* presenter = m_port->presenter();
    switch (presenter ? presenter->path() : WebGlPresent::Path::None) {
    case WebGlPresent::Path::WebGl2:
        return "webgl2";
    case WebGlPresent::Path::WebGl1:
        return "webgl1";
    case WebGlPresent::Path::Canvas2d:
        return "canvas2d";
    case WebGlPresent::Path::None:
        break;
    }
    return "none";
}

void WebFrontEnd::end() {
    m_ended = true;
    skWakeLock(0);
    emscripten_cancel_main_loop();
    syncMirroredFolders();
    // Tearing the runtime down writes what is written at quit (the last analytics report).
    m_port->releaseInput(*m_rt);
    m_rt.reset();
    skPageEvent("ended", "");
}

} // namespace sk::app
