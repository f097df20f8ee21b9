#include "dosfs.h"
#include "upcase.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

void use_locale(const char *name)
{
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
    upcase_init();
}

struct Case {
    std::string in;
    std::string out;
};

TEST(Upcase, Cp437TableOutsideAUtf8Locale)
{
    use_locale("C");
    EXPECT_FALSE(upcase_uses_locale());
    const Case cases[] = {
        {"walk.fli", "WALK.FLI"},
        {"a-z{}~09", "A-Z{}~09"},
        {"\x82\x88\x89\x8A", "EEEE"},
        {"\x83\x85\xA0", "AAA"},
        {"\x8B\x8C\x8D\xA1", "IIII"},
        {"\x93\x95\xA2", "OOO"},
        {"\x96\x97\xA3", "UUU"},
        {"\x98", "Y"},
        {"\x81\x84\x86\x87\x91\x94\xA4", "\x9A\x8E\x8F\x80\x92\x99\xA5"},
        // Capitals and signs of the table stay, and so does everything past A5.
        {"\x80\x8E\x9A\x9B\xA5", "\x80\x8E\x9A\x9B\xA5"},
        {"\xA6\xC3\xA9\xFF", "\xA6\xC3\xA9\xFF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(upcase(c.in), c.out) << c.in;
}

TEST(Upcase, ThroughTheLocaleInUtf8)
{
    use_locale("C.UTF-8");
    EXPECT_TRUE(upcase_uses_locale());
    const Case cases[] = {
        {"walk.fli", "WALK.FLI"},
        {"caf\xC3\xA9.fli", "CAF\xC3\x89.FLI"},   // e acute
        {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"}, // alpha beta
        {"\xC5\x82\xC3\xB8", "\xC5\x81\xC3\x98"}, // l stroke, o slash
        {"stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F"
         "E"},                            // sharp s has no capital of its own
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // euro sign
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
    for (const Case &c : cases)
        EXPECT_EQ(upcase(c.in), c.out) << c.in;
    use_locale("C");
}

TEST(Upcase, UnitsAreCharactersInUtf8AndBytesOtherwise)
{
    use_locale("C.UTF-8");
    EXPECT_EQ(upcase_units("\xC3\xA9x"), std::u32string(U"\u00C9X"));
    EXPECT_TRUE(wildcard_match(U"CAF?.FLI", upcase_units("caf\xC3\xA9.fli")));
    use_locale("C");
    EXPECT_EQ(upcase_units("\xC3\xA9x").size(), 3u);
    EXPECT_FALSE(wildcard_match(U"CAF?.FLI", upcase_units("caf\xC3\xA9.fli")));
    EXPECT_TRUE(wildcard_match(U"CAF??.FLI", upcase_units("caf\xC3\xA9.fli")));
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
