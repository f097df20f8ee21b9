#include "display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "lattice.h"

namespace {

// The glyph of a count is that of the last row whose lowest count it
// reaches, the rows as the manual page tables them.
struct CountGlyph {
    int16_t from;
    char glyph;
};
constexpr CountGlyph COUNT_GLYPHS[] = {
    {INT16_MIN, '.'}, // 0 or less
    {1, '+'},         // 1 to 10
    {11, 'o'},        // 11 to 50
    {51, 'X'},        // 51 to 100
    {101, '*'},       // 101 to 200
    {201, '@'},       // 201 to 300
    {301, '3'},       // 301 to 400
    {401, '4'},       // 401 to 500
    {501, '5'},       // 501 to 600
    {601, '6'},       // 601 or more
};

// Every row starts one past a multiple of ten, so the glyph of a count
// held to 0 ... 601 is that of (count + 9) / 10, worked out once from the
// rows: a look-up in place of a compare for each row.
struct GlyphsByTens {
    char glyph[62];
};

constexpr GlyphsByTens glyphs_by_tens()
{
    GlyphsByTens t{};
    for (int k = 0; k < 62; k++) {
        int lowest = k == 0 ? 0 : 10 * k - 9; // the lowest count of the ten
        for (const CountGlyph &row : COUNT_GLYPHS)
            t.glyph[k] = lowest >= row.from ? row.glyph : t.glyph[k];
    }
    return t;
}

constexpr GlyphsByTens GLYPHS_BY_TENS = glyphs_by_tens();

char count_glyph(int16_t value)
{
    int32_t held = std::clamp<int32_t>(value, 0, 601);
    return GLYPHS_BY_TENS.glyph[(held + 9) / 10];
}

// Between cell (i, j) and its right-hand neighbour, by [its right link set]
// [the neighbour's left link set].
const char HORIZONTAL_GLYPHS[2][2][3] = {{"  ", "<-"}, {"->", "=="}};

// Between cell (i, j) and the cell below, by [its down link set][the lower
// cell's up link set].
const char VERTICAL_GLYPHS[2][2] = {{' ', '^'}, {'v', 'H'}};

const char *horizontal_glyph(int i, int j)
{
    return HORIZONTAL_GLYPHS[field[i][j][RIGHT] != 0][field[i][j + 1][LEFT] != 0];
}

char vertical_glyph(int i, int j)
{
    return VERTICAL_GLYPHS[field[i][j][DOWN] != 0][field[i + 1][j][UP] != 0];
}

// A lattice line: two blanks, then three characters a cell, the glyphs at
// the cell's first one or two; the rest stays blank.
struct LatticeLine {
    char text[2 + 3 * cols + 1];
};

LatticeLine blank_line()
{
    LatticeLine l;
    memset(l.text, ' ', sizeof l.text - 1);
    l.text[sizeof l.text - 1] = '\0';
    return l;
}

} // namespace

void kiir(int16_t iszer)
{
    char KAP[78];
    gotoxy(1, 1);
    snprintf(KAP, sizeof KAP, "Result at T=%3d", iszer);
    cputs(KAP);
    // What a line leaves blank is never written: blank from the start.
    LatticeLine cells = blank_line(), links = blank_line();
    for (int i = 0; i < rows; i++) {
        char *c = cells.text + 2;
        for (int j = 0; j < cols; j++)
            c[3 * j] = count_glyph(field[i][j][COUNT]);
        // The bound is the fixed 24 of a 25-column picture.
        for (int j = 0; j < cols - 1; j++)
            memcpy(c + 3 * j + 1, horizontal_glyph(i, j), 2);
        gotoxy(1, 2 * i + 2);
        cputs(cells.text);

        if (i < rows - 1)
            for (int j = 0; j < cols; j++)
                links.text[2 + 3 * j] = vertical_glyph(i, j);
        else
            links = blank_line();
        gotoxy(1, 2 * i + 3);
        cputs(links.text);
    }
}
