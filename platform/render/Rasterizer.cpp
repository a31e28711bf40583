#include "platform/render/Rasterizer.h"

#include "platform/core/Utf8.h"
#include "platform/render/DrawList.h"
#include "platform/render/FontLibrary.h"
#include "platform/render/Framebuffer.h"
#include "platform/render/Pixel.h"
#include "platform/render/RasterKernels.h"
#include "platform/render/Texture.h"

#include <cmath>
#include <cstring>

namespace sk {

namespace {

constexpr double kFixedOne = 4294967296.0; // 2^32: texel coordinates step in 32.32 fixed point

int toPixel(double v) {
    return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0));
}

/// v modulo period, in [0, period).
double wrap(double v, double period) {
    double m = v - std::floor(v / period) * period;
    if (!(m >= 0) || m >= period) {
        m = 0;
    }
    return m;
}

/// A wrapped texel coordinate or step as 32.32 fixed point below period << 32.
uint64_t toFixed(double v, int period) {
    const uint64_t limit = static_cast<uint64_t>(period) << 32;
    const uint64_t f = static_cast<uint64_t>(wrap(v, period) * kFixedOne);
    return f >= limit ? 0 : f;
}

/// The draw with a positive size, mirroring folded into the texture coordinates.
ImageDraw normalized(const ImageDraw& d) {
    ImageDraw n = d;
    if (n.dest.width < 0) {
        n.dest.x += n.dest.width;
        n.dest.width = -n.dest.width;
        n.uv.x += n.uv.width;
        n.uv.width = -n.uv.width;
    }
    if (n.dest.height < 0) {
        n.dest.y += n.dest.height;
        n.dest.height = -n.dest.height;
        n.uv.y += n.uv.height;
        n.uv.height = -n.uv.height;
    }
    return n;
}

template <class T> void ensureSize(std::vector<T>& v, int n) {
    if (v.size() < static_cast<size_t>(n)) {
        v.resize(static_cast<size_t>(n));
    }
}

/// Gives v n elements, keeping its memory when that is enough and else taking exactly n (growing an
/// empty vector allocates exactly what is asked), so the cache's byte count is what it asked for.
template <class T> void fitSize(std::vector<T>& v, size_t n) {
    if (v.capacity() < n) {
        std::vector<T>().swap(v);
    }
    v.resize(n);
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

Rasterizer::Rasterizer(FontLibrary* fonts) : m_fonts(fonts) {
    m_caches.resize(kCacheEntries);
}

void Rasterizer::RowCache::release() {
    std::vector<int>().swap(tags);
    std::vector<uint32_t>().swap(rows);
    std::vector<PixelRun>().swap(runs);
    std::vector<int>().swap(runCount);
    texture = 0;
    lastUse = 0;
}

void Rasterizer::nextFrame() {
    ++m_frame;
    RowCache& c = m_caches[m_nextIdleLook];
    m_nextIdleLook = (m_nextIdleLook + 1) % m_caches.size();
    if (c.bytes() > 0 && c.lastFrame + kIdleFrames < m_frame) {
        c.release();
    }
}

Rasterizer::CacheStats Rasterizer::cacheStats() const {
    CacheStats st = m_stats;
    st.bytes = 0;
    st.entries = 0;
    for (const RowCache& c : m_caches) {
        st.bytes += c.bytes();
        st.entries += c.texture != 0 ? 1 : 0;
    }
    return st;
}

Rasterizer::Axis Rasterizer::makeAxis(double atFirstCovered, double perPixel, int period, int skipped) {
    Axis a;
    a.limit = static_cast<uint64_t>(period) << 32;
    a.step = toFixed(perPixel, period);
    // step * skipped modulo limit without overflow: step < 2^46 and skipped < 2^31, 16 bits at a time.
    const auto k = static_cast<uint64_t>(skipped);
    uint64_t advance = (a.step * (k >> 16)) % a.limit;
    advance = ((advance << 16) % a.limit + a.step * (k & 0xFFFF)) % a.limit;
    a.start = (toFixed(atFirstCovered, period) + advance) % a.limit;
    return a;
}

PixelBounds Rasterizer::coverage(Rect r) {
    double x = r.x, y = r.y, w = r.width, h = r.height;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return {toPixel(std::ceil(x - 0.5)), toPixel(std::ceil(y - 0.5)), toPixel(std::ceil(x + w - 0.5)),
            toPixel(std::ceil(y + h - 0.5))};
}

int Rasterizer::textPixelSize(float pixelSize) {
    if (!(pixelSize > 0)) {
        return 0;
    }
    const float px = std::min(pixelSize, static_cast<float>(FontLibrary::kMaxPixelSize));
    return roundToEven(px);
}

void Rasterizer::setTarget(Framebuffer* target) {
    m_target = target;
    resetClip();
}

void Rasterizer::resetClip() {
    m_clip = m_target ? PixelBounds{0, 0, m_target->width(), m_target->height()} : PixelBounds{};
}

void Rasterizer::setClip(PixelBounds clip) {
    resetClip();
    m_clip = m_clip.intersect(clip);
}

DrawList* Rasterizer::recording() const {
    return m_direct || !m_target ? nullptr : m_target->recorder();
}

PixelBounds Rasterizer::imageBounds() const {
    const PixelBounds whole{0, 0, m_target->width(), m_target->height()};
    return m_imageBoundsSet ? m_imageBounds.intersect(whole) : whole;
}

void Rasterizer::fill(Color c) {
    if (!m_target || m_clip.empty()) {
        return;
    }
    if (DrawList* list = recording()) {
        list->fill(m_clip, c);
        return;
    }
    const uint32_t p = packColor(c);
    for (int y = m_clip.y0; y < m_clip.y1; ++y) {
        uint32_t* row = m_target->row(y);
        std::fill(row + m_clip.x0, row + m_clip.x1, p);
    }
}

void Rasterizer::filterRow(const Texture& tex, int row, uint32_t* out, int n) {
    const uint32_t* texRow = tex.row(row);
    const int32_t* c0 = m_col0.data();
    const int32_t* c1 = m_col1.data();
    uint32_t* a = m_gatherA.data();
    uint32_t* b = m_gatherB.data();
    for (int k = 0; k < n; ++k) {
        a[k] = texRow[c0[k]];
        b[k] = texRow[c1[k]];
    }
    raster::lerpRowWeighted(out, a, b, m_colWeight.data(), n);
}

Rasterizer::Axis Rasterizer::columnAxis(const ImageDraw& d, PixelBounds cov, PixelBounds area) {
    const int tw = d.texture->width();
    const double half = d.texture->filter == FilterMode::Bilinear ? 0.5 : 0.0;
    const double du = static_cast<double>(d.uv.width) * tw / d.dest.width;
    return makeAxis(static_cast<double>(d.uv.x) * tw + du * (cov.x0 + 0.5 - d.dest.x) - half, du, tw,
                    area.x0 - cov.x0);
}

Rasterizer::Axis Rasterizer::rowAxis(const ImageDraw& d, PixelBounds cov, int skipped) {
    const int th = d.texture->height();
    const double half = d.texture->filter == FilterMode::Bilinear ? 0.5 : 0.0;
    // The texel row (from the top) at each pixel row's centre.
    const double dv = static_cast<double>(d.uv.height) * th / d.dest.height;
    const double yBottom = static_cast<double>(d.dest.y) + d.dest.height;
    return makeAxis(th * (1.0 - d.uv.y) - dv * (yBottom - (cov.y0 + 0.5)) - half, dv, th, skipped);
}

Rasterizer::Axis Rasterizer::buildColumns(const ImageDraw& d, PixelBounds cov, PixelBounds area) {
    const int tw = d.texture->width();
    const int n = area.width();
    const Axis ax = columnAxis(d, cov, area);
    ensureSize(m_col0, n);
    ensureSize(m_col1, n);
    ensureSize(m_colWeight, n);
    uint64_t fx = ax.start;
    for (int k = 0; k < n; ++k) {
        const auto idx = static_cast<int32_t>(fx >> 32);
        m_col0[static_cast<size_t>(k)] = idx;
        m_col1[static_cast<size_t>(k)] = idx + 1 == tw ? 0 : idx + 1;
        m_colWeight[static_cast<size_t>(k)] = static_cast<uint8_t>(fx >> 24);
        fx += ax.step;
        if (fx >= ax.limit) {
            fx -= ax.limit;
        }
    }
    return ax;
}

PixelBounds Rasterizer::opaqueCore(const ImageDraw& draw) {
    const ImageDraw d = normalized(draw);
    const PixelBounds cov = coverage(d.dest);
    const PixelBounds area = cov.intersect(m_clip);
    if (!m_target || area.empty() || alphaOf(packColor(d.tint)) != 255) {
        return {};
    }
    if (!d.texture || d.texture->isOpaque()) {
        return area;
    }
    const std::vector<uint8_t>& opaqueColumn = d.texture->opaqueColumns();
    if (std::find(opaqueColumn.begin(), opaqueColumn.end(), 1) == opaqueColumn.end()) {
        return {};
    }
    // Columns opaque in every texel row give pixel columns opaque in every pixel row.
    buildColumns(d, cov, area);
    const bool bilinear = d.texture->filter == FilterMode::Bilinear;
    int best = 0, bestStart = 0, run = 0;
    for (int k = 0; k < area.width(); ++k) {
        const bool solid = opaqueColumn[static_cast<size_t>(m_col0[static_cast<size_t>(k)])] &&
                           (!bilinear || opaqueColumn[static_cast<size_t>(m_col1[static_cast<size_t>(k)])]);
        run = solid ? run + 1 : 0;
        if (run > best) {
            best = run;
            bestStart = k + 1 - run;
        }
    }
    return best == 0 ? PixelBounds{}
                     : PixelBounds{area.x0 + bestStart, area.y0, area.x0 + bestStart + best, area.y1};
}

void Rasterizer::drawImage(const ImageDraw& draw) {
    drawImage(draw, nullptr);
}

void Rasterizer::drawImageShaded(const ImageDraw& base, const ImageDraw& shade) {
    if (!drawImage(base, &shade)) {
        drawImage(shade);
    }
}

bool Rasterizer::drawImage(const ImageDraw& draw, const ImageDraw* shadeDraw) {
    if (!m_target) {
        return false;
    }
    const ImageDraw d = normalized(draw);
    const PixelBounds cov = coverage(d.dest);
    const PixelBounds area = cov.intersect(m_clip);
    if (area.empty()) {
        return false;
    }
    const uint32_t tint = packColor(d.tint);
    const uint32_t tintAlpha = alphaOf(tint);
    if (tintAlpha == 0) {
        return false;
    }
    if (DrawList* list = recording()) {
        if (d.texture) {
            d.texture->isOpaque(); // found now, on this thread, for the threads that draw it
        }
        list->image(m_clip, area, draw);
        return false;
    }

    if (!d.texture) {
        const int n = area.width();
        for (int y = area.y0; y < area.y1; ++y) {
            uint32_t* row = m_target->row(y) + area.x0;
            if (tintAlpha == 255) {
                std::fill(row, row + n, tint);
            } else {
                raster::blendSolidRow(row, tint, n);
            }
        }
        return false;
    }

    const Texture& tex = *d.texture;
    const int th = tex.height();
    const bool bilinear = tex.filter == FilterMode::Bilinear;
    const bool white = tint == 0xFFFFFFFFu;
    const bool texOpaque = tex.isOpaque();
    const bool opaque = tintAlpha == 255 && texOpaque;
    if (bilinear) {
        // A shade of one colour per row (a one-texel-wide texture, nearest sampling) over exactly the
        // pixels of this opaque draw is blended as its rows are copied.
        RowShade shade;
        bool shaded = false;
        if (opaque && shadeDraw && shadeDraw->texture && shadeDraw->texture->width() == 1 &&
            shadeDraw->texture->filter == FilterMode::Nearest) {
            const ImageDraw s = normalized(*shadeDraw);
            const PixelBounds shadeCov = coverage(s.dest);
            if (shadeCov.intersect(m_clip) == area) {
                shade = {rowAxis(s, shadeCov, area.y0 - shadeCov.y0), s.texture, packColor(s.tint)};
                shaded = true;
            }
        }
        if (drawFromImage(d, cov, area, tint, shaded ? &shade : nullptr)) {
            return shaded;
        }
    }

    // Columns: the same for every row, so the texel indices (and filter weights) are found once. Rows
    // are made across the draw's whole width within the target, whatever the clip, so the pieces of a
    // cut-up draw and a draw redrawn within a changed rectangle use the rows kept for the whole draw.
    const PixelBounds span{std::max(cov.x0, 0), area.y0, std::min(cov.x1, m_target->width()), area.y1};
    const int n = span.width();
    const int cx0 = area.x0 - span.x0, cx1 = area.x1 - span.x0;
    const Axis ax = buildColumns(d, cov, span);
    ensureSize(m_src, n);
    if (bilinear) {
        ensureSize(m_gatherA, n);
        ensureSize(m_gatherB, n);
    }

    // Source rows come from a row cache, with their runs of transparent, translucent and opaque
    // pixels. Nearest: translucent runs are blended in groups of four pixels, widened over their
    // neighbours, which are opaque or transparent: blending an opaque pixel gives the pixel and a
    // transparent one leaves the target, exactly as copying or skipping them would. Nearest: each texel row
    // sampled across the draw's columns and tinted. Bilinear: each texel row filtered horizontally, mixed
    // vertically per pixel row below.
    RowCache& cache = rowCache(tex, ax, n, bilinear ? 0xFFFFFFFFu : tint);
    const auto slotOf = [&](int texelRow) {
        const int slot = cache.slots == th ? texelRow : texelRow % cache.slots;
        if (cache.tags[static_cast<size_t>(slot)] != texelRow) {
            cache.tags[static_cast<size_t>(slot)] = texelRow;
            fillRow(cache, tex, slot, texelRow);
        }
        return static_cast<size_t>(slot);
    };

    // Rows: the texel row at each pixel row's centre, stepped in fixed point too.
    const Axis ay = rowAxis(d, cov, area.y0 - cov.y0);
    uint64_t fy = ay.start;
    for (int y = area.y0; y < area.y1; ++y) {
        const int r0 = static_cast<int>(fy >> 32);
        const auto w = static_cast<uint32_t>((fy >> 24) & 255);
        fy += ay.step;
        if (fy >= ay.limit) {
            fy -= ay.limit;
        }
        uint32_t* row = m_target->row(y) + span.x0; // indexed like the cached rows
        if (!bilinear) {
            const size_t slot = slotOf(r0);
            const uint32_t* src = cache.rows.data() + slot * n;
            if (opaque) {
                std::memcpy(row + cx0, src + cx0, static_cast<size_t>(cx1 - cx0) * 4);
                continue;
            }
            const PixelRun* runs = cache.runs.data() + slot * kRunsPerRow;
            const int count = cache.runCount[slot];
            int blended = 0; // pixels before this were blended already
            for (int i = 0; i < count; ++i) {
                const PixelRun& r = runs[i];
                if (r.kind == kOpaqueRun) {
                    const int x0 = std::max(r.start, cx0), x1 = std::min(r.start + r.length, cx1);
                    if (x0 < x1) {
                        std::memcpy(row + x0, src + x0, static_cast<size_t>(x1 - x0) * 4);
                    }
                } else if (r.kind == kMixedRun) {
                    // Widened, but never over another translucent run's pixels.
                    int next = n;
                    for (int j = i + 1; j < count; ++j) {
                        if (runs[j].kind == kMixedRun) {
                            next = runs[j].start;
                            break;
                        }
                    }
                    const int x0 = std::max({r.start & ~3, cx0, blended});
                    const int x1 = std::min({(r.start + r.length + 3) & ~3, next, cx1});
                    if (x0 < x1) {
                        raster::blendRow(row + x0, src + x0, x1 - x0);
                    }
                    blended = std::max(blended, x1);
                }
            }
            continue;
        }
        const size_t s0 = slotOf(r0);
        const size_t s1 = slotOf(r0 + 1 == th ? 0 : r0 + 1);
        const uint32_t* a = cache.rows.data() + s0 * n;
        const uint32_t* b = cache.rows.data() + s1 * n;
        if (opaque) {
            raster::lerpRow(row + cx0, a + cx0, b + cx0, w, cx1 - cx0);
            if (!white) {
                raster::modulateRow(row + cx0, row + cx0, tint, cx1 - cx0);
            }
            continue;
        }
        if (texOpaque) { // opaque texels under a translucent tint: the whole row blends
            uint32_t* mixed = m_src.data() + cx0;
            raster::lerpRow(mixed, a + cx0, b + cx0, w, cx1 - cx0);
            raster::modulateRow(mixed, mixed, tint, cx1 - cx0);
            raster::blendRow(row + cx0, mixed, cx1 - cx0);
            continue;
        }
        // Walk both rows' runs together. A mix of two opaque (or two transparent) pixels is opaque
        // (transparent); anything else, and opaque pixels under a translucent tint, are blended.
        const PixelRun* ra = cache.runs.data() + s0 * kRunsPerRow;
        const PixelRun* rb = cache.runs.data() + s1 * kRunsPerRow;
        const PixelRun* ea = ra + cache.runCount[s0];
        const PixelRun* eb = rb + cache.runCount[s1];
        int x = 0;
        while (x < cx1 && ra < ea && rb < eb) {
            const int end = std::min(ra->start + ra->length, rb->start + rb->length);
            int kind = ra->kind == rb->kind ? ra->kind : kMixedRun;
            if (kind == kOpaqueRun && tintAlpha != 255) {
                kind = kMixedRun;
            }
            // The segment within the clip.
            const int x0 = std::max(x, cx0), x1 = std::min(end, cx1);
            if (x0 < x1 && kind == kOpaqueRun) {
                raster::lerpRow(row + x0, a + x0, b + x0, w, x1 - x0);
                if (!white) {
                    raster::modulateRow(row + x0, row + x0, tint, x1 - x0);
                }
            } else if (x0 < x1 && kind == kMixedRun) {
                // Exactly the segment: the next one may be translucent too, and blending a pixel twice
                // would darken it.
                uint32_t* mixed = m_src.data() + x0;
                raster::lerpRow(mixed, a + x0, b + x0, w, x1 - x0);
                if (!white) {
                    raster::modulateRow(mixed, mixed, tint, x1 - x0);
                }
                raster::blendRow(row + x0, mixed, x1 - x0);
            }
            x = end;
            if (ra->start + ra->length == end) {
                ++ra;
            }
            if (rb->start + rb->length == end) {
                ++rb;
            }
        }
    }
    return false;
}

Rasterizer::RowCache* Rasterizer::takeEntry(size_t tagCount, size_t pixelCount, size_t runCount,
                                            size_t slotCount) {
    const auto need = [](size_t capacity, size_t n, size_t size) { return std::max(capacity, n) * size; };
    const size_t exact = tagCount * sizeof(int) + pixelCount * sizeof(uint32_t) +
                         runCount * sizeof(PixelRun) + slotCount * sizeof(int);
    if (exact > kCacheBudgetBytes / 2) {
        return nullptr;
    }
    // The least recently used entry takes the draw; but an entry unused for two frames that has the
    // memory already is taken first (the smallest such), so that a draw replacing another of its size
    // allocates nothing. An entry with more than twice what the draw needs gives that memory up and
    // takes exactly what the draw needs: a small draw that stays (a button, a badge) would otherwise
    // hold a large one's memory (a whole panel's) for as long as it is shown.
    RowCache* victim = &m_caches[0];
    RowCache* roomy = nullptr;
    size_t total = 0;
    for (RowCache& c : m_caches) {
        total += c.bytes();
        if (c.lastUse < victim->lastUse) {
            victim = &c;
        }
        if (c.lastFrame + 1 < m_frame && c.tags.capacity() >= tagCount && c.rows.capacity() >= pixelCount &&
            c.runs.capacity() >= runCount && c.runCount.capacity() >= slotCount &&
            (!roomy || c.bytes() < roomy->bytes() ||
             (c.bytes() == roomy->bytes() && c.lastUse < roomy->lastUse))) {
            roomy = &c;
        }
    }
    if (roomy) {
        victim = roomy;
    }
    if (victim->bytes() > 2 * exact) {
        total -= victim->bytes();
        victim->release();
    }
    // The victim keeps vectors that are large enough (no allocation); the total is then what they hold.
    size_t kept = need(victim->tags.capacity(), tagCount, sizeof(int)) +
                  need(victim->rows.capacity(), pixelCount, sizeof(uint32_t)) +
                  need(victim->runs.capacity(), runCount, sizeof(PixelRun)) +
                  need(victim->runCount.capacity(), slotCount, sizeof(int));
    total -= victim->bytes();
    while (total + kept > kCacheBudgetBytes) {
        // Older entries give up their memory, least recently used first; last of all the victim's own
        // spare capacity.
        RowCache* next = nullptr;
        for (RowCache& c : m_caches) {
            if (&c != victim && c.bytes() > 0 && (!next || c.lastUse < next->lastUse)) {
                next = &c;
            }
        }
        if (!next) {
            victim->release();
            kept = exact;
            break;
        }
        total -= next->bytes();
        next->release();
    }
    fitSize(victim->tags, tagCount);
    fitSize(victim->rows, pixelCount);
    fitSize(victim->runs, runCount);
    fitSize(victim->runCount, slotCount);
    return victim;
}

void Rasterizer::PeriodStore::nextFrame() {
    ++m_frame;
    for (RowCache& c : m_entries) {
        if (c.bytes() > 0 && c.lastFrame + kIdleFrames < m_frame) {
            c.release();
        }
    }
}

size_t Rasterizer::PeriodStore::bytes() const {
    size_t total = 0;
    for (const RowCache& c : m_entries) {
        total += c.bytes();
    }
    return total;
}

Rasterizer::RowCache* Rasterizer::PeriodStore::take(size_t pixels, size_t runs, size_t slots) {
    const size_t exact = pixels * sizeof(uint32_t) + runs * sizeof(PixelRun) + slots * sizeof(int);
    if (exact > kBudgetBytes) {
        return nullptr;
    }
    // Entries used in this frame may be being read by another band: only the others are taken or freed.
    RowCache* victim = nullptr;
    for (RowCache& c : m_entries) {
        if (c.texture == 0 && c.lastFrame != m_frame) {
            victim = &c; // an empty one
            break;
        }
        if (c.lastFrame != m_frame && (!victim || c.lastFrame < victim->lastFrame)) {
            victim = &c;
        }
    }
    if (!victim) {
        return nullptr;
    }
    victim->release();
    size_t total = bytes();
    while (total + exact > kBudgetBytes) {
        RowCache* next = nullptr;
        for (RowCache& c : m_entries) {
            if (&c != victim && c.bytes() > 0 && c.lastFrame != m_frame &&
                (!next || c.lastFrame < next->lastFrame)) {
                next = &c;
            }
        }
        if (!next) {
            return nullptr;
        }
        total -= next->bytes();
        next->release();
    }
    fitSize(victim->rows, pixels);
    fitSize(victim->runs, runs);
    fitSize(victim->runCount, slots);
    victim->lastFrame = m_frame;
    return victim;
}

bool Rasterizer::seenBefore(uint64_t mapping) {
    for (Recent& r : m_recent) {
        if (r.mapping == mapping) {
            const bool recent = r.frame + 1 >= m_frame;
            r.frame = m_frame;
            return recent;
        }
    }
    m_recent[m_recentNext] = {mapping, m_frame};
    m_recentNext = (m_recentNext + 1) % std::size(m_recent);
    return false;
}

Rasterizer::RowCache& Rasterizer::rowCache(const Texture& tex, const Axis& ax, int n, uint32_t tint) {
    const bool bilinear = tex.filter == FilterMode::Bilinear;
    const int th = tex.height();
    const auto matches = [&](const RowCache& c) {
        return !c.image && c.texture == tex.id() && c.version == tex.version() && c.bilinear == bilinear &&
               c.n == n && c.start == ax.start && c.step == ax.step && c.tint == tint && c.slots == th;
    };
    // Draws keep their rows between frames: an image scrolled along v, moved only up or down, or not
    // moved at all reuses every row it sampled before.
    for (RowCache& c : m_caches) {
        if (matches(c)) {
            c.lastUse = ++m_cacheClock;
            c.lastFrame = m_frame;
            return c;
        }
    }
    // Rows of an opaque image (tinted opaque, for nearest rows, which carry the tint) need no runs.
    const bool opaqueRows = tex.isOpaque() && (bilinear || alphaOf(tint) == 255);
    const auto slots = static_cast<size_t>(th);
    const size_t pixels = slots * static_cast<size_t>(n);
    // A mapping met for the first time (a draw that moves sideways or changes size every frame meets a
    // new one each frame) uses the transient rows; kept rows are for mappings that come back.
    RowCache* cache = nullptr;
    uint64_t h = mix(mix(mix(tex.id(), tex.version()), tint), ax.start);
    h = mix(mix(mix(h, ax.step), static_cast<uint64_t>(n) << 1 | (bilinear ? 1 : 0)), 0x526F7773ull) | 1;
    if (seenBefore(h)) {
        cache = takeEntry(slots, pixels, opaqueRows ? 0 : slots * kRunsPerRow, slots);
    }
    if (cache) {
        cache->texture = tex.id();
        cache->slots = th;
    } else {
        cache = &m_transient; // transient rows never outlive the draw
        cache->texture = 0;
        cache->slots = std::min(th, 2);
        ensureSize(cache->tags, cache->slots);
        ensureSize(cache->rows, cache->slots * n);
        ensureSize(cache->runs, cache->slots * kRunsPerRow);
        ensureSize(cache->runCount, cache->slots);
    }
    cache->image = false;
    cache->opaque = opaqueRows;
    cache->version = tex.version();
    cache->bilinear = bilinear;
    cache->n = n;
    cache->start = ax.start;
    cache->step = ax.step;
    cache->tint = tint;
    cache->lastUse = ++m_cacheClock;
    cache->lastFrame = m_frame;
    std::fill(cache->tags.begin(), cache->tags.begin() + cache->slots, -1);
    return *cache;
}

bool Rasterizer::drawFromImage(const ImageDraw& d, PixelBounds cov, PixelBounds area, uint32_t tint,
                               const RowShade* shade) {
    const Texture& tex = *d.texture;
    const int th = tex.height();
    // The image covers the draw within the target, whatever the clip, so every piece of a cut-up draw
    // shares it.
    const PixelBounds region = cov.intersect(imageBounds());
    if (!region.contains(area)) {
        return false;
    }
    const int n = region.width();
    const double dv = static_cast<double>(d.uv.height) * th / d.dest.height;
    // A texture tiled down the draw (one and a half periods or more: a plain sprite shows one).
    const bool repeating = dv > 0 && dv * cov.height() >= 1.5 * th;
    int rows = region.height();
    Axis ay{};
    uint64_t rowStart = 0;
    if (repeating) {
        // One period at a whole number of rows, a few hundredths of a percent off the exact period.
        rows = static_cast<int>(std::lround(th / dv));
        if (rows < 2 || rows > kMaxPeriodRows) {
            return false;
        }
        ay = makeAxis(-0.5, static_cast<double>(th) / rows, th, 0);
        rowStart = kRepeating;
    } else {
        ay = rowAxis(d, cov, region.y0 - cov.y0);
        rowStart = ay.start;
    }
    const Axis ax = columnAxis(d, cov, region);
    const bool opaque = tex.isOpaque() && alphaOf(tint) == 255;
    const auto matches = [&](const RowCache& c) {
        return c.image && c.texture == tex.id() && c.version == tex.version() && c.tint == tint && c.n == n &&
               c.start == ax.start && c.step == ax.step && c.rowStart == rowStart && c.rowStep == ay.step &&
               c.slots == rows && c.x0 == region.x0 && (repeating || c.y0 == region.y0);
    };
    const auto make = [&](RowCache* entry) {
        RowCache* image = entry;
        image->image = true;
        image->opaque = opaque;
        image->texture = tex.id();
        image->version = tex.version();
        image->bilinear = true;
        image->tint = tint;
        image->n = n;
        image->start = ax.start;
        image->step = ax.step;
        image->rowStart = rowStart;
        image->rowStep = ay.step;
        image->slots = rows;
        image->x0 = region.x0;
        image->y0 = region.y0;
        // Filter every row as the row-by-row drawing would (texel rows through the transient cache),
        // tinted, with its runs.
        buildColumns(d, cov, region);
        ensureSize(m_gatherA, n);
        ensureSize(m_gatherB, n);
        RowCache& src = m_transient;
        src.texture = 0;
        src.image = false;
        src.opaque = true; // no runs wanted for these rows
        src.bilinear = true;
        src.n = n;
        src.slots = std::min(th, 2);
        ensureSize(src.tags, src.slots);
        ensureSize(src.rows, src.slots * n);
        ensureSize(src.runCount, src.slots);
        std::fill(src.tags.begin(), src.tags.begin() + src.slots, -1);
        const auto slotOf = [&](int texelRow) {
            const int slot = texelRow % src.slots;
            if (src.tags[static_cast<size_t>(slot)] != texelRow) {
                src.tags[static_cast<size_t>(slot)] = texelRow;
                fillRow(src, tex, slot, texelRow);
            }
            return src.rows.data() + static_cast<size_t>(slot) * static_cast<size_t>(n);
        };
        uint64_t fy = ay.start;
        for (int k = 0; k < rows; ++k) {
            const int r0 = static_cast<int>(fy >> 32);
            const auto w = static_cast<uint32_t>((fy >> 24) & 255);
            fy += ay.step;
            if (fy >= ay.limit) {
                fy -= ay.limit;
            }
            const uint32_t* a = slotOf(r0);
            const uint32_t* b = slotOf(r0 + 1 == th ? 0 : r0 + 1);
            uint32_t* out = image->rows.data() + static_cast<size_t>(k) * static_cast<size_t>(n);
            raster::lerpRow(out, a, b, w, n);
            if (tint != 0xFFFFFFFFu) {
                raster::modulateRow(out, out, tint, n);
            }
            if (!opaque) {
                findRuns(*image, k);
            }
        }
        ++m_stats.imagesMade;
    };
    const RowCache* found = nullptr;
    if (repeating && m_periods) {
        // Shared with the other bands' rasterizers: found or made under the store's lock, then only read.
        std::lock_guard<std::mutex> lock(m_periods->m_mutex);
        RowCache* entry = m_periods->find(matches);
        if (!entry) {
            entry = m_periods->take(static_cast<size_t>(rows) * static_cast<size_t>(n),
                                    opaque ? 0 : static_cast<size_t>(rows) * kRunsPerRow,
                                    static_cast<size_t>(rows));
            if (!entry) {
                return false;
            }
            make(entry);
        }
        entry->lastFrame = m_periods->m_frame;
        found = entry;
    } else {
        RowCache* image = nullptr;
        for (RowCache& c : m_caches) {
            if (matches(c)) {
                image = &c;
                break;
            }
        }
        if (!image) {
            if (!repeating) {
                // Only a draw that stands still gets an image: the first time it is only remembered.
                uint64_t h = mix(mix(mix(tex.id(), tex.version()), tint), ax.start);
                h = mix(mix(mix(h, ax.step), ay.start), ay.step);
                h = mix(mix(h, static_cast<uint64_t>(n) << 32 | static_cast<uint32_t>(rows)),
                        static_cast<uint64_t>(static_cast<uint32_t>(region.x0)) << 32 |
                            static_cast<uint32_t>(region.y0));
                if (!seenBefore(h | 1)) { // never the empty mark
                    return false;
                }
            }
            const auto count = static_cast<size_t>(rows);
            image = takeEntry(0, count * static_cast<size_t>(n), opaque ? 0 : count * kRunsPerRow, count);
            if (!image) {
                return false;
            }
            make(image);
        }
        image->lastUse = ++m_cacheClock;
        image->lastFrame = m_frame;
        found = image;
    }
    const RowCache* image = found;

    int k = area.y0 - region.y0;
    if (repeating) {
        // The image row nearest the texel row at the first covered row's centre, then one row per pixel.
        const double texel = wrap(th * (1.0 - d.uv.y) - dv * (d.dest.y + d.dest.height - (cov.y0 + 0.5)), th);
        k = static_cast<int>(
            (static_cast<int64_t>(std::floor(texel * rows / th + 0.5)) + (area.y0 - cov.y0)) % rows);
    }
    const int cx0 = area.x0 - region.x0, cx1 = area.x1 - region.x0;
    uint64_t shadeRow = shade ? shade->rows.start : 0;
    for (int y = area.y0; y < area.y1; ++y) {
        const uint32_t* src = image->rows.data() + static_cast<size_t>(k) * static_cast<size_t>(n);
        uint32_t* row = m_target->row(y) + area.x0 - cx0; // indexed like src
        if (shade) {
            // The shade's texel for this row, tinted as its own draw would take it.
            const uint32_t texel = shade->texture->row(static_cast<int>(shadeRow >> 32))[0];
            const uint32_t c = shade->tint == 0xFFFFFFFFu ? texel : raster::modulatePixel(texel, shade->tint);
            raster::blendSolidRowOver(row + cx0, src + cx0, c, cx1 - cx0);
            shadeRow += shade->rows.step;
            if (shadeRow >= shade->rows.limit) {
                shadeRow -= shade->rows.limit;
            }
        } else if (image->opaque) {
            std::memcpy(row + cx0, src + cx0, static_cast<size_t>(cx1 - cx0) * 4);
        } else {
            const PixelRun* runs = image->runs.data() + static_cast<size_t>(k) * kRunsPerRow;
            for (int i = 0; i < image->runCount[static_cast<size_t>(k)]; ++i) {
                const PixelRun& r = runs[i];
                const int s = std::max(r.start, cx0), e = std::min(r.start + r.length, cx1);
                if (s >= e || r.kind == kTransparentRun) {
                    continue;
                }
                if (r.kind == kOpaqueRun) {
                    std::memcpy(row + s, src + s, static_cast<size_t>(e - s) * 4);
                } else {
                    raster::blendRow(row + s, src + s, e - s);
                }
            }
        }
        if (++k == image->slots) {
            k = 0;
        }
    }
    return true;
}

void Rasterizer::fillRow(RowCache& cache, const Texture& tex, int slot, int texelRow) {
    const int n = cache.n;
    ++m_stats.rowsFiltered;
    uint32_t* out = cache.rows.data() + static_cast<size_t>(slot) * n;
    if (cache.bilinear) {
        filterRow(tex, texelRow, out, n);
    } else {
        const uint32_t* texRow = tex.row(texelRow);
        const int32_t* col = m_col0.data();
        for (int k = 0; k < n; ++k) {
            out[k] = texRow[col[k]];
        }
        if (cache.tint != 0xFFFFFFFFu) {
            raster::modulateRow(out, out, cache.tint, n);
        }
    }
    if (cache.opaque) {
        return;
    }
    if (&cache == &m_transient) {
        // A row used for a draw or two only: finding its runs would cost more than blending it whole,
        // which gives the same pixels (see findRuns).
        cache.runs[static_cast<size_t>(slot) * kRunsPerRow] = {0, n, kMixedRun};
        cache.runCount[static_cast<size_t>(slot)] = 1;
        return;
    }
    findRuns(cache, slot);
}

void Rasterizer::findRuns(RowCache& cache, int slot) {
    // Runs of transparent, translucent and opaque pixels; a row with too many is one translucent run,
    // which blends to the same result.
    const int n = cache.n;
    const uint32_t* out = cache.rows.data() + static_cast<size_t>(slot) * n;
    PixelRun* runs = cache.runs.data() + static_cast<size_t>(slot) * kRunsPerRow;
    int count = 0;
    for (int x = 0; x < n;) {
        const uint32_t a = alphaOf(out[x]);
        const int kind = (a != 0) + (a == 255);
        int e = x + 1;
        while (e < n && (alphaOf(out[e]) != 0) + (alphaOf(out[e]) == 255) == kind) {
            ++e;
        }
        if (count == kRunsPerRow) {
            runs[0] = {0, n, kMixedRun};
            count = 1;
            break;
        }
        runs[count++] = {x, e - x, kind};
        x = e;
    }
    cache.runCount[static_cast<size_t>(slot)] = count;
}

template <class Span>
float Rasterizer::measureLine(std::string_view line, int px, bool bold, Span&& perGlyph) {
    FontLibrary::Glyph g, prev;
    bool hasPrev = false;
    float pen = 0;
    size_t pos = 0;
    while (pos < line.size()) {
        const char32_t cp = decodeUtf8(line, pos);
        if (cp < 0x20 || cp == 0x7F) {
            continue;
        }
        if (!m_fonts->glyph(cp, px, bold, g)) {
            break;
        }
        if (hasPrev) {
            pen += m_fonts->kerning(prev, g, px);
        }
        perGlyph(g, pen);
        pen += g.advance;
        prev = g;
        hasPrev = true;
    }
    return pen;
}

Vec2 Rasterizer::measureText(std::string_view text, float pixelSize, bool bold) {
    const int px = textPixelSize(pixelSize);
    if (!m_fonts || px == 0 || !m_fonts->hasFonts()) {
        return {0, 0};
    }
    float width = 0;
    int lines = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        width = std::max(width, measureLine(line, px, bold, [](const FontLibrary::Glyph&, float) {}));
        ++lines;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return {width, static_cast<float>(lines * px)};
}

void Rasterizer::drawCoverage(PixelBounds box, const uint8_t* coverage, int stride, uint32_t color) {
    const PixelBounds area = box.intersect(m_clip);
    if (!m_target || area.empty()) {
        return;
    }
    for (int y = area.y0; y < area.y1; ++y) {
        const uint8_t* cov =
            coverage + static_cast<size_t>(y - box.y0) * static_cast<size_t>(stride) + (area.x0 - box.x0);
        raster::blendCoverageRow(m_target->row(y) + area.x0, cov, color, area.width());
    }
}

Vec2 Rasterizer::drawText(const TextDraw& t) {
    DrawList* list = m_clip.empty() || !m_fonts ? nullptr : recording();
    const uint32_t alpha = channelToByte(t.color.a);
    const uint32_t color = (packColor(t.color) & 0x00FFFFFFu) | (alpha << 24);
    uint64_t signature = 0;
    if (list && alpha != 0) {
        // What the glyphs are made from; the same text as at this place in the previous frame is
        // taken from there as it is.
        uint64_t h = mix(reinterpret_cast<uintptr_t>(m_fonts), m_fonts->generation());
        for (const char c : t.text) {
            h = mix(h, static_cast<unsigned char>(c));
        }
        uint32_t px = 0, py = 0, ps = 0;
        std::memcpy(&px, &t.position.x, 4);
        std::memcpy(&py, &t.position.y, 4);
        std::memcpy(&ps, &t.pixelSize, 4);
        h = mix(mix(h, static_cast<uint64_t>(px) << 32 | py), static_cast<uint64_t>(ps) << 32 | color);
        signature = mix(h, static_cast<uint64_t>(t.anchor) << 1 | (t.bold ? 1 : 0)) | 1;
        Vec2 repeated;
        if (list->repeatText(signature, m_clip, repeated)) {
            return repeated;
        }
    }
    const Vec2 size = measureText(t.text, t.pixelSize, t.bold);
    if (!m_target || size.y == 0 || m_clip.empty() || alpha == 0) {
        return size;
    }
    const int px = textPixelSize(t.pixelSize);
    if (list) {
        list->beginText(m_clip, color);
    }
    const int top = roundToEven(t.position.y - verticalFraction(t.anchor) * size.y);
    const int ascent = roundToEven(m_fonts->ascent(px, t.bold));
    const float hFrac = horizontalFraction(t.anchor);
    int lineIndex = 0;
    size_t start = 0;
    while (true) {
        const size_t end = t.text.find('\n', start);
        const std::string_view line =
            t.text.substr(start, end == std::string_view::npos ? t.text.npos : end - start);
        const float lineWidth = measureLine(line, px, t.bold, [](const FontLibrary::Glyph&, float) {});
        const int lineX = roundToEven(t.position.x - hFrac * lineWidth);
        const int baseline = top + lineIndex * px + ascent;
        measureLine(line, px, t.bold, [&](const FontLibrary::Glyph& g, float pen) {
            if (!g.bitmap) {
                return;
            }
            const int gx = lineX + roundToEven(pen) + g.left;
            const int gy = baseline + g.top;
            const PixelBounds box{gx, gy, gx + g.width, gy + g.height};
            if (list) {
                // The glyph's pixels within the clip, copied: the atlas may be refilled before they are
                // drawn.
                const PixelBounds in = box.intersect(m_clip);
                if (!in.empty()) {
                    list->addGlyph(in, g.bitmap + static_cast<size_t>(in.y0 - gy) * g.stride + (in.x0 - gx),
                                   g.stride);
                }
            } else {
                drawCoverage(box, g.bitmap, g.stride, color);
            }
        });
        ++lineIndex;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (list) {
        list->endText(signature, size);
    }
    return size;
}

} // namespace sk
