#pragma once
// An RGBA8 image, shared between materials through std::shared_ptr<Texture>. Row 0 is the top row.
// Sampling always repeats the image outside [0, 1), so a scrolled offset needs no wrapping.
//
// The pixels are either the texture's own or lie in a read-only mapping of a file that is never changed
// in place (fromMappedPixels). A mapped texture's memory pages are read in when its pixels are read and
// can be given back while nothing reads them (releaseIfIdle); writing to one first gives it its own copy.

#include "platform/core/Math.h"

#include <atomic>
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
    /// Pixels (width x height, packed, see Pixel.h) that lie in a read-only file mapping which `keep`
    /// holds for the life of the texture; nothing is copied. ConfigurationError for a side outside
    /// [1, kMaxSize].
    static std::shared_ptr<Texture> fromMappedPixels(int width, int height, FilterMode filter,
                                                     std::shared_ptr<const void> keep,
                                                     const uint32_t* pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    FilterMode filter;
    std::string name;

    /// Packed pixels (see Pixel.h), row-major from the top row. Taking the writable form marks the
    /// content as changed (and gives a mapped texture its own copy).
    uint32_t* pixels() {
        changed();
        return m_data;
    }
    const uint32_t* pixels() const {
        noteRead();
        return m_data;
    }
    const uint32_t* row(int y) const {
        noteRead();
        return m_data + static_cast<size_t>(y) * m_width;
    }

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

    /// True while the pixels lie in a file mapping rather than in the texture's own memory.
    bool mapped() const { return m_keep != nullptr; }
    /// True when the file the pixels lie in was cut short under the running game: they read as zeros
    /// from then on, and the owner makes the image again.
    bool mappingDamaged() const;
    /// For a mapped texture: gives its memory pages back to the system when its pixels have not been
    /// read since the previous call (and were read before it); true when it did. Called now and then
    /// (RenderSystem::releaseWhenIdle), so a texture whose pixels were only needed to fill caches stops
    /// holding memory, and one read again is read from the file cache. Does nothing for a texture that
    /// owns its pixels.
    bool releaseIfIdle() const;

private:
    enum : uint8_t { kReleased = 0, kIdle = 1, kRead = 2 };
    void checkInside(int x, int y) const;
    void changed();
    /// Marks the pixels as read (a single relaxed store; readers only ever set kRead).
    void noteRead() const { m_use.store(kRead, std::memory_order_relaxed); }

    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;     ///< the pixels, when the texture owns them
    std::shared_ptr<const void> m_keep; ///< what holds them otherwise
    uint32_t* m_data = nullptr;         ///< the pixels, wherever they are (written only when owned)
    mutable std::atomic<uint8_t> m_use{kRead};
    uint64_t m_id;
    uint64_t m_version = 0;
    mutable bool m_opaqueKnown = false;
    mutable bool m_opaque = false;
    mutable std::vector<uint8_t> m_opaqueColumns;
};

} // namespace sk
