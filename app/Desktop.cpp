#include "app/Desktop.h"

#include "ads/inspector/AdInspector.h"
#include "app/FramePacer.h"
#include "app/InputScript.h"
#include "app/KeyLatch.h"
#include "app/PauseScreen.h"
#include "app/ScreenAwake.h"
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
    if (!loadInputScript(cl, script)) {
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
    SDL_RendererInfo info{};
    if (renderer) {
        sdl.GetRendererInfo(renderer, &info);
    }
    std::optional<SdlPresenter> presenter;
    if (renderer) {
        presenter.emplace(sdl, renderer);
    }
    DesktopInput input(sdl, window);
    // The host activity's share option puts its message on the system clipboard.
    DesktopActivity* activity = rt.findService<DesktopActivity>();
    if (activity) {
        activity->setClipboardHook([&sdl](const std::string& text) { sdl.SetClipboardText(text.c_str()); });
    }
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
    RenderSystem& render = rt.system<RenderSystem>();
    PauseScreen* pause = rt.findSystem<PauseScreen>();

    FramePacer pacer;
    const double ticks = static_cast<double>(sdl.GetPerformanceFrequency());
    Uint64 last = sdl.GetPerformanceCounter();
    bool screenSaverOff = !sdl.IsScreenSaverEnabled();
    bool textInput = true; // SDL starts with text input on; the first frame turns it off
    // --frames N in a window: the program ends after N game frames and says how fast they came.
    const Uint64 started = last;
    const int64_t firstFrame = rt.time().frameCount;

    while (!rt.quitRequested()) {
        if (cl.framesGiven && rt.time().frameCount - firstFrame >= cl.frames) {
            const double wall = static_cast<double>(sdl.GetPerformanceCounter() - started) / ticks;
            const auto frames = static_cast<double>(rt.time().frameCount - firstFrame);
            std::printf("desktop: %.0f game frames in %.2f s of wall time: %.1f a second (%dx%d, %s)\n",
                        frames, wall, wall > 0 ? frames / wall : 0.0, render.framebuffer().width(),
                        render.framebuffer().height(), info.name ? info.name : "no renderer");
            std::fflush(stdout);
            break;
        }
        // The leaderboard's name field takes the keyboard's text while it is edited.
        TextEntry* entry = rt.findService<TextEntry>();
        if (const bool typing = entry && entry->active(); typing != textInput) {
            typing ? sdl.StartTextInput() : sdl.StopTextInput();
            textInput = typing;
        }
        SDL_Event e;
        while (sdl.PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                rt.requestQuit();
            }
            if (textInput && e.type == SDL_TEXTINPUT) {
                entry->type(e.text.text);
            } else if (textInput && e.type == SDL_KEYDOWN) {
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
            if (presenter && e.type == SDL_WINDOWEVENT &&
                (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                presenter->invalidate();
            }
            input.handle(e);
        }
        int pw = 0, ph = 0;
        sdl.GetRendererOutputSize(renderer, &pw, &ph);
        if (pw > 0 && ph > 0 && !replaying) {
            rt.setScreenSize(pw, ph);
        }
        const Uint64 now = sdl.GetPerformanceCounter();
        const double elapsed = static_cast<double>(now - last) / ticks;
        last = now;
        const int ran = stepGameFrames(rt, pacer, elapsed);
        if (ran > 0) {
            // The game frames are done; the rest of the interval is presenting and waiting.
            rt.betweenFrames();
        }
        // The game's sleep time-out: "never sleep" keeps the system's screen saver off.
        if (const bool stayOn = screenMustStayOn(rt); stayOn != screenSaverOff) {
            stayOn ? sdl.DisableScreenSaver() : sdl.EnableScreenSaver();
            screenSaverOff = stayOn;
        }
        if (Screen* screen = rt.findService<Screen>()) {
            int w = 0, h = 0;
            bool fullscreen = false;
            // A window keeps the size its player gave it: a windowed request (the screenshot key's
            // 640 x 1136) would otherwise shrink it for the rest of the session. Full screen is applied.
            if (screen->takePendingResolution(w, h, fullscreen) && fullscreen) {
                sdl.SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        }

        // Nothing new to show presents nothing, so no vsync waits either: a short sleep keeps the loop
        // from spinning until the next game frame is due.
        const bool shown = presenter && presenter->present(render, ran > 0);
        // A game frame that changed nothing on screen is still a frame shown in its slot.
        if (ran > 0) {
            framePresented(rt, steadySeconds());
        }
        if (!shown) {
            sdl.Delay(1);
        }
    }
    rt.setInputSource(nullptr);
    if (activity) {
        activity->setClipboardHook(nullptr);
    }
    presenter.reset();
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    return 0;
}

} // namespace sk::app
