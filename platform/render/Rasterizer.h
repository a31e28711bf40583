#pragma once
// Draws into a framebuffer in pixel space (origin at the top-left corner, y down): textured, tinted,
// alpha-blended rectangles and UTF-8 text. Used by the render system for the world and by the UI for
// widgets and the GUI pass.
//
// Pixels are covered when their centre lies inside the rectangle (left and top edges inclusive).
// Texture coordinates, sampling and blending are computed with integers or fixed point, so output is
// the same to the bit on every run. Resampled pixels are kept between frames within a byte budget
// (least recently used out): rows of draws that come back with the same column mapping, and whole
// drawn-size images of bilinear draws that stand still, which later frames copy and blend as they
// are. A texture tiled down a draw (a scrolled road) is drawn from one period of rows at its drawn
// size, taken at the nearest whole-pixel scroll. In steady drawing nothing is allocated.

#include "platform/core/Math.h"
#include "platform/render/TextAnchor.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace sk {

class DrawList;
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
    explicit Rasterizer(FontLibrary* fonts = nullptr);

    /// Memory for cached pixels of all draws together; a draw that needs more than half of it is
    /// resampled every time it is drawn.
    static constexpr size_t kCacheBudgetBytes = size_t{16} << 20;
    struct CacheStats {
        size_t bytes = 0;          ///< held by the cache now (never above kCacheBudgetBytes)
        int entries = 0;           ///< draws kept
        uint64_t rowsFiltered = 0; ///< texel rows resampled so far
        uint64_t imagesMade = 0;   ///< drawn-size images made so far
    };
    CacheStats cacheStats() const;
    /// Starts a new frame: draws repeated from one frame to the next are the ones kept in the cache.
    /// Cached pixels that no frame has drawn for kIdleFrames give their memory back (one entry looked
    /// at per frame, in turn), so the pictures of a screen left behind are not held while another shows.
    void nextFrame();
    static constexpr uint64_t kIdleFrames = 300;

    /// The image drawn into; the clip is reset to the whole of it.
    void setTarget(Framebuffer* target);
    Framebuffer* target() const { return m_target; }
    void setFonts(FontLibrary* fonts) { m_fonts = fonts; }
    FontLibrary* fonts() const { return m_fonts; }

    /// Limits drawing to these pixels (within the target).
    void setClip(PixelBounds clip);
    void resetClip();
    PixelBounds clip() const { return m_clip; }

    /// Draws at once even into a target that records its draws (Framebuffer::recorder): for the
    /// rasterizers that play a recorded list back.
    void setDirect(bool direct) { m_direct = direct; }
    /// Images made of draws that stand still cover their draw within these pixels (the target's by
    /// default); a rasterizer that draws one band of the target keeps only that band's part.
    void setImageBounds(PixelBounds bounds) {
        m_imageBounds = bounds;
        m_imageBoundsSet = true;
    }

    /// Images of repeating draws (a scrolled road's period) kept for several rasterizers at once.
    class PeriodStore;
    /// Keeps the images of repeating draws in `store` (shared with other rasterizers drawing other rows
    /// of the same target) instead of this rasterizer's own cache; null goes back to the own cache.
    void setPeriodStore(PeriodStore* store) { m_periods = store; }

    /// Fills the clip area.
    void fill(Color c);
    void drawImage(const ImageDraw& d);
    /// drawImage(base), then drawImage(shade): in one pass over the pixels where base is an opaque
    /// image drawn from its kept image and shade a one-texel-wide texture (one colour per row, nearest
    /// sampling) over the same pixels, as a band's ground and its shade are.
    void drawImageShaded(const ImageDraw& base, const ImageDraw& shade);
    /// Draws the text and returns its size in pixels (widest line, lines x line height).
    Vec2 drawText(const TextDraw& t);
    /// Blends `color` (packed, its alpha the overall opacity) over the pixels of `box` within the clip,
    /// each by its coverage byte (rows `stride` apart, the first at the box's top-left pixel).
    void drawCoverage(PixelBounds box, const uint8_t* coverage, int stride, uint32_t color);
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
    /// Rows of sprites seldom have more than 9 runs (the game's pictures have at most 17); a row with
    /// more is drawn as one translucent run, which blends to the same pixels.
    static constexpr int kRunsPerRow = 16;
    /// Cached pixels of one draw, of one of two kinds, kept between frames in a pool under a byte budget,
    /// least recently used first out:
    /// - texel rows (`image` false): the draw's texel rows resampled across its columns, by texel row,
    ///   keyed by the texture, its version, the column mapping and the tint; rows are filled as drawing
    ///   needs them. A draw too large for the pool uses a two-row transient cache.
    /// - an image (`image` true): a bilinear draw at its drawn size, every pixel filtered in both
    ///   directions and tinted, so drawing it again is row copies and blends. A draw that stands still
    ///   (the same mapping in both directions as a draw made before) gets one the second time. A draw
    ///   that repeats its texture down its whole height (a scrolled road) gets one period of rows at
    ///   a whole number of pixels, its rows then taken at the nearest whole-pixel scroll.
    /// Each row keeps its runs of transparent, translucent and opaque pixels (none for an opaque draw).
    struct RowCache {
        uint64_t texture = 0, version = 0, start = 0, step = 0;
        int n = 0, slots = 0;
        uint32_t tint = 0;
        bool bilinear = false;
        bool image = false;
        bool opaque = false;
        uint64_t rowStart = 0, rowStep = 0; ///< image: the row mapping (rowStart kRepeating for a period)
        int x0 = 0, y0 = 0;                 ///< image: its first pixel in the target
        uint64_t lastUse = 0, lastFrame = 0;
        std::vector<int> tags;      ///< texel row held by each slot, -1 for none
        std::vector<uint32_t> rows; ///< slots x n pixels
        std::vector<PixelRun> runs; ///< slots x kRunsPerRow: the row's runs by alpha
        std::vector<int> runCount;  ///< per slot
        /// Heap memory held, in bytes (the vectors' capacities).
        size_t bytes() const {
            return tags.capacity() * sizeof(int) + rows.capacity() * sizeof(uint32_t) +
                   runs.capacity() * sizeof(PixelRun) + runCount.capacity() * sizeof(int);
        }
        void release();
    };
    static constexpr uint64_t kRepeating = ~uint64_t{0};
    static constexpr size_t kCacheEntries = 96;
    /// Images of at most this many rows are made for repeating draws (a period on a tall screen).
    static constexpr int kMaxPeriodRows = 4096;

    /// The axis whose coordinate at the first covered pixel is `atFirstCovered`, advanced past the
    /// `skipped` pixels cut off by the clip, so a pixel samples the same texel however it is clipped.
    static Axis makeAxis(double atFirstCovered, double perPixel, int period, int skipped);
    template <class Span> float measureLine(std::string_view line, int px, bool bold, Span&& perGlyph);
    Axis buildColumns(const ImageDraw& normalizedDraw, PixelBounds covered, PixelBounds area);
    /// The column axis buildColumns would use, without the per-column tables.
    static Axis columnAxis(const ImageDraw& normalizedDraw, PixelBounds covered, PixelBounds area);
    /// The row axis of a draw from its first covered row, advanced past `skipped` rows.
    static Axis rowAxis(const ImageDraw& normalizedDraw, PixelBounds covered, int skipped);
    RowCache& rowCache(const Texture& tex, const Axis& columns, int n, uint32_t tint);
    /// A pool entry with vectors of these sizes, within the budget (the least recently used entry taken,
    /// older ones giving up their memory as needed); null when the draw is too large to keep.
    RowCache* takeEntry(size_t tagCount, size_t pixelCount, size_t runCount, size_t slotCount);
    /// A draw of one colour per row blended over another as its rows are copied: the texel row of each
    /// pixel row (nearest sampling), the texture (one texel wide) and the tint.
    struct RowShade {
        Axis rows{};
        const Texture* texture = nullptr;
        uint32_t tint = 0;
    };
    /// Draws `draw`, then `shade` if given and it can be blended in the same pass; returns whether it was.
    bool drawImage(const ImageDraw& draw, const ImageDraw* shade);
    /// Draws a bilinear draw from an image of it, made now when the draw qualifies; false when it does
    /// not (the draw is then made row by row). A shade (given for an opaque draw only) is blended over
    /// each row as it is copied.
    bool drawFromImage(const ImageDraw& d, PixelBounds cov, PixelBounds area, uint32_t tint,
                       const RowShade* shade = nullptr);
    void fillRow(RowCache& cache, const Texture& tex, int slot, int texelRow);
    /// Whether a draw mapping (a hash of it) was met in this frame or the previous one; remembers it.
    bool seenBefore(uint64_t mapping);
    /// Finds the runs of row `slot` of the cache.
    static void findRuns(RowCache& cache, int slot);
    void filterRow(const Texture& tex, int row, uint32_t* out, int n);

    /// The list the target records into, when it does and this rasterizer is not direct.
    DrawList* recording() const;
    PixelBounds imageBounds() const;

    Framebuffer* m_target = nullptr;
    FontLibrary* m_fonts = nullptr;
    PixelBounds m_clip;
    PixelBounds m_imageBounds;
    bool m_imageBoundsSet = false;
    bool m_direct = false;
    PeriodStore* m_periods = nullptr;

    // Per-draw scratch, grown as needed and kept, so drawing allocates nothing in steady state.
    // Texel columns (and filter weights) are the same for every row of a draw.
    std::vector<int32_t> m_col0, m_col1;
    std::vector<uint8_t> m_colWeight;
    std::vector<uint32_t> m_src, m_gatherA, m_gatherB;
    RowCache m_transient;
    std::vector<RowCache> m_caches;
    uint64_t m_cacheClock = 0;
    /// Hashes of the mappings of recent draws and the frame each was last met in: a draw met in this or
    /// the previous frame with the same mapping stands still (or moves only along its rows' direction).
    struct Recent {
        uint64_t mapping = 0, frame = 0;
    };
    Recent m_recent[256] = {};
    size_t m_recentNext = 0;
    uint64_t m_frame = 1;
    size_t m_nextIdleLook = 0;
    CacheStats m_stats;
};

/// Made by the first rasterizer that needs one, under the store's lock, and only read afterwards; an
/// image some rasterizer used in the current frame is never taken for another, so readers need no lock.
/// The owner calls nextFrame between frames, while none of its rasterizers draws.
class Rasterizer::PeriodStore {
public:
    /// Room for a tall phone's road period with its shoulders' runs, and another besides.
    static constexpr size_t kBudgetBytes = size_t{40} << 20;
    void nextFrame();
    size_t bytes() const;

private:
    friend class Rasterizer;
    template <class Match> RowCache* find(const Match& matches) {
        for (RowCache& c : m_entries) {
            if (c.texture != 0 && matches(c)) {
                return &c;
            }
        }
        return nullptr;
    }
    /// An entry with vectors of these sizes, within the budget; null when none is free for it.
    RowCache* take(size_t pixels, size_t runs, size_t slots);

    std::mutex m_mutex;
    std::vector<RowCache> m_entries = std::vector<RowCache>(8);
    uint64_t m_frame = 1;
};

} // namespace sk
