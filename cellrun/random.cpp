#include "random.h"

#include <bit>
#include <cstdlib>

#include "draw.h"
#include "extended.h"

namespace {

uint32_t state = 1;

// RANKSB's hash table; a call uses entries 0 to K. A slot holds a drawn
// value (at least 1, at most 32768; 0 when empty) and the number of the
// next slot of its chain (0 in the last one).
struct Slot {
    uint16_t value;
    uint16_t link;
};
Slot B[1000];

} // namespace

void random_reset()
{
    state = 1;
    for (Slot &b : B)
        b = {0, 0};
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
    return randi_of(rand15());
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

} // namespace

// Coalesced hashing: chains run through the table, free slots are taken from
// the top down. Ends at the first draw that finds the table full.
void RANKSB(int16_t N, int16_t K, int16_t *A)
{
    require(K >= 0 && K < N && K <= 999);
    int16_t RR = (int16_t)(K + 1);
    for (int i = 0; i <= K; i++)
        B[i] = {0, 0};

    if (K == 0) {
        // No slot at all: the table is full from the start, so the first
        // draw ends the call and is dropped.
        rand15();
    } else {
        for (;;) {
            int32_t M = draw_value(rand15(), N);
            int16_t I = (int16_t)((M - 1) % K + 1);
            if (B[I].value == 0) {
                B[I].value = (uint16_t)M;
                continue;
            }
            while (B[I].value != M && B[I].link != 0)
                I = B[I].link;
            if (B[I].value == M)
                continue; // already in the table: dropped
            do
                RR--;
            while (RR > 0 && B[RR].value != 0);
            if (RR == 0)
                break;
            B[I].link = RR;
            B[RR].value = (uint16_t)M;
        }
    }
    for (int i = 0; i <= K; i++)
        A[i] = (int16_t)B[i].value;
}

namespace {

// HPSORT's second array: room for the most entries a 16-bit N can name.
int16_t spare[32767];

// One pass of a radix sort: the N values of `from` by the byte at `shift`
// of their offset key into `to`, keeping the order of equal bytes.
void sort_by_byte(int16_t N, const int16_t *from, int16_t *to, int shift)
{
    int32_t start[257] = {0};
    for (int i = 0; i < N; i++)
        start[(((uint16_t)from[i] ^ 0x8000u) >> shift & 0xFF) + 1]++;
    for (int b = 0; b < 256; b++)
        start[b + 1] += start[b];
    for (int i = 0; i < N; i++)
        to[start[((uint16_t)from[i] ^ 0x8000u) >> shift & 0xFF]++] = from[i];
}

} // namespace

// Equal 16-bit values cannot be told apart, so any correct sort leaves what a
// heap sort leaves. A radix sort by the low byte and then the high byte of
// each value, its sign bit flipped so that the keys rise with the values,
// takes no branch that depends on them.
void HPSORT(int16_t N, int16_t *B)
{
    if (N < 2)
        return;
    sort_by_byte(N, B + 1, spare, 0);
    sort_by_byte(N, spare, B + 1, 8);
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
