// Standard output as ANIMRATE writes to it: one message a line, names shown
// safely on a terminal, and nothing more once the output has gone away.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

struct Report {
    std::FILE *out = stdout;
    bool terminal = false; // names are shown with their control characters as "?"
};

// Writes one line, unless writing to out has already failed: a reader that
// went away (ANIMRATE ... | head) must not stop the updates.
void say(Report &report, const std::string &line);

// A name, path or argument as it may be shown. On a terminal every control
// character (C0, DEL and, in a UTF-8 locale, C1) becomes "?", so that a name
// cannot move the cursor, recolour the screen or forge a line; elsewhere the
// bytes stay as they are.
std::string shown(const Report &report, std::string_view text);
