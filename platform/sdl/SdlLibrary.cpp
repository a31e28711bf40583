#include "platform/sdl/SdlLibrary.h"

#include <dlfcn.h>

namespace sk {

namespace {

/// The run-time name of SDL2's shared library on every Linux distribution (its ABI is stable).
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct Loaded {
    SdlLibrary functions;
    bool ok = false;
    std::string why;
};

Loaded load() {
    Loaded l;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = dlerror();
        l.why = std::string("cannot load ") + kLibraryName + ": " + (err ? err : "unknown reason");
        return l;
    }
    bool complete = true;
#define SK_SDL_LOAD(name)                                                                                    \
    if (complete) {                                                                                          \
        l.functions.name = reinterpret_cast<decltype(l.functions.name)>(dlsym(handle, "SDL_" #name));        \
        if (!l.functions.name) {                                                                             \
            l.why = std::string(kLibraryName) + " has no SDL_" #name;                                        \
            complete = false;                                                                                \
        }                                                                                                    \
    }
    SK_SDL_FUNCTIONS(SK_SDL_LOAD)
#undef SK_SDL_LOAD
    // The handle is kept: SDL's own threads (the sound device's) may run until the program ends.
    l.ok = complete;
    return l;
}

} // namespace

const SdlLibrary* sdlLibrary(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.ok && why) {
        *why = loaded.why;
    }
    return loaded.ok ? &loaded.functions : nullptr;
}

} // namespace sk
