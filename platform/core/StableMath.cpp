#include "platform/core/StableMath.h"

#include <cmath>

namespace sk::stable {

namespace {

// pi/2 in three parts (Cody and Waite), so that x - k * pi/2 loses nothing for the k this code takes.
constexpr double kHalfPi1 = 1.5707963267341256e+00;
constexpr double kHalfPi2 = 6.0771005065061922e-11;
constexpr double kHalfPi3 = 2.0222662487959506e-21;
constexpr double kTwoOverPi = 6.3661977236758138e-01;

/// sin(r) for |r| <= pi/4: the Taylor series to r^17, whose remainder is below 2^-60 there.
double sinSmall(double r) {
    const double r2 = r * r;
    double p = 1.0 / 355687428096000.0; // 1/17!
    p = p * r2 - 1.0 / 1307674368000.0; // 1/15!
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + r * r2 * p;
}

/// cos(r) for |r| <= pi/4, to r^18.
double cosSmall(double r) {
    const double r2 = r * r;
    double p = 1.0 / 6402373705728000.0; // 1/18!
    p = p * r2 - 1.0 / 20922789888000.0;
    p = p * r2 + 1.0 / 87178291200.0;
    p = p * r2 - 1.0 / 479001600.0;
    p = p * r2 + 1.0 / 3628800.0;
    p = p * r2 - 1.0 / 40320.0;
    p = p * r2 + 1.0 / 720.0;
    p = p * r2 - 1.0 / 24.0;
    p = p * r2 + 1.0 / 2.0;
    return 1.0 - r2 * p;
}

double sinDouble(double x) {
    if (!std::isfinite(x) || std::fabs(x) > 1e6) {
        return std::isnan(x) ? x : 0.0;
    }
    const double k = std::nearbyint(x * kTwoOverPi);
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    const long long quadrant = static_cast<long long>(k) & 3;
    switch (quadrant) {
    case 0:
        return sinSmall(r);
    case 1:
        return cosSmall(r);
    case 2:
        return -sinSmall(r);
    default:
        return -cosSmall(r);
    }
}

} // namespace

float sin(float x) {
    return static_cast<float>(sinDouble(x));
}

float cos(float x) {
    return static_cast<float>(sinDouble(static_cast<double>(x) + 1.5707963267948966));
}

float exp2(float x) {
    if (std::isnan(x)) {
        return x;
    }
    if (x < -150.f) {
        return 0.f;
    }
    if (x > 129.f) {
        return INFINITY;
    }
    const double k = std::floor(static_cast<double>(x));
    // 2^f = e^(f ln 2) for f in [0, 1): the series to the 16th power, whose remainder is below 2^-60.
    const double t = (static_cast<double>(x) - k) * 0.69314718055994531;
    double sum = 1.0;
    double term = 1.0;
    for (int n = 1; n <= 16; ++n) {
        term = term * t / n;
        sum += term;
    }
    // Scaling by a power of two is exact; the one rounding to float comes after.
    return static_cast<float>(std::ldexp(sum, static_cast<int>(k)));
}

} // namespace sk::stable
