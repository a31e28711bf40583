#pragma once
// The per-row pixel operations the rasteriser is built from. All arithmetic is on integers, so a
// frame comes out the same to the bit on every machine; the row functions take a vector path where
// the processor has one and give exactly the result of the per-pixel reference functions.
//
// Pixels are straight (not premultiplied) RGBA8, packed as in Pixel.h.

#include <cstdint>

namespace sk::raster {

/// round(x / 255) for x in [0, 255 * 255].
constexpr uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

/// Source-over of one pixel: colour = s * a + d * (1 - a), alpha = a + da * (1 - a), with a = s's alpha.
constexpr uint32_t blendPixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    const uint32_t ia = 255 - a;
    // With the source alpha byte set to 255 the alpha lane computes a * 255 + da * (255 - a), which
    // is the source-over alpha; the colour lanes compute the usual mix.
    const uint32_t s1 = s | 0xFF000000u;
    uint32_t rb = (s1 & 0xFF00FFu) * a + (d & 0xFF00FFu) * ia + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    uint32_t ag = ((s1 >> 8) & 0xFF00FFu) * a + ((d >> 8) & 0xFF00FFu) * ia + 0x800080u;
    ag = (ag + ((ag >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

/// Per-channel product with a tint: div255(c * t) for each of R, G, B, A.
constexpr uint32_t modulatePixel(uint32_t c, uint32_t tint) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= div255(((c >> shift) & 255u) * ((tint >> shift) & 255u)) << shift;
    }
    return out;
}

/// Mix of two pixels: (a * (256 - w) + b * w) >> 8 per channel, w in [0, 255].
constexpr uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0xFF00FFu) * iw + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t ag = (((a >> 8) & 0xFF00FFu) * iw + ((b >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

/// Turns the AVX2 row loops on or off (on by default where the processor has them); returns whether
/// they are in use. The pixels never depend on it: tests run the row functions both ways.
bool useWideVectors(bool on);

/// dst[i] = blendPixel(dst[i], src[i]).
void blendRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n);
/// dst[i] = blendPixel(dst[i], color).
void blendSolidRow(uint32_t* dst, uint32_t color, int n);
/// dst[i] = blendPixel(under[i], color): a copy and a blend in one pass; dst may equal under.
void blendSolidRowOver(uint32_t* dst, const uint32_t* under, uint32_t color, int n);
/// dst[i] = blendPixel(dst[i], rgb | div255(coverage[i] * alpha) << 24), with color = rgb | alpha << 24.
/// A zero coverage leaves the pixel as it is.
void blendCoverageRow(uint32_t* dst, const uint8_t* coverage, uint32_t color, int n);
/// dst[i] = modulatePixel(src[i], tint); dst may equal src.
void modulateRow(uint32_t* dst, const uint32_t* src, uint32_t tint, int n);
/// dst[i] = lerpPixel(a[i], b[i], w).
void lerpRow(uint32_t* __restrict dst, const uint32_t* a, const uint32_t* b, uint32_t w, int n);
/// dst[i] = lerpPixel(a[i], b[i], w[i]).
void lerpRowWeighted(uint32_t* __restrict dst, const uint32_t* a, const uint32_t* b, const uint8_t* w, int n);

} // namespace sk::raster
