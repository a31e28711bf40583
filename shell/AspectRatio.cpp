/*
 * Looks for the smallest whole k that makes x / y * k whole once rounded to two decimals, and
 * returns that product and k. The public overloads all end in reduce, and those without a debug
 * flag never log.
 */
#include "shell/AspectRatio.h"

#include "platform/core/DeviceLog.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace sk {

namespace {

// Beyond this the ratio has no small denominator worth showing; stop rather than loop on.
constexpr int kMaxDenominator = 100000;

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

Vec2 reduce(float x, float y, bool debug, DeviceLog* log) {
    const float r = x / y;
    float two = 0;
    int k = 1;
    for (; k <= kMaxDenominator; ++k) {
        const float f = r * static_cast<float>(k);
        const double twoDecimals = std::nearbyint(static_cast<double>(f) * 100.0) / 100.0;
        const double whole = std::nearbyint(static_cast<double>(f));
        two = static_cast<float>(twoDecimals);
        // For 1125 x 2436 the ratio is about 0.4618; k = 13 gives 6.0037, which rounds to 6.00, so
        // the result is 6:13.
        if (twoDecimals == whole) {
            break;
        }
    }
    // A loop that ran out leaves k one past the limit, while two still belongs to the last k
    // tried.
    if (k > kMaxDenominator) {
        k = kMaxDenominator;
    }
    if (debug && log) {
        log->write("Aspect ratio is " + number(two) + ":" + std::to_string(k) + " (Resolution: " + number(x) +
                   "x" + number(y) + ")");
    }
    return {two, static_cast<float>(k)};
}

} // namespace

Vec2 AspectRatio::GetAspectRatio(int x, int y) {
    return GetAspectRatio(x, y, false);
}
Vec2 AspectRatio::GetAspectRatio(Vec2 xy) {
    return GetAspectRatio(xy, false);
}
Vec2 AspectRatio::GetAspectRatio(int x, int y, bool debug, DeviceLog* log) {
    return reduce(static_cast<float>(x), static_cast<float>(y), debug, log);
}
Vec2 AspectRatio::GetAspectRatio(Vec2 xy, bool debug, DeviceLog* log) {
    return reduce(xy.x, xy.y, debug, log);
}

} // namespace sk
