#pragma once
// Seeded value noise that repeats over a chosen period, so textures built from it tile seamlessly.

#include <cstdint>

namespace sk::art {

class TileNoise {
public:
    /// Noise repeating every `periodX` by `periodY` pixels; `cells` lattice cells span one period of the
    /// first octave (each further octave doubles the cells, so every octave repeats over the period).
    TileNoise(uint32_t seed, float periodX, float periodY, int cellsX, int cellsY);

    /// One octave in [0, 1] at pixel (x, y), with `octave` doubling the lattice frequency each step.
    float value(float x, float y, int octave = 0) const;
    /// Sum of `octaves` octaves with halving amplitude, normalised to [0, 1].
    float fbm(float x, float y, int octaves) const;

private:
    float lattice(int ix, int iy, int octave) const;

    uint32_t m_seed;
    float m_periodX, m_periodY;
    int m_cellsX, m_cellsY;
};

/// Integer hash of a few values, the basis of every per-pixel random choice in the art.
uint32_t hash32(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
/// hash32 mapped to [0, 1).
float hashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);

} // namespace sk::art
