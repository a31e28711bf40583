#pragma once
// The engine's one seedable uniform generator (xoshiro128**); the same seed gives the same sequence
// on every platform, since the mapping to ranges is our own and not the standard library's.

#include <cstdint>

namespace sk {

class Random {
public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);
    /// Next raw 32-bit value.
    uint32_t next();
    /// Integer in [a, b); returns a when b <= a.
    int range(int a, int b);
    /// Float in [a, b].
    float range(float a, float b);
    /// Float in [0, 1).
    float value();

private:
    uint32_t m_s[4]{};
};

} // namespace sk
