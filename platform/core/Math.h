/*
 * Supplies small structs that are passed and returned by value, and free functions for rounding,
 * clamping and blending. Most struct operations are constexpr, so constants can be built at
 * compile time. The functions do not check their input, so ranges are the caller's concern.
 */
#pragma once
// Small value types shared by every module: vectors, rectangles, colours and rounding.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sk {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    // Compares components exactly with no tolerance, so results of different calculations may
    // differ by rounding, and a vector holding NaN does not equal itself.
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
    /// Component-wise product.
    constexpr Vec3 scaled(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    // Not constexpr, because std::sqrt is not a constant expression in the standard library.
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
};

/// Axis-aligned rectangle: x, y is the top-left corner in pixel spaces, bottom-left in normalised spaces.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    // The left and top edges in pixel space belong to the rectangle, the far edges do not: with x
    // = 0 and width = 10, 0 is inside and 10 is not. Neighbours sharing an edge thus never both
    // claim a point, and a rectangle of zero width contains none.
    constexpr bool contains(Vec2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

/// Linear RGBA colour with components in [0, 1].
struct Color {
    // A default colour is opaque white, unlike the vectors, which start at zero.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    // Only divides by 255, without clamping: 51 gives 0.2, and 300 would give about 1.18.
    static constexpr Color rgb8(int r, int g, int b, int a = 255) {
        return {static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
                static_cast<float>(a) / 255.f};
    }
};

/// Rounds to the nearest integer, halves to the even neighbour (banker's rounding).
inline int roundToEven(float v) {
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4. The result
    // must fit an int, as the conversion is undefined otherwise.
    return static_cast<int>(std::nearbyint(v));
}
inline double roundToEven(double v) {
    return std::nearbyint(v);
}

// The lower bound is applied last, so it wins when lo exceeds hi; a NaN v also gives lo.
inline float clampf(float v, float lo, float hi) {
    return std::max(lo, std::min(v, hi));
}
// t is not clamped, so values outside [0, 1] extrapolate: from 10 to 20 with t = 1.5 gives 25.
inline float lerpf(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return {lerpf(a.x, b.x, t), lerpf(a.y, b.y, t), lerpf(a.z, b.z, t)};
}

} // namespace sk
