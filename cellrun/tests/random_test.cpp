// The generator, the trials and the compositions, pinned to exact draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "draw.h"
#include "random.h"

namespace {

// Leaves the generator just before the first occurrence of `value`.
void seek_value(int16_t value)
{
    random_reset();
    long n = 0;
    while (rand15() != value)
        n++;
    random_reset();
    for (long i = 0; i < n; i++)
        rand15();
}

TEST(Generator, FirstTenValuesFromTheStartState)
{
    random_reset();
    const int16_t want[] = {346, 130, 10982, 1090, 11656, 7117, 17595, 6415, 22948, 31126};
    for (int16_t w : want)
        EXPECT_EQ(rand15(), w);
}

TEST(Generator, RandiIsTheValueOver32767)
{
    random_reset();
    EXPECT_EQ(RANDI(), (double)(346.0L / 32767.0L));
    EXPECT_NEAR(RANDI(), 130.0 / 32767.0, 1e-15);
    seek_value(0);
    EXPECT_EQ(RANDI(), 0.0);
    seek_value(32767);
    EXPECT_EQ(RANDI(), 1.0);
}

TEST(Generator, DistFromTheStartState)
{
    random_reset();
    EXPECT_EQ(DIST(0.01f), 0); // 346 > 32767 * 0.01
    random_reset();
    EXPECT_EQ(DIST(0.011f), 1);
}

TEST(Generator, DistAtTheEnds)
{
    struct Case {
        float p;
        int16_t value;
        int16_t want;
    };
    const Case cases[] = {
        {1.0f, 32767, 1},
        {1.0f, 0, 1},
        {0.0f, 0, 1},
        {0.0f, 1, 0},
        {0.5f, 16383, 1},
        {0.5f, 16384, 0},
        {-0.0001f, 0, 0},
        {__builtin_nanf(""), 0, 0},
        {__builtin_inff(), 32767, 1},
        {-__builtin_inff(), 0, 0},
    };
    for (const Case &c : cases) {
        seek_value(c.value);
        EXPECT_EQ(DIST(c.p), c.want) << "p " << c.p << " value " << c.value;
    }
}

// DIST_many takes its draws eight at a time: the same trials, in the same
// order, and the same generator state after, as DIST one by one, for runs
// shorter than eight, of whole eights and of eights and a rest.
TEST(Generator, DistManyIsDistInARow)
{
    const int ns[] = {0, 1, 7, 8, 9, 16, 23, 1056, 1057};
    const float ps[] = {0.3f, 0.5f, 0.0f, 1.0f, __builtin_nanf("")};
    for (int n : ns)
        for (float p : ps) {
            for (int start : {0, 5}) {
                random_reset();
                for (int i = 0; i < start; i++)
                    rand15();
                std::vector<int16_t> many((size_t)n + 1, 7);
                DIST_many(p, n, many.data());
                int16_t after = rand15();
                random_reset();
                for (int i = 0; i < start; i++)
                    rand15();
                std::vector<int16_t> one_by_one((size_t)n + 1, 7);
                for (int i = 0; i < n; i++)
                    one_by_one[(size_t)i] = DIST(p);
                EXPECT_EQ(many, one_by_one) << n << " trials of " << p;
                EXPECT_EQ(after, rand15()) << n << " trials of " << p;
            }
        }
}

// The draw of RANKSB must be worked out with a 64-bit significand: 4681 is a
// seventh of 32767, the stored quotient lies just below it, and 7 r + 1 stays
// below 2 (in double arithmetic it would round up to 2).
TEST(Ranksb, SeventhDrawStaysBelowTwo)
{
    int16_t A[2];
    seek_value(4681);
    RANKSB(7, 1, A);
    EXPECT_EQ(A[1], 1);
}

// The quotient rises by steps of one, so it is right everywhere in the
// range when it is right on both sides of every step.
TEST(Ranksb, QuotientWithoutADivisionOnBothSidesOfEveryStep)
{
    ASSERT_EQ(quotient_32767(0), 0u);
    for (uint32_t q = 1; q <= 32767; q++) {
        ASSERT_EQ(quotient_32767(q * 32767 - 1), q - 1) << "q " << q;
        ASSERT_EQ(quotient_32767(q * 32767), q) << "q " << q;
    }
}

TEST(Ranksb, HomeSlotOfEveryValueInEveryTableSize)
{
    for (int32_t K = 1; K <= 999; K++) {
        uint32_t factor = slot_factor(K);
        for (int32_t M = 1; M <= 32768; M++)
            ASSERT_EQ(home_slot(M, K, factor), (M - 1) % K + 1) << "M " << M << " K " << K;
    }
}

TEST(Ranksb, TenChooseThreeFromTheStartState)
{
    random_reset();
    int16_t A[4] = {9, 9, 9, 9};
    RANKSB(10, 3, A);
    EXPECT_EQ(std::vector<int16_t>(A, A + 4), (std::vector<int16_t>{0, 1, 3, 4}));
    EXPECT_EQ(rand15(), 6415); // seven draws were taken
}

TEST(Ranksb, ValueOfAllOnesIsPlacedAsNPlusOne)
{
    int16_t A[2];
    seek_value(32767);
    RANKSB(10, 1, A);
    EXPECT_EQ(A[1], 11);
}

// Inside RANCOM that value equals the closing value N + K: the last part is
// -1 and the one before it one larger, the sum unchanged.
TEST(Rancom, ValueOfAllOnesMakesALastPartOfMinusOne)
{
    int16_t R[3];
    seek_value(32767);
    RANCOM(5, 2, R);
    EXPECT_EQ(std::vector<int16_t>(R, R + 3), (std::vector<int16_t>{6, -1, -1}));
}

TEST(Ranksb, EmptySubsetTakesExactlyOneDraw)
{
    random_reset();
    int16_t A[1] = {7};
    RANKSB(5, 0, A);
    EXPECT_EQ(A[0], 0);
    EXPECT_EQ(rand15(), 130);
}

TEST(Rancom, WorkedCompositionsFromTheStartState)
{
    struct Case {
        int16_t N, K;
        std::vector<int16_t> want;
        int16_t next;
    };
    const Case cases[] = {
        {5, 4, {0, 0, 0, 5, 5}, 6415}, // RANKSB(8, 3) draws seven times
        {7, 2, {0, 7, 7}, 1090},       // the third draw ends RANKSB(8, 1)
        {1, 1, {1, 1}, 130},           // K = 1: one draw, dropped
        {300, 1, {300, 300}, 130},
    };
    for (const Case &c : cases) {
        random_reset();
        int16_t R[1000];
        RANCOM(c.N, c.K, R);
        EXPECT_EQ(std::vector<int16_t>(R, R + c.K + 1), c.want) << c.N << " into " << c.K;
        EXPECT_EQ(rand15(), c.next) << c.N << " into " << c.K;
    }
}

// Many calls in a row, with the generator running on: every composition sums
// to N, repeats its last part, and has at most one part below zero (-1, from
// the value 32767 of the generator).
TEST(Rancom, PartsAlwaysSumToN)
{
    random_reset();
    const int16_t Ns[] = {1, 2, 7, 120, 1246, 3276, 32467};
    const int16_t Ks[] = {1, 2, 3, 17, 150, 299, 300};
    int16_t R[1000];
    for (int round = 0; round < 40; round++)
        for (int16_t N : Ns)
            for (int16_t K : Ks) {
                if (N + K > 32767)
                    continue;
                RANCOM(N, K, R);
                long sum = 0;
                int negative = 0;
                for (int i = 0; i < K; i++) {
                    sum += R[i];
                    negative += R[i] < 0;
                    ASSERT_GE(R[i], -1);
                }
                ASSERT_EQ(sum, N);
                ASSERT_LE(negative, 1);
                ASSERT_EQ(R[K], R[K - 1]);
            }
}

// RANCOM as RANKSB and HPSORT make it: the subset in its slots, sorted,
// then the gaps between the values.
void rancom_through_the_slots(int16_t N, int16_t K, int16_t *R)
{
    RANKSB((int16_t)(N + K - 1), (int16_t)(K - 1), R);
    HPSORT((int16_t)(K - 1), R);
    R[K] = (int16_t)(N + K);
    int16_t L = 0;
    for (int I = 1; I <= K; I++) {
        int16_t M = R[I];
        R[I] = (int16_t)(M - L - 1);
        L = M;
    }
    for (int I = 1; I <= K; I++)
        R[I - 1] = R[I];
}

// RANCOM reads the subset back from its bits and sorts nothing: the same
// parts and the same draws as through the slots, for subsets from none to
// nearly all of the values, the generator's 32767 among them.
TEST(Rancom, SameAsThroughTheSlotsAndASort)
{
    const int16_t Ns[] = {1, 2, 5, 63, 64, 65, 120, 419, 1246, 3276, 32467};
    const int16_t Ks[] = {1, 2, 3, 37, 64, 150, 299, 300, 999};
    std::vector<int16_t> fast(1000), plain(1000);
    for (int round = 0; round < 20; round++)
        for (int16_t N : Ns)
            for (int16_t K : Ks) {
                if (N + K > 32767)
                    continue;
                // From the same generator state both ways.
                random_reset();
                for (int i = 0; i < round * 977; i++)
                    rand15();
                RANCOM(N, K, fast.data());
                int16_t fast_next = rand15();
                random_reset();
                for (int i = 0; i < round * 977; i++)
                    rand15();
                rancom_through_the_slots(N, K, plain.data());
                ASSERT_EQ(rand15(), fast_next) << N << " into " << K << ", round " << round;
                ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + K + 1, fast.begin()))
                    << N << " into " << K << ", round " << round;
            }
    // The value 32767 makes the part of -1 both ways.
    seek_value(32767);
    RANCOM(5, 2, fast.data());
    seek_value(32767);
    rancom_through_the_slots(5, 2, plain.data());
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 3, fast.begin()));
}

TEST(Rancom, BrokenPreconditionStopsAtOnce)
{
    int16_t R[1000];
    EXPECT_DEATH(RANCOM(0, 5, R), "");
    EXPECT_DEATH(RANCOM(5, 0, R), "");
    EXPECT_DEATH(RANCOM(5, 1000, R), "");
    EXPECT_DEATH(RANCOM(32700, 68, R), "");
}

TEST(Hpsort, FewEntriesAndPositionZero)
{
    struct Case {
        int16_t N;
        std::vector<int16_t> in, want;
    };
    const Case cases[] = {
        {0, {99, 5, 3}, {99, 5, 3}}, {1, {99, 5, 3}, {99, 5, 3}}, {2, {99, 5, 3}, {99, 3, 5}},
        {2, {99, 3, 5}, {99, 3, 5}}, {2, {-1, 4, 4}, {-1, 4, 4}},
    };
    for (const Case &c : cases) {
        std::vector<int16_t> b = c.in;
        HPSORT(c.N, b.data());
        EXPECT_EQ(b, c.want) << "N " << c.N;
    }
}

TEST(Hpsort, SortsArraysWithTies)
{
    const std::vector<std::vector<int16_t>> arrays = {
        {3, 3, 3},
        {5, 1, 5, 1, 5},
        {2, 1},
        {9, 8, 7, 6, 5, 4, 3, 2, 1},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {0, -1, 32767, -32768, 0, 7, 7, -1},
        {4, 4, 1, 4, 4, 2, 4},
        {10, 300, 10, 2, 300, 2, 10, 300, 2, 10, 1},
    };
    for (const auto &a : arrays) {
        // A guard before and after: only positions 1 to N are touched.
        std::vector<int16_t> b = {-7};
        b.insert(b.end(), a.begin(), a.end());
        b.push_back(-9);
        HPSORT((int16_t)a.size(), b.data());
        std::vector<int16_t> want = a;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(b.front(), -7);
        EXPECT_EQ(b.back(), -9);
        EXPECT_EQ(std::vector<int16_t>(b.begin() + 1, b.end() - 1), want);
    }
}

// Arrays of every length the sort treats apart, over narrow and wide
// ranges, up to the largest N there is, with runs of equal values among them.
TEST(Hpsort, ArraysOfEveryLengthAndRange)
{
    struct Case {
        int16_t N;
        int32_t low, spread; // values from low to low + spread - 1
    };
    const Case cases[] = {
        {48, -32768, 65536}, {49, -32768, 65536},  {60, 5, 1},
        {100, -3, 200},      {299, 1, 419},        {255, -32768, 65536},
        {256, 32000, 768},   {999, -32768, 65536}, {32767, -32768, 65536},
    };
    uint32_t x = 12345;
    for (const Case &c : cases) {
        std::vector<int16_t> b((size_t)c.N + 2);
        for (int i = 1; i <= c.N; i++) {
            x = x * 1103515245u + 12345u;
            int32_t v = c.low + (int32_t)((x >> 8) % (uint32_t)c.spread);
            b[(size_t)i] = i % 7 == 0 ? b[(size_t)i / 2] : (int16_t)v;
        }
        b.front() = -7;
        b.back() = -9;
        std::vector<int16_t> want(b.begin() + 1, b.end() - 1);
        std::sort(want.begin(), want.end());
        HPSORT(c.N, b.data());
        EXPECT_EQ(b.front(), -7) << "N " << c.N;
        EXPECT_EQ(b.back(), -9) << "N " << c.N;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), b.begin() + 1))
            << "N " << c.N << " from " << c.low;
    }
}

} // namespace
