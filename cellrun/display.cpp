#include "display.h"

#include <cstdio>

#include "console.h"
#include "lattice.h"

namespace {

char count_glyph(int16_t value)
{
    char g = '.';
    if (value > 0)
        g = '+';
    if (value > 10)
        g = 'o';
    if (value > 50)
        g = 'X';
    if (value > 100)
        g = '*';
    if (value > 200)
        g = '@';
    if (value > 300)
        g = '3';
    if (value > 400)
        g = '4';
    if (value > 500)
        g = '5';
    if (value > 600)
        g = '6';
    return g;
}

// Between cell (i, j) and its right-hand neighbour.
const char *horizontal_glyph(int i, int j)
{
    bool right = field[i][j][RIGHT] != 0;
    bool left = field[i][j + 1][LEFT] != 0;
    if (right && left)
        return "==";
    if (left)
        return "<-";
    if (right)
        return "->";
    return "  ";
}

// Between cell (i, j) and the cell below it.
char vertical_glyph(int i, int j)
{
    bool down = field[i][j][DOWN] != 0;
    bool up = field[i + 1][j][UP] != 0;
    if (down && up)
        return 'H';
    if (up)
        return '^';
    if (down)
        return 'v';
    return ' ';
}

} // namespace

void kiir(int16_t iszer)
{
    char KAP[78];
    gotoxy(1, 1);
    snprintf(KAP, sizeof KAP, "Result at T=%3d", iszer);
    cputs(KAP);
    for (int i = 0; i < rows; i++) {
        int k = 0;
        KAP[k++] = ' ';
        KAP[k++] = ' ';
        for (int j = 0; j < cols; j++) {
            KAP[k++] = count_glyph(field[i][j][COUNT]);
            // The bound is the fixed 24 of a 25-column picture.
            const char *h = j < 24 ? horizontal_glyph(i, j) : "  ";
            KAP[k++] = h[0];
            KAP[k++] = h[1];
        }
        KAP[k] = '\0';
        gotoxy(1, 2 * i + 2);
        cputs(KAP);

        k = 0;
        KAP[k++] = ' ';
        KAP[k++] = ' ';
        for (int j = 0; j < cols; j++) {
            KAP[k++] = i < rows - 1 ? vertical_glyph(i, j) : ' ';
            KAP[k++] = ' ';
            KAP[k++] = ' ';
        }
        KAP[k] = '\0';
        gotoxy(1, 2 * i + 3);
        cputs(KAP);
    }
}
