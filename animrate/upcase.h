// Upper-casing of names and patterns, so that the search ignores letter case.
// Names are UTF-8 text, whatever the locale, unless the locale's character
// set is single-byte and not ASCII (Latin-1, say): there each byte is one
// character, upper-cased by the locale's own mapping. UTF-8 text is compared
// in one normal form (canonical decomposition), cut into characters as a
// reader sees them (extended grapheme clusters), each code point of them
// case-folded by Unicode's simple case folding; a byte that is not part of
// valid UTF-8 is itself and nothing else.
#pragma once

#include <string>
#include <string_view>

// Chooses how names are read from the current locale (call after setlocale).
void upcase_init();

// True when the locale's character set is UTF-8.
bool locale_is_utf8();

// Marks a unit that continues the character of the unit before it.
constexpr char32_t unit_continues = 0x80000000;

// The text as units of comparison: a character as a user reads it (a letter
// with its accents) is the units of its code points, every one after the
// first marked with unit_continues. Two texts that differ only in letter
// case or in the Unicode form of their characters give the same units. A
// byte that is not part of valid UTF-8 becomes 0xDC00 + byte, which no
// character gives. In a single-byte locale a unit is a byte, upper-cased.
std::u32string upcase_units(std::string_view text);

// The units up to the start of the next character, from a start of one.
inline std::size_t character_end(std::u32string_view units, std::size_t i)
{
    while (++i < units.size() && (units[i] & unit_continues) != 0) {
    }
    return i;
}

// Appends the code point as UTF-8; a unit of a byte that is not UTF-8 as that byte.
void encode_utf8(char32_t cp, std::string &out);

// The text upper-cased, as bytes again, in the form in which it was given.
std::string upcase(std::string_view text);
