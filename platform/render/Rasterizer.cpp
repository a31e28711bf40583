#include "platform/render/Rasterizer.h"

#include "platform/render/FontLibrary.h"
#include "platform/render/Framebuffer.h"
#include "platform/render/Pixel.h"
#include "platform/render/RasterKernels.h"
#include "platform/render/Texture.h"
#include "platform/render/Utf8.h"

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

template <class T> void ensureSize(std::vector<T>& v, int n) {
    if (v.size() < static_cast<size_t>(n)) {
        v.resize(static_cast<size_t>(n));
    }
}

} // namespace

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

void Rasterizer::fill(Color c) {
    if (!m_target || m_clip.empty()) {
        return;
    }
    const uint32_t p = packColor(c);
    for (int y = m_clip.y0; y < m_clip.y1; ++y) {
        uint32_t* row = m_target->row(y);
        std::fill(row + m_clip.x0, row + m_clip.x1, p);
    }
}

void Rasterizer::classify(const uint32_t* src, int n) {
    m_runs.clear();
    int i = 0;
    while (i < n) {
        const uint32_t a = alphaOf(src[i]);
        const int kind = a == 0 ? 0 : (a == 255 ? 2 : 1);
        int j = i + 1;
        while (j < n) {
            const uint32_t b = alphaOf(src[j]);
            if ((b == 0 ? 0 : (b == 255 ? 2 : 1)) != kind) {
                break;
            }
            ++j;
        }
        m_runs.push_back({i, j - i, kind});
        i = j;
    }
}

void Rasterizer::writeRuns(uint32_t* dst, const uint32_t* src) {
    for (const Run& r : m_runs) {
        if (r.kind == 2) {
            std::memcpy(dst + r.start, src + r.start, static_cast<size_t>(r.length) * 4);
        } else if (r.kind == 1) {
            raster::blendRow(dst + r.start, src + r.start, r.length);
        }
    }
}

void Rasterizer::sampleNearestRow(const Texture& tex, int row, uint32_t* out, int n) const {
    const uint32_t* texRow = tex.row(row);
    const int32_t* col = m_col0.data();
    for (int k = 0; k < n; ++k) {
        out[k] = texRow[col[k]];
    }
}

void Rasterizer::filterRow(const Texture& tex, int row, uint32_t* out, int n) const {
    const uint32_t* texRow = tex.row(row);
    const int32_t* c0 = m_col0.data();
    const int32_t* c1 = m_col1.data();
    const uint8_t* w = m_colWeight.data();
    for (int k = 0; k < n; ++k) {
        out[k] = raster::lerpPixel(texRow[c0[k]], texRow[c1[k]], w[k]);
    }
}

void Rasterizer::drawImage(const ImageDraw& d) {
    if (!m_target) {
        return;
    }
    Rect dest = d.dest;
    Rect uv = d.uv;
    if (dest.width < 0) {
        dest.x += dest.width;
        dest.width = -dest.width;
        uv.x += uv.width;
        uv.width = -uv.width;
    }
    if (dest.height < 0) {
        dest.y += dest.height;
        dest.height = -dest.height;
        uv.y += uv.height;
        uv.height = -uv.height;
    }
    const PixelBounds area = coverage(dest).intersect(m_clip);
    if (area.empty()) {
        return;
    }
    const uint32_t tint = packColor(d.tint);
    const uint32_t tintAlpha = alphaOf(tint);
    if (tintAlpha == 0) {
        return;
    }
    const int n = area.width();

    if (!d.texture) {
        for (int y = area.y0; y < area.y1; ++y) {
            uint32_t* row = m_target->row(y) + area.x0;
            if (tintAlpha == 255) {
                std::fill(row, row + n, tint);
            } else {
                raster::blendSolidRow(row, tint, n);
            }
        }
        return;
    }

    const Texture& tex = *d.texture;
    const int tw = tex.width();
    const int th = tex.height();
    const bool bilinear = tex.filter == FilterMode::Bilinear;
    const double half = bilinear ? 0.5 : 0.0;
    const bool white = tint == 0xFFFFFFFFu;
    const bool opaque = tintAlpha == 255 && tex.isOpaque();

    // Columns: the same for every row, so the texel indices (and filter weights) are found once,
    // stepping a 32.32 fixed-point coordinate that wraps at the image width.
    const double du = static_cast<double>(uv.width) * tw / dest.width;
    const double x0 = static_cast<double>(uv.x) * tw + du * (area.x0 + 0.5 - dest.x) - half;
    uint64_t fx = toFixed(x0, tw);
    const uint64_t step = toFixed(du, tw);
    const uint64_t limit = static_cast<uint64_t>(tw) << 32;
    ensureSize(m_col0, n);
    ensureSize(m_col1, n);
    ensureSize(m_colWeight, n);
    ensureSize(m_src, n);
    ensureSize(m_rowA, n);
    ensureSize(m_rowB, n);
    for (int k = 0; k < n; ++k) {
        const auto idx = static_cast<int32_t>(fx >> 32);
        m_col0[static_cast<size_t>(k)] = idx;
        m_col1[static_cast<size_t>(k)] = idx + 1 == tw ? 0 : idx + 1;
        m_colWeight[static_cast<size_t>(k)] = static_cast<uint8_t>(fx >> 24);
        fx += step;
        if (fx >= limit) {
            fx -= limit;
        }
    }

    // Rows: texel row (from the top) at each pixel row's centre. A source row is built once and
    // reused while consecutive pixel rows map to the same texel row and weight.
    const double dv = static_cast<double>(uv.height) * th / dest.height;
    const double yBottom = static_cast<double>(dest.y) + dest.height;
    int64_t srcKey = -1;
    int tagA = -1, tagB = -1;
    for (int y = area.y0; y < area.y1; ++y) {
        const double ty = wrap(th * (1.0 - uv.y) - dv * (yBottom - (y + 0.5)) - half, th);
        const double fl = std::floor(ty);
        const int r0 = std::min(static_cast<int>(fl), th - 1);
        const int w = bilinear ? std::min(static_cast<int>((ty - fl) * 256.0), 255) : 0;
        const int64_t key = static_cast<int64_t>(r0) * 256 + w;
        if (key != srcKey) {
            srcKey = key;
            if (!bilinear) {
                sampleNearestRow(tex, r0, m_src.data(), n);
            } else {
                const int r1 = r0 + 1 == th ? 0 : r0 + 1;
                // Two filtered rows are cached; fill whichever the current pair does not need.
                for (int r : {r0, r1}) {
                    if (tagA == r || tagB == r) {
                        continue;
                    }
                    if (tagA != r0 && tagA != r1) {
                        filterRow(tex, r, m_rowA.data(), n);
                        tagA = r;
                    } else {
                        filterRow(tex, r, m_rowB.data(), n);
                        tagB = r;
                    }
                }
                const uint32_t* a = tagA == r0 ? m_rowA.data() : m_rowB.data();
                const uint32_t* b = tagA == r1 ? m_rowA.data() : m_rowB.data();
                raster::lerpRow(m_src.data(), a, b, static_cast<uint32_t>(w), n);
            }
            if (!white) {
                raster::modulateRow(m_src.data(), m_src.data(), tint, n);
            }
            if (!opaque) {
                classify(m_src.data(), n);
            }
        }
        uint32_t* row = m_target->row(y) + area.x0;
        if (opaque) {
            std::memcpy(row, m_src.data(), static_cast<size_t>(n) * 4);
        } else {
            writeRuns(row, m_src.data());
        }
    }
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

Vec2 Rasterizer::drawText(const TextDraw& t) {
    const Vec2 size = measureText(t.text, t.pixelSize, t.bold);
    if (!m_target || size.y == 0 || m_clip.empty()) {
        return size;
    }
    const int px = textPixelSize(t.pixelSize);
    const uint32_t color = packColor(t.color) & 0x00FFFFFFu;
    const uint32_t alpha = channelToByte(t.color.a);
    if (alpha == 0) {
        return size;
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
            const PixelBounds box = PixelBounds{gx, gy, gx + g.width, gy + g.height}.intersect(m_clip);
            for (int y = box.y0; y < box.y1; ++y) {
                const uint8_t* cov = g.bitmap + static_cast<size_t>(y - gy) * g.stride;
                uint32_t* row = m_target->row(y);
                for (int x = box.x0; x < box.x1; ++x) {
                    const uint32_t c = cov[x - gx];
                    if (c != 0) {
                        row[x] = raster::blendPixel(row[x], color | (raster::div255(c * alpha) << 24));
                    }
                }
            }
        });
        ++lineIndex;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return size;
}

} // namespace sk
