#include "app/Desktop.h"

#include "ads/inspector/AdInspector.h"
#include "app/FrontEndLoop.h"
#include "app/InputScript.h"
#include "app/KeyLatch.h"
#include "app/PauseScreen.h"
#include "app/SdlPresenter.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/TextEntry.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/RenderSystem.h"
#include "platform/sdl/SdlLibrary.h"
#include "platform/services/Analytics.h"
#include "platform/services/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace sk::app {

bool displayAvailable() {
    // A variable that is set but empty counts as no display. Nothing is opened here, so creating
    // the window can still fail.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

namespace {

/// Reads SDL's keyboard, mouse and gamepad into the input state once per frame.
class DesktopInput : public InputSource {
public:
    DesktopInput(const SdlLibrary& sdl, SDL_Window* window) : m_sdl(sdl), m_window(window) {}

    void handle(const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            m_latch.wentDown(e.key.keysym.scancode);
        } else if (e.type == SDL_CONTROLLERDEVICEADDED && !m_pad) {
            m_pad = m_sdl.GameControllerOpen(e.cdevice.which);
        } else if (e.type == SDL_CONTROLLERDEVICEREMOVED && m_pad) {
            m_sdl.GameControllerClose(m_pad);
            m_pad = nullptr;
        }
    }

    void sample(InputState& st, int64_t, double time, Vec2 screen) override {
        st.beginFrame();
        const Uint8* keys = m_sdl.GetKeyboardState(nullptr);
        // A key that went down and up since the last frame is held in this one.
        auto held = [&](SDL_Scancode a, SDL_Scancode b = SDL_SCANCODE_UNKNOWN) {
            return m_latch.held(a, keys[a] != 0) ||
                   (b != SDL_SCANCODE_UNKNOWN && m_latch.held(b, keys[b] != 0));
        };
        st.setKey(Key::Escape, held(SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK));
        st.setKey(Key::P, held(SDL_SCANCODE_P));
        st.setKey(Key::G, held(SDL_SCANCODE_G));
        st.setKey(Key::Left, held(SDL_SCANCODE_LEFT));
        st.setKey(Key::Right, held(SDL_SCANCODE_RIGHT));
        st.setKey(Key::Up, held(SDL_SCANCODE_UP));
        st.setKey(Key::Down, held(SDL_SCANCODE_DOWN));
        st.setKey(Key::W, held(SDL_SCANCODE_W));
        st.setKey(Key::A, held(SDL_SCANCODE_A));
        st.setKey(Key::S, held(SDL_SCANCODE_S));
        st.setKey(Key::D, held(SDL_SCANCODE_D));
        st.setKey(Key::Space, held(SDL_SCANCODE_SPACE));
        st.setKey(Key::Enter, held(SDL_SCANCODE_RETURN));
        st.setKey(Key::F1, held(SDL_SCANCODE_F1)); // the ad inspector, when it is on

        Vec2 target{0, 0};
        target.x += (held(SDL_SCANCODE_RIGHT, SDL_SCANCODE_D) ? 1.f : 0.f) -
                    (held(SDL_SCANCODE_LEFT, SDL_SCANCODE_A) ? 1.f : 0.f);
        target.y += (held(SDL_SCANCODE_UP, SDL_SCANCODE_W) ? 1.f : 0.f) -
                    (held(SDL_SCANCODE_DOWN, SDL_SCANCODE_S) ? 1.f : 0.f);
        if (m_pad) {
            auto axis = [&](SDL_GameControllerAxis a) {
                float v = static_cast<float>(m_sdl.GameControllerGetAxis(m_pad, a)) / 32767.f;
                return std::abs(v) < 0.15f ? 0.f : v; // dead zone
            };
            target.x += axis(SDL_CONTROLLER_AXIS_LEFTX);
            target.y -= axis(SDL_CONTROLLER_AXIS_LEFTY);
            st.setKey(Key::Escape, st.keyHeld(Key::Escape) ||
                                       m_sdl.GameControllerGetButton(m_pad, SDL_CONTROLLER_BUTTON_BACK));
        }
        // The tilt moves with the game's own frames, so it steers alike on every display.
        const float dt = m_lastTime >= 0 ? static_cast<float>(time - m_lastTime) : 1.f / 60.f;
        m_lastTime = time;
        st.acceleration = m_tilt.step(target, std::clamp(dt, 0.f, 0.1f));
        m_latch.sampled();

        // The mouse is the touch screen; the window may be scaled against its pixel size.
        int mx = 0, my = 0, ww = 1, wh = 1;
        const Uint32 buttons = m_sdl.GetMouseState(&mx, &my);
        m_sdl.GetWindowSize(m_window, &ww, &wh);
        const float px = static_cast<float>(mx) * screen.x / static_cast<float>(std::max(ww, 1));
        const float py = screen.y - static_cast<float>(my) * screen.y / static_cast<float>(std::max(wh, 1));
        st.setPointer((buttons & SDL_BUTTON_LMASK) != 0, {px, py});
    }

    ~DesktopInput() override {
        if (m_pad) {
            m_sdl.GameControllerClose(m_pad);
        }
    }

private:
    const SdlLibrary& m_sdl;
    SDL_Window* m_window;
    SDL_GameController* m_pad = nullptr;
    TiltFromKeys m_tilt;
    KeyLatch m_latch;
    // Negative means that no sample has been taken yet.
    double m_lastTime = -1;
};

} // namespace

bool applyFocusEvent(const SDL_Event& e, PauseScreen& pause) {
    if (e.type != SDL_WINDOWEVENT) {
        return false;
    }
    switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        pause.focusLost();
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
        pause.focusGained();
        return true;
    default:
        return false;
    }
}

namespace {

/// The SDL window: its events, renderer, clock, clipboard and screen saver.
class SdlPort : public FrontEndPort {
public:
    SdlPort(const SdlLibrary& sdl, SDL_Window* window, SDL_Renderer* renderer, DesktopInput& input,
            bool replaying)
        : m_sdl(sdl), m_window(window), m_renderer(renderer), m_input(input), m_replaying(replaying),
          m_ticks(static_cast<double>(sdl.GetPerformanceFrequency())), m_started(sdl.GetPerformanceCounter()),
          m_screenSaverOff(!sdl.IsScreenSaverEnabled()) {
        if (renderer) {
            sdl.GetRendererInfo(renderer, &m_info);
            m_presenter.emplace(sdl, renderer);
        }
    }

    double now() override { return static_cast<double>(m_sdl.GetPerformanceCounter()) / m_ticks; }

    void pollEvents(Runtime& rt) override {
        // The leaderboard's name field takes the keyboard's text while it is edited.
        TextEntry* entry = rt.findService<TextEntry>();
        if (const bool typing = entry && entry->active(); typing != m_textInput) {
            typing ? m_sdl.StartTextInput() : m_sdl.StopTextInput();
            m_textInput = typing;
        }
        PauseScreen* pause = rt.findSystem<PauseScreen>();
        SDL_Event e;
        while (m_sdl.PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                rt.requestQuit();
            }
            if (m_textInput && e.type == SDL_TEXTINPUT) {
                entry->type(e.text.text);
            } else if (m_textInput && e.type == SDL_KEYDOWN) {
                const SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_BACKSPACE) {
                    entry->backspace();
                } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                    entry->submit();
                } else if (key == SDLK_ESCAPE) {
                    entry->cancel();
                }
            }
            if (pause) {
                applyFocusEvent(e, *pause);
            }
            if (m_presenter && e.type == SDL_WINDOWEVENT &&
                (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                m_presenter->invalidate();
            }
            m_input.handle(e);
        }
    }

    std::optional<Size> screenSize() override {
        // A replay (--replay) keeps the screen size it was recorded at: the window only shows it.
        Size size;
        m_sdl.GetRendererOutputSize(m_renderer, &size.width, &size.height);
        return m_replaying ? std::nullopt : std::optional<Size>(size);
    }

    bool betweenFramesFirst() const override { return true; }

    bool present(Runtime& rt, bool newFrame) override {
        const bool shown = m_presenter && m_presenter->present(rt.system<RenderSystem>(), newFrame);
        // A game frame that changed nothing on screen is still a frame shown in its slot.
        if (newFrame) {
            framePresented(rt, steadySeconds());
        }
        return shown;
    }

    void sleepBriefly() override { m_sdl.Delay(1); }

    void applyResolution(Runtime&, int, int, bool fullscreen) override {
        // A window keeps the size its player gave it: a windowed request (the screenshot key's
        // 640 x 1136) would otherwise shrink it for the rest of the session. Full screen is applied.
        if (fullscreen) {
            m_sdl.SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }

    // The game's sleep time-out: "never sleep" keeps the system's screen saver off.
    void keepScreenOn(bool on) override {
        if (on != m_screenSaverOff) {
            on ? m_sdl.DisableScreenSaver() : m_sdl.EnableScreenSaver();
            m_screenSaverOff = on;
        }
    }

    bool hasClipboard() const override { return true; }
    void copyText(const std::string& text) override { m_sdl.SetClipboardText(text.c_str()); }

    void ended(Runtime& rt, Ended why, int64_t gameFrames) override {
        if (why != Ended::FrameLimit) {
            return;
        }
        // --frames N in a window: the program ends after N game frames and says how fast they came.
        RenderSystem& render = rt.system<RenderSystem>();
        const double wall = static_cast<double>(m_sdl.GetPerformanceCounter() - m_started) / m_ticks;
        const auto frames = static_cast<double>(gameFrames);
        std::printf("desktop: %.0f game frames in %.2f s of wall time: %.1f a second (%dx%d, %s)\n", frames,
                    wall, wall > 0 ? frames / wall : 0.0, render.framebuffer().width(),
                    render.framebuffer().height(), m_info.name ? m_info.name : "no renderer");
        std::fflush(stdout);
    }

private:
    const SdlLibrary& m_sdl;
    SDL_Window* m_window;
    SDL_Renderer* m_renderer;
    DesktopInput& m_input;
    bool m_replaying;
    double m_ticks;
    Uint64 m_started;
    bool m_screenSaverOff;
    bool m_textInput = true; // SDL starts with text input on; the first frame turns it off
    SDL_RendererInfo m_info{};
    std::optional<SdlPresenter> m_presenter;
};

} // namespace

int runDesktop(Runtime& rt, const CommandLine& cl) {
    std::string why;
    const SdlLibrary* lib = sdlLibrary(&why);
    if (!lib) {
        rt.log().write("desktop: cannot open a window: " + why);
        return 3;
    }
    const SdlLibrary& sdl = *lib;
    // A script given with --input plays in the window in place of the mouse, keys and gamepad.
    ScriptedInput script;
    if (!loadInputScript(cl, rt, script)) {
        return 2;
    }
    if (sdl.InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        rt.log().write(std::string("desktop: cannot start video: ") + sdl.GetError());
        return 3;
    }
    SDL_Window* window = sdl.CreateWindow("Skarvel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cl.width,
                                          cl.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        rt.log().write(std::string("desktop: cannot open a window: ") + sdl.GetError());
        sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
        return 3;
    }
    SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    DesktopInput input(sdl, window);
    if (AdInspector* inspector = rt.findSystem<AdInspector>()) {
        inspector->setExport([&sdl](const std::string& text) {
            return sdl.SetClipboardText(text.c_str()) == 0 ? std::string("report copied to the clipboard")
                                                           : std::string();
        });
    }
    // A replay (--replay) brings its own input and screen size: the window only shows it.
    const bool replaying = !cl.replayFile.empty();
    if (replaying) {
    } else if (cl.inputScript.empty()) {
        rt.setInputSource(&input);
    } else {
        rt.setInputSource(&script);
    }
    {
        SdlPort port(sdl, window, renderer, input, replaying);
        FrontEndLoopOptions options;
        if (cl.framesGiven) {
            options.frameLimit = cl.frames;
        }
        FrontEndLoop(rt, port, options).run();
    }
    rt.setInputSource(nullptr);
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    return 0;
}

} // namespace sk::app
