// The built program's standard output: names with control characters on a
// terminal and elsewhere.
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The output after the banner.
std::string body(const std::string &out)
{
    std::size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i)
        at = out.find('\n', at) + 1;
    return at == std::string::npos ? "" : out.substr(at);
}

std::string joined(const Lines &lines)
{
    // The last line gets its newline too, as the program ends its output with one.
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// Whole texts are compared here, not lists of lines, because one of the names contains a newline
// that would split its line in two.
TEST(Output, ControlCharactersInNamesAreShownAsQuestionMarksOnATerminalOnly)
{
    // The initial letters a to i fix the listing order, and so the indexes used further down. The
    // literal for e is split because \x would otherwise take the digits 31 into the escape.
    const Lines names = {"a\x1b[2Jclear.fli",
                         "b\nSetting forged.fli",
                         "c\x7f.fli",
                         "d\t.fli",
                         "e\xc2\x9b"
                         "31m.fli",
                         "f\xc3\xa9.fli",
                         "g\xc2\x80.fli",
                         "h\xc2\x9f.fli",
                         "i\xc2\xa0.fli"};
    // The last argument has no dot and finds nothing, which brings control characters into an
    // error line as well, upper cased and with .FL* added.
    const Lines args = {"/S3", "*.fli", "no\x1b]0;title\x07"};
    const Lines raw = {
        "ERROR: No Input File[s] Matching \"NO\x1b]0;TITLE\x07.FL*\" found.",
        "Setting a\x1b[2Jclear.fli to speed 3",
        "Setting b\nSetting forged.fli to speed 3",
        "Setting c\x7f.fli to speed 3",
        "Setting d\t.fli to speed 3",
        "Setting e\xc2\x9b"
        "31m.fli to speed 3",
        "Setting f\xc3\xa9.fli to speed 3",
        "Setting g\xc2\x80.fli to speed 3",
        "Setting h\xc2\x9f.fli to speed 3",
        "Setting i\xc2\xa0.fli to speed 3",
    };
    // One question mark replaces one character, not one byte: C2 9B becomes a single "?".
    Lines safe = {
        "ERROR: No Input File[s] Matching \"NO?]0;TITLE?.FL*\" found.",
        "Setting a?[2Jclear.fli to speed 3",
        "Setting b?Setting forged.fli to speed 3",
        "Setting c?.fli to speed 3",
        "Setting d?.fli to speed 3",
        "Setting e?31m.fli to speed 3", // C1 (here CSI) in UTF-8
        "Setting f\xc3\xa9.fli to speed 3",
        "Setting g?.fli to speed 3", // the first C1 control and the last
        "Setting h?.fli to speed 3",
        "Setting i\xc2\xa0.fli to speed 3", // the first character past them
    };
    // Outside UTF-8 the bytes C2 80 to C2 9F are two characters of the code
    // page, no control.
    Lines safe_single_byte = safe;
    for (std::size_t i : {5, 7, 8})
        safe_single_byte[i] = raw[i];

    // shown refers to the lists above, which outlive the loop.
    struct Where {
        const char *locale;
        bool terminal;
        const Lines &shown;
    };
    const Where cases[] = {
        {"C.UTF-8", true, safe},
        {"C", true, safe_single_byte},
        {"C.UTF-8", false, raw},
        {"C", false, raw},
    };
    for (const Where &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.terminal ? " on a terminal" : " into a file"));
        TempDir tmp;
        for (const std::string &name : names)
            write_file(tmp / name, flic());
        // Output that is not a terminal keeps the stored bytes in both locales, so that a name
        // read back from it still fits its file.
        Result r = c.terminal ? run_animrate_on_terminal(tmp.path, args, c.locale)
                              : run_animrate(tmp.path, args, c.locale);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(body(r.out), joined(c.shown));
    }
}

} // namespace
