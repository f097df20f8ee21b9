/*
 * Makes a string printable on one line: well-formed UTF-8 passes through unchanged, while control
 * characters and bytes that form no character become visible escapes.
 */
#include "shown.h"

#include <cstdio>

namespace {

// The length of the UTF-8 character at `s`, or 0 when it is none: a lead
// byte and its continuations, shortest form, no surrogate, at most U+10FFFF.
int utf8_length(const unsigned char *s)
{
    int n = s[0] < 0x80                   ? 1
            : s[0] >= 0xC2 && s[0] < 0xE0 ? 2
            : s[0] >= 0xE0 && s[0] < 0xF0 ? 3
            : s[0] >= 0xF0 && s[0] < 0xF5 ? 4
                                          : 0;
    // The mask keeps the lead byte's payload: for n = 3 it is 0x0F, so 0xE2 gives 2.
    unsigned code = n == 1 ? s[0] : s[0] & (0x7F >> n);
    for (int k = 1; k < n; k++) {
        // The terminating zero fails this test too, so a character cut short is never read past
        // the text's end.
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (s[k] & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
        return 0;
    return n;
}

} // namespace

std::string shown_text(const char *text)
{
    std::string shown;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        int n = utf8_length(s);
        bool upper_control = n == 2 && s[0] == 0xC2 && s[1] < 0xA0;
        char escaped[8];
        if (n == 1 && (*s < 0x20 || *s == 0x7F)) {
            // Flipping bit 6 gives caret notation: 0x1B becomes ^[ and 0x7F becomes ^?.
            std::snprintf(escaped, sizeof escaped, "^%c", *s ^ 0x40);
            shown += escaped;
        } else if (n == 0 || upper_control) {
            for (int k = 0; k < (n ? n : 1); k++) {
                std::snprintf(escaped, sizeof escaped, "\\x%02X", s[k]);
                shown += escaped;
            }
        } else {
            shown.append(reinterpret_cast<const char *>(s), static_cast<size_t>(n));
        }
        // After a bad byte only that byte is skipped, so the next may start a character.
        s += n ? n : 1;
    }
    return shown;
}
