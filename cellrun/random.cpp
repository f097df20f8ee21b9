#include "random.h"

#include <bit>
#include <cstdlib>

#include "extended.h"

namespace {

uint32_t state = 1;
int32_t B[1000]; // RANKSB's hash table; a call uses entries 0 to K

} // namespace

void random_reset()
{
    state = 1;
    for (int32_t &b : B)
        b = 0;
}

int16_t rand15()
{
    state = state * 22695477u + 1u;
    return (int16_t)((state >> 16) & 0x7FFF);
}

// Every draw is worked out with a 64-bit significand, so that a run repeats
// to the last draw on any processor.

double RANDI()
{
    // The quotient is stored as a double.
    return ext_to_double(ext_quotient_32767(rand15()));
}

namespace {

// The quotients rise with the generator value, so P >= x / 32767 holds
// exactly for x up to a threshold: the largest x whose quotient, with its
// 64 bits, P reaches, or -1 (as for a NaN). A run trials a handful of
// probabilities many times over, so the last one's threshold is kept; it
// starts as that of a NaN, which holds for these bits too.
uint32_t threshold_bits = 0x7FC00001;
int32_t threshold = -1;

int32_t threshold_for(float P)
{
    uint32_t bits = std::bit_cast<uint32_t>(P);
    if (bits == threshold_bits)
        return threshold;
    extended p = ext_from_float(P);
    int32_t reached = -1, missed = 32768;
    while (missed - reached > 1) {
        int32_t x = (reached + missed) / 2;
        if (ext_ge(p, ext_quotient_32767(x)))
            reached = x;
        else
            missed = x;
    }
    threshold_bits = bits;
    threshold = reached;
    return reached;
}

} // namespace

int16_t DIST(float P)
{
    // The quotient keeps its 64 bits; a NaN fails the comparison.
    int32_t limit = threshold_for(P);
    return rand15() <= limit ? 1 : 0;
}

namespace {

// A broken precondition is a fault of ours: stop at once rather than hang
// or write past the work array.
void require(bool ok)
{
    if (!ok)
        abort();
}

// trunc(RANDI() * N + 1), N given as `n`, worked out with a 64-bit significand.
int32_t draw_value(extended n)
{
    const extended one = ext_from_int(1);
    extended m = ext_mul(ext_from_double(RANDI()), n);
    return (int32_t)ext_trunc(ext_add(m, one));
}

} // namespace

// Coalesced hashing: chains run through the table, free slots are taken from
// the top down. Ends at the first draw that finds the table full.
void RANKSB(int16_t N, int16_t K, int16_t *A)
{
    require(K >= 0 && K < N && K <= 999);
    int16_t LL2 = (int16_t)(K + 1);
    int16_t RR = LL2;
    const extended n = ext_from_int(N);
    for (int i = 0; i <= K; i++)
        B[i] = 0;

    if (K == 0) {
        // No slot at all: the table is full from the start, so the first
        // draw ends the call and is dropped.
        draw_value(n);
    } else {
        for (;;) {
            int32_t M = draw_value(n);
            int16_t I = (int16_t)((M - 1) % K + 1);
            if (B[I] == 0) {
                B[I] = M * LL2;
                continue;
            }
            bool placed = false;
            for (;;) {
                if (B[I] / LL2 == M) {
                    placed = true; // already in the table: dropped
                    break;
                }
                int16_t LINK = (int16_t)(B[I] % LL2);
                if (LINK == 0)
                    break;
                I = LINK;
            }
            if (placed)
                continue;
            do
                RR--;
            while (RR > 0 && B[RR] > 0);
            if (RR == 0)
                break;
            B[I] += RR;
            I = RR;
            B[I] = M * LL2;
        }
    }
    for (int i = 0; i <= K; i++) {
        B[i] = B[i] / LL2;
        A[i] = (int16_t)B[i];
    }
}

void HPSORT(int16_t N, int16_t *B)
{
    if (N < 2)
        return;
    int16_t HN1 = N;
    int16_t L = (int16_t)(N / 2 + 1);
    int16_t BSTAR, HL1, M;
    bool building = true;
    for (;;) {
        if (building) {
            L--;
            BSTAR = B[L];
        } else {
            BSTAR = B[HN1];
            B[HN1] = B[1];
            HN1--;
        }
        HL1 = L;
        for (;;) {
            M = (int16_t)(2 * HL1);
            if (M > HN1)
                break;
            if (M < HN1 && B[M + 1] >= B[M])
                M++; // of two equal children, the right one
            if (B[M] <= BSTAR)
                break; // an equal child stops the sift
            B[HL1] = B[M];
            HL1 = M;
        }
        B[HL1] = BSTAR;
        if (L > 1)
            continue;
        if (HN1 < 2)
            return;
        building = false;
    }
}

// The parts are the gaps, less one, between the sorted values of a random
// subset, with 0 before the first value and N + K after the last.
void RANCOM(int16_t N, int16_t K, int16_t *R)
{
    require(N >= 1 && K >= 1 && K <= 999 && N + K <= 32767);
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
