// Exact screens of kiir on the memory face. The face starts filled with '#',
// so whatever kiir never writes still shows as '#'.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console_testing.h"
#include "display.h"
#include "lattice.h"
#include "random.h"

namespace {

// Takes exactly CONSOLE_COLS characters by count. Offsets into the result are 0-based, so screen
// column c is index c - 1, whereas at() takes the 1-based column.
std::string line(int row)
{
    return std::string(console_line(row), CONSOLE_COLS);
}

// The character at 1-based screen column `col` of screen row `row`.
char at(int col, int row)
{
    return console_line(row)[col - 1];
}

// Resets the lattice and the generator, so a picture depends only on what the test sets
// afterwards, and refills the face. HeaderFieldWidth relies on the refill between cases: "Result
// at T=1000" has 16 characters and the next header, for -5, only 15, so a stale '0' would
// otherwise remain in column 16.
void fresh()
{
    lattice_reset();
    random_reset();
    console_open_memory('#');
}

TEST(Kiir, HeaderFieldWidth)
{
    struct Case {
        int16_t t;
        const char *text;
    };
    const Case cases[] = {
        {0, "Result at T=  0"},       {7, "Result at T=  7"},     {42, "Result at T= 42"},
        {170, "Result at T=170"},     {1000, "Result at T=1000"}, {-5, "Result at T= -5"},
        {32767, "Result at T=32767"},
    };
    for (const Case &c : cases) {
        fresh();
        kiir(c.t);
        std::string want = c.text;
        // The rest of the row must still be '#': kiir writes the header without blanking what
        // follows it. Three is a minimum width, so 7 gets two blanks while 1000 and 32767 widen
        // the text.
        want += std::string(CONSOLE_COLS - want.size(), '#');
        EXPECT_EQ(line(1), want);
    }
}

TEST(Kiir, EveryLatticeLineIs77CharactersAndColumns78To80StayUnwritten)
{
    fresh();
    fill(0.5f);
    kiir(3);
    for (int row = 2; row <= 25; row++) {
        std::string l = line(row);
        // The first '#' at index 77 proves that every column before it was written: a margin of 2
        // plus 25 cells of 3 characters.
        EXPECT_EQ(l.find('#'), 77u) << "row " << row;
        EXPECT_EQ(l.substr(77), "###") << "row " << row;
        EXPECT_EQ(l.substr(0, 2), "  ") << "row " << row;
    }
}

TEST(Kiir, CountGlyphBoundaries)
{
    struct Case {
        int16_t count;
        char glyph;
    };
    const Case cases[] = {
        {-32768, '.'}, {-1, '.'},  {0, '.'},   {1, '+'},   {10, '+'},  {11, 'o'},  {50, 'o'},
        {51, 'X'},     {100, 'X'}, {101, '*'}, {200, '*'}, {201, '@'}, {300, '@'}, {301, '3'},
        {400, '3'},    {401, '4'}, {500, '4'}, {501, '5'}, {600, '5'}, {601, '6'}, {32767, '6'},
    };
    fresh();
    int n = 0;
    for (const Case &c : cases) {
        field[n / cols][n % cols][COUNT] = c.count;
        n++;
    }
    kiir(0);
    n = 0;
    for (const Case &c : cases) {
        int i = n / cols, j = n % cols;
        // Cell (i, j) has its glyph at column 3j + 3 of row 2i + 2. The count 51 is case 7, so it
        // sits in cell (0, 7), at column 24 of row 2.
        EXPECT_EQ(at(3 * j + 3, 2 * i + 2), c.glyph) << "count " << c.count;
        n++;
    }
}

// The glyphs come from a table by tens of the count: every 16-bit count,
// 300 to a picture, against the rows of the manual page.
TEST(Kiir, GlyphOfEveryCount)
{
    struct Row {
        int32_t from;
        char glyph;
    };
    const Row rows_of_page[] = {{1, '+'},   {11, 'o'},  {51, 'X'},  {101, '*'}, {201, '@'},
                                {301, '3'}, {401, '4'}, {501, '5'}, {601, '6'}};
    fresh();
    // The counter is 32 bits wide because the last step goes past INT16_MAX. The last picture
    // starts at 32632, and its cells beyond 32767 are clamped to that value.
    for (int32_t first = INT16_MIN; first <= INT16_MAX; first += rows * cols) {
        for (int n = 0; n < rows * cols; n++)
            field[n / cols][n % cols][COUNT] = (int16_t)std::min(first + n, (int32_t)INT16_MAX);
        kiir(0);
        for (int n = 0; n < rows * cols; n++) {
            int32_t count = field[n / cols][n % cols][COUNT];
            char want = '.';
            // The last row whose lower bound is reached wins, so the table must stay ascending:
            // 250 passes 1, 11, 51, 101 and 201 and ends at '@'. Counts below 1 keep the '.'.
            for (const Row &r : rows_of_page)
                want = count >= r.from ? r.glyph : want;
            int i = n / cols, j = n % cols;
            ASSERT_EQ(at(3 * j + 3, 2 * i + 2), want) << "count " << count;
        }
    }
}

TEST(Kiir, HorizontalLinkGlyphs)
{
    fresh();
    const int i = 4, row = 2 * i + 2;
    field[i][0][RIGHT] = 1;
    field[i][1][LEFT] = 1;  // both
    field[i][2][LEFT] = 1;  // the neighbour's left only
    field[i][2][RIGHT] = 1; // the cell's right only
    field[i][0][LEFT] = 1;  // off the lattice: never shown
    field[i][23][RIGHT] = 1;
    field[i][24][RIGHT] = 1; // off the lattice: never shown
    kiir(0);
    struct Case {
        int j;
        const char *glyph;
    };
    const Case cases[] = {{0, "=="}, {1, "<-"}, {2, "->"}, {3, "  "}, {23, "->"}, {24, "  "}};
    // The two link characters follow the glyph of cell j, at indexes 3j + 3 and 3j + 4. They
    // combine RIGHT of cell j with LEFT of cell j + 1, which is why LEFT set on cell 2 appears
    // under j = 1.
    for (const Case &c : cases)
        EXPECT_EQ(line(row).substr(3 * c.j + 3, 2), c.glyph) << "column " << c.j;
    EXPECT_EQ(line(row).substr(0, 2), "  ");
}

TEST(Kiir, VerticalLinkGlyphs)
{
    fresh();
    const int i = 10, row = 2 * i + 3;
    field[i][0][DOWN] = 1;
    field[i + 1][0][UP] = 1; // both
    field[i][1][DOWN] = 1;   // down only
    field[i + 1][2][UP] = 1; // up only
    for (int j = 0; j < cols; j++) {
        field[11][j][DOWN] = 1; // off the lattice
        field[0][j][UP] = 1;    // off the lattice
    }
    kiir(0);
    struct Case {
        int j;
        char glyph;
    };
    const Case cases[] = {{0, 'H'}, {1, 'v'}, {2, '^'}, {3, ' '}};
    for (const Case &c : cases)
        EXPECT_EQ(at(3 * c.j + 3, row), c.glyph) << "column " << c.j;
    // Row 25 lies below the last lattice row, 11, so a DOWN link there must leave it blank.
    EXPECT_EQ(line(25), std::string(77, ' ') + "###");
    EXPECT_EQ(line(3).substr(0, 77), std::string(77, ' '));
}

TEST(Kiir, AllLinksSet)
{
    fresh();
    fill(1.0f);
    kiir(0);
    std::string cells = "  ", links = "  ";
    for (int j = 0; j < 24; j++)
        cells += "+==";
    cells += "+  ";
    for (int j = 0; j < 25; j++)
        links += "H  ";
    // Both expected strings are 77 characters long; the last row has no neighbour below, so its
    // link line is blank.
    for (int i = 0; i < rows; i++) {
        EXPECT_EQ(line(2 * i + 2).substr(0, 77), cells) << "row " << i;
        EXPECT_EQ(line(2 * i + 3).substr(0, 77), i < rows - 1 ? links : std::string(77, ' '));
    }
}

TEST(Kiir, FirstCellsLineOfTheDefaultStart)
{
    fresh();
    fill(0.5f);
    kiir(0);
    // Depends on the generator state set by fresh(): a change in the number or order of draws in
    // fill can alter these glyphs.
    EXPECT_EQ(line(2).substr(0, 9), "  +==+  +");
}

} // namespace
