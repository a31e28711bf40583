#pragma once
// SDL2, loaded when the desktop front-end opens its window or the sound device, not when the program
// starts. A headless run (captures, scripted runs, the tests) then never maps the windowing system's
// and sound server's libraries that SDL pulls in: some forty of them, about 4 MB resident and a few
// milliseconds of start-up. The SDL headers still give every type and constant; only the calls go
// through this table, one entry per SDL function used, named after it without its prefix.

#include <SDL.h>

#include <string>

namespace sk {

#define SK_SDL_FUNCTIONS(X)                                                                                  \
    X(ClearQueuedAudio)                                                                                      \
    X(CloseAudioDevice)                                                                                      \
    X(CreateRenderer)                                                                                        \
    X(CreateTexture)                                                                                         \
    X(CreateWindow)                                                                                          \
    X(Delay)                                                                                                 \
    X(DestroyRenderer)                                                                                       \
    X(DestroyTexture)                                                                                        \
    X(DestroyWindow)                                                                                         \
    X(DisableScreenSaver)                                                                                    \
    X(EnableScreenSaver)                                                                                     \
    X(GameControllerClose)                                                                                   \
    X(GameControllerGetAxis)                                                                                 \
    X(GameControllerGetButton)                                                                               \
    X(GameControllerOpen)                                                                                    \
    X(GetError)                                                                                              \
    X(GetKeyboardState)                                                                                      \
    X(GetMouseState)                                                                                         \
    X(GetPerformanceCounter)                                                                                 \
    X(GetPerformanceFrequency)                                                                               \
    X(GetQueuedAudioSize)                                                                                    \
    X(GetRendererInfo)                                                                                       \
    X(GetRendererOutputSize)                                                                                 \
    X(GetWindowSize)                                                                                         \
    X(InitSubSystem)                                                                                         \
    X(IsScreenSaverEnabled)                                                                                  \
    X(LockTexture)                                                                                           \
    X(OpenAudioDevice)                                                                                       \
    X(PauseAudioDevice)                                                                                      \
    X(PollEvent)                                                                                             \
    X(QueueAudio)                                                                                            \
    X(QuitSubSystem)                                                                                         \
    X(RenderClear)                                                                                           \
    X(RenderCopy)                                                                                            \
    X(RenderPresent)                                                                                         \
    X(SetClipboardText)                                                                                      \
    X(SetWindowFullscreen)                                                                                   \
    X(SetWindowSize)                                                                                         \
    X(StartTextInput)                                                                                        \
    X(StopTextInput)                                                                                         \
    X(UnlockTexture)                                                                                         \
    X(UpdateTexture)

struct SdlLibrary {
#define SK_SDL_ENTRY(name) decltype(&SDL_##name) name = nullptr;
    SK_SDL_FUNCTIONS(SK_SDL_ENTRY)
#undef SK_SDL_ENTRY
};

/// The loaded library, loaded by the first call (from the main thread) and kept until the program
/// ends. Null when it cannot be loaded or lacks a function; `why` then says which and why, and every
/// later call gives the same answer.
const SdlLibrary* sdlLibrary(std::string* why = nullptr);

} // namespace sk
