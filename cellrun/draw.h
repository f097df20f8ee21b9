#pragma once
// What RANKSB works out for each draw: the value, trunc(RANDI() * N + 1)
// with a 64-bit significand, and the slot of the table it belongs in.
#include <cstdint>

#include "extended.h"

// The quotient v / 32767 as RANDI stores it: a double.
inline double randi_of(int32_t v)
{
    return ext_to_double(ext_quotient_32767(v));
}

// p / 32767 for p from 0 to 32767 * 32767, without a division: with q =
// p >> 15 and r = p & 32767, p is 32767 q + (q + r), and adding q + 1
// carries into bit 15 exactly where q + r reaches 32767 (it stays below
// twice that in this range).
inline uint32_t quotient_32767(uint32_t p)
{
    return (p + (p >> 15) + 1) >> 15;
}

// The draw for v from 0 to 32767 and N from 1 to 32767. Where 32767 does
// not divide v * N, the exact v * N / 32767 lies at least 1 / 32767 from a
// whole number, and the rounding of the stored quotient and of the product
// moves it by less than 2^-36: the truncation is that of the exact value.
// Only on a whole number can the rounding fall to either side of it.
// Out of line: kept apart, the common case stays small enough to be
// inlined where the draws are made.
[[gnu::noinline]] inline int32_t draw_on_whole_number(int32_t v, int32_t N)
{
    extended m = ext_mul(ext_from_double(randi_of(v)), ext_from_int(N));
    return (int32_t)ext_trunc(ext_add(m, ext_from_int(1)));
}

inline int32_t draw_value(int32_t v, int32_t N)
{
    uint32_t product = (uint32_t)v * (uint32_t)N;
    uint32_t quotient = quotient_32767(product);
    if (quotient * 32767u != product)
        return (int32_t)quotient + 1;
    return draw_on_whole_number(v, N);
}

// ((M - 1) mod K) + 1 for M from 1 to 32768 and K from 1 to 999, without a
// division: with c = ceil(2^32 / K), the low 32 bits of c * (M - 1) are its
// remainder's fraction of K, exact for numbers and divisors this small. For
// K = 1, c wraps to 0 and the remainder is 0, as it should be.
inline uint32_t slot_factor(int32_t K)
{
    return 0xFFFFFFFFu / (uint32_t)K + 1u;
}

inline int32_t home_slot(int32_t M, int32_t K, uint32_t factor)
{
    uint32_t fraction = factor * (uint32_t)(M - 1);
    return (int32_t)(((uint64_t)fraction * (uint32_t)K) >> 32) + 1;
}
