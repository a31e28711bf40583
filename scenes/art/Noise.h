#pragma once
// Seeded value noise that repeats over a chosen period, so textures built from it tile seamlessly.

#include <cstdint>
#include <vector>

namespace sk::art {

class TileNoise {
public:
    static constexpr int kMaxOctaves = 5;

    /// Noise repeating every `periodX` by `periodY` pixels; `cells` lattice cells span one period of the
    /// first octave (each further octave doubles the cells, so every octave repeats over the period).
    /// Tables are made for `octaves` octaves (at most kMaxOctaves); higher octaves read as the last.
    TileNoise(uint32_t seed, float periodX, float periodY, int cellsX, int cellsY, int octaves = 3);

    /// One octave in [0, 1] at pixel (x, y), with `octave` doubling the lattice frequency each step.
    float value(float x, float y, int octave = 0) const;
    /// Sum of `octaves` octaves with halving amplitude, normalised to [0, 1].
    float fbm(float x, float y, int octaves) const;

private:
    float lattice(int ix, int iy, int octave) const;

    float m_periodX, m_periodY;
    int m_cellsX, m_cellsY;
    int m_octaves;
    std::vector<float> m_lattice[kMaxOctaves]; // lattice values, row-major, one table per octave
};

/// Integer hash of a few values, the basis of every per-pixel random choice in the art.
uint32_t hash32(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
/// hash32 mapped to [0, 1).
float hashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);

} // namespace sk::art
