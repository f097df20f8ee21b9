#include "random.h"

#include <cfloat>
#include <cstdlib>

// Every run must repeat to the last draw, and the draws are worked out with a
// 64-bit significand. A long double without one gives other runs: refuse it.
static_assert(LDBL_MANT_DIG == 64,
              "cellrun needs a long double with a 64-bit significand (x87 extended)");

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

double RANDI()
{
    // The quotient is formed in long double and then stored as a double.
    long double q = (long double)rand15() / 32767.0L;
    return (double)q;
}

int16_t DIST(float P)
{
    // Here the quotient stays in long double; a NaN fails the comparison.
    long double r = (long double)rand15() / 32767.0L;
    return (long double)P >= r ? 1 : 0;
}

namespace {

// A broken precondition is a fault of ours: stop at once rather than hang
// or write past the work array.
void require(bool ok)
{
    if (!ok)
        abort();
}

int32_t draw_value(int16_t N)
{
    long double m = (long double)RANDI() * N;
    m = m + 1.0L;
    return (int32_t)m;
}

} // namespace

// Coalesced hashing: chains run through the table, free slots are taken from
// the top down. Ends at the first draw that finds the table full.
void RANKSB(int16_t N, int16_t K, int16_t *A)
{
    require(K >= 0 && K < N && K <= 999);
    int16_t LL2 = (int16_t)(K + 1);
    int16_t RR = LL2;
    for (int i = 0; i <= K; i++)
        B[i] = 0;

    if (K == 0) {
        // No slot at all: the table is full from the start, so the first
        // draw ends the call and is dropped.
        draw_value(N);
    } else {
        for (;;) {
            int32_t M = draw_value(N);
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
