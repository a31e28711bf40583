#pragma once
// An RGBA8 image in memory, shared between materials through std::shared_ptr<Texture>. Row 0 is the
// top row. Sampling always repeats the image outside [0, 1), so a scrolled offset needs no wrapping.

#include "platform/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sk {

enum class FilterMode { Nearest, Bilinear };

class Texture {
public:
    /// Largest width or height accepted; keeps texel coordinates well inside the fixed-point range.
    static constexpr int kMaxSize = 16384;

    /// A transparent black image. ConfigurationError when a side is not in [1, kMaxSize].
    Texture(int width, int height, FilterMode filter = FilterMode::Bilinear);
    /// A copy is a new image: it gets its own id.
    Texture(const Texture& other);
    Texture& operator=(const Texture& other);

    int width() const { return m_width; }
    int height() const { return m_height; }
    FilterMode filter;
    std::string name;

    /// Packed pixels (see Pixel.h), row-major from the top row. Taking the writable form marks the
    /// content as changed.
    uint32_t* pixels() {
        changed();
        return m_pixels.data();
    }
    const uint32_t* pixels() const { return m_pixels.data(); }
    const uint32_t* row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }

    /// MissingReferenceError outside the image.
    void setPixel(int x, int y, Color c);
    Color pixel(int x, int y) const;
    void fill(Color c);

    /// Identifies this image (never reused by another) and counts changes to its pixels, so that
    /// results derived from them can be cached.
    uint64_t id() const { return m_id; }
    uint64_t version() const { return m_version; }

    /// True when every pixel has alpha 255 (cached until the pixels change); lets drawing skip blending.
    bool isOpaque() const;
    /// Per column, 1 when every pixel of the column has alpha 255 (cached like isOpaque).
    const std::vector<uint8_t>& opaqueColumns() const;

    /// Reads a PNG (any bit depth or colour type; converted to RGBA8). The name is the file name
    /// without its folder and extension. IoError with the reason when the file cannot be read or decoded.
    static std::shared_ptr<Texture> loadPng(const std::string& path);

private:
    void checkInside(int x, int y) const;
    void changed() {
        m_opaqueKnown = false;
        ++m_version;
    }

    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
    uint64_t m_id;
    uint64_t m_version = 0;
    mutable bool m_opaqueKnown = false;
    mutable bool m_opaque = false;
    mutable std::vector<uint8_t> m_opaqueColumns;
};

} // namespace sk
