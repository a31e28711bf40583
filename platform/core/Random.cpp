/*
 * A small generator with four 32-bit words of state, plus two helpers that draw from
 * std::random_device and never touch that state. Seeding spreads one 64-bit number over the four
 * words, and both ranges and the unit float are derived from next().
 */
#include "platform/core/Random.h"

#include <random>

namespace sk {

namespace {
uint64_t splitmix(uint64_t& x) {
    // Advances the caller's x, so a second call gives a different value.
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
uint32_t rotl(uint32_t x, int k) {
    // k must be 1 to 31, since a shift by 32 is undefined.
    return (x << k) | (x >> (32 - k));
}
} // namespace

void Random::setSeed(uint64_t seed) {
    uint64_t a = splitmix(seed), b = splitmix(seed);
    m_s[0] = static_cast<uint32_t>(a);
    m_s[1] = static_cast<uint32_t>(a >> 32);
    m_s[2] = static_cast<uint32_t>(b);
    m_s[3] = static_cast<uint32_t>(b >> 32);
}

bool Random::setState(const State& s) {
    if ((s[0] | s[1] | s[2] | s[3]) == 0) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        m_s[i] = s[i];
    }
    return true;
}

uint32_t Random::next() {
    // Taken from the state before it is advanced.
    const uint32_t result = rotl(m_s[1] * 5, 7) * 9;
    const uint32_t t = m_s[1] << 9;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 11);
    return result;
}

int Random::range(int a, int b) {
    // An empty range returns without a draw, so the sequence does not move.
    if (b <= a) {
        return a;
    }
    // Subtracting in 64 bits keeps b - a from overflowing int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    // Multiply-shift maps 32 random bits onto the span without modulo bias worth noticing here.
    const uint64_t r = (static_cast<uint64_t>(next()) * span) >> 32;
    return static_cast<int>(a + static_cast<int64_t>(r));
}

float Random::value() {
    // 24 bits fit a float exactly, so the largest result is 16777215/16777216, below 1.
    return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

float Random::range(float a, float b) {
    // Dividing by the largest 24-bit value lets b itself be reached.
    return a + (b - a) * static_cast<float>(next() >> 8) / 16777215.0f;
}

std::string entropyHexId() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k) {
            id += hex[(v >> (k * 4)) & 0xF];
        }
    }
    return id;
}

uint64_t entropySeed() {
    std::random_device rd;
    uint64_t seed = 0;
    while (seed == 0) {
        seed = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }
    return seed;
}

} // namespace sk
