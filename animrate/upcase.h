// Upper-casing of names and patterns, so that the search ignores letter case.
// Names are UTF-8 text, whatever the locale, unless the locale's character
// set is single-byte and not ASCII (Latin-1, say): there each byte is one
// character, upper-cased by the locale's own mapping. UTF-8 text is compared
// in one normal form (canonical decomposition), upper-cased character by
// character; a byte that is not part of valid UTF-8 is itself and nothing else.
#pragma once

#include <string>
#include <string_view>

// Chooses how names are read from the current locale (call after setlocale).
void upcase_init();

// True when the locale's character set is UTF-8.
bool locale_is_utf8();

// The text as units of comparison, one unit per character as a user reads
// it (a letter with its accents is one): two texts that differ only in letter
// case or in the Unicode form of their characters give the same units. A
// byte that is not part of valid UTF-8 becomes 0xDC00 + byte, which no
// character gives.
std::u32string upcase_units(std::string_view text);

// The text upper-cased, as bytes again, in the form in which it was given.
std::string upcase(std::string_view text);
