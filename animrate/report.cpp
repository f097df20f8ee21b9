/*
 * Writes message lines and masks control characters in names for a terminal; say writes its text
 * unchanged, so names go through shown first.
 */
#include "report.h"

#include "upcase.h"

void say(Report &report, const std::string &line)
{
    // The stream's error flag stays set, so one failed write silences later lines.
    if (std::ferror(report.out))
        return;
    std::fputs(line.c_str(), report.out);
    std::fputc('\n', report.out);
}

std::string shown(const Report &report, std::string_view text)
{
    if (!report.terminal)
        return std::string(text);
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (b < 0x20 || b == 0x7F) {
            safe += '?';
        } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F && locale_is_utf8()) {
            // U+0080 to U+009F, the C1 controls, in UTF-8.
            safe += '?';
            // Skips the second byte too: C2 9B 41 gives "?A".
            ++i;
        } else {
            safe += static_cast<char>(b);
        }
    }
    return safe;
}
