#pragma once
// A binary floating-point number with a 64-bit significand, every result
// rounded to the nearest value, ties to even: the precision the draws are
// worked out in. It is built from integers, so a run gives the same draws
// on every processor, whatever its own long double is. Only the operations
// the draws need are here, each for the values they meet.
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

struct extended {
    enum Kind : uint8_t { zero, finite, infinite, nan }; // in order of magnitude, NaN aside
    Kind kind;
    bool negative;
    int32_t exponent;     // a finite value is significand * 2^exponent
    uint64_t significand; // its top bit set when finite
};

// The operations, each for the values the draws meet:
//   ext_from_int, ext_from_double, ext_from_float: exact conversions in;
//   ext_quotient_32767(v): v / 32767 for v from 0 to 32767;
//   ext_mul(a, b), ext_add(a, b): for a and b zero or finite, of one sign to add;
//   ext_to_double(a): the nearest double, for values in the range of normal doubles;
//   ext_trunc(a): toward zero, for |a| below 2^63;
//   ext_ge(a, b): a >= b, false when either is NaN; -0 equals +0.

// A 128-bit unsigned integer as two halves.
struct ext_wide {
    uint64_t hi, lo;
};

#if defined(__SIZEOF_INT128__) && !defined(CELLRUN_PORTABLE_WIDE)
__extension__ typedef unsigned __int128 ext_u128;

inline ext_wide ext_mul_wide(uint64_t a, uint64_t b)
{
    ext_u128 p = (ext_u128)a * b;
    return {(uint64_t)(p >> 64), (uint64_t)p};
}
#else
// Where the compiler has no 128-bit integer (32-bit processors): four
// products of 32-bit halves.
inline ext_wide ext_mul_wide(uint64_t a, uint64_t b)
{
    const uint64_t low32 = 0xFFFFFFFFu;
    uint64_t a0 = a & low32, a1 = a >> 32, b0 = b & low32, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + (p01 & low32) + (p10 & low32); // below 3 * 2^32
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & low32)};
}
#endif

// value = magnitude * 2^exponent, exactly.
inline extended ext_make(bool negative, uint64_t magnitude, int32_t exponent)
{
    if (magnitude == 0)
        return {extended::zero, negative, 0, 0};
    int shift = std::countl_zero(magnitude);
    return {extended::finite, negative, exponent - shift, magnitude << shift};
}

// The nonzero value w * 2^exponent, with `sticky` set when nonzero bits
// were lost below w, rounded to 64 bits: nearest, ties to even. The shift
// that brings w's top bit up must leave the bit below the 64 kept ones a
// true bit of the value, so callers pass at least 65 significant bits.
inline extended ext_round_wide(bool negative, ext_wide w, bool sticky, int32_t exponent)
{
    if (w.hi == 0) {
        w = {w.lo, 0};
        exponent -= 64;
    }
    int shift = std::countl_zero(w.hi); // 0 to 63; lo >> (64 - shift) in two steps
    w = {(w.hi << shift) | ((w.lo >> 1) >> (63 - shift)), w.lo << shift};
    exponent -= shift;
    // Worked out without branches: the bits below are as good as random,
    // and a mispredicted branch costs more than the sum.
    uint64_t half = w.lo >> 63;
    uint64_t beyond_half = (w.lo << 1) != 0 || sticky;
    w.hi += half & (beyond_half | (w.hi & 1));
    if (w.hi == 0) { // carried out: 2^64, one exponent up
        w.hi = 1ull << 63;
        exponent++;
    }
    return {extended::finite, negative, exponent + 64, w.hi};
}

inline extended ext_from_int(int32_t i)
{
    return ext_make(i < 0, (uint64_t)(i < 0 ? -(int64_t)i : (int64_t)i), 0);
}

inline extended ext_from_double(double d)
{
    uint64_t bits = std::bit_cast<uint64_t>(d);
    bool negative = bits >> 63;
    int32_t field = (int32_t)((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((1ull << 52) - 1);
    if (field == 0x7FF)
        return {fraction != 0 ? extended::nan : extended::infinite, negative, 0, 0};
    if (field == 0)
        return ext_make(negative, fraction, -1074);
    return {extended::finite, negative, field - 1075 - 11, (fraction | (1ull << 52)) << 11};
}

inline extended ext_from_float(float f)
{
    uint32_t bits = std::bit_cast<uint32_t>(f);
    bool negative = bits >> 31;
    int32_t field = (int32_t)((bits >> 23) & 0xFF);
    uint32_t fraction = bits & ((1u << 23) - 1);
    if (field == 0xFF)
        return {fraction != 0 ? extended::nan : extended::infinite, negative, 0, 0};
    if (field == 0)
        return ext_make(negative, fraction, -149);
    return {extended::finite, negative, field - 150 - 40, (uint64_t)(fraction | (1u << 23)) << 40};
}

// v / 32767 for v from 0 to 32767, without a division: 1 / 32767 is 2^-15 + 2^-30 + 2^-45 + ..., so
// the quotient's binary digits are v's 15 digits over and over: eight copies are its first 120
// digits after the point, and for v below 32767 what follows is never zero.
inline extended ext_quotient_32767(int32_t v)
{
    if (v == 0 || v == 32767)
        return ext_from_int(v == 0 ? 0 : 1);
    uint64_t four = (uint64_t)v * 0x0000200040008001u; // v * (1 + 2^15 + 2^30 + 2^45)
    return ext_round_wide(false, {four >> 4, four << 60 | four}, true, -120);
}

inline extended ext_mul(extended a, extended b)
{
    bool negative = a.negative != b.negative;
    if (a.kind == extended::zero || b.kind == extended::zero)
        return {extended::zero, negative, 0, 0};
    return ext_round_wide(negative, ext_mul_wide(a.significand, b.significand), false,
                          a.exponent + b.exponent);
}

inline extended ext_add(extended a, extended b)
{
    if (a.kind == extended::zero)
        return b;
    if (b.kind == extended::zero)
        return a;
    if (a.exponent < b.exponent)
        std::swap(a, b);
    // In units of 2^(a.exponent - 63): a one bit down from the top, so the
    // sum cannot carry out, and b lined up below it.
    int64_t shift = (int64_t)a.exponent - b.exponent + 1;
    ext_wide lined = {0, 0};
    bool sticky = false;
    if (shift < 64) {
        lined = {b.significand >> shift, b.significand << (64 - shift)};
    } else if (shift < 128) {
        lined = {0, b.significand >> (shift - 64)};
        sticky = shift > 64 && (b.significand << (128 - shift)) != 0;
    } else {
        sticky = true;
    }
    uint64_t lo = (a.significand << 63) + lined.lo;
    uint64_t hi = (a.significand >> 1) + lined.hi + (lo < lined.lo);
    return ext_round_wide(a.negative, {hi, lo}, sticky, a.exponent - 63);
}

inline double ext_to_double(extended a)
{
    switch (a.kind) {
    case extended::zero:
        return a.negative ? -0.0 : 0.0;
    case extended::infinite:
        return a.negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
    case extended::nan:
        return std::numeric_limits<double>::quiet_NaN();
    case extended::finite:
        break;
    }
    // 53 of the 64 bits, nearest, ties to even (without branches, as above).
    uint64_t m = a.significand >> 11;
    uint64_t rest = a.significand & 0x7FF;
    int32_t exponent = a.exponent + 11;
    m += (uint64_t)(rest > 0x400) | ((uint64_t)(rest == 0x400) & m & 1);
    if (m == 1ull << 53) {
        m >>= 1;
        exponent++;
    }
    uint64_t field = (uint64_t)(exponent + 52 + 1023);
    return std::bit_cast<double>((uint64_t)a.negative << 63 | field << 52 |
                                 (m & ((1ull << 52) - 1)));
}

inline int64_t ext_trunc(extended a)
{
    if (a.kind != extended::finite || a.exponent <= -64)
        return 0;
    if (a.exponent >= 0) // beyond the range the callers keep to
        return a.negative ? std::numeric_limits<int64_t>::min()
                          : std::numeric_limits<int64_t>::max();
    int64_t magnitude = (int64_t)(a.significand >> -a.exponent);
    return a.negative ? -magnitude : magnitude;
}

// -1, 0 or 1 as |a| is below, equal to or above |b|, for a and b not NaN.
inline int ext_compare_magnitude(extended a, extended b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind != extended::finite)
        return 0;
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    if (a.significand != b.significand)
        return a.significand < b.significand ? -1 : 1;
    return 0;
}

inline bool ext_ge(extended a, extended b)
{
    if (a.kind == extended::nan || b.kind == extended::nan)
        return false;
    bool a_below_zero = a.negative && a.kind != extended::zero;
    bool b_below_zero = b.negative && b.kind != extended::zero;
    if (a_below_zero != b_below_zero)
        return b_below_zero;
    int c = ext_compare_magnitude(a, b);
    return a_below_zero ? c <= 0 : c >= 0;
}
