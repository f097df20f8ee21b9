#include "search.h"
#include "fixture.h"
#include "upcase.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

void use_locale(const std::string &name)
{
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr) << name;
    upcase_init();
}

// Where locales were found before the Latin-1 one was taken.
std::string locale_path_before;

// The Latin-1 locale for this process, or why there is none.
std::string use_latin1()
{
    const Locale &latin1 = latin1_locale();
    if (!latin1.missing.empty())
        return latin1.missing;
    const char *path = std::getenv("LOCPATH");
    locale_path_before = path != nullptr ? path : "";
    if (!latin1.path.empty())
        setenv("LOCPATH", latin1.path.c_str(), 1);
    use_locale(latin1.name);
    return "";
}

void leave_latin1()
{
    if (locale_path_before.empty())
        unsetenv("LOCPATH");
    else
        setenv("LOCPATH", locale_path_before.c_str(), 1);
    use_locale("C");
}

struct Case {
    std::string in;
    std::string out;
};

// The characters of the text as the search counts them.
std::size_t characters(std::string_view text)
{
    std::u32string units = upcase_units(text);
    std::size_t count = 0;
    for (std::size_t i = 0; i < units.size(); i = character_end(units, i))
        ++count;
    return count;
}

// Names are UTF-8 text in the C locale as much as in a UTF-8 one.
TEST(Upcase, UnicodeCapitalsInCAndUtf8)
{
    const Case cases[] = {
        {"walk.fli", "WALK.FLI"},
        {"a-z{}~09", "A-Z{}~09"},
        {"caf\xC3\xA9.fli", "CAF\xC3\x89.FLI"},   // e acute
        {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"}, // alpha beta
        {"\xC5\x82\xC3\xB8", "\xC5\x81\xC3\x98"}, // l stroke, o slash
        {"\xC3\xA4rger", "\xC3\x84RGER"},
        {"stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F"
         "E"},                            // sharp s has no capital of its own
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // euro sign
        // The form is kept: a decomposed o umlaut stays decomposed.
        {"gro\xCC\x88sse", "GRO\xCC\x88SSE"},
        // Bytes that are not UTF-8 stay as they are, and what follows them is still mapped.
        {"\x82.fli", "\x82.FLI"},
        {"a\xC3", "A\xC3"},
        {"\xC0\xAF"
         "a",
         "\xC0\xAF"
         "A"}, // overlong slash
        {"\xED\xA0\x80"
         "b",
         "\xED\xA0\x80"
         "B"}, // surrogate
        {"\xF4\x90\x80\x80"
         "c",
         "\xF4\x90\x80\x80"
         "C"}, // past Unicode
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        use_locale(locale);
        for (const Case &c : cases)
            EXPECT_EQ(upcase(c.in), c.out) << locale << " " << c.in;
    }
    use_locale("C");
}

// UTF-8 of each length at its first and last code point, and just past
// them: each byte of what is not UTF-8 a character of its own. Alone (so
// the text ends with it) and between letters; and given back as it came.
TEST(Upcase, EveryLengthOfUtf8AtItsLimits)
{
    struct Limit {
        const char *what;
        std::string bytes;
        std::u32string units;
    };
    auto raw = [](std::string_view bytes) {
        std::u32string units;
        for (char b : bytes)
            units += 0xDC00 + static_cast<unsigned char>(b);
        return units;
    };
    const Limit limits[] = {
        {"last of one byte", "\x7F", U"\x7F"},
        {"a lone continuation byte", "\x80", raw("\x80")},
        {"first of two", "\xC2\x80", U"\x80"},
        {"last of two", "\xDF\xBF", U"\u07FF"},
        {"last of one in two", "\xC1\xBF", raw("\xC1\xBF")},
        {"first of three", "\xE0\xA0\x80", U"\u0800"},
        {"last of two in three", "\xE0\x9F\xBF", raw("\xE0\x9F\xBF")},
        {"before the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
        {"a surrogate", "\xED\xA0\x80", raw("\xED\xA0\x80")},
        {"after the surrogates", "\xEE\x80\x80", U"\uE000"},
        {"last of three", "\xEF\xBF\xBF", U"\uFFFF"},
        {"first of four", "\xF0\x90\x80\x80", U"\U00010000"},
        {"last of three in four", "\xF0\x8F\xBF\xBF", raw("\xF0\x8F\xBF\xBF")},
        {"the last private use character", "\xF4\x8F\xBF\xBD", U"\U0010FFFD"},
        {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"past the last", "\xF4\x90\x80\x80", raw("\xF4\x90\x80\x80")},
        {"a lead byte of nothing", "\xF5\x80\x80\x80", raw("\xF5\x80\x80\x80")},
        {"four bytes cut short", "\xF4\x8F\xBF", raw("\xF4\x8F\xBF")},
    };
    const std::string eth = "\xC3\xB0";
    auto code_points = [](std::u32string units) {
        for (char32_t &u : units)
            u &= ~unit_continues;
        return units;
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        use_locale(locale);
        for (const Limit &l : limits) {
            SCOPED_TRACE(std::string(locale) + ", " + l.what);
            // The text ends where its view does, whatever byte stands next.
            std::string followed = l.bytes + "\xBF";
            std::string_view alone(followed.data(), l.bytes.size());
            EXPECT_EQ(code_points(upcase_units(alone)), l.units);
            EXPECT_EQ(code_points(upcase_units(eth + l.bytes + eth)),
                      U"\u00F0" + l.units + U"\u00F0");
            EXPECT_EQ(upcase(l.bytes), l.bytes);
        }
    }
    use_locale("C");
}

TEST(Upcase, TheLocalesOwnMappingInASingleByteLocale)
{
    if (std::string why = use_latin1(); !why.empty())
        GTEST_SKIP() << why;
    const Case cases[] = {
        {"walk.fli", "WALK.FLI"},         {"\xE0t.fli", "\xC0T.FLI"}, // a grave
        {"\xE4rger", "\xC4RGER"},                                     // a umlaut
        {"\xC3\xA9", "\xC3\xA9"},         // UTF-8 bytes are two Latin-1 capitals here
        {"\xA0\xFF\xDF", "\xA0\xFF\xDF"}, // no-break space; y umlaut and sharp s have no capital
    };
    for (const Case &c : cases)
        EXPECT_EQ(upcase(c.in), c.out) << c.in;
    leave_latin1();
}

TEST(Upcase, AUnitIsACharacterAsAUserReadsIt)
{
    const std::string o_umlaut = "\xC3\xB6", o_and_diaeresis = "o\xCC\x88";
    for (const char *locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        use_locale(locale);
        EXPECT_EQ(characters("\xC3\xA9x"), 2u);
        EXPECT_TRUE(wildcard_match(upcase_units("CAF?.FLI"), upcase_units("caf\xC3\xA9.fli")));
        EXPECT_FALSE(wildcard_match(upcase_units("CAF??.FLI"), upcase_units("caf\xC3\xA9.fli")));
        // Either Unicode form, either case: the same units, one for the letter.
        EXPECT_EQ(upcase_units("gr" + o_umlaut + "sse"),
                  upcase_units("GR" + o_and_diaeresis + "SSE"));
        EXPECT_EQ(characters(o_and_diaeresis), 1u);
        EXPECT_NE(upcase_units(o_and_diaeresis), upcase_units("o"));
        // Every case form of a letter: capital and small sharp s, the Greek
        // small sigma and its final form; but not the two letters SS.
        EXPECT_EQ(upcase_units("\xE1\xBA\x9E"), upcase_units("\xC3\x9F"));
        EXPECT_NE(upcase_units("SS"), upcase_units("\xC3\x9F"));
        EXPECT_EQ(upcase_units("\xCF\x83"), upcase_units("\xCF\x82"));
        // A decomposed Hangul syllable is one character too.
        EXPECT_EQ(upcase_units("\xEA\xB0\x81"),
                  upcase_units("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"));
        EXPECT_EQ(characters("\xEA\xB0\x81"), 1u);
        // Marks in either order give one character.
        EXPECT_EQ(upcase_units("a\xCC\x81\xCC\xA3"), upcase_units("a\xCC\xA3\xCC\x81"));
        // A byte that is not UTF-8 is itself only.
        EXPECT_NE(upcase_units("\xE9"), upcase_units("\xC3\xA9"));
        EXPECT_EQ(characters("\xE9t\xE9"), 3u);
    }
    if (std::string why = use_latin1(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(characters("\xC3\xA9x"), 3u);
    EXPECT_EQ(upcase_units("\xE0t"), upcase_units("\xC0T"));
    leave_latin1();
}

// Letters are compared by Unicode's simple case folding, after the text is
// decomposed: not by the full folding (sharp s is not SS), nor the Turkic one.
TEST(Upcase, SimpleCaseFoldingLetterByLetter)
{
    struct Pair {
        const char *a;
        const char *b;
        bool same;
    };
    const Pair pairs[] = {
        {"I", "i", true},
        {"i", "\xC4\xB1", false},               // dotless i
        {"I", "\xC4\xB1", false},               //
        {"\xC4\xB0", "i\xCC\x87", true},        // capital I with dot, and i with a dot above
        {"\xC4\xB0", "i", false},               //
        {"\xC3\x9F", "\xE1\xBA\x9E", true},     // small and capital sharp s
        {"\xC3\x9F", "ss", false},              //
        {"\xEF\xAC\x81", "fi", false},          // the fi ligature
        {"\xCF\x83", "\xCF\x82", true},         // sigma and final sigma
        {"\xCE\xA3", "\xCF\x82", true},         //
        {"\xE1\x8E\xA0", "\xEA\xAD\xB0", true}, // Cherokee a, capital and small
        {"\xE1\xB2\x90", "\xE1\x83\x90", true}, // Georgian an, Mtavruli and Mkhedruli
        {"\xE2\x84\xAA", "k", true},            // Kelvin sign
        {"\xE2\x84\xAB", "\xC3\xA5", true},     // Angstrom sign
        // Alpha with ypogegrammeni: its capital, its decomposed form, but not alpha iota.
        {"\xE1\xBE\xB3", "\xE1\xBE\xBC", true},
        {"\xE1\xBE\xB3", "\xCE\xB1\xCD\x85", true},
        {"\xE1\xBE\xB3", "\xCE\xB1\xCE\xB9", false},
        {"\xEA\xB0\x81", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8",
         true}, // a Hangul syllable and its jamo
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        use_locale(locale);
        for (const Pair &p : pairs)
            EXPECT_EQ(upcase_units(p.a) == upcase_units(p.b), p.same)
                << locale << " " << p.a << " " << p.b;
    }
    use_locale("C");
}

// One character as a reader sees it, however many code points it takes.
TEST(Upcase, CharactersAreUnicodesExtendedGraphemeClusters)
{
    struct Count {
        const char *text;
        std::size_t characters;
    };
    const Count counts[] = {
        {"\xE1\xBE\xB3", 1}, // alpha with ypogegrammeni
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         1},                                                     // a family: emoji joined by ZWJ
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},                 // a flag: two regional indicators
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9", 2}, // and a third alone
        // a flag, one indicator alone, a letter, a flag
        {"\xF0\x9F\x87\xA6\xF0\x9F\x87\xA7\xF0\x9F\x87\xA8"
         "a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
         4},
        {"\xEF\xBD\xB6\xEF\xBE\x9E", 1}, // halfwidth ka, voiced mark
        {"\xE0\xB8\x81\xE0\xB8\xB3", 1}, // Thai ko, sara am
        {"a\xE2\x80\x8C", 1},            // a, zero width non-joiner
        {"a\r\nb", 3},                   // CR LF is one
        {"\xE9\xCC\x81", 2}, // a mark after a byte that is not UTF-8 is a character of its own
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        use_locale(locale);
        for (const Count &c : counts)
            EXPECT_EQ(characters(c.text), c.characters) << locale << " " << c.text;
    }
    use_locale("C");
}

TEST(Wildcard, StarAndQuestionMark)
{
    struct Match {
        std::u32string pattern;
        std::u32string name;
        bool fits;
    };
    const Match cases[] = {
        {U"WALK.FL*", U"WALK.FLI", true},
        {U"WALK.FL*", U"WALK.FL", true},
        {U"WALK.FL*", U"WALK.FLAC", true},
        {U"WALK.FL*", U"WALK.FL.BAK", true}, // a star runs over dots
        {U"WALK.FL*", U"XWALK.FLI", false},
        {U"*.FLI", U".FLI", true}, // hidden names too
        {U"*", U"", true},
        {U"?", U"", false},
        {U"A?.FLI", U"AB.FLI", true},
        {U"A?.FLI", U"A.FLI", false},
        {U"A?.FLI", U"ABC.FLI", false},
        {U"*A*B", U"XAYAB", true},
        {U"*A*B", U"XAYABC", false},
        {U"A*", U"*A", false},
        {U"*AAAB", U"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAC",
         false},
    };
    for (const Match &m : cases)
        EXPECT_EQ(wildcard_match(m.pattern, m.name), m.fits);
}

} // namespace
