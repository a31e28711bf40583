#pragma once
// Shows the game's frames on the page's canvas. The framebuffer goes to the screen as one WebGL
// texture: each frame uploads only the rectangle that changed (texSubImage2D straight from the
// program's memory, no copy, no alpha pass: the shader draws every pixel opaque) and draws it over the
// canvas; a frame that changed nothing uploads and draws nothing, and the canvas keeps showing the last
// one. Where the browser gives no WebGL, the 2D canvas shows the frame (putImageData of the changed
// rectangle, made opaque first), said once in the log.

#include "platform/render/Framebuffer.h"
#include "platform/render/Rasterizer.h"

namespace sk {
class DeviceLog;
}

namespace sk::app {

class WebGlPresent {
public:
    enum class Path { None, WebGl2, WebGl1, Canvas2d };

    /// Opens the canvas's context: WebGL 2, else WebGL 1, else the 2D canvas (logged).
    explicit WebGlPresent(DeviceLog& log);

    /// Shows `fb` on the canvas; `changed` is what differs from the frame shown last (empty: nothing
    /// did). The whole frame is shown anyway when the canvas or the framebuffer was resized or the
    /// WebGL context came back after a loss. The 2D path sets the changed pixels' alpha to full.
    void present(Framebuffer& fb, PixelBounds changed);

    Path path() const { return m_path; }

private:
    Path m_path = Path::None;
};

} // namespace sk::app
