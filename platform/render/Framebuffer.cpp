/*
 * Stores a frame as one contiguous block of packed pixels and keeps its size and pixel count in
 * step. Single-pixel reads and writes check their bounds before indexing, while filling and PNG
 * output treat the block as a whole.
 */
#include "platform/render/Framebuffer.h"

#include "platform/core/Error.h"
#include "platform/render/Pixel.h"

#include <stb/stb_image_write.h>

#include <algorithm>

namespace sk {

void Framebuffer::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Negative sizes are already 0 here, so resize(-3, 4) on a 0x4 image returns early.
    if (width == m_width && height == m_height) {
        return;
    }
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
}

void Framebuffer::clear(Color c) {
    std::fill(m_pixels.begin(), m_pixels.end(), packColor(c));
}

void Framebuffer::checkInside(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        throw MissingReferenceError("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") is outside the framebuffer of " + std::to_string(m_width) + "x" +
                                    std::to_string(m_height));
    }
}

uint32_t Framebuffer::at(int x, int y) const {
    checkInside(x, y);
    return m_pixels[static_cast<size_t>(y) * m_width + x];
}

Color Framebuffer::pixel(int x, int y) const {
    return unpackColor(at(x, y));
}

void Framebuffer::setPixel(int x, int y, Color c) {
    checkInside(x, y);
    // Widening y before the multiplication keeps the index from overflowing int on large images.
    m_pixels[static_cast<size_t>(y) * m_width + x] = packColor(c);
}

bool Framebuffer::writePng(const std::string& path) const {
    if (empty()) {
        return false;
    }
    // Rows have no padding, so the stride is four bytes per pixel.
    return stbi_write_png(path.c_str(), m_width, m_height, 4, m_pixels.data(), m_width * 4) != 0;
}

} // namespace sk
