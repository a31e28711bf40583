/*
 * Builds images from a size, a copy, mapped memory or a PNG, and keeps one pointer, m_data, to
 * wherever the pixels lie. Reads go through row() and mark the image as read, which
 * releaseIfIdle() uses to decide whether mapped pages can go. Writes go through changed(), which
 * replaces a mapping with an owned copy, drops the cached opacity and raises the version. Anything
 * cached under id and version therefore goes stale as soon as either differs.
 */
#include "platform/render/Texture.h"

#include "platform/core/Error.h"
#include "platform/core/InputFiles.h"
#include "platform/core/MappedFile.h"
#include "platform/render/Pixel.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sk {

namespace {

// Atomic, so textures made on different threads still get distinct ids.
std::atomic<uint64_t> g_nextTextureId{1};

void checkSize(int width, int height) {
    if (width < 1 || height < 1 || width > Texture::kMaxSize || height > Texture::kMaxSize) {
        throw ConfigurationError("texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " is outside 1.." + std::to_string(Texture::kMaxSize));
    }
}

} // namespace

Texture::Texture(int width, int height, FilterMode filter_)
    : filter(filter_), m_width(width), m_height(height), m_id(g_nextTextureId.fetch_add(1)) {
    // Must come before the allocation: a negative side cast to size_t would ask for an enormous
    // buffer.
    checkSize(width, height);
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    m_data = m_pixels.data();
    // Room for the opaque columns, found at the first draw, so a frame that first draws it allocates nothing.
    m_opaqueColumns.reserve(static_cast<size_t>(width));
}

Texture::Texture(const Texture& other)
    : filter(other.filter), name(other.name), m_width(other.m_width), m_height(other.m_height),
      m_pixels(other.m_pixels), m_keep(other.m_keep), m_id(g_nextTextureId.fetch_add(1)) {
    // A mapped image is shared with the copy: neither writes to it.
    m_data = m_keep ? other.m_data : m_pixels.data();
    m_opaqueColumns.reserve(static_cast<size_t>(m_width));
}

// The target keeps its own id, unlike a copy-constructed texture, so the version has to rise for
// results cached under that id to be seen as stale.
Texture& Texture::operator=(const Texture& other) {
    if (this != &other) {
        filter = other.filter;
        name = other.name;
        m_width = other.m_width;
        m_height = other.m_height;
        m_pixels = other.m_pixels;
        m_keep = other.m_keep;
        // Copying the vector may have moved the storage, so the pointer is taken again;
        // other.m_data would point into the other texture's memory.
        m_data = m_keep ? other.m_data : m_pixels.data();
        m_use.store(kRead, std::memory_order_relaxed);
        m_opaqueKnown = false;
        m_opaqueColumns.reserve(static_cast<size_t>(m_width));
        ++m_version;
    }
    return *this;
}

std::shared_ptr<Texture> Texture::fromMappedPixels(int width, int height, FilterMode filter,
                                                   std::shared_ptr<const void> keep, const uint32_t* pixels) {
    // Checked here because the constructor below only sees the 1x1 placeholder size.
    checkSize(width, height);
    auto tex = std::make_shared<Texture>(1, 1, filter);
    tex->m_width = width;
    tex->m_height = height;
    tex->m_opaqueColumns.reserve(static_cast<size_t>(width));
    // Swapping with an empty vector frees the placeholder's storage, which clear() would not.
    std::vector<uint32_t>().swap(tex->m_pixels);
    tex->m_keep = std::move(keep);
    // Never written through while mapped: writing goes through changed(), which copies first.
    tex->m_data = const_cast<uint32_t*>(pixels);
    // Without a holder nothing guarantees that the pixels outlive this call, so they are copied
    // and the texture owns them.
    if (!tex->m_keep) {
        tex->m_pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
        tex->m_data = tex->m_pixels.data();
    }
    return tex;
}

void Texture::changed() {
    if (m_keep) { // the first write to a mapped image: it gets its own copy to write to
        // The copy is made before m_keep is reset, since dropping the last holder may end the
        // mapping being read.
        m_pixels.assign(m_data, m_data + static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
        m_data = m_pixels.data();
        m_keep.reset();
    }
    m_opaqueKnown = false;
    ++m_version;
}

bool Texture::mappingDamaged() const {
    return m_keep && sk::mappingDamaged(m_keep);
}

// Takes two calls without a read between them: the first turns kRead into kIdle, the second turns
// kIdle into kReleased and gives the pages back. Later calls return false until a read sets kRead
// again.
bool Texture::releaseIfIdle() const {
    if (!m_keep) {
        return false;
    }
    uint8_t use = m_use.load(std::memory_order_relaxed);
    if (use == kRead) { // read since the last look: kept, and looked at again next time
        m_use.compare_exchange_strong(use, kIdle, std::memory_order_relaxed);
        return false;
    }
    // The exchange fails when a reader has stored kRead since the load above, and the pages then
    // stay.
    if (use == kReleased || !m_use.compare_exchange_strong(use, kReleased, std::memory_order_relaxed)) {
        return false;
    }
    releaseMappedPages(m_data, static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
    return true;
}

void Texture::checkInside(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        throw MissingReferenceError("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") is outside texture \"" + name + "\" of " + std::to_string(m_width) +
                                    "x" + std::to_string(m_height));
    }
}

void Texture::setPixel(int x, int y, Color c) {
    // Checked before changed(), so a bad coordinate neither copies a mapping nor raises the
    // version.
    checkInside(x, y);
    changed();
    m_data[static_cast<size_t>(y) * m_width + x] = packColor(c);
}

Color Texture::pixel(int x, int y) const {
    checkInside(x, y);
    return unpackColor(row(y)[x]);
}

void Texture::fill(Color c) {
    // Has to run first: for a mapped texture m_pixels is empty until changed() has filled it.
    changed();
    std::fill(m_pixels.begin(), m_pixels.end(), packColor(c));
}

bool Texture::isOpaque() const {
    // Called for its side effect of bringing m_opaque up to date.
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
                // Alpha is the top byte of a packed pixel. One lower value clears the column for
                // good: alphas 255, 254, 255 give 1 & 0 & 1 = 0.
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
    std::string file, cannot;
    if (!readRegularFile(path, uint64_t{64} << 20, file, cannot)) {
        throw IoError("cannot read image " + cannot);
    }
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int length = static_cast<int>(file.size());
    // The size the file declares is checked before anything is allocated for it.
    if (stbi_info_from_memory(bytes, length, &w, &h, &channels) && (w > kMaxSize || h > kMaxSize)) {
        throw IoError("cannot use image " + path + ": " + std::to_string(w) + "x" + std::to_string(h) +
                      " is larger than " + std::to_string(kMaxSize));
    }
    // The final 4 asks for four channels whatever the file holds, which is what makes the w * h *
    // 4 bytes copied below correct.
    stbi_uc* data = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        throw IoError("cannot read image " + path + ": " + (why ? why : "unknown error"));
    }
    // Repeated for a file whose header query failed but which still decoded; the decoded buffer
    // must be freed before throwing.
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
    // Only the last extension goes, so "car.body.png" becomes "car.body"; a name whose only dot
    // comes first, such as ".png", stays whole.
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) {
        base.resize(dot);
    }
    tex->name = std::move(base);
    return tex;
}

} // namespace sk
