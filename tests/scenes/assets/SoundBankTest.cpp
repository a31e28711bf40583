// The generated sounds measured: lengths, levels, clean ends, seamless loops and a few traits that
// make each one sound like what it stands for.

#include "scenes/assets/SoundBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sk;

namespace {

const SoundBank& bank() {
    static const SoundBank b = SoundBank::generate(1);
    return b;
}

/// One channel of a clip.
std::vector<float> channel(const AudioClip& c, int ch) {
    std::vector<float> out(c.frames());
    for (size_t i = 0; i < c.frames(); ++i) {
        out[i] = c.samples()[i * c.channels() + ch];
    }
    return out;
}

double energy(const std::vector<float>& s, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) {
        e += static_cast<double>(s[i]) * s[i];
    }
    return e;
}

/// Sign changes per second between two frames: a rough measure of pitch or brightness.
double crossingRate(const std::vector<float>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) {
        n += (s[i - 1] < 0) != (s[i] < 0) ? 1 : 0;
    }
    return n * 48000.0 / static_cast<double>(to - from);
}

struct Expect {
    const char* name;
    std::shared_ptr<AudioClip> SoundBank::*clip;
    float minSeconds, maxSeconds;
    int channels;
    bool loop;
};

const Expect kSounds[] = {
    {"click", &SoundBank::click, 0.035f, 0.045f, 1, false},
    {"fuelUp", &SoundBank::fuelUp, 0.25f, 0.35f, 1, false},
    {"carHit", &SoundBank::carHit, 0.6f, 0.8f, 1, false},
    {"startRace", &SoundBank::startRace, 0.35f, 0.45f, 1, false},
    {"music", &SoundBank::music, 8.f, 16.f, 2, true},
    {"counting", &SoundBank::counting, 0.45f, 0.55f, 1, true},
};

} // namespace

TEST(SoundBank, EverySoundHasItsLengthFormatAndASafeLevel) {
    for (const Expect& e : kSounds) {
        SCOPED_TRACE(e.name);
        const AudioClip& c = *(bank().*e.clip);
        EXPECT_EQ(c.name(), e.name);
        EXPECT_EQ(c.sampleRate(), 48000);
        EXPECT_EQ(c.channels(), e.channels);
        EXPECT_GE(c.length(), e.minSeconds);
        EXPECT_LE(c.length(), e.maxSeconds);
        for (float v : c.samples()) {
            ASSERT_TRUE(std::isfinite(v));
        }
        EXPECT_GT(c.peak(), 0.3f);
        EXPECT_LT(c.peak(), e.loop ? 0.6f : 0.9f); // the music leaves room for effects on top
        for (int ch = 0; ch < c.channels(); ++ch) {
            const auto s = channel(c, ch);
            double mean = 0;
            for (float v : s) {
                mean += v;
            }
            EXPECT_LT(std::fabs(mean / static_cast<double>(s.size())), 0.01) << "offset on channel " << ch;
        }
    }
}

TEST(SoundBank, OneShotsStartAndEndWithoutAClick) {
    for (const Expect& e : kSounds) {
        if (e.loop) {
            continue;
        }
        SCOPED_TRACE(e.name);
        const auto s = channel(*(bank().*e.clip), 0);
        EXPECT_LT(std::fabs(s.front()), 0.05f);
        EXPECT_LT(std::fabs(s.back()), 1e-4f);
    }
}

TEST(SoundBank, LoopsJoinWithoutASeam) {
    for (const Expect& e : kSounds) {
        if (!e.loop) {
            continue;
        }
        SCOPED_TRACE(e.name);
        const AudioClip& c = *(bank().*e.clip);
        for (int ch = 0; ch < c.channels(); ++ch) {
            const auto s = channel(c, ch);
            std::vector<float> steps(s.size() - 1);
            for (size_t i = 1; i < s.size(); ++i) {
                steps[i - 1] = std::fabs(s[i] - s[i - 1]);
            }
            std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000),
                             steps.end());
            const float usual = steps[steps.size() * 999 / 1000];
            const float seam = std::fabs(s.front() - s.back());
            EXPECT_LE(seam, usual) << "channel " << ch; // no bigger than 999 of 1000 steps inside the loop
            EXPECT_LT(seam, 0.15f) << "channel " << ch; // the music starts on a kick, the counting on a tick
        }
    }
}

TEST(SoundBank, SameSeedSameSamples) {
    const SoundBank again = SoundBank::generate(1);
    for (const Expect& e : kSounds) {
        EXPECT_TRUE(std::ranges::equal((bank().*e.clip)->samples(), (again.*e.clip)->samples())) << e.name;
    }
    const SoundBank other = SoundBank::generate(2);
    EXPECT_FALSE(std::ranges::equal(bank().carHit->samples(), other.carHit->samples()));
}

TEST(SoundBank, SoundsHaveTheirCharacter) {
    const auto click = channel(*bank().click, 0);
    EXPECT_GT(energy(click, 0, 720), 0.9 * energy(click, 0, click.size())) << "a click is over in 15 ms";

    const auto fuel = channel(*bank().fuelUp, 0);
    EXPECT_GT(crossingRate(fuel, 10080, 14400), 1.3 * crossingRate(fuel, 0, 2400)) << "the chime rises";

    // The crash: a noisy burst with a low thump under it.
    const auto hit = channel(*bank().carHit, 0);
    EXPECT_GT(crossingRate(hit, 0, 2400), 2000.0);
    double low = 0, total = 0, y = 0;
    for (size_t i = 0; i < 7200; ++i) {
        y += 0.026 * (hit[i] - y); // about 200 Hz
        low += y * y;
        total += static_cast<double>(hit[i]) * hit[i];
    }
    EXPECT_GT(low, 0.2 * total);
    EXPECT_GT(energy(hit, 0, 9600), 4 * energy(hit, 24000, 33600)) << "and dies away";

    // The counting loop ticks 24 times a second: loud at each tick, nearly silent before the next.
    const auto count = channel(*bank().counting, 0);
    for (size_t tick = 0; tick < 12; ++tick) {
        EXPECT_GT(energy(count, tick * 2000, tick * 2000 + 400),
                  50 * energy(count, tick * 2000 + 1500, tick * 2000 + 2000));
    }

    // The music keeps a four-to-the-floor pulse: the low end peaks on every beat.
    const auto music = channel(*bank().music, 0);
    constexpr size_t kBeat = 22500;
    for (size_t beat = 0; beat < music.size() / kBeat; ++beat) {
        const size_t at = beat * kBeat;
        EXPECT_GT(energy(music, at, at + 2400), 2 * energy(music, at + 9000, at + 11400)) << "beat " << beat;
    }
}
