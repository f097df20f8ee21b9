#include "random.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "draw.h"
#include "extended.h"

namespace {

uint32_t state = 1;

// RANKSB's hash table, a call using entries 0 to K: in each slot a drawn
// value, 1 to 32768, or 0 when it is empty. `placed` has a bit for each
// value that RANKSB or RANCOM holds; between calls none is set.
uint16_t B[1000];
uint64_t placed[32768 / 64 + 1];

} // namespace

void random_reset()
{
    state = 1;
    for (uint16_t &b : B)
        b = 0;
    for (uint64_t &p : placed)
        p = 0;
}

namespace {

// The generator's step, where the routines of this file can inline it.
inline int16_t next15()
{
    state = state * 22695477u + 1u;
    return (int16_t)((state >> 16) & 0x7FFF);
}

} // namespace

int16_t rand15()
{
    return next15();
}

// Every draw is worked out with a 64-bit significand, so that a run repeats
// to the last draw on any processor.

double RANDI()
{
    return randi_of(next15());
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
    return next15() <= limit ? 1 : 0;
}

namespace {

// The generator taken LANES steps at once: state * LEAP_FACTOR + LEAP_ADD
// is the state LANES steps on.
constexpr int LANES = 8;

constexpr uint32_t leap_factor()
{
    uint32_t f = 1;
    for (int i = 0; i < LANES; i++)
        f *= 22695477u;
    return f;
}

constexpr uint32_t leap_add()
{
    uint32_t a = 0;
    for (int i = 0; i < LANES; i++)
        a = a * 22695477u + 1u;
    return a;
}

constexpr uint32_t LEAP_FACTOR = leap_factor();
constexpr uint32_t LEAP_ADD = leap_add();

} // namespace

// One generator step waits on the one before; eight lanes, each leaping
// eight steps, make the same values in the same order without waiting.
void DIST_many(float P, int n, int16_t *X)
{
    int32_t limit = threshold_for(P);
    int i = 0;
    if (n >= LANES) {
        uint32_t lane[LANES];
        uint32_t s = state;
        for (uint32_t &l : lane)
            l = s = s * 22695477u + 1u;
        for (; i + LANES <= n; i += LANES) {
            for (int l = 0; l < LANES; l++)
                X[i + l] = (int32_t)(lane[l] >> 16 & 0x7FFF) <= limit ? 1 : 0;
            state = lane[LANES - 1];
            for (uint32_t &l : lane)
                l = l * LEAP_FACTOR + LEAP_ADD;
        }
    }
    for (; i < n; i++)
        X[i] = next15() <= limit ? 1 : 0;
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

// A value takes the slot that coalesced hashing gives it: its home slot if
// that is empty, else the highest-numbered empty slot. A value already in
// the table always lies on the chain through its home slot, so instead of
// walking that chain the table keeps a bit for each value it holds. Ends at
// the first draw that finds the table full.
void RANKSB(int16_t N, int16_t K, int16_t *A)
{
    require(K >= 0 && K < N && K <= 999);
    int16_t RR = (int16_t)(K + 1);
    for (int i = 0; i <= K; i++)
        B[i] = 0;

    if (K == 0) {
        // No slot at all: the table is full from the start, so the first
        // draw ends the call and is dropped.
        next15();
    } else {
        const uint32_t factor = slot_factor(K);
        for (;;) {
            int32_t M = draw_value(next15(), N);
            if (placed[M / 64] >> (M % 64) & 1)
                continue; // already in the table: dropped
            int16_t I = (int16_t)home_slot(M, K, factor);
            if (B[I] != 0) {
                do
                    RR--;
                while (RR > 0 && B[RR] != 0);
                if (RR == 0)
                    break;
                I = RR;
            }
            B[I] = (uint16_t)M;
            placed[M / 64] |= 1ull << (M % 64);
        }
    }
    for (int i = 0; i <= K; i++) {
        placed[B[i] / 64] &= ~(1ull << (B[i] % 64));
        A[i] = (int16_t)B[i];
    }
}

namespace {

// HPSORT's second array: room for the most entries a 16-bit N can name.
int16_t spare[32767];

// One pass of a radix sort: the N values of `from` into `to` by the digit
// (value - low) >> shift, of `bits` bits, keeping the order of equal digits.
void sort_by_digit(int16_t N, const int16_t *from, int16_t *to, int16_t low, int shift, int bits)
{
    int32_t start[257];
    uint32_t mask = (1u << bits) - 1;
    std::fill(start, start + mask + 2, 0);
    for (int i = 0; i < N; i++)
        start[((uint32_t)(from[i] - low) >> shift & mask) + 1]++;
    for (uint32_t d = 0; d < mask + 1; d++)
        start[d + 1] += start[d];
    for (int i = 0; i < N; i++)
        to[start[(uint32_t)(from[i] - low) >> shift & mask]++] = from[i];
}

} // namespace

// Equal 16-bit values cannot be told apart, so any correct sort leaves what a
// heap sort leaves. Short arrays, as most of Remove's are, sort fastest by
// insertion. Longer ones by radix, the values' distances from the lowest in
// one pass of up to 8 bits or two of up to 8 each: no branch depends on the
// values, and the few digits of a narrow range keep the tables short.
void HPSORT(int16_t N, int16_t *B)
{
    if (N < 2)
        return;
    if (N <= 48) {
        for (int i = 2; i <= N; i++) {
            int16_t v = B[i];
            int j = i - 1;
            for (; j >= 1 && B[j] > v; j--)
                B[j + 1] = B[j];
            B[j + 1] = v;
        }
        return;
    }
    int16_t low = B[1], high = B[1];
    for (int i = 2; i <= N; i++) {
        low = std::min(low, B[i]);
        high = std::max(high, B[i]);
    }
    uint32_t range = (uint32_t)(high - low);
    if (range == 0)
        return;
    int bits = std::bit_width(range);
    if (bits <= 8) {
        sort_by_digit(N, B + 1, spare, low, 0, bits);
        std::copy(spare, spare + N, B + 1);
        return;
    }
    int low_bits = (bits + 1) / 2;
    sort_by_digit(N, B + 1, spare, low, 0, low_bits);
    sort_by_digit(N, spare, B + 1, low, low_bits, bits - low_bits);
}

namespace {

// The values RANKSB(N, K) places, as bits set in `placed`, from the same
// draws: until K values are held, a value not yet held always finds a
// slot, and the first one after that finds the table full, ends the call
// and is dropped. Only the set is kept, not the slots, and without a
// branch on the draws.
void draw_subset(int16_t N, int16_t K)
{
    int held = 0;
    uint32_t M; // unsigned: a word and a bit without the fix-ups of a sign
    do {
        M = (uint32_t)draw_value(next15(), N);
        uint64_t bit = 1ull << (M % 64);
        held += (placed[M / 64] & bit) == 0;
        placed[M / 64] |= bit;
    } while (held <= K);
    placed[M / 64] &= ~(1ull << (M % 64));
}

} // namespace

// The parts are the gaps, less one, between the sorted values of a random
// subset, with 0 before the first value and N + K after the last. The subset
// is that of RANKSB(N + K - 1, K - 1), read back from its bits in rising
// order: what HPSORT would make of RANKSB's slots, without a sort.
void RANCOM(int16_t N, int16_t K, int16_t *R)
{
    require(N >= 1 && K >= 1 && K <= 999 && N + K <= 32767);
    draw_subset((int16_t)(N + K - 1), (int16_t)(K - 1));
    int16_t L = 0;
    int I = 0;
    for (int w = 0; w <= (N + K) / 64; w++) {
        uint64_t bits = placed[w];
        placed[w] = 0;
        for (; bits != 0; bits &= bits - 1) {
            int16_t M = (int16_t)(w * 64 + std::countr_zero(bits));
            R[I++] = (int16_t)(M - L - 1);
            L = M;
        }
    }
    R[K - 1] = (int16_t)(N + K - L - 1);
    R[K] = R[K - 1];
}
