#pragma once
// The engine's one seedable uniform generator (xoshiro128**); the same seed gives the same sequence
// on every platform, since the mapping to ranges is our own and not the standard library's.

#include <array>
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

    /// The whole state, for a replay that must continue the sequence exactly where a run found it.
    using State = std::array<uint32_t, 4>;
    State state() const { return {m_s[0], m_s[1], m_s[2], m_s[3]}; }
    /// Restores a state from state(); an all-zero state (which would only ever give zeros) is refused
    /// and false returned, the generator left as it was.
    bool setState(const State& s);

private:
    uint32_t m_s[4]{};
};

/// 32 hex digits from the system's entropy, for ids (a session, a device) that must not draw from the
/// seeded generator: a new id must not shift the game's random sequence, which repeatable runs rely on.
std::string entropyHexId();

/// A seed for the game's generator from the system's entropy (the browser's crypto), never 0: a fresh
/// road for every launch of the game, where tests and headless runs keep their fixed seed.
uint64_t entropySeed();

} // namespace sk
