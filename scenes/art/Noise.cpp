#include "scenes/art/Noise.h"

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
    return static_cast<float>(hash32(a, b, c, d) >> 8) / static_cast<float>(1u << 24);
}

TileNoise::TileNoise(uint32_t seed, float periodX, float periodY, int cellsX, int cellsY)
    : m_seed(seed), m_periodX(periodX), m_periodY(periodY), m_cellsX(cellsX < 1 ? 1 : cellsX),
      m_cellsY(cellsY < 1 ? 1 : cellsY) {}

float TileNoise::lattice(int ix, int iy, int octave) const {
    int nx = m_cellsX << octave, ny = m_cellsY << octave;
    ix = ((ix % nx) + nx) % nx;
    iy = ((iy % ny) + ny) % ny;
    return hashUnit(m_seed, static_cast<uint32_t>(ix), static_cast<uint32_t>(iy),
                    static_cast<uint32_t>(octave));
}

float TileNoise::value(float x, float y, int octave) const {
    float fx = x / m_periodX * static_cast<float>(m_cellsX << octave);
    float fy = y / m_periodY * static_cast<float>(m_cellsY << octave);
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
    return norm > 0 ? sum / norm : 0.5f;
}

} // namespace sk::art
