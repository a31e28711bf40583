#pragma once
// The engine's one seedable uniform generator (xoshiro128**); the same seed gives the same sequence
// on every platform, since the mapping to ranges is our own and not the standard library's.

#include <cstdint>
#include <string>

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

/// 32 hex digits from the system's entropy, for ids (a session, a device) that must not draw from the
/// seeded generator: a new id must not shift the game's random sequence, which repeatable runs rely on.
std::string entropyHexId();

} // namespace sk
