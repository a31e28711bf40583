/*
 * Builds repeatable noise from an integer hash: the constructor fills one table of hashed lattice
 * values per octave, value blends the four lattice points around a position, and fbm averages
 * several octaves. Sampling changes no state, and the same seed and settings give the same
 * pattern.
 */
#include "scenes/art/Noise.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace sk::art {

uint32_t hash32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t h = 0x9e3779b9u;
    for (uint32_t v : {a, b, c, d}) {
        h ^= v + 0x7f4a7c15u + (h << 6) + (h >> 2);
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
    }
    return h;
}

float hashUnit(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Keeping the top 24 bits lets the float hold the number exactly. Converting all 32 bits could
    // round the largest hashes up to 1.0, which the range excludes.
    return static_cast<float>(hash32(a, b, c, d) >> 8) / static_cast<float>(1u << 24);
}

TileNoise::TileNoise(uint32_t seed, float periodX, float periodY, int cellsX, int cellsY, int octaves)
    : m_periodX(periodX), m_periodY(periodY), m_cellsX(std::clamp(cellsX, 1, 256)),
      m_cellsY(std::clamp(cellsY, 1, 256)), m_octaves(std::clamp(octaves, 1, kMaxOctaves)) {
    // Lattice values are hashed once up front; sampling is then a few table reads.
    for (int o = 0; o < m_octaves; ++o) {
        int nx = m_cellsX << o, ny = m_cellsY << o;
        std::vector<float>& t = m_lattice[o];
        t.resize(static_cast<size_t>(nx) * static_cast<size_t>(ny));
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                t[static_cast<size_t>(y) * static_cast<size_t>(nx) + static_cast<size_t>(x)] = hashUnit(
                    seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(o));
            }
        }
    }
}

float TileNoise::lattice(int ix, int iy, int octave) const {
    int nx = m_cellsX << octave, ny = m_cellsY << octave;
    // In C++ the remainder keeps the sign, so the second step is needed: with nx = 8, index -1
    // becomes 7 and index 8 becomes 0.
    ix = ((ix % nx) + nx) % nx;
    iy = ((iy % ny) + ny) % ny;
    return m_lattice[octave][static_cast<size_t>(iy) * static_cast<size_t>(nx) + static_cast<size_t>(ix)];
}

float TileNoise::value(float x, float y, int octave) const {
    octave = std::clamp(octave, 0, m_octaves - 1);
    float fx = x / m_periodX * static_cast<float>(m_cellsX << octave);
    float fy = y / m_periodY * static_cast<float>(m_cellsY << octave);
    // floor, not truncation, keeps the fraction in range left of the origin: -0.5 gives cell -1
    // and fraction 0.5.
    float flx = std::floor(fx), fly = std::floor(fy);
    int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    float tx = fx - flx, ty = fy - fly;
    // Quintic fade hides the lattice grid.
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    float a = lattice(ix, iy, octave), b = lattice(ix + 1, iy, octave);
    float c = lattice(ix, iy + 1, octave), d = lattice(ix + 1, iy + 1, octave);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float TileNoise::fbm(float x, float y, int octaves) const {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += value(x, y, o) * amp;
        norm += amp;
        amp *= 0.5f;
    }
    // Dividing by the summed weights, 1.75 for three octaves, keeps the result in range. With no
    // octaves the middle value is returned.
    return norm > 0 ? sum / norm : 0.5f;
}

} // namespace sk::art
