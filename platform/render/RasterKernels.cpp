/*
 * Works on horizontal runs of packed 8-bit RGBA pixels: blends a row, a solid colour or a coverage
 * mask over a destination, multiplies pixels by a tint, and mixes two rows by a weight. The row
 * functions share one scheme, an index i that the widest available loop moves in steps of eight,
 * the four-pixel loop then moves in steps of four, and a scalar loop carries to n. The vector
 * helpers widen channels to 16 bits, do the arithmetic there and pack the results back to bytes.
 * The only state is the switch for the AVX2 loops, read at the start of a call and set through
 * useWideVectors.
 */
#include "platform/render/RasterKernels.h"

#include <cstring>

// The browser build carries WebAssembly SIMD versions (four pixels a vector, as SSE2), the x86 builds
// SSE2; either gives exactly the pixels of the scalar formulas.
#if defined(__wasm_simd128__)
#define SK_RASTER_WASM 1
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#define SK_RASTER_SSE2 1
#include <emmintrin.h>
#endif
// x86-64 builds also carry AVX2 versions of the row loops, chosen at run time; they give exactly the
// same pixels as the others.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SK_RASTER_AVX2 1
#include <immintrin.h>
#endif

namespace sk::raster {

#if defined(SK_RASTER_AVX2)
namespace {

// Must stay above useAvx2, which is initialised from it: variables of one source file are
// initialised in the order they are written.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
// A plain bool without synchronisation, so change it only while no other thread is running a row
// function.
bool useAvx2 = kHasAvx2;

// Allows AVX2 instructions in the marked functions alone, while the rest of the file keeps the
// build's baseline. A marked function may therefore run only after useAvx2 has been tested, as an
// older processor would stop on an illegal instruction.
#define SK_AVX2 __attribute__((target("avx2")))

// Sixteen 16-bit lanes: x / 255 rounded to nearest without a division, for x up to 255 * 255. The
// largest input just fits: 65025 + 128 = 65153, plus 65153 >> 8 = 254 gives 65407, still below
// 65536, and 65407 >> 8 = 255.
SK_AVX2 inline __m256i div255x16(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// As the SSE2 helpers below, on eight pixels; unpacking and packing stay within 128-bit lanes, so
// pixels come back in their places.
SK_AVX2 inline __m256i blend8(__m256i d, __m256i s) {
    // Computes (s * alpha + d * (255 - alpha)) / 255 per channel, with s not premultiplied. For a
    // source channel 200 at alpha 128 over 100, 25600 + 12700 = 38300, which divides to 150.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    __m256i a = _mm256_srli_epi32(s, 24);
    // Copies the alpha into the upper half of its 32-bit lane, 0x00000080 becoming 0x00800080. The
    // two unpacks below double that again, so that all four channels of a pixel meet their own
    // alpha.
    a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i alo = _mm256_unpacklo_epi32(a, a);
    const __m256i ahi = _mm256_unpackhi_epi32(a, a);
    // Source alpha is replaced by 255 as a colour value, after the real alpha was taken out above.
    // The alpha channel then comes out as alpha + d * (255 - alpha) / 255: alpha 128 over a
    // transparent pixel gives 255 * 128 / 255 = 128, where the unchanged byte would give only 64.
    const __m256i s1 = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    // The two weights add up to 255, so the sum is at most 255 * 255 and neither the low-half
    // multiplication nor the addition loses bits.
    const __m256i lo =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s1, zero), alo),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, alo)));
    const __m256i hi =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s1, zero), ahi),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, ahi)));
    return _mm256_packus_epi16(div255x16(lo), div255x16(hi));
}

// Returns how many pixels were done, a multiple of eight, and leaves the rest to the caller. For n
// = 13 it returns 8; blendRow then does four more in its SSE2 loop and the last one by the scalar
// formula.
SK_AVX2 int blendRowAvx2(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blend8(d, s));
    }
    return i;
}

// Neither pointer is __restrict because blendSolidRow passes the same row for both. Eight pixels
// are loaded before they are stored, so identical rows work, but a destination shifted a few
// pixels ahead of under would read back blended pixels.
SK_AVX2 int blendSolidRowAvx2(uint32_t* dst, const uint32_t* under, uint32_t color, int n) {
    int i = 0;
    const __m256i s = _mm256_set1_epi32(static_cast<int>(color));
    for (; i + 8 <= n; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blend8(d, s));
    }
    return i;
}

SK_AVX2 int blendCoverageRowAvx2(uint32_t* dst, const uint8_t* coverage, uint32_t color, int n) {
    int i = 0;
    // The colour is split so that its alpha can be scaled pixel by pixel while red, green and blue
    // stay constant.
    const __m256i rgb = _mm256_set1_epi32(static_cast<int>(color & 0x00FFFFFFu));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(color >> 24));
    for (; i + 8 <= n; i += 8) {
        uint64_t c8;
        // Copies exactly eight bytes, so nothing past the coverage row is read and the pointer
        // needs no alignment.
        std::memcpy(&c8, coverage + i, 8);
        // Coverage times alpha fits the low 16 bits of each 32-bit lane; the high halves stay zero.
        const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(c8)));
        // The zero high halves also pass through the division as zero, since 128 >> 8 is 0.
        // Coverage 128 with alpha 200 gives 25600 / 255, rounded to 100; coverage 0 gives alpha 0,
        // which leaves the destination pixel as it was.
        const __m256i a = div255x16(_mm256_mullo_epi16(c, alpha));
        const __m256i s = _mm256_or_si256(rgb, _mm256_slli_epi32(a, 24));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blend8(d, s));
    }
    return i;
}

SK_AVX2 int modulateRowAvx2(uint32_t* dst, const uint32_t* src, uint32_t tint, int n) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256();
    // All pixels of the tint vector are equal, so its widened low half serves for the low and the
    // high pixels alike. Alpha is multiplied like the colours, and a tint channel of 255 keeps the
    // source value.
    const __m256i t = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(tint)), zero);
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i lo = div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c, zero), t));
        const __m256i hi = div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c, zero), t));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// Computes (x * (256 - w) + y * w) >> 8 per channel, for weights from 0 to 256. It rounds down: 10
// and 21 at weight 128 give 3968 >> 8 = 15. The sum peaks at 255 * 256 = 65280, which fits an
// unsigned lane, hence the logical shift.
SK_AVX2 inline __m256i lerp8(__m256i x, __m256i y, __m256i wlo, __m256i whi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), _mm256_sub_epi16(c256, wlo)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), wlo)),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), _mm256_sub_epi16(c256, whi)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), whi)),
        8);
    return _mm256_packus_epi16(lo, hi);
}

SK_AVX2 int lerpRowAvx2(uint32_t* __restrict dst, const uint32_t* a, const uint32_t* b, uint32_t w, int n) {
    int i = 0;
    // One weight serves the whole row, so the low and high pixels of lerp8 get the same vector.
    const __m256i wv = _mm256_set1_epi16(static_cast<short>(w));
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), lerp8(x, y, wv, wv));
    }
    return i;
}

// As lerpRowAvx2, with a weight byte per pixel. A byte stops at 255, so b is never taken in full:
// from 0 towards 255 the highest result is 65025 >> 8 = 254.
SK_AVX2 int lerpRowWeightedAvx2(uint32_t* __restrict dst, const uint32_t* a, const uint32_t* b,
                                const uint8_t* w, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w8;
        std::memcpy(&w8, w + i, 8);
        // Each pixel's weight in both 16-bit halves of a 32-bit lane, then over its four channels.
        __m256i wv = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(w8)));
        wv = _mm256_or_si256(wv, _mm256_slli_epi32(wv, 16));
        const __m256i wlo = _mm256_unpacklo_epi32(wv, wv);
        const __m256i whi = _mm256_unpackhi_epi32(wv, wv);
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), lerp8(x, y, wlo, whi));
    }
    return i;
}

#undef SK_AVX2

} // namespace
#endif

#if defined(SK_RASTER_WASM)
namespace {

// Eight 16-bit lanes: round(x / 255) for x in [0, 255 * 255].
inline v128_t div255w(v128_t x) {
    // Adding 128 first makes this round to nearest: 127 becomes 255 and ends as 0, while 128
    // becomes 256, gains 1 from the shifted term and ends as 1.
    x = wasm_i16x8_add(x, wasm_i16x8_splat(128));
    return wasm_u16x8_shr(wasm_i16x8_add(x, wasm_u16x8_shr(x, 8)), 8);
}

// Widens pixels 0 and 1 to 16 bits a channel; hi16 does the same for pixels 2 and 3, and pack16
// joins the halves in that order.
inline v128_t lo16(v128_t v) {
    return wasm_u16x8_extend_low_u8x16(v);
}
inline v128_t hi16(v128_t v) {
    return wasm_u16x8_extend_high_u8x16(v);
}
// The narrowing reads its lanes as signed and clamps them to 0..255. Callers pass lanes already
// divided or shifted down to at most 255, so the clamp changes nothing.
inline v128_t pack16(v128_t lo, v128_t hi) {
    return wasm_u8x16_narrow_i16x8(lo, hi);
}

// The destination comes first and the source second; swapping them would take the weights from the
// wrong pixel's alpha.
inline v128_t blend4(v128_t d, v128_t s) {
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t c255 = wasm_i16x8_splat(255);
    // Each pixel's alpha over its four 16-bit channel lanes (byte 16 of the pair is a zero byte).
    const v128_t alo = wasm_i8x16_shuffle(s, zero, 3, 16, 3, 16, 3, 16, 3, 16, 7, 16, 7, 16, 7, 16, 7, 16);
    const v128_t ahi =
        wasm_i8x16_shuffle(s, zero, 11, 16, 11, 16, 11, 16, 11, 16, 15, 16, 15, 16, 15, 16, 15, 16);
    // With 255 in the source's alpha lane, the formula for colours also yields the combined alpha.
    const v128_t s1 = wasm_v128_or(s, wasm_i32x4_splat(static_cast<int>(0xFF000000u)));
    const v128_t lo =
        wasm_i16x8_add(wasm_i16x8_mul(lo16(s1), alo), wasm_i16x8_mul(lo16(d), wasm_i16x8_sub(c255, alo)));
    const v128_t hi =
        wasm_i16x8_add(wasm_i16x8_mul(hi16(s1), ahi), wasm_i16x8_mul(hi16(d), wasm_i16x8_sub(c255, ahi)));
    return pack16(div255w(lo), div255w(hi));
}

// Takes separate weights for pixels 0 and 1 (wlo) and for 2 and 3 (whi). A weight of 0 returns x
// exactly and 256 returns y exactly.
inline v128_t lerp4(v128_t x, v128_t y, v128_t wlo, v128_t whi) {
    const v128_t c256 = wasm_i16x8_splat(256);
    // 255 * 256 fits an unsigned 16-bit lane, so the logical shift gives the exact quotient.
    const v128_t lo = wasm_u16x8_shr(
        wasm_i16x8_add(wasm_i16x8_mul(lo16(x), wasm_i16x8_sub(c256, wlo)), wasm_i16x8_mul(lo16(y), wlo)), 8);
    const v128_t hi = wasm_u16x8_shr(
        wasm_i16x8_add(wasm_i16x8_mul(hi16(x), wasm_i16x8_sub(c256, whi)), wasm_i16x8_mul(hi16(y), whi)), 8);
    return pack16(lo, hi);
}

// Pixel rows may start at any pixel, so load4 and store4 rely on the WebAssembly load and store
// accepting unaligned addresses.
inline v128_t load4(const uint32_t* p) {
    return wasm_v128_load(p);
}
inline void store4(uint32_t* p, v128_t v) {
    wasm_v128_store(p, v);
}

} // namespace
#endif

#if defined(SK_RASTER_SSE2)
namespace {

// Eight 16-bit lanes: round(x / 255) for x in [0, 255 * 255].
inline __m128i div255x8(__m128i x) {
    // The steps have to stay in 16-bit lanes with a logical shift: sums above 32767 are normal
    // here, and an arithmetic shift would treat them as negative.
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// The alpha of each of four pixels repeated over its four 16-bit channel lanes: (low pair, high pair).
inline void spreadAlpha(__m128i px, __m128i& lo, __m128i& hi) {
    // Shifting the pixel down by 24 leaves alpha alone in its 32-bit lane; one copy into the upper
    // half and one unpack then make four equal 16-bit lanes per pixel.
    __m128i a = _mm_srli_epi32(px, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    lo = _mm_unpacklo_epi32(a, a);
    hi = _mm_unpackhi_epi32(a, a);
}

// Widens the pixels in two pairs, weights source and destination with alpha and 255 - alpha, and
// packs the pairs back in order.
inline __m128i blend4(__m128i d, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    __m128i alo, ahi;
    spreadAlpha(s, alo, ahi);
    const __m128i s1 = _mm_or_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s1, zero), alo),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, alo)));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s1, zero), ahi),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, ahi)));
    return _mm_packus_epi16(div255x8(lo), div255x8(hi));
}

} // namespace
#endif

// Blends src over dst in place. The __restrict pointers promise that the rows do not overlap. An n
// of zero or less runs none of the loops.
void blendRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
    int i = 0;
#if defined(SK_RASTER_AVX2)
    if (useAvx2) {
        i = blendRowAvx2(dst, src, n);
    }
#endif
#if defined(SK_RASTER_WASM)
    for (; i + 4 <= n; i += 4) {
        store4(dst + i, blend4(load4(dst + i), load4(src + i)));
    }
#elif defined(SK_RASTER_SSE2)
    // Continues at the i left by the AVX2 loop, or at 0 when that loop is off, so after the wide
    // loop it runs at most once.
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), blend4(d, s));
    }
#endif
    // Finishes the last pixels, at most three where a four-pixel loop was built in, and the whole
    // row where none was.
    for (; i < n; ++i) {
        dst[i] = blendPixel(dst[i], src[i]);
    }
}

void blendSolidRow(uint32_t* dst, uint32_t color, int n) {
    blendSolidRowOver(dst, dst, color, n);
}

// Reads the background from under and writes the blend to dst, so the background row can stay
// intact. The two may be the same row, as blendSolidRow uses it.
void blendSolidRowOver(uint32_t* dst, const uint32_t* under, uint32_t color, int n) {
    int i = 0;
#if defined(SK_RASTER_AVX2)
    if (useAvx2) {
        i = blendSolidRowAvx2(dst, under, color, n);
    }
#endif
#if defined(SK_RASTER_WASM)
    const v128_t sv = wasm_i32x4_splat(static_cast<int>(color));
    for (; i + 4 <= n; i += 4) {
        store4(dst + i, blend4(load4(under + i), sv));
    }
#elif defined(SK_RASTER_SSE2)
    const __m128i s = _mm_set1_epi32(static_cast<int>(color));
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), blend4(d, s));
    }
#endif
    for (; i < n; ++i) {
        dst[i] = blendPixel(under[i], color);
    }
}

// Draws one colour through an 8-bit mask: coverage scales the colour's alpha, and the result is
// blended as an ordinary source pixel.
void blendCoverageRow(uint32_t* dst, const uint8_t* coverage, uint32_t color, int n) {
    int i = 0;
    const uint32_t rgb = color & 0x00FFFFFFu, alpha = color >> 24;
#if defined(SK_RASTER_AVX2)
    if (useAvx2) {
        i = blendCoverageRowAvx2(dst, coverage, color, n);
    }
#endif
#if defined(SK_RASTER_WASM)
    const v128_t rgbv = wasm_i32x4_splat(static_cast<int>(rgb));
    const v128_t alphav = wasm_i32x4_splat(static_cast<int>(alpha));
    for (; i + 4 <= n; i += 4) {
        const v128_t c =
            wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(coverage + i)));
        // The same rounding division by 255 as div255w, written out for 32-bit lanes because
        // coverage has already been widened that far.
        v128_t a = wasm_i32x4_add(wasm_i32x4_mul(c, alphav), wasm_i32x4_splat(128));
        a = wasm_u32x4_shr(wasm_i32x4_add(a, wasm_u32x4_shr(a, 8)), 8);
        store4(dst + i, blend4(load4(dst + i), wasm_v128_or(rgbv, wasm_i32x4_shl(a, 24))));
    }
#elif defined(SK_RASTER_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgbv = _mm_set1_epi32(static_cast<int>(rgb));
    const __m128i alphav = _mm_set1_epi16(static_cast<short>(alpha));
    for (; i + 4 <= n; i += 4) {
        // Loads only the four coverage bytes this step needs, which keeps the read inside the row
        // at its end.
        int32_t c4;
        std::memcpy(&c4, coverage + i, 4);
        // Four coverage bytes in 16-bit lanes, times alpha, divided, then one per 32-bit lane.
        const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(c4), zero);
        const __m128i a = _mm_unpacklo_epi16(div255x8(_mm_mullo_epi16(c, alphav)), zero);
        const __m128i s = _mm_or_si128(rgbv, _mm_slli_epi32(a, 24));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), blend4(d, s));
    }
#endif
    // Coverage is multiplied by alpha and divided before the blend, in the same order as in the
    // vector loops; merging the two roundings into one could change a pixel by a step.
    for (; i < n; ++i) {
        dst[i] = blendPixel(dst[i], rgb | (div255(coverage[i] * alpha) << 24));
    }
}

// Each block is loaded before it is stored, so dst and src may be the same row.
void modulateRow(uint32_t* dst, const uint32_t* src, uint32_t tint, int n) {
    int i = 0;
#if defined(SK_RASTER_AVX2)
    if (useAvx2) {
        i = modulateRowAvx2(dst, src, tint, n);
    }
#endif
#if defined(SK_RASTER_WASM)
    const v128_t t = lo16(wasm_i32x4_splat(static_cast<int>(tint)));
    for (; i + 4 <= n; i += 4) {
        const v128_t c = load4(src + i);
        store4(dst + i, pack16(div255w(wasm_i16x8_mul(lo16(c), t)), div255w(wasm_i16x8_mul(hi16(c), t))));
    }
#elif defined(SK_RASTER_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint)), zero);
    for (; i + 4 <= n; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), t));
        const __m128i hi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), t));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        dst[i] = modulatePixel(src[i], tint);
    }
}

// Mixes row a towards row b by w / 256, with w from 0 to 256; a larger w would make 256 - w wrap
// around. dst must overlap neither input, while a and b may be the same row, which comes back
// unchanged.
void lerpRow(uint32_t* __restrict dst, const uint32_t* a, const uint32_t* b, uint32_t w, int n) {
    int i = 0;
#if defined(SK_RASTER_AVX2)
    if (useAvx2) {
        i = lerpRowAvx2(dst, a, b, w, n);
    }
#endif
#if defined(SK_RASTER_WASM)
    const v128_t wv = wasm_i16x8_splat(static_cast<int16_t>(w));
    for (; i + 4 <= n; i += 4) {
        store4(dst + i, lerp4(load4(a + i), load4(b + i), wv, wv));
    }
#elif defined(SK_RASTER_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // 255 * 256 fits an unsigned 16-bit lane, so the logical shift gives the exact quotient.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        dst[i] = lerpPixel(a[i], b[i], w);
    }
}

// Like lerpRow, but w holds a byte for each pixel, so neighbouring pixels can sit at different
// points between a and b.
void lerpRowWeighted(uint32_t* __restrict dst, const uint32_t* a, const uint32_t* b, const uint8_t* w,
                     int n) {
    int i = 0;
#if defined(SK_RASTER_AVX2)
    if (useAvx2) {
        i = lerpRowWeightedAvx2(dst, a, b, w, n);
    }
#endif
#if defined(SK_RASTER_WASM)
    const v128_t zero = wasm_i32x4_splat(0);
    for (; i + 4 <= n; i += 4) {
        uint32_t w4;
        std::memcpy(&w4, w + i, 4);
        // Each pixel's weight over its four 16-bit channel lanes (byte 16 of the pair is a zero byte).
        const v128_t wv = wasm_i32x4_splat(static_cast<int>(w4));
        const v128_t wlo =
            wasm_i8x16_shuffle(wv, zero, 0, 16, 0, 16, 0, 16, 0, 16, 1, 16, 1, 16, 1, 16, 1, 16);
        const v128_t whi =
            wasm_i8x16_shuffle(wv, zero, 2, 16, 2, 16, 2, 16, 2, 16, 3, 16, 3, 16, 3, 16, 3, 16);
        store4(dst + i, lerp4(load4(a + i), load4(b + i), wlo, whi));
    }
#elif defined(SK_RASTER_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    for (; i + 4 <= n; i += 4) {
        uint32_t w4;
        std::memcpy(&w4, w + i, 4);
        // Each pixel's weight repeated over its four channel lanes.
        __m128i wv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(w4)), zero);
        // Turns the lanes into w0 w0 w1 w1 w2 w2 w3 w3; the 32-bit unpacks below then give four
        // copies of w0 and w1, and of w2 and w3, matching the widened channels.
        wv = _mm_unpacklo_epi16(wv, wv);
        const __m128i wlo = _mm_unpacklo_epi32(wv, wv);
        const __m128i whi = _mm_unpackhi_epi32(wv, wv);
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), _mm_sub_epi16(c256, wlo)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wlo)),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), _mm_sub_epi16(c256, whi)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), whi)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        dst[i] = lerpPixel(a[i], b[i], w[i]);
    }
}

// Returns the state now in effect, not the one asked for: turning the wide loops on without AVX2
// support leaves them off and returns false. The test against kHasAvx2 keeps unsupported
// instructions from being reached.
bool useWideVectors(bool on) {
#if defined(SK_RASTER_AVX2)
    useAvx2 = on && kHasAvx2;
    return useAvx2;
#else
    (void)on;
    return false;
#endif
}

} // namespace sk::raster
