// The Unicode tables by which names are compared, each sorted by code point.
#pragma once

#include <span>

struct CaseMapping {
    char32_t from;
    char32_t to;
};

// A character's full canonical decomposition, in canonical order; unused places hold 0.
struct Decomposition {
    char32_t from;
    char32_t to[4];
};

// Characters of one canonical combining class other than 0.
struct ClassRange {
    char32_t first;
    char32_t last;
    unsigned char combining_class;
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Simple upper- and lower-case mappings (one character to one character).
extern const std::span<const CaseMapping> upper_mapping_table;
extern const std::span<const CaseMapping> lower_mapping_table;
// Every character but the Hangul syllables whose canonical decomposition differs from it.
extern const std::span<const Decomposition> decomposition_table;
extern const std::span<const ClassRange> combining_class_table;
// The marks (general categories Mn, Mc and Me): they belong to the character before them.
extern const std::span<const CodeRange> mark_table;
