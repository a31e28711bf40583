/*
 * Checks the seeded generator for repeatable sequences and range limits, entropy ids for their
 * form, and rounding for ties going to the even number.
 */
#include "platform/core/Random.h"
#include "platform/core/Math.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using sk::Random;

TEST(Random, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint32_t x = a.next();
        EXPECT_EQ(x, b.next());
        // Once a difference is found the short circuit stops advancing c; until then all three
        // stay in step.
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
}

TEST(Random, IntegerRangeIsHalfOpenAndEven) {
    Random r(7);
    std::array<int, 9> counts{};
    for (int i = 0; i < 90000; ++i) {
        int v = r.range(-4, 5);
        ASSERT_GE(v, -4);
        ASSERT_LT(v, 5);
        const int slot = v + 4;
        counts[static_cast<size_t>(slot)]++;
    }
    for (int c : counts) {
        // 90000 draws over 9 values average 10000 each; 600 is more than six standard deviations,
        // and the fixed seed makes the result repeatable.
        EXPECT_NEAR(c, 10000, 600);
    }
    // An empty or reversed range returns its first argument.
    EXPECT_EQ(r.range(3, 3), 3);
    EXPECT_EQ(r.range(5, 2), 5);
}

TEST(Random, FloatsStayInRange) {
    Random r(9);
    for (int i = 0; i < 10000; ++i) {
        float v = r.value();
        ASSERT_GE(v, 0.f);
        ASSERT_LT(v, 1.f);
        float w = r.range(-2.f, 3.f);
        ASSERT_GE(w, -2.f);
        // Unlike value(), the scaled range may reach its upper end.
        ASSERT_LE(w, 3.f);
    }
}

TEST(Random, EntropyIdsAre32HexDigitsAndDiffer) {
    const std::string a = sk::entropyHexId();
    const std::string b = sk::entropyHexId();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(Math, RoundToEvenOnHalves) {
    struct Case {
        float in;
        int out;
    };
    for (auto [in, out] : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{-0.5f, 0}, Case{-1.5f, -2},
                           Case{2.49f, 2}, Case{2.51f, 3}}) {
        EXPECT_EQ(sk::roundToEven(in), out) << in;
    }
}
