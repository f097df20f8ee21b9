#include "dosfs.h"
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
        EXPECT_EQ(upcase_units("\xC3\xA9x").size(), 2u);
        EXPECT_TRUE(wildcard_match(upcase_units("CAF?.FLI"), upcase_units("caf\xC3\xA9.fli")));
        EXPECT_FALSE(wildcard_match(upcase_units("CAF??.FLI"), upcase_units("caf\xC3\xA9.fli")));
        // Either Unicode form, either case: the same units, one for the letter.
        EXPECT_EQ(upcase_units("gr" + o_umlaut + "sse"),
                  upcase_units("GR" + o_and_diaeresis + "SSE"));
        EXPECT_EQ(upcase_units(o_and_diaeresis).size(), 1u);
        EXPECT_NE(upcase_units(o_and_diaeresis), upcase_units("o"));
        // Every case form of a letter: capital and small sharp s, the Greek
        // small sigma and its final form; but not the two letters SS.
        EXPECT_EQ(upcase_units("\xE1\xBA\x9E"), upcase_units("\xC3\x9F"));
        EXPECT_NE(upcase_units("SS"), upcase_units("\xC3\x9F"));
        EXPECT_EQ(upcase_units("\xCF\x83"), upcase_units("\xCF\x82"));
        // A decomposed Hangul syllable is one character too.
        EXPECT_EQ(upcase_units("\xEA\xB0\x81"),
                  upcase_units("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"));
        EXPECT_EQ(upcase_units("\xEA\xB0\x81").size(), 1u);
        // Marks in either order give one character.
        EXPECT_EQ(upcase_units("a\xCC\x81\xCC\xA3"), upcase_units("a\xCC\xA3\xCC\x81"));
        // A byte that is not UTF-8 is itself only.
        EXPECT_NE(upcase_units("\xE9"), upcase_units("\xC3\xA9"));
        EXPECT_EQ(upcase_units("\xE9t\xE9").size(), 3u);
    }
    if (std::string why = use_latin1(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(upcase_units("\xC3\xA9x").size(), 3u);
    EXPECT_EQ(upcase_units("\xE0t"), upcase_units("\xC0T"));
    leave_latin1();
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
