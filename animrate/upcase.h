// Upper-casing of names and patterns, so that the search ignores letter case.
// ASCII letters always map a-z to A-Z. Codes from 128 up go through the
// locale when its character set is UTF-8 (one character at a time), and
// otherwise through the built-in code page 437 table.
#pragma once

#include <string>
#include <string_view>

// Chooses the mapping from the current locale (call after setlocale).
void upcase_init();

// True when codes from 128 up are mapped through a UTF-8 locale.
bool upcase_uses_locale();

// The text cut into characters and upper-cased, one unit per character.
// A byte that is not part of valid UTF-8 becomes 0xDC00 + byte, which no
// valid character decodes to, so it stays itself and is written back as it was.
// Under the code page 437 table every byte is one unit.
std::u32string upcase_units(std::string_view text);

// The text upper-cased, as bytes again.
std::string upcase(std::string_view text);
