// The cut into characters against Unicode's own test data: every line of
// GraphemeBreakTest.txt, of the version the tables were made from (a copy
// of it is kept beside this test), cut exactly where it says, both by the
// rules alone and through the whole comparison form of a name; and the
// manual page names that version.
#include "clusters.h"
#include "upcase.h"

#include <clocale>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <gtest/gtest.h>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the test data: its code points, and before each whether a
// character begins there.
struct BreakCase {
    int line;
    std::u32string text;
    std::vector<bool> begins;
};

std::vector<BreakCase> read_cases(const std::string &path, std::string &version)
{
    std::ifstream in(path);
    std::vector<BreakCase> cases;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (number == 1 && line.rfind("# GraphemeBreakTest-", 0) == 0)
            version = line.substr(20, line.find(".txt") - 20);
        std::istringstream words(line.substr(0, line.find('#')));
        BreakCase c{number, {}, {}};
        bool begins = false;
        for (std::string w; words >> w;) {
            if (w == "\xC3\xB7") // division sign: a break
                begins = true;
            else if (w == "\xC3\x97") // multiplication sign: none
                begins = false;
            else {
                c.text += static_cast<char32_t>(std::stoul(w, nullptr, 16));
                c.begins.push_back(begins);
            }
        }
        if (!c.text.empty())
            cases.push_back(c);
    }
    return cases;
}

const std::vector<BreakCase> &cases()
{
    static std::string version;
    static const std::vector<BreakCase> all = read_cases(GRAPHEME_BREAK_TEST, version);
    static bool checked = false;
    if (!checked) {
        checked = true;
        EXPECT_EQ(version, unicode_version)
            << "the test data must be of the version the tables were made from";
    }
    return all;
}

std::string utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text)
        encode_utf8(c, out);
    return out;
}

std::size_t characters(const std::u32string &units)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < units.size(); i = character_end(units, i))
        ++count;
    return count;
}

TEST(GraphemeBreakTest, EveryLineIsCutWhereItSays)
{
    ASSERT_GT(cases().size(), 500u) << GRAPHEME_BREAK_TEST;
    for (const BreakCase &c : cases()) {
        ClusterCut cut;
        for (std::size_t i = 0; i < c.text.size(); ++i)
            EXPECT_EQ(begins_cluster(cut, props_of(c.text[i]).cluster_break), c.begins[i])
                << "line " << c.line << ", code point " << i + 1;
    }
}

// A name decomposed and case-folded has the characters of the line, each
// the same units as on its own.
TEST(GraphemeBreakTest, ANameHasTheCharactersOfTheLine)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    upcase_init();
    for (const BreakCase &c : cases()) {
        std::u32string joined;
        std::size_t count = 0;
        for (std::size_t i = 0; i < c.text.size(); ++count) {
            std::size_t end = i + 1;
            while (end < c.text.size() && !c.begins[end])
                ++end;
            joined += upcase_units(utf8(c.text.substr(i, end - i)));
            i = end;
        }
        std::u32string units = upcase_units(utf8(c.text));
        EXPECT_EQ(characters(units), count) << "line " << c.line;
        EXPECT_EQ(units, joined) << "line " << c.line;
    }
    std::setlocale(LC_ALL, "C");
    upcase_init();
}

// One character of every kind the rules tell apart, and the runs that leave
// state behind them (a regional indicator waiting for its pair, an emoji
// that a joiner continues, a Hangul syllable's jamo).
struct Piece {
    const char *what;
    std::u32string text;
};

const Piece kinds[] = {
    {"ASCII letter", U"a"},
    {"other letter", U"\u00F0"},
    {"top code point", U"\U0010FFFD"},
    {"CR", U"\r"},
    {"LF", U"\n"},
    {"control", U"\u0001"},
    {"byte that is not UTF-8", U"\xDCE9"}, // its unit; a surrogate's properties are a control's
    {"mark", U"\u0300"},
    {"non-joiner", U"\u200C"},
    {"joiner", U"\u200D"},
    {"regional indicator", U"\U0001F1E6"},
    {"prepend", U"\u0600"},
    {"spacing mark", U"\u0903"},
    {"jamo L", U"\u1100"},
    {"jamo V", U"\u1161"},
    {"jamo T", U"\u11A8"},
    {"syllable LV", U"\uAC00"},
    {"syllable LVT", U"\uAC01"},
    {"emoji", U"\U0001F600"},
    {"pictograph that is no emoji by default", U"\u00A9"},
};

const Piece runs[] = {
    {"three regional indicators", U"\U0001F1E6\U0001F1E7\U0001F1E8"},
    {"emoji and mark", U"\U0001F600\u0300"},
    {"emoji and joiner", U"\U0001F600\u200D"},
    {"emoji, mark and joiner", U"\U0001F600\u0300\u200D"},
    {"two regional indicators", U"\U0001F1E6\U0001F1E7"},
    {"jamo V and T", U"\u1161\u11A8"},
};

std::vector<Piece> all_of(std::initializer_list<std::span<const Piece>> lists)
{
    std::vector<Piece> all;
    for (std::span<const Piece> list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

std::vector<bool> rules_cut(std::u32string_view text)
{
    ClusterCut cut;
    std::vector<bool> begins;
    for (char32_t c : text)
        begins.push_back(begins_cluster(cut, props_of(c).cluster_break));
    return begins;
}

// Where a character begins, the text before it is forgotten: what follows
// is cut as if it stood alone, by the rules and in the comparison form,
// whatever kind of character began there and whatever state came before.
TEST(ClusterState, ACharacterThatBeginsForgetsTheTextBeforeIt)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    upcase_init();
    const std::vector<Piece> befores = all_of({kinds, runs}), afters = befores;
    for (const Piece &before : befores) {
        for (const Piece &kind : kinds) {
            for (const Piece &after : afters) {
                SCOPED_TRACE(std::string(before.what) + ", " + kind.what + ", " + after.what);
                std::u32string rest = kind.text + after.text;
                std::vector<bool> whole = rules_cut(before.text + rest);
                if (whole[before.text.size()]) {
                    std::vector<bool> apart = rules_cut(before.text), tail = rules_cut(rest);
                    apart.insert(apart.end(), tail.begin(), tail.end());
                    EXPECT_EQ(whole, apart);
                }
                std::u32string units = upcase_units(utf8(before.text + rest));
                std::u32string first = upcase_units(utf8(before.text));
                ASSERT_GT(units.size(), first.size());
                if ((units[first.size()] & unit_continues) == 0) {
                    EXPECT_EQ(units, first + upcase_units(utf8(rest)));
                }
            }
        }
    }
    std::setlocale(LC_ALL, "C");
    upcase_init();
}

// The manual page tells the version the names follow.
TEST(UnicodeVersion, TheManualPageNamesIt)
{
    std::ifstream in(ANIMRATE_MANUAL);
    ASSERT_TRUE(in) << ANIMRATE_MANUAL;
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t nl; (nl = page.find('\n')) != std::string::npos;)
        page[nl] = ' ';
    EXPECT_NE(page.find(std::string("those of Unicode ") + unicode_version), std::string::npos)
        << "ANIMRATE.1.scd should say the names follow Unicode " << unicode_version;
}

} // namespace
