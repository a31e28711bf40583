#pragma once
// Draws into a framebuffer in pixel space (origin at the top-left corner, y down): textured, tinted,
// alpha-blended rectangles and UTF-8 text. Used by the render system for the world and by the UI for
// widgets and the GUI pass.
//
// Pixels are covered when their centre lies inside the rectangle (left and top edges inclusive).
// Texture coordinates, sampling and blending are computed with integers or fixed point, so output is
// the same to the bit on every run. Sampled source rows are kept between frames (within a memory
// budget), so an image that only scrolls vertically or stands still is not resampled; drawing
// allocates nothing once its buffers have grown to the sizes drawn.

#include "platform/core/Math.h"
#include "platform/render/TextAnchor.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sk {

class FontLibrary;
class Framebuffer;
class Texture;

/// Half-open pixel bounds [x0, x1) x [y0, y1), top-left origin.
struct PixelBounds {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    constexpr bool empty() const { return x1 <= x0 || y1 <= y0; }
    constexpr int width() const { return x1 - x0; }
    constexpr int height() const { return y1 - y0; }
    constexpr PixelBounds intersect(PixelBounds o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    constexpr bool contains(PixelBounds o) const {
        return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1;
    }
    constexpr bool operator==(const PixelBounds&) const = default;
};

/// A textured (or plain) rectangle.
struct ImageDraw {
    /// Pixel rectangle, top-left origin. A negative width or height mirrors the image.
    Rect dest;
    /// Null draws a plain rectangle in the tint colour.
    const Texture* texture = nullptr;
    /// Texture coordinates: (x, y) at the rectangle's bottom-left corner, (width, height) the extent
    /// across it, with (0, 0) the image's bottom-left corner and 1 one whole image. Coordinates outside
    /// [0, 1) repeat the image, so an offset scrolls it and an extent above 1 tiles it.
    Rect uv{0, 0, 1, 1};
    /// Multiplies the texture, alpha included.
    Color tint{1, 1, 1, 1};
};

/// A text string: one or more lines split at '\n'.
struct TextDraw {
    std::string_view text;
    /// The anchor point, in pixels, top-left origin.
    Vec2 position;
    /// Line height in pixels.
    float pixelSize = 16;
    Color color{1, 1, 1, 1};
    /// Which point of the text block `position` names; also aligns the lines.
    TextAnchor anchor = TextAnchor::UpperLeft;
    bool bold = false;
};

class Rasterizer {
public:
    explicit Rasterizer(FontLibrary* fonts = nullptr) : m_fonts(fonts) {}

    /// The image drawn into; the clip is reset to the whole of it.
    void setTarget(Framebuffer* target);
    Framebuffer* target() const { return m_target; }
    void setFonts(FontLibrary* fonts) { m_fonts = fonts; }
    FontLibrary* fonts() const { return m_fonts; }

    /// Limits drawing to these pixels (within the target).
    void setClip(PixelBounds clip);
    void resetClip();
    PixelBounds clip() const { return m_clip; }

    /// Fills the clip area.
    void fill(Color c);
    void drawImage(const ImageDraw& d);
    /// Draws the text and returns its size in pixels (widest line, lines x line height).
    Vec2 drawText(const TextDraw& t);
    /// The size drawText would return.
    Vec2 measureText(std::string_view text, float pixelSize, bool bold = false);

    /// Pixels (within the clip) that drawImage(d) is sure to cover with opaque colour: all of them for
    /// an opaque image and tint, else the widest band of columns that are opaque in every texel row
    /// (empty when there is none). Whatever lies under them before the draw cannot show afterwards.
    PixelBounds opaqueCore(const ImageDraw& d);

    /// The pixels whose centres lie inside a rectangle (not clipped).
    static PixelBounds coverage(Rect r);
    /// Line height in whole pixels that text of a given size is drawn at.
    static int textPixelSize(float pixelSize);

private:
    /// A texel axis of a draw in 32.32 fixed point: the coordinate at the first drawn pixel's centre
    /// and the step per pixel, both wrapped below limit (the image size << 32).
    struct Axis {
        uint64_t start, step, limit;
    };
    struct PixelRun {
        int start, length, kind;
    };
    static constexpr int kTransparentRun = 0, kMixedRun = 1, kOpaqueRun = 2;
    static constexpr int kRunsPerRow = 32;
    /// Source rows of one draw, by texel row. Draws keep theirs between frames (keyed by the texture,
    /// its version, the column mapping and the tint) in a pool used least-recently first; a draw too
    /// large for the pool uses a two-row transient cache.
    struct RowCache {
        uint64_t texture = 0, version = 0, start = 0, step = 0;
        int n = 0, slots = 0;
        uint32_t tint = 0;
        bool bilinear = false;
        uint64_t lastUse = 0;
        std::vector<int> tags;      ///< texel row held by each slot, -1 for none
        std::vector<uint32_t> rows; ///< slots x n pixels
        std::vector<PixelRun> runs; ///< slots x kRunsPerRow: the row's runs by alpha
        std::vector<int> runCount;  ///< per slot
    };
    static constexpr size_t kMaxCachedPixels = 1 << 18;   ///< largest draw kept (1 MB)
    static constexpr size_t kCacheBudgetPixels = 1 << 21; ///< all kept draws together (8 MB)

    /// The axis whose coordinate at the first covered pixel is `atFirstCovered`, advanced past the
    /// `skipped` pixels cut off by the clip, so a pixel samples the same texel however it is clipped.
    static Axis makeAxis(double atFirstCovered, double perPixel, int period, int skipped);
    template <class Span> float measureLine(std::string_view line, int px, bool bold, Span&& perGlyph);
    Axis buildColumns(const ImageDraw& normalizedDraw, PixelBounds covered, PixelBounds area);
    RowCache& rowCache(const Texture& tex, const Axis& columns, int n, uint32_t tint);
    void fillRow(RowCache& cache, const Texture& tex, int slot, int texelRow);
    void filterRow(const Texture& tex, int row, uint32_t* out, int n);

    Framebuffer* m_target = nullptr;
    FontLibrary* m_fonts = nullptr;
    PixelBounds m_clip;

    // Per-draw scratch, grown as needed and kept, so drawing allocates nothing in steady state.
    // Texel columns (and filter weights) are the same for every row of a draw.
    std::vector<int32_t> m_col0, m_col1;
    std::vector<uint8_t> m_colWeight;
    std::vector<uint32_t> m_src, m_gatherA, m_gatherB;
    RowCache m_transient;
    RowCache m_caches[32];
    uint64_t m_cacheClock = 0;
};

} // namespace sk
