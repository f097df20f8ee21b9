// The Unicode tables by which names are compared, made by
// tools/make_unicode_data.py from one version of the Unicode Character
// Database. Every property of a code point is found by one look-up.
#pragma once

#include <span>

// The version of the Unicode Character Database the tables come from.
extern const char unicode_version[];

// The values of the grapheme cluster break property.
enum class ClusterBreak : unsigned char {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
};

// What a code point is, as names are compared.
struct CharProps {
    int fold_delta; // its simple case folding, less itself
    // Its full canonical decomposition in canonical order, at decomposition_parts
    // [decomposition, decomposition + decomposition_length); no length when it
    // has none (nor for the Hangul syllables, which decompose by rule).
    unsigned short decomposition;
    unsigned char decomposition_length;
    unsigned char combining_class;
    unsigned char cluster_break; // a ClusterBreak, plus 0x10 for Extended_Pictographic
};

constexpr unsigned char pictographic_flag = 0x10;
constexpr unsigned props_block_bits = 7;

extern const CharProps char_props[];
extern const unsigned short char_blocks[];      // a code point's block to its records
extern const unsigned short char_block_props[]; // each block's records, one a code point
extern const char32_t decomposition_parts[];

// The properties of a code point (at most U+10FFFF).
inline const CharProps &props_of(char32_t c)
{
    constexpr char32_t mask = (1u << props_block_bits) - 1;
    unsigned block = char_blocks[c >> props_block_bits];
    return char_props[char_block_props[(block << props_block_bits) | (c & mask)]];
}

struct CaseMapping {
    char32_t from;
    char32_t to;
};

// The simple upper-case mappings (one character to one character), by code point.
extern const std::span<const CaseMapping> upper_mapping_table;
