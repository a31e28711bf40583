/*
 * Synthesises six clips sample by sample from small oscillators, filters, envelopes and seeded
 * noise. SoundBank::generate calls one maker per clip; a maker sums its layers into a buffer,
 * scales it to a chosen peak and returns the samples for an AudioClip. The one-shots fade their
 * ends before scaling, while the loops write through a Bus that wraps at the period and take no
 * fade, which would dip at the seam. Oscillators, filters and envelopes carry state from sample to
 * sample, so they must be stepped once per frame, in order.
 */
#include "scenes/assets/SoundBank.h"

#include "platform/core/Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sk {

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kRate;

// Sine and exponential of our own, so the samples do not depend on a C library's last bits: the
// same seed gives the same sounds on every platform the game is built for.

/// sin(2 pi turns).
double sineTurns(double turns) {
    // Folds the angle to within a quarter turn of zero, where the short series below is accurate:
    // 0.4 turns becomes 0.5 - 0.4 = 0.1, which has the same sine.
    double t = turns - std::floor(turns);
    if (t >= 0.5) {
        t -= 1.0;
    }
    if (t > 0.25) {
        t = 0.5 - t;
    } else if (t < -0.25) {
        t = -0.5 - t;
    }
    // Taylor series up to x^11. The first dropped term, x^13/13!, is largest at a quarter turn,
    // about 6e-8.
    const double x = 2 * kPi * t;
    const double x2 = x * x;
    return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 +
                                                             x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800))))));
}

// Splits x into k doublings and a remainder f below ln 2, sums the series for e^f and lets ldexp
// apply 2^k. For x = 1, y is 1.4427, so k = 1, f = 0.3069 and the sum 1.3591 doubles to 2.7183.
double expo(double x) {
    // Results this small count as silence, and returning early keeps k within the range of int
    // however negative x is.
    if (x < -700) {
        return 0;
    }
    const double y = x * 1.4426950408889634; // log2(e)
    const double k = std::floor(y);
    const double f = (y - k) * 0.6931471805599453;
    double term = 1, sum = 1;
    for (int i = 1; i < 16; ++i) {
        term *= f / i;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

// Note 69 is 440 Hz and 12 notes double the frequency, so 81 gives 880 Hz.
double midiHz(double note) {
    return 440.0 * expo((note - 69.0) / 12.0 * 0.6931471805599453);
}

int framesOf(double seconds) {
    // Durations are positive; the sounds are pinned to this rounding.
    return static_cast<int>(seconds * kRate + 0.5); // NOLINT(bugprone-incorrect-roundings)
}

/// e^(-t / tau) stepped one sample at a time.
struct Decay {
    double value = 1;
    // Multiplier per sample; tau must be above zero. With tau = 0.005 s the value falls to 1/e,
    // about 0.37, after 240 samples.
    double factor;
    explicit Decay(double tau) : factor(expo(-kDt / tau)) {}
    double next() {
        // Hands out the value before stepping it, so an envelope starts at exactly 1.
        const double v = value;
        value *= factor;
        return v;
    }
};

/// A sine oscillator whose frequency may change every sample.
struct Sine {
    // In turns, wrapped into [0, 1) to keep its precision. Accumulating it, rather than computing
    // hz * t, lets the pitch slide without a jump in the wave.
    double phase = 0;
    double next(double hz) {
        const double v = sineTurns(phase);
        phase += hz * kDt;
        phase -= std::floor(phase);
        return v;
    }
};

/// Saw and square with polynomial band-limited steps, so high notes do not alias.
struct Osc {
    double phase = 0;
    // Correction for a jump at phase 0, where dt is the phase step per sample. It is nonzero just
    // within one step of the jump: rising from 0 to 1 before it and from -1 to 0 after it.
    static double blep(double t, double dt) {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1;
        }
        if (t > 1 - dt) {
            t = (t - 1) / dt;
            return t * t + t + t + 1;
        }
        return 0;
    }
    // saw() and square() leave the phase alone, so both can be read from one phase; the caller
    // then advances once per sample with the same hz.
    void advance(double hz) {
        phase += hz * kDt;
        phase -= std::floor(phase);
    }
    // At phase 0 the plain saw is -1 and the correction is -1, so the output is 0, the middle of
    // the jump.
    double saw(double hz) const { return 2 * phase - 1 - blep(phase, hz * kDt); }
    double square(double hz) const {
        const double dt = hz * kDt;
        // The square also falls at phase 0.5. Shifting by half a turn moves that edge to 0, where
        // blep expects it; the subtraction below matches its downward direction.
        double half = phase + 0.5;
        half -= std::floor(half);
        return (phase < 0.5 ? 1.0 : -1.0) + blep(phase, dt) - blep(half, dt);
    }
};

struct OnePole {
    // y is both the memory and the last low-pass output. With a = 1, until cutoff() is called,
    // low() passes its input through.
    double a = 1, y = 0;
    void cutoff(double hz) { a = 1 - expo(-2 * kPi * hz * kDt); }
    double low(double x) { return y += a * (x - y); }
    // Steps the same state as low(), so call one or the other once per sample, not both.
    double high(double x) { return x - low(x); }
};

/// State-variable filter (trapezoidal), stable at any cutoff.
struct Svf {
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    void set(double hz, double q) {
        // The cap holds the angle to 0.225 turns, short of the quarter turn where the cosine below
        // reaches zero and g would blow up.
        const double turns = std::min(hz, kRate * 0.45) * kDt * 0.5; // pi * fc / fs, in turns
        // A tangent as sine over cosine, the cosine being the sine a quarter turn later.
        const double g = sineTurns(turns) / sineTurns(turns + 0.25);
        // q must be above zero. ic1 and ic2 are left alone, so the cutoff can move in mid-note.
        // Call set() before process(): with the initial zero coefficients, low and band stay
        // silent.
        k = 1 / q;
        a1 = 1 / (1 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    struct Out {
        double low, band, high;
    };
    Out process(double x) {
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        // The outputs satisfy low + k * band + high = x, so the high-pass is what the other two
        // leave over.
        return {v2, v1, x - k * v1 - v2};
    }
};

struct Noise {
    Random rng;
    explicit Noise(uint64_t seed) : rng(seed) {}
    double next() { return rng.value() * 2.0 - 1.0; }
};

double softClip(double x) {
    // Beyond 3 the ratio below would grow past 1. At 3 it is 3 * 36 / 108 = 1 with zero slope, so
    // the clamp joins smoothly; an input of 1 gives 28 / 36 = 0.78.
    x = std::clamp(x, -3.0, 3.0);
    return x * (27 + x * x) / (27 + 9 * x * x);
}

/// Linear rise over the first frames, raised-cosine fall over the last ones: no step at either end.
void shapeEnds(std::vector<float>& s, int in, int out) {
    const int n = static_cast<int>(s.size());
    // An `in` of 0 skips this loop, and with it the division, for sounds that bring their own
    // attack.
    for (int i = 0; i < std::min(in, n); ++i) {
        s[i] *= static_cast<float>(i) / static_cast<float>(in);
    }
    for (int i = 0; i < std::min(out, n); ++i) {
        const double t = static_cast<double>(i + 1) / out; // reaches exactly 0 on the last frame
        s[n - out + i] *= static_cast<float>(0.5 + 0.5 * sineTurns(0.25 + 0.5 * t));
    }
}

// The makers call this last, since fades and mixing change the peak. One gain serves the whole
// buffer, so interleaved channels keep their balance.
void normalise(std::vector<float>& s, float peak) {
    float p = 0;
    for (float v : s) {
        p = std::max(p, std::fabs(v));
    }
    // A silent buffer stays as it is instead of causing a division by zero.
    if (p > 0) {
        const float g = peak / p;
        for (float& v : s) {
            v *= g;
        }
    }
}

// One-shots ------------------------------------------------------------------------------------------

std::vector<float> makeClick(uint64_t seed) {
    std::vector<float> s(framesOf(0.040));
    Noise noise(seed);
    OnePole hp;
    hp.cutoff(3000);
    Sine tone, body;
    Decay toneEnv(0.005), bodyEnv(0.010), noiseEnv(0.0012);
    for (float& v : s) {
        const double x = tone.next(1850) * toneEnv.next() + 0.45 * body.next(920) * bodyEnv.next() +
                         0.6 * hp.high(noise.next()) * noiseEnv.next();
        v = static_cast<float>(x);
    }
    shapeEnds(s, 12, framesOf(0.010));
    normalise(s, 0.6f);
    return s;
}

std::vector<float> makeFuelUp() {
    std::vector<float> s(framesOf(0.300));
    // A rising major arpeggio, E6 G#6 B6 E7, each note a small bell.
    const double notes[] = {88, 92, 95, 100};
    for (int k = 0; k < 4; ++k) {
        // Notes start 2640 frames apart and ring on to the end of the clip, so they overlap and
        // have to be added together.
        const int start = framesOf(0.055 * k);
        const double f = midiHz(notes[k]);
        const double level = k == 3 ? 1.1 : 0.85;
        Sine p1, p2, p3;
        Decay env(k == 3 ? 0.10 : 0.07), scoop(0.015);
        for (int i = start; i < static_cast<int>(s.size()); ++i) {
            const double t = (i - start) * kDt;
            const double attack = std::min(1.0, t / 0.0015);
            const double fi = f * (1 - 0.02 * scoop.next()); // a slight upward scoop on each onset
            const double bell = p1.next(fi) + 0.3 * p2.next(2.004 * fi) + 0.12 * p3.next(3.011 * fi);
            s[i] += static_cast<float>(level * attack * env.next() * bell);
        }
    }
    // A faint sweep over the whole chime for shine.
    Sine sweep, trem;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        const double t = i * kDt;
        // The constant is ln 2.5, so equal times raise the pitch by equal ratios: halfway through
        // it is 3162 Hz.
        const double f = 2000 * expo(t / 0.300 * 0.9162907318741551); // 2 kHz to 5 kHz
        const double amp = 0.06 * (0.6 + 0.4 * trem.next(30)) * std::min(1.0, t / 0.02);
        s[i] += static_cast<float>(amp * sweep.next(f));
    }
    shapeEnds(s, 24, framesOf(0.040));
    normalise(s, 0.7f);
    return s;
}

std::vector<float> makeCarHit(uint64_t seed) {
    const int n = framesOf(0.700);
    std::vector<double> x(n, 0.0);
    // One generator feeds the burst and then the grit ticks, so drawing more or fewer values in an
    // earlier layer changes the later ones.
    Noise noise(seed);

    // Low thump: a falling sine.
    {
        Sine thump;
        Decay env(0.16), pitch(0.035);
        for (int i = 0; i < n; ++i) {
            const double attack = std::min(1.0, i * kDt / 0.001);
            x[i] += attack * env.next() * thump.next(42 + 90 * pitch.next());
        }
    }
    // The burst: noise whose brightness falls away, a metallic crunch band and the first hit.
    {
        OnePole lp;
        Svf crunch;
        crunch.set(1400, 1.2);
        Decay bodyEnv(0.13), crunchEnv(0.05), hitEnv(0.004), bright(0.09);
        for (int i = 0; i < n; ++i) {
            // The same noise value drives all three parts, so they are heard as one impact.
            const double w = noise.next();
            lp.cutoff(300 + 8000 * bright.next());
            x[i] += 0.9 * lp.low(w) * bodyEnv.next() + 0.6 * crunch.process(w).band * crunchEnv.next() +
                    0.6 * w * hitEnv.next();
        }
    }
    // Debris: pings of small metal parts and ticks of grit, denser just after the hit.
    Random rng(seed * 0x9E3779B97F4A7C15ull + 7);
    for (int e = 0; e < 30; ++e) {
        // Draws sit in separate statements to fix their order, which C++ does not do for the
        // operands of one expression.
        const double u = rng.value();
        const double v = rng.value();
        // The power 1.5 crowds the events towards the hit: v = 0.5 gives 0.252 s and v = 1 gives
        // 0.64 s, where `fade` is still 0.15, above zero.
        const double at = 0.04 + 0.6 * v * std::sqrt(v);
        const int start = framesOf(at);
        const double fade = 1 - at / 0.75;
        if (u < 0.6) {
            const double f = 1800 + 3600 * rng.value();
            const double tau = 0.006 + 0.014 * rng.value();
            const double amp = (0.06 + 0.16 * rng.value()) * fade;
            Sine a, b, c;
            Decay env(tau);
            // After 6 tau the envelope is down to 0.25 %, so stopping there saves work without an
            // audible cut.
            for (int i = start; i < std::min(n, start + framesOf(6 * tau)); ++i) {
                x[i] += amp * env.next() * (a.next(f) + 0.6 * b.next(1.53 * f) + 0.3 * c.next(2.31 * f));
            }
        } else {
            const double amp = (0.1 + 0.15 * rng.value()) * fade;
            OnePole hp;
            hp.cutoff(2500);
            Decay env(0.0015);
            for (int i = start; i < std::min(n, start + framesOf(0.01)); ++i) {
                x[i] += amp * env.next() * hp.high(noise.next());
            }
        }
    }
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i) {
        s[i] = static_cast<float>(softClip(1.4 * x[i]));
    }
    shapeEnds(s, 24, framesOf(0.060));
    normalise(s, 0.85f);
    return s;
}

std::vector<float> makeStartRace() {
    std::vector<float> s(framesOf(0.400));
    const double f = 880;
    Osc osc;
    Sine octave;
    OnePole lp;
    lp.cutoff(6000);
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        const double t = i * kDt;
        const double level = std::min(1.0, t / 0.004) * (1 - 0.15 * t / 0.4);
        const double v = lp.low(0.7 * osc.square(f) + 0.35 * octave.next(2 * f));
        osc.advance(f);
        s[i] = static_cast<float>(level * v);
    }
    // No rise here: `level` already ramps up over 4 ms.
    shapeEnds(s, 0, framesOf(0.070));
    normalise(s, 0.5f);
    return s;
}

// Loops ----------------------------------------------------------------------------------------------

/// A stereo bus one loop long that wraps: a note ringing past the loop's end carries on at its start,
/// as it would when the loop repeats, so the loop joins without a seam.
struct Bus {
    int period;
    std::vector<float> l, r;
    explicit Bus(int frames) : period(frames), l(frames, 0.f), r(frames, 0.f) {}
    void add(int at, double v, double pan = 0) {
        // `at` must not be negative. The snare on the loop's last step starts at frame 714375 and
        // lasts 12000 frames, so its final 6375 land at the start of the loop.
        const int i = at % period;
        // Pan runs from -1, left, to 1, right, and turns down the far side alone: 0.3 gives 0.7
        // left and 1 right.
        l[i] += static_cast<float>(v * (1 - std::max(0.0, pan)));
        r[i] += static_cast<float>(v * (1 + std::min(0.0, pan)));
    }
};

// 48000 * 60 / 128 / 4 is exactly 5625, so notes fall on whole frames with no rounding drift, and
// kLoop is 720000 frames.
constexpr int kStep = 5625; // a sixteenth note at 128 BPM
constexpr int kBars = 8;
constexpr int kLoop = kBars * 16 * kStep;

void kick(Bus& bus, int at, Noise& noise) {
    Sine body;
    Decay env(0.11), pitch(0.028), click(0.0015);
    for (int i = 0; i < framesOf(0.32); ++i) {
        const double attack = std::min(1.0, i * kDt / 0.0005);
        const double v =
            attack * env.next() * body.next(48 + 110 * pitch.next()) + 0.3 * noise.next() * click.next();
        bus.add(at + i, 0.85 * v);
    }
}

void snare(Bus& bus, int at, double level, Noise& noise) {
    Sine tone;
    OnePole hp;
    hp.cutoff(1500);
    Decay toneEnv(0.05), noiseEnv(0.075);
    for (int i = 0; i < framesOf(0.25); ++i) {
        const double v =
            0.5 * tone.next(190) * toneEnv.next() + 0.7 * hp.high(noise.next()) * noiseEnv.next();
        bus.add(at + i, 0.45 * level * v, -0.05);
    }
}

void hat(Bus& bus, int at, double level, bool open, Noise& noise) {
    Svf hp;
    hp.set(7000, 0.8);
    Decay env(open ? 0.11 : 0.016);
    for (int i = 0; i < framesOf(open ? 0.35 : 0.06); ++i) {
        bus.add(at + i, level * env.next() * hp.process(noise.next()).high, 0.3);
    }
}

void crash(Bus& bus, int at, Noise& noise) {
    Svf hp;
    hp.set(5000, 0.7);
    Decay env(0.5);
    for (int i = 0; i < framesOf(1.6); ++i) {
        const double attack = std::min(1.0, i * kDt / 0.002);
        bus.add(at + i, 0.16 * attack * env.next() * hp.process(noise.next()).high, -0.25);
    }
}

void bass(Bus& bus, int at, double note, int length) {
    const double f = midiHz(note);
    Osc osc;
    Svf lp;
    Decay cutoff(0.07), body(0.25);
    const int release = framesOf(0.008);
    for (int i = 0; i < length + release; ++i) {
        // The decay has to step on each sample to keep time, though the filter takes its value
        // once in 32. Frame 0 is one of those, so the filter is set before its first use.
        const double fc = 300 + 2200 * cutoff.next();
        if (i % 32 == 0) {
            lp.set(fc, 1.4); // the sweep is slow: fresh coefficients every 0.7 ms are plenty
        }
        const double attack = std::min(1.0, i * kDt / 0.002);
        // Full level for `length` frames, then a fall over `release`, so the note takes up length
        // + release frames.
        const double tail = i < length ? 1.0 : 1.0 - static_cast<double>(i - length) / release;
        const double v = lp.process(0.6 * osc.saw(f) + 0.4 * osc.square(f)).low;
        osc.advance(f);
        bus.add(at + i, 0.42 * attack * tail * (0.7 + 0.3 * body.next()) * v);
    }
}

void stab(Bus& bus, int at, const std::array<int, 3>& chord) {
    for (int k = 0; k < 3; ++k) {
        // k - 1 is -1, 0 or 1: the first note goes 0.15 % flat and left, the last equally sharp
        // and right, which widens the chord.
        const double f = midiHz(chord[k]) * (1 + 0.0015 * (k - 1));
        Osc osc;
        OnePole lp;
        lp.cutoff(2500);
        Decay env(0.06);
        const double pan = 0.35 * (k - 1);
        for (int i = 0; i < framesOf(0.16); ++i) {
            const double attack = std::min(1.0, i * kDt / 0.003);
            const double v = lp.low(osc.saw(f));
            osc.advance(f);
            bus.add(at + i, 0.06 * attack * env.next() * v, pan);
        }
    }
}

// Writes to a mono buffer instead of the Bus, because makeMusic derives the echo from the lead
// alone.
void leadNote(std::vector<double>& lead, int at, double note, int length) {
    const double f = midiHz(note);
    Osc osc;
    Sine vibrato;
    OnePole lp;
    lp.cutoff(3500);
    Decay fall(0.2);
    const int release = framesOf(0.025);
    for (int i = 0; i < length + release; ++i) {
        const double t = i * kDt;
        // Vibrato waits 0.12 s, then grows over 0.1 s to 0.4 % of the pitch, so the start of a
        // note is steady.
        const double depth = t < 0.12 ? 0.0 : std::min(1.0, (t - 0.12) / 0.1) * 0.004;
        const double fi = f * (1 + depth * vibrato.next(5.5));
        const double attack = std::min(1.0, t / 0.006);
        const double tail = i < length ? 1.0 : 1.0 - static_cast<double>(i - length) / release;
        const double v = lp.low(osc.square(fi) + 0.3 * osc.saw(fi));
        osc.advance(fi);
        lead[(at + i) % lead.size()] += 0.16 * attack * tail * (0.8 + 0.2 * fall.next()) * v;
    }
}

struct Note {
    // Bars and steps count from 0; step and length are in sixteenths.
    int bar, step, length, midi;
};

// A two-phrase hook over Am F C G | Am F G E.
constexpr Note kMelody[] = {
    {0, 0, 3, 76},  {0, 3, 3, 81},  {0, 6, 2, 79}, {0, 8, 4, 76},  {0, 12, 2, 72}, {0, 14, 2, 74},
    {1, 0, 3, 72},  {1, 3, 3, 77},  {1, 6, 2, 76}, {1, 8, 6, 72},  {1, 14, 2, 69}, {2, 0, 3, 67},
    {2, 3, 3, 72},  {2, 6, 2, 76},  {2, 8, 4, 79}, {2, 12, 4, 76}, {3, 0, 6, 74},  {3, 6, 2, 71},
    {3, 8, 4, 74},  {3, 12, 4, 79}, {4, 0, 3, 81}, {4, 3, 3, 79},  {4, 6, 2, 76},  {4, 8, 4, 81},
    {4, 12, 2, 84}, {4, 14, 2, 83}, {5, 0, 3, 81}, {5, 3, 3, 77},  {5, 6, 2, 72},  {5, 8, 6, 77},
    {5, 14, 2, 76}, {6, 0, 3, 74},  {6, 3, 3, 79}, {6, 6, 2, 83},  {6, 8, 4, 86},  {6, 12, 4, 83},
    {7, 0, 6, 80},  {7, 6, 2, 76},  {7, 8, 4, 71}, {7, 12, 4, 68},
};
// Indexed by bar, like kChords. Raising kBars without adding entries would leave zeros, which
// midiHz turns into about 8 Hz.
constexpr int kBassRoot[kBars] = {45, 41, 48, 43, 45, 41, 43, 40};
constexpr std::array<int, 3> kChords[kBars] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62},
                                               {57, 60, 64}, {57, 60, 65}, {55, 59, 62}, {56, 59, 64}};
constexpr int kBassPattern[8] = {0, 0, 12, 0, 0, 12, 0, 7}; // eighth notes, semitones over the root

std::vector<float> makeMusic(uint64_t seed) {
    Bus bus(kLoop);
    // Shared by all the drums, so the order and length of their calls decide which noise a later
    // hit gets.
    Noise noise(seed);
    std::vector<double> lead(kLoop, 0.0);
    for (int bar = 0; bar < kBars; ++bar) {
        const int barAt = bar * 16 * kStep;
        const bool fill = bar == kBars - 1;
        if (bar == 0) {
            crash(bus, barAt, noise);
        }
        for (int step = 0; step < 16; ++step) {
            const int at = barAt + step * kStep;
            if (step % 4 == 0) {
                kick(bus, at, noise);
            }
            if (fill && step >= 12) {
                // Steps 12 to 15 play at 0.55, 0.70, 0.85 and 1.00, replacing the usual hit on
                // step 12.
                snare(bus, at, 0.55 + 0.15 * (step - 12), noise); // a roll into the top of the loop
            } else if (step == 4 || step == 12) {
                snare(bus, at, 1.0, noise);
            }
            const bool openHat = step == 14 && bar % 2 == 1 && !fill;
            const double hatLevel = step % 4 == 2 ? 0.16 : (step % 2 ? 0.10 : 0.07);
            hat(bus, at, openHat ? 0.14 : hatLevel, openHat, noise);
            if (step % 4 == 2) {
                stab(bus, at, kChords[bar]);
            }
            if (step % 2 == 0) {
                // A note number and a length in frames, in that order.
                // NOLINTNEXTLINE(bugprone-swapped-arguments)
                bass(bus, at, kBassRoot[bar] + kBassPattern[step / 2], static_cast<int>(2 * kStep * 0.85));
            }
        }
    }
    for (const Note& n : kMelody) {
        // The quarter step taken off is 1406 frames, more than the 1200 of the release, so a note
        // has ended before the next begins.
        leadNote(lead, (n.bar * 16 + n.step) * kStep, n.midi, n.length * kStep - kStep / 4);
    }
    // The lead with a dotted-eighth echo, the echo spread to the sides. The echo feeds back on itself,
    // so it runs over the loop twice and keeps the second pass, where it has settled as in play.
    const int delay = 3 * kStep;
    std::vector<double> echo(2 * kLoop, 0.0);
    for (int i = delay; i < 2 * kLoop; ++i) {
        // Starting at `delay` keeps the index from going negative. By the second pass the feedback
        // has gone round about 42 times, and 0.35^42 is negligible.
        echo[i] = lead[(i - delay) % kLoop] + 0.35 * echo[i - delay];
    }
    for (int i = 0; i < kLoop; ++i) {
        bus.add(i, lead[i]);
        bus.l[i] += static_cast<float>(0.28 * echo[kLoop + i]);
        // The right side reads one step further back: its first repeat comes four sixteenths after
        // the note, the left one's after three. For small i this reaches into the end of the first
        // pass, which has settled too.
        bus.r[i] += static_cast<float>(0.18 * echo[kLoop + i - kStep]);
    }

    std::vector<float> s(2 * kLoop);
    for (int i = 0; i < kLoop; ++i) {
        s[2 * i] = bus.l[i];
        s[2 * i + 1] = bus.r[i];
    }
    normalise(s, 0.5f);
    return s;
}

std::vector<float> makeCounting(uint64_t seed) {
    constexpr int kTick = 2000; // 24 ticks a second
    // An even count keeps tick and tock alternating across the seam.
    constexpr int kTicks = 12;
    Random rng(seed * 0x9E3779B97F4A7C15ull + 11);
    Noise noise(seed + 3);
    Bus bus(kTick * kTicks);
    for (int k = 0; k < kTicks; ++k) {
        const double level = 0.9 + 0.2 * rng.value();
        const double f = k % 2 == 0 ? 3100 : 2500; // tick, tock
        Sine tone, roll;
        OnePole hp;
        hp.cutoff(4000);
        Decay toneEnv(0.0035), rollEnv(0.009), grit(0.0008);
        // 1900 frames fit inside a tick of 2000, so ticks do not overlap and the last one does not
        // wrap.
        for (int i = 0; i < 1900; ++i) {
            const double attack = std::min(1.0, i / 8.0);
            bus.add(k * kTick + i,
                    level * attack *
                        (tone.next(f) * toneEnv.next() + 0.35 * roll.next(620) * rollEnv.next() +
                         0.4 * hp.high(noise.next()) * grit.next()));
        }
    }
    // Without a pan both channels are identical, so the left one serves as the mono result.
    std::vector<float> s = std::move(bus.l);
    normalise(s, 0.45f);
    return s;
}

} // namespace

SoundBank SoundBank::generate(uint32_t seed) {
    // Widened first so that s * 8 cannot overflow. Blocks of 8 keep the seeds apart: seed 1 passes
    // 9 to 12, and makeCounting's + 3 reaches 15, below the 17 where seed 2 begins.
    const uint64_t s = seed;
    SoundBank bank;
    bank.click = AudioClip::fromSamples("click", makeClick(s * 8 + 1), 1);
    bank.fuelUp = AudioClip::fromSamples("fuelUp", makeFuelUp(), 1);
    bank.carHit = AudioClip::fromSamples("carHit", makeCarHit(s * 8 + 2), 1);
    bank.startRace = AudioClip::fromSamples("startRace", makeStartRace(), 1);
    bank.music = AudioClip::fromSamples("music", makeMusic(s * 8 + 3), 2);
    bank.counting = AudioClip::fromSamples("counting", makeCounting(s * 8 + 4), 1);
    return bank;
}

} // namespace sk
