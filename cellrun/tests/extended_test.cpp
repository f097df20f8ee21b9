// The 64-bit significand of the draws: worked cases that hold on every
// processor, and, where the hardware has that precision itself, the same
// steps in both for every quotient, the cases that sit on a rounding edge,
// and floats on both sides of every quotient.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "extended.h"
#include "extended_reference.h"
#ifndef CELLRUN_PORTABLE_WIDE
#include "random.h"
#endif

namespace {

int32_t draw(int32_t v, int32_t N)
{
    double d = ext_to_double(ext_quotient_32767(v));
    return (int32_t)ext_trunc(
        ext_add(ext_mul(ext_from_double(d), ext_from_int(N)), ext_from_int(1)));
}

// Worked out in exact rational arithmetic. Where 32767 divides v * N the
// exact v / 32767 * N + 1 is a whole number, and the roundings on the way
// decide which side of it the sum falls: with a 64-bit significand below,
// with a 53-bit one (double arithmetic) on it, one more.
TEST(SUITE(Extended), DrawsOnTheEdgeOfAWholeNumber)
{
    struct Case {
        int32_t v, N, want;
    };
    const Case cases[] = {
        {4681, 7, 1},    {7, 4681, 1}, {7, 28086, 6}, {28, 23405, 20}, {31, 1057, 1},
        {31, 16912, 16}, {0, 1, 1},    {0, 32766, 1}, {32767, 1, 2},   {32767, 32766, 32767},
    };
    for (const Case &c : cases)
        EXPECT_EQ(draw(c.v, c.N), c.want) << c.v << " of " << c.N;
}

TEST(SUITE(Extended), QuotientsCarryTheirBinaryDigits)
{
    // 1 / 32767 = 2^-15 (1 + 2^-15 + 2^-30 + ...); 4681 / 32767 = 1 / 7.
    extended q = ext_quotient_32767(1);
    EXPECT_EQ(q.significand, 0x8001000200040008u); // the next digit 0: rounded down
    EXPECT_EQ(q.exponent, -15 - 63);
    q = ext_quotient_32767(4681);
    EXPECT_EQ(q.significand, 0x9249249249249249u); // 1001 over and over, the next 0
    EXPECT_EQ(q.exponent, -3 - 63);
    q = ext_quotient_32767(32766); // 111111111111110 over and over, the next digit 1
    EXPECT_EQ(q.significand, 0xFFFDFFFBFFF7FFF0u); // rounded up
    EXPECT_EQ(q.exponent, -64);
    EXPECT_EQ(ext_quotient_32767(0).kind, extended::zero);
    EXPECT_EQ(ext_to_double(ext_quotient_32767(32767)), 1.0);
}

TEST(SUITE(Extended), RoundingTiesGoToEven)
{
    // Around 2^63 the last of the 64 digits counts 1, so a half is a tie.
    const extended two63 = ext_from_double(9223372036854775808.0);
    const extended odd = ext_add(two63, ext_from_int(1));
    const extended even = ext_add(two63, ext_from_int(2));
    struct Case {
        extended a;
        double b;
        uint64_t want; // above 2^63
    };
    const Case cases[] = {
        {odd, 0.5, 2},   {even, 0.5, 2},    {odd, 0.25, 1},       {odd, 0.75, 2},
        {two63, 0.5, 0}, {odd, 0x1p-70, 1}, {two63, 0x1p-200, 0},
    };
    for (const Case &c : cases) {
        extended sum = ext_add(c.a, ext_from_double(c.b));
        EXPECT_EQ(sum.significand - (1ull << 63), c.want) << c.b;
        EXPECT_EQ(sum.exponent, 0);
    }
    // 2^53 + 1 and 2^53 + 3 are ties for a double.
    EXPECT_EQ(ext_to_double(ext_add(ext_from_double(0x1p53), ext_from_int(1))), 0x1p53);
    EXPECT_EQ(ext_to_double(ext_add(ext_from_double(0x1p53 + 2), ext_from_int(1))), 0x1p53 + 4);
    // A carry out of the top: 2^64 - 1 and a half rounds to 2^64.
    extended top = ext_add(ext_add(two63, ext_from_double(0x1p63 - 2048)), ext_from_int(2047));
    EXPECT_EQ(top.significand, ~0ull);
    extended carried = ext_add(top, ext_from_double(0.5));
    EXPECT_EQ(carried.significand, 1ull << 63);
    EXPECT_EQ(carried.exponent, 1);
}

TEST(SUITE(Extended), ComparisonsAtTheEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const extended half = ext_quotient_32767(16384); // just above one half
    struct Case {
        float p;
        bool ge_half, ge_zero;
    };
    const Case cases[] = {
        {nan, false, false},
        {-nan, false, false},
        {inf, true, true},
        {-inf, false, false},
        {0.0f, false, true},
        {-0.0f, false, true},
        {0.5f, false, true},
        {0.50002f, true, true},
        {std::numeric_limits<float>::denorm_min(), false, true},
        {-std::numeric_limits<float>::denorm_min(), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ext_ge(ext_from_float(c.p), half), c.ge_half) << c.p;
        EXPECT_EQ(ext_ge(ext_from_float(c.p), ext_quotient_32767(0)), c.ge_zero) << c.p;
        EXPECT_FALSE(ext_ge(half, ext_from_float(nan)));
    }
}

#ifdef HAVE_X87_REFERENCE

TEST(SUITE(AgainstTheHardware), EveryQuotientAndItsDouble)
{
    for (int32_t v = 0; v <= 32767; v++)
        ASSERT_EQ(quotient_difference(v), nullptr) << "v " << v;
}

// The draws multiply by a whole number of 15 bits; a product of two full
// 64-bit significands takes every part of the wide multiply.
TEST(SUITE(AgainstTheHardware), ProductsAndSumsOfFullSignificands)
{
    uint64_t seed = 0x9E3779B97F4A7C15u;
    auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return seed | 1ull << 63;
    };
    const uint64_t edges[] = {1ull << 63, ~0ull, (1ull << 63) | 1, 0xFFFFFFFF00000000u,
                              0x80000000FFFFFFFFu};
    for (int i = 0; i < 200000; i++) {
        extended a = {extended::finite, false, -63, i < 25 ? edges[i % 5] : next()};
        extended b = {extended::finite, false, -63 - i % 70, i < 25 ? edges[i / 5] : next()};
        long double ha = to_long_double(a), hb = to_long_double(b);
        ASSERT_EQ(to_long_double(ext_mul(a, b)), ha * hb) << i;
        ASSERT_EQ(to_long_double(ext_add(a, b)), ha + hb) << i;
    }
}

// Every pair the draws can meet where 32767 divides v * N.
TEST(SUITE(AgainstTheHardware), DrawsWhere32767DividesVTimesN)
{
    long pairs = 0;
    for (int32_t v = 0; v <= 32767; v++) {
        int32_t step = 32767 / std::gcd(v, 32767);
        for (int32_t N = step; N <= 32766; N += step, pairs++)
            ASSERT_EQ(draw_difference(v, N), nullptr) << "v " << v << " N " << N;
    }
    EXPECT_GT(pairs, 2 * 32766); // v = 0 and v = 32767 with every N, and more
}

// Floats around x / 32767: the nearest ones in float and in long double
// arithmetic and their neighbours, the ends and the values that are no
// number.
std::vector<float> floats_near(int32_t v)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> f = {
        0.0f,
        -0.0f,
        1.0f,
        -1.0f,
        inf,
        -inf,
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        FLT_MIN,
        FLT_MAX,
        -FLT_MAX,
        std::nextafter(1.0f, 0.0f),
        std::nextafter(1.0f, 2.0f),
    };
    for (float centre : {(float)((long double)v / 32767.0L), (float)v / 32767.0f}) {
        float below = centre, above = centre;
        f.push_back(centre);
        for (int i = 0; i < 2; i++) {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            f.push_back(below);
            f.push_back(above);
        }
    }
    return f;
}

TEST(SUITE(AgainstTheHardware), FloatsOnBothSidesOfEveryQuotient)
{
    for (int32_t v = 0; v <= 32767; v++) {
        extended q = ext_quotient_32767(v);
        long double hq = (long double)v / 32767.0L;
        for (float f : floats_near(v)) {
            extended e = ext_from_float(f);
            if (!std::isnan(f)) {
                ASSERT_EQ(to_long_double(e), (long double)f) << f;
            }
            // The hardware's side through isgreaterequal: GCC 14 at -O3 threads
            // jumps through a plain >= of a NaN long double into a wrong verdict.
            ASSERT_EQ(ext_ge(e, q), std::isgreaterequal((long double)f, hq))
                << f << " >= " << v << " / 32767";
            ASSERT_EQ(ext_ge(q, e), std::isgreaterequal(hq, (long double)f))
                << v << " / 32767 >= " << f;
        }
    }
}

#ifndef CELLRUN_PORTABLE_WIDE // built alone, without the model
// DIST against the hardware's comparison, the generator followed alongside
// so that each trial's probability can be put right beside its quotient.
TEST(SUITE(AgainstTheHardware), DistNextToItsQuotient)
{
    random_reset();
    uint32_t state = 1;
    for (long i = 0; i < (1 << 18); i++) {
        state = state * 22695477u + 1u;
        int32_t v = (int32_t)((state >> 16) & 0x7FFF);
        std::vector<float> f = floats_near(v);
        float p = f[(size_t)i % f.size()];
        ASSERT_EQ(DIST(p), (long double)p >= (long double)v / 32767.0L ? 1 : 0)
            << "p " << p << " value " << v;
    }
}
#endif

#endif

} // namespace
