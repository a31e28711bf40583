#include "platform/render/Texture.h"

#include "platform/core/Error.h"
#include "platform/render/Pixel.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sk {

namespace {
std::atomic<uint64_t> g_nextTextureId{1};
} // namespace

Texture::Texture(int width, int height, FilterMode filter_)
    : filter(filter_), m_width(width), m_height(height), m_id(g_nextTextureId.fetch_add(1)) {
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
        throw ConfigurationError("texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " is outside 1.." + std::to_string(kMaxSize));
    }
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
}

Texture::Texture(const Texture& other)
    : filter(other.filter), name(other.name), m_width(other.m_width), m_height(other.m_height),
      m_pixels(other.m_pixels), m_id(g_nextTextureId.fetch_add(1)) {}

Texture& Texture::operator=(const Texture& other) {
    if (this != &other) {
        filter = other.filter;
        name = other.name;
        m_width = other.m_width;
        m_height = other.m_height;
        m_pixels = other.m_pixels;
        changed();
    }
    return *this;
}

void Texture::checkInside(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        throw MissingReferenceError("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") is outside texture \"" + name + "\" of " + std::to_string(m_width) +
                                    "x" + std::to_string(m_height));
    }
}

void Texture::setPixel(int x, int y, Color c) {
    checkInside(x, y);
    m_pixels[static_cast<size_t>(y) * m_width + x] = packColor(c);
    changed();
}

Color Texture::pixel(int x, int y) const {
    checkInside(x, y);
    return unpackColor(m_pixels[static_cast<size_t>(y) * m_width + x]);
}

void Texture::fill(Color c) {
    std::fill(m_pixels.begin(), m_pixels.end(), packColor(c));
    changed();
}

bool Texture::isOpaque() const {
    opaqueColumns();
    return m_opaque;
}

const std::vector<uint8_t>& Texture::opaqueColumns() const {
    if (!m_opaqueKnown) {
        // In place, so finding them again after a change allocates nothing.
        m_opaqueColumns.assign(static_cast<size_t>(m_width), 1);
        for (int y = 0; y < m_height; ++y) {
            const uint32_t* r = row(y);
            for (int x = 0; x < m_width; ++x) {
                m_opaqueColumns[static_cast<size_t>(x)] &= static_cast<uint8_t>((r[x] >> 24) == 255);
            }
        }
        m_opaque = std::find(m_opaqueColumns.begin(), m_opaqueColumns.end(), 0) == m_opaqueColumns.end();
        m_opaqueKnown = true;
    }
    return m_opaqueColumns;
}

std::shared_ptr<Texture> Texture::loadPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        throw IoError("cannot read image " + path + ": " + (why ? why : "unknown error"));
    }
    if (w > kMaxSize || h > kMaxSize) {
        stbi_image_free(data);
        throw IoError("cannot use image " + path + ": " + std::to_string(w) + "x" + std::to_string(h) +
                      " is larger than " + std::to_string(kMaxSize));
    }
    auto tex = std::make_shared<Texture>(w, h);
    std::memcpy(tex->pixels(), data, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    const size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) {
        base.resize(dot);
    }
    tex->name = std::move(base);
    return tex;
}

} // namespace sk
