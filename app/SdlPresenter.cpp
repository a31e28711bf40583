#include "app/SdlPresenter.h"

namespace sk::app {

SdlPresenter::~SdlPresenter() {
    if (m_texture) {
        m_sdl.DestroyTexture(m_texture);
    }
}

bool SdlPresenter::present(RenderSystem& render, bool fresh) {
    const Framebuffer& fb = render.frame();
    if (fb.width() <= 0 || fb.height() <= 0) {
        return false;
    }
    if (!m_texture || m_width != fb.width() || m_height != fb.height()) {
        if (m_texture) {
            m_sdl.DestroyTexture(m_texture);
        }
        m_width = fb.width();
        m_height = fb.height();
        m_texture = m_sdl.CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                        m_width, m_height);
        if (!m_texture) {
            return false;
        }
        render.takeChangedPixels();
        m_sdl.UpdateTexture(m_texture, nullptr, fb.pixels(), m_width * 4);
        m_stale = true;
    } else if (fresh) {
        // Only the rectangle the game frames changed goes up; a still screen changes nothing.
        const PixelBounds changed = render.takeChangedPixels();
        if (!changed.empty()) {
            const SDL_Rect r{changed.x0, changed.y0, changed.width(), changed.height()};
            m_sdl.UpdateTexture(m_texture, &r, fb.row(changed.y0) + changed.x0, m_width * 4);
            m_stale = true;
        }
    }
    if (!m_stale) {
        return false; // the window shows this frame already
    }
    m_stale = false;
    // The texture covers the whole window: no clear is needed under it.
    m_sdl.RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    m_sdl.RenderPresent(m_renderer);
    return true;
}

} // namespace sk::app
