#pragma once
// The image a frame is drawn into: packed RGBA8 pixels (Pixel.h), row 0 at the top of the screen.

#include "platform/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sk {

class DrawList;

class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(int width, int height) { resize(width, height); }

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }

    /// Changes the size (negative sizes count as 0). The content is cleared to transparent black when
    /// the size changes and kept otherwise.
    void resize(int width, int height);
    void clear(Color c);

    uint32_t* pixels() { return m_pixels.data(); }
    const uint32_t* pixels() const { return m_pixels.data(); }
    uint32_t* row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const uint32_t* row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }

    /// Pixel at column x, row y from the top. MissingReferenceError outside the image.
    uint32_t at(int x, int y) const;
    Color pixel(int x, int y) const;
    void setPixel(int x, int y, Color c);

    /// A list that rasterizers drawing into this image record their draws in, to be drawn later by its
    /// owner (RenderSystem), instead of drawing them at once; null (the default) draws at once.
    void setRecorder(DrawList* list) { m_recorder = list; }
    DrawList* recorder() const { return m_recorder; }

    /// Writes the image as an RGBA PNG. False when it is empty or the file cannot be written.
    bool writePng(const std::string& path) const;

private:
    void checkInside(int x, int y) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
    DrawList* m_recorder = nullptr;
};

} // namespace sk
