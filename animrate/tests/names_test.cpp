// Which files a name or pattern finds, run by the built program in the C,
// C.UTF-8 and a Latin-1 locale: exactly those whose names differ from it
// only in letter case, as a user of the locale reads them, in either
// Unicode form. Each case runs in every locale whose character set can
// write its names.
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The texts are UTF-8, as in this source. files are created first, args go to the program in this
// order, and lines is the whole expected output, so a file found by mistake fails the case just as
// a missing one does.
struct Case {
    const char *what;
    Lines files;
    Lines args;
    Lines lines; // after the banner
};

// In UTF-8 its second byte, A0, is also the second byte of à (C3 A0), so a match on part of a
// character would show.
const std::string no_break_space = "\xC2\xA0";
// The composed ö is the bytes C3 B6 and shares none with this form (6F CC 88), so comparing bytes
// cannot match the two.
const std::string o_and_diaeresis = "o\xCC\x88"; // as names copied from a Mac store it

// No case gives /S, hence speed 0 throughout. Errors are expected ahead of the "Setting" lines,
// even when the argument that finds nothing comes last. The array must stay above registered,
// which reads it during static initialization.
const Case cases[] = {
    {"a capital with a ring finds its small letter only",
     {"Ã.fli", "Å.fli", "à.fli", "å.fli"},
     {"Å.fli"},
     {"Setting Å.fli to speed 0", "Setting å.fli to speed 0"}},
    {"a small letter with a grave finds its capital",
     {"Àt.fli", "àt.fli", "at.fli", no_break_space + "t.fli"},
     {"àt.fli"},
     {"Setting Àt.fli to speed 0", "Setting àt.fli to speed 0"}},
    {"a plain letter finds no other",
     {"Àt.fli", "àt.fli", "at.fli", no_break_space + "t.fli"},
     {"AT.FLI"},
     {"Setting at.fli to speed 0"}},
    {"a name that finds nothing is shown upper cased",
     {"arger.fli"},
     {"ärger.fli"},
     {"ERROR: No Input File[s] Matching \"ÄRGER.FLI\" found."}},
    {"a question mark stands for one accented letter",
     {"é.fli", "e.fli", "ée.fli"},
     {"?.fli", "??.fli"},
     {"Setting e.fli to speed 0", "Setting é.fli to speed 0", "Setting ée.fli to speed 0"}},
    {"bytes that are not UTF-8 are one character each, as a four-byte character is one",
     {"\x80\x90\x80\x80.fli", "\xF0\x90\x80\x80.fli"},
     {"?.fli", "????.fli"},
     {"Setting \xF0\x90\x80\x80.fli to speed 0", "Setting \x80\x90\x80\x80.fli to speed 0"}},
    {"a decomposed name is found as typed and shown as stored",
     {"Gr" + o_and_diaeresis + "sse.flc"},
     {"grösse.flc", "gr?sse.flc", "gr??sse.flc"},
     {"ERROR: No Input File[s] Matching \"GR??SSE.FLC\" found.",
      "Setting Gr" + o_and_diaeresis + "sse.flc to speed 0",
      "Setting Gr" + o_and_diaeresis + "sse.flc to speed 0"}},
    {"a decomposed argument finds the composed name",
     {"grösse.flc", "grosse.flc"},
     {"GR" + o_and_diaeresis + "SSE.FL?"},
     {"Setting grösse.flc to speed 0"}},
    {"a dotless i is not an i, nor an i a dotless one",
     {"i.fli", "I.fli", "ı.fli"},
     {"i.fli", "ı.fli"},
     {"Setting I.fli to speed 0", "Setting i.fli to speed 0", "Setting ı.fli to speed 0"}},
    {"alpha with ypogegrammeni is one letter, not alpha and iota",
     {"ᾳ.fli", "αι.fli", "ᾼx.fli"},
     {"αι.fli", "?.fli", "ᾳ?.fli"},
     {"Setting αι.fli to speed 0", "Setting ᾳ.fli to speed 0", "Setting ᾼx.fli to speed 0"}},
    {"a question mark stands for a character of several code points",
     {"👨‍👩‍👧.fli", "🇩🇪.fli", "ｶﾞ.fli", "กำ.fli", "a\u200C.fli", "ab.fli"},
     {"?.fli"},
     {"Setting a\u200C.fli to speed 0", "Setting กำ.fli to speed 0", "Setting ｶﾞ.fli to speed 0",
      "Setting 🇩🇪.fli to speed 0", "Setting 👨‍👩‍👧.fli to speed 0"}},
    {"a pattern never cuts a character in two",
     {"กำ.fli", "กข.fli", "ｶﾞ.fli", "ｶｷ.fli", "🇩🇪.fli"},
     {"ก*.fli", "ｶ*.fli", "🇩*.fli"},
     {"ERROR: No Input File[s] Matching \"🇩*.FLI\" found.", "Setting กข.fli to speed 0",
      "Setting ｶｷ.fli to speed 0"}},
    {"an accented L is not the L of the extension, in either form",
     {"x.flĺ", "x.fl\u0301i"},
     {"x.FĹI", "x.FL\u0301I"},
     {"ERROR: Don't know how to handle file \"X.FĹI\".",
      "ERROR: Don't know how to handle file \"X.FL\u0301I\"."}},
};

// The text in Latin-1, false when it has a character that Latin-1 lacks.
bool to_latin1(const std::string &utf8, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            // The lead byte gives the top two bits and the next byte the low six: é is C3 A9, so
            // C0 | 29 = E9. The ++i consumes that second byte.
            out += static_cast<char>(((b & 0x03) << 6) | (utf8[++i] & 0x3F));
        } else {
            // Characters from U+0100 up end here, as do combining marks (lead byte CC) and stray
            // bytes such as 80.
            return false;
        }
    }
    return true;
}

bool to_latin1(const Lines &utf8, Lines &out)
{
    // Sized beforehand because the loop fills by index. After a failure the list is only partly
    // converted and must not be used.
    out.assign(utf8.size(), "");
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (!to_latin1(utf8[i], out[i]))
            return false;
    return true;
}

void finds_exactly_its_names(const Case &c, const std::string &locale)
{
    Launch launch;
    launch.locale = locale;
    if (locale == "Latin-1") {
        // GTEST_SKIP returns from this function, so a system without the locale is left before any
        // directory is made or program run.
        const Locale &latin1 = latin1_locale();
        if (!latin1.missing.empty())
            GTEST_SKIP() << latin1.missing;
        launch.locale = latin1.name;
        launch.locale_path = latin1.path;
    }
    TempDir tmp;
    for (const std::string &name : c.files)
        write_file(tmp / name, flic());
    Result r = run_animrate(tmp.path, c.args, launch);
    EXPECT_EQ(r.status, 0);
    // Compared as ordered bytes: a name shown in the other Unicode form or in another order fails.
    EXPECT_EQ(body_lines(r.out), c.lines);
}

// Runs during static initialization, so that the tests exist before main starts them. The value
// itself carries nothing.
const bool registered = [] {
    for (const Case &c : cases) {
        // c may be captured by reference because cases lives as long as the program; locale points
        // to a literal.
        for (const char *locale : {"C", "C.UTF-8"})
            register_test("Names", test_name(c.what) + "/" + test_name(locale), __FILE__, __LINE__,
                          [&c, locale] { finds_exactly_its_names(c, locale); });
        // A copy local to this turn of the loop, so the lambda below must capture it by value.
        Case latin1{c.what, {}, {}, {}};
        // One character outside Latin-1 in any of the three lists drops the case for that locale.
        if (to_latin1(c.files, latin1.files) && to_latin1(c.args, latin1.args) &&
            to_latin1(c.lines, latin1.lines))
            register_test("Names", test_name(c.what) + "/Latin_1", __FILE__, __LINE__,
                          [latin1] { finds_exactly_its_names(latin1, "Latin-1"); });
    }
    return true;
}();

} // namespace
