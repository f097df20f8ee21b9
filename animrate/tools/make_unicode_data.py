#!/usr/bin/env python3
"""Writes unicode_data.cpp, the Unicode tables by which ANIMRATE compares
names, from the files of the Unicode Character Database in animrate/unicode/:
canonical decompositions and combining classes, simple case folding and
simple upper-case mappings (UnicodeData.txt, CaseFolding.txt), the grapheme
cluster break property (auxiliary/GraphemeBreakProperty.txt) and
Extended_Pictographic (emoji/emoji-data.txt).

    animrate/tools/make_unicode_data.py > animrate/unicode_data.cpp
    animrate/tools/make_unicode_data.py --check animrate/unicode_data.cpp

--check makes the file again and compares it with the one given.
--ucd DIR reads the data from DIR (laid out as Unicode publishes it, as in
Debian's unicode-data package in /usr/share/unicode) in place of
animrate/unicode/.
"""
import os
import re
import sys

HANGUL = range(0xAC00, 0xD7A4)  # decomposed by rule, not by table
BLOCK_BITS = 7  # code points a block of the property index: 128

# The grapheme cluster break values, in the order of the enum in unicode_data.h.
BREAK_VALUES = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
                "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT"]
PICTOGRAPHIC = 0x10  # added to the break value of an Extended_Pictographic character


def fields(path):
    """The fields of each data line, comments and blank lines left out."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [x.strip() for x in line.split(";")]


def code_points(text):
    """The code points of "0041", "0041..005A" or "0041 0301"."""
    if ".." in text:
        first, last = text.split("..")
        return range(int(first, 16), int(last, 16) + 1)
    return [int(x, 16) for x in text.split()]


def version_of(ucd):
    """The version that the data files name in their first lines; they must agree."""
    versions = set()
    for name in ["CaseFolding.txt", "auxiliary/GraphemeBreakProperty.txt"]:
        with open(os.path.join(ucd, name), encoding="utf-8") as f:
            m = re.match(r"# \w+-(\d+\.\d+\.\d+)\.txt", f.readline())
        if not m:
            sys.exit(f"{name}: no version in its first line")
        versions.add(m.group(1))
    with open(os.path.join(ucd, "emoji/emoji-data.txt"), encoding="utf-8") as f:
        m = re.search(r"Emoji Version (\d+\.\d+)", f.read(2000))
    if len(versions) != 1 or not m or not next(iter(versions)).startswith(m.group(1) + "."):
        sys.exit(f"{ucd}: the data files are of different versions")
    return versions.pop()


def read_data(ucd):
    decomposition, combining, upper = {}, {}, {}
    ranges_first = None
    for f in fields(os.path.join(ucd, "UnicodeData.txt")):
        cp = int(f[0], 16)
        if f[1].endswith(", First>"):
            ranges_first = cp
            continue
        span = range(ranges_first, cp + 1) if f[1].endswith(", Last>") else [cp]
        for c in span:
            if f[3] != "0":
                combining[c] = int(f[3])
            if f[5] and not f[5].startswith("<"):
                decomposition[c] = code_points(f[5])
            if f[12]:
                upper[c] = int(f[12], 16)
    fold = {}
    for f in fields(os.path.join(ucd, "CaseFolding.txt")):
        if f[1] in ("C", "S"):  # simple folding: not F (full) nor T (Turkic)
            fold[int(f[0], 16)] = int(f[2], 16)
    breaks = {}
    for f in fields(os.path.join(ucd, "auxiliary/GraphemeBreakProperty.txt")):
        for c in code_points(f[0]):
            breaks[c] = BREAK_VALUES.index(f[1])
    for f in fields(os.path.join(ucd, "emoji/emoji-data.txt")):
        if f[1] == "Extended_Pictographic":
            for c in code_points(f[0]):
                breaks[c] = breaks.get(c, 0) | PICTOGRAPHIC
    return decomposition, combining, upper, fold, breaks


def full_decomposition(cp, decomposition, combining):
    """The canonical decomposition, applied again to its parts, in canonical order."""
    if cp not in decomposition:
        return [cp]
    parts = [p for d in decomposition[cp] for p in full_decomposition(d, decomposition, combining)]
    # A stable sort by class within each run of marks, as the program does.
    for i in range(1, len(parts)):
        j = i
        while j > 0 and combining.get(parts[j], 0) != 0 and \
                combining.get(parts[j - 1], 0) > combining.get(parts[j], 0):
            parts[j - 1], parts[j] = parts[j], parts[j - 1]
            j -= 1
    return parts


def rows(items, per_line):
    return "\n".join("    " + " ".join(items[i:i + per_line])
                     for i in range(0, len(items), per_line))


def generate(ucd):
    version = version_of(ucd)
    decomposition, combining, upper, fold, breaks = read_data(ucd)
    parts = []  # every full decomposition, one after another
    props = {}  # property record to its index
    record_of = []  # for each code point, the index of its record
    for cp in range(0x110000):
        start, length = 0, 0
        if cp in decomposition and cp not in HANGUL:
            d = full_decomposition(cp, decomposition, combining)
            start, length = len(parts), len(d)
            parts.extend(d)
        folded = fold.get(cp, cp)
        # The program folds text that is decomposed already, and does not
        # decompose it again: no folding may give a character that decomposes.
        if folded != cp and folded in decomposition and cp not in decomposition:
            sys.exit(f"U+{cp:04X} folds to U+{folded:04X}, which decomposes")
        record = (folded - cp, start, length, combining.get(cp, 0), breaks.get(cp, 0))
        record_of.append(props.setdefault(record, len(props)))
    blocks = {}  # the records of a block of code points to the block's number
    block_index = []
    size = 1 << BLOCK_BITS
    for first in range(0, 0x110000, size):
        block = tuple(record_of[first:first + size])
        block_index.append(blocks.setdefault(block, len(blocks)))
    if len(props) > 0xFFFF or len(blocks) > 0xFFFF or len(parts) > 0xFFFF:
        sys.exit("a table outgrew its 16-bit index")
    records = ["{%d, %d, %d, %d, 0x%02X}," % r for r in props]
    block_records = [("%d," % r) for block in blocks for r in block]
    uppers = ["{0x%04X, 0x%04X}," % (c, u) for c, u in sorted(upper.items())]
    return f"""// clang-format off
// Unicode Character Database {version}: made by tools/make_unicode_data.py, not edited by hand.
#include "unicode_data.h"

static_assert(props_block_bits == {BLOCK_BITS}, "the blocks the tables were made with");

const char unicode_version[] = "{version}";

const CharProps char_props[] = {{
{rows(records, 4)}
}};

const unsigned short char_blocks[] = {{
{rows(["%d," % b for b in block_index], 16)}
}};

const unsigned short char_block_props[] = {{
{rows(block_records, 16)}
}};

const char32_t decomposition_parts[] = {{
{rows(["0x%04X," % p for p in parts], 8)}
}};

const CaseMapping upper_mappings[] = {{
{rows(uppers, 4)}
}};

const std::span<const CaseMapping> upper_mapping_table = upper_mappings;
// clang-format on
"""


def committed_version(path):
    with open(path, encoding="utf-8") as f:
        m = re.search(r"Database (\d+\.\d+\.\d+):", f.read(200))
    return m.group(1) if m else None


def check(path, ucd):
    made_from, data = committed_version(path), version_of(ucd)
    if made_from != data:
        print(f"{os.path.basename(path)} is made from Unicode {made_from}, the data in {ucd} is {data}")
        return 1
    with open(path, encoding="utf-8") as f:
        same = f.read() == generate(ucd)
    print(f"{os.path.basename(path)} is {'' if same else 'NOT '}what the generator makes "
          f"from Unicode {data}")
    return 0 if same else 1


def main(args):
    ucd = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unicode")
    if len(args) >= 2 and args[0] == "--ucd":
        ucd, args = args[1], args[2:]
    if len(args) == 2 and args[0] == "--check":
        return check(args[1], ucd)
    if args:
        sys.exit(__doc__)
    sys.stdout.write(generate(ucd))
    return 0


sys.exit(main(sys.argv[1:]))
