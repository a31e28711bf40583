#pragma once
// Packed RGBA8 pixels as textures and the framebuffer store them: one uint32_t per pixel holding
// R | G << 8 | B << 16 | A << 24, so the bytes lie in memory as R, G, B, A on the little-endian
// machines the game runs on, which is the layout PNG files use.

#include "platform/core/Math.h"

#include <bit>
#include <cstdint>

namespace sk {

static_assert(std::endian::native == std::endian::little, "pixel layout assumes a little-endian machine");

/// A channel in [0, 1] as a byte, rounding to nearest (halves to even).
inline uint32_t channelToByte(float c) {
    return static_cast<uint32_t>(roundToEven(clampf(c, 0.f, 1.f) * 255.f));
}

inline constexpr uint32_t packRgba8(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

inline uint32_t packColor(Color c) {
    return packRgba8(channelToByte(c.r), channelToByte(c.g), channelToByte(c.b), channelToByte(c.a));
}

inline Color unpackColor(uint32_t p) {
    return Color::rgb8(static_cast<int>(p & 255), static_cast<int>((p >> 8) & 255),
                       static_cast<int>((p >> 16) & 255), static_cast<int>(p >> 24));
}

inline constexpr uint32_t alphaOf(uint32_t p) {
    return p >> 24;
}

} // namespace sk
