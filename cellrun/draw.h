#pragma once
// The value RANKSB draws from one generator value: trunc(RANDI() * N + 1),
// worked out with a 64-bit significand.
#include <cstdint>

#include "extended.h"

// The quotient v / 32767 as RANDI stores it: a double.
inline double randi_of(int32_t v)
{
    return ext_to_double(ext_quotient_32767(v));
}

// The draw for v from 0 to 32767 and N from 1 to 32767. Where 32767 does
// not divide v * N, the exact v * N / 32767 lies at least 1 / 32767 from a
// whole number, and the rounding of the stored quotient and of the product
// moves it by less than 2^-36: the truncation is that of the exact value.
// Only on a whole number can the rounding fall to either side of it.
inline int32_t draw_value(int32_t v, int32_t N)
{
    int32_t product = v * N;
    if (product % 32767 != 0)
        return product / 32767 + 1;
    extended m = ext_mul(ext_from_double(randi_of(v)), ext_from_int(N));
    return (int32_t)ext_trunc(ext_add(m, ext_from_int(1)));
}
