#pragma once
// The hardware's own 64-bit significand (x87 extended precision, where the
// compiler's long double is it) as the reference for `extended`.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "extended.h"

// The build with the wide multiply for compilers without a 128-bit integer
// names its test suites apart.
#ifdef CELLRUN_PORTABLE_WIDE
#define SUITE(name) name##WithoutInt128
#else
#define SUITE(name) name
#endif

#if LDBL_MANT_DIG == 64
#define HAVE_X87_REFERENCE 1

inline long double to_long_double(extended a)
{
    switch (a.kind) {
    case extended::zero:
        return a.negative ? -0.0L : 0.0L;
    case extended::infinite:
        return a.negative ? -HUGE_VALL : HUGE_VALL;
    case extended::nan:
        return NAN;
    case extended::finite:
        break;
    }
    long double m = std::ldexp((long double)a.significand, a.exponent);
    return a.negative ? -m : m;
}

// The steps of a draw from the generator value v in both, for a value of 1
// to N: the quotient and the double stored (which depend on v alone), then
// the product with N, the sum with 1 and the truncation. Each gives the
// first step that differs, or nullptr.
inline const char *quotient_difference(int32_t v)
{
    extended q = ext_quotient_32767(v);
    long double hq = (long double)v / 32767.0L;
    if (to_long_double(q) != hq)
        return "quotient";
    if (ext_to_double(q) != (double)hq)
        return "double stored";
    return nullptr;
}

inline const char *product_difference(double d, int32_t N)
{
    extended m = ext_mul(ext_from_double(d), ext_from_int(N));
    long double hm = (long double)d * N;
    if (to_long_double(m) != hm)
        return "product";
    extended s = ext_add(m, ext_from_int(1));
    long double hs = hm + 1.0L;
    if (to_long_double(s) != hs)
        return "sum";
    if (ext_trunc(s) != (int64_t)(int32_t)hs)
        return "truncation";
    return nullptr;
}

inline const char *draw_difference(int32_t v, int32_t N)
{
    if (const char *d = quotient_difference(v))
        return d;
    return product_difference(ext_to_double(ext_quotient_32767(v)), N);
}
#endif
