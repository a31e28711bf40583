#pragma once
// Puts the game's frame in an SDL window. The frame goes to a streaming texture of its size (made
// again when the size changes) through the renderer's own upload (SDL_UpdateTexture: the OpenGL
// renderers hand the pixels to the driver as they lie, with no copy of SDL's own), and only the
// rectangle the game frames changed goes up. A displayed frame with nothing new presents nothing at all,
// unless the window needs drawing again (exposed, resized), so a still screen costs no upload and no
// present.
//
//   SdlPresenter presenter(sdl, renderer);
//   each displayed frame: if (!presenter.present(render, aGameFrameRan)) wait a little;

#include "platform/render/RenderSystem.h"
#include "platform/sdl/SdlLibrary.h"

namespace sk::app {

class SdlPresenter {
public:
    SdlPresenter(const SdlLibrary& sdl, SDL_Renderer* renderer) : m_sdl(sdl), m_renderer(renderer) {}
    ~SdlPresenter();
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    /// The window was exposed or resized: the next present() draws even without a new frame.
    void invalidate() { m_stale = true; }
    /// Uploads what the game frames changed when `fresh` (a game frame ran since the last call) and
    /// shows the frame when anything changed; returns whether it presented.
    bool present(RenderSystem& render, bool fresh);

private:
    const SdlLibrary& m_sdl;
    SDL_Renderer* m_renderer;
    SDL_Texture* m_texture = nullptr;
    int m_width = 0, m_height = 0;
    bool m_stale = true;
};

} // namespace sk::app
