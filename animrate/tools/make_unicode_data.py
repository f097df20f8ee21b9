#!/usr/bin/env python3
"""Writes unicode_data.cpp: the few Unicode tables by which ANIMRATE compares
names (simple upper- and lower-case mappings, canonical decompositions, canonical
combining classes, marks), from Python's own Unicode database.

    python3 animrate/tools/make_unicode_data.py > animrate/unicode_data.cpp
"""
import unicodedata as ud

HANGUL = range(0xAC00, 0xD7A4)  # decomposed by rule, not by table


def characters():
    for cp in range(0x110000):
        if not 0xD800 <= cp <= 0xDFFF:
            yield cp


def ranges(value_of):
    """(first, last, value) for each run of code points with one true value."""
    runs, first, value = [], None, None
    for cp in list(characters()) + [None]:
        v = value_of(cp) if cp is not None else None
        if v != value:
            if value:
                runs.append((first, prev, value))
            first, value = cp, v
        prev = cp
    return runs


def rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)


def main():
    upper = []
    lower = []
    decompositions = []
    for cp in characters():
        c = chr(cp)
        u = c.upper()
        if len(u) == 1 and u != c:
            upper.append("{0x%04X, 0x%04X}," % (cp, ord(u)))
        low = c.lower()
        if len(low) == 1 and low != c:
            lower.append("{0x%04X, 0x%04X}," % (cp, ord(low)))
        if cp not in HANGUL:
            d = ud.normalize("NFD", c)
            if d != c:
                parts = ", ".join("0x%04X" % ord(x) for x in d)
                decompositions.append("{0x%04X, {%s}}," % (cp, parts))
    classes = ["{0x%04X, 0x%04X, %d}," % r for r in ranges(lambda cp: ud.combining(chr(cp)))]
    marks = ["{0x%04X, 0x%04X}," % r[:2]
             for r in ranges(lambda cp: ud.category(chr(cp)).startswith("M"))]
    print(f"""// Made by tools/make_unicode_data.py from Unicode {ud.unidata_version}; not edited by hand.
// clang-format off
#include "unicode_data.h"

const CaseMapping upper_mappings[] = {{
{rows(upper, 4)}
}};

const CaseMapping lower_mappings[] = {{
{rows(lower, 4)}
}};

const Decomposition decompositions[] = {{
{rows(decompositions, 2)}
}};

const ClassRange combining_classes[] = {{
{rows(classes, 3)}
}};

const CodeRange marks[] = {{
{rows(marks, 4)}
}};

const std::span<const CaseMapping> upper_mapping_table = upper_mappings;
const std::span<const CaseMapping> lower_mapping_table = lower_mappings;
const std::span<const Decomposition> decomposition_table = decompositions;
const std::span<const ClassRange> combining_class_table = combining_classes;
const std::span<const CodeRange> mark_table = marks;
// clang-format on""")


main()
