#pragma once
// The bytes that bring a terminal from what it shows to the picture drawn:
// only what changed, with as few cursor moves as it takes. Pure: no
// platform calls, so tests and benchmarks can drive it directly.
#include <cstddef>

#include "console_screen.h"

// What the terminal is known to show.
struct Shown {
    char cell[CONSOLE_ROWS][CONSOLE_COLS];
    bool known[CONSOLE_ROWS][CONSOLE_COLS]; // false: the terminal may show anything there
    int col, row;                           // its cursor, 1-based; row 0 when not known
    int rows, cols;                         // the part of the picture it has room for
};

// Room enough for the worst picture: every cell on its own cursor move,
// after a cursor hide and a clear.
inline constexpr size_t PICTURE_MAX = 32 + CONSOLE_ROWS * CONSOLE_COLS * 9;
// Room for the line feeds that scroll the tallest terminal's text away.
inline constexpr size_t SCROLL_AWAY_MAX = 16 + 65535;
inline constexpr size_t PICTURE_LEAVE_MAX = 32;

// The cursor would flicker over the picture while it is drawn.
inline constexpr char CURSOR_HIDE[] = "\x1b[?25l";

void shown_forget(Shown *shown); // the next picture goes whole, to a terminal of 80 by 25
// From now on only what a terminal of `rows` by `cols` has room for is
// sent: no row past its last, and nothing that would wrap a line.
void shown_fit(Shown *shown, int rows, int cols);
// Writes into out the bytes that clear the terminal, notes it in `shown`
// and gives the length.
size_t shown_clear(Shown *shown, char *out);
// Writes into out the bytes that move all the text of a terminal of `rows`
// rows up into its scrollback, as lines scrolling off the top go there: a
// line feed for each row, from the bottom row. Notes in `shown` that the
// terminal is blank and gives the length.
size_t shown_scroll_away(Shown *shown, int rows, char *out);
// Writes into out the bytes for the picture in `screen` (a clear first when
// it was cleared), updates `shown` to match and gives the length.
size_t picture_diff(const Screen *screen, Shown *shown, char *out);
// The picture as plain text: its 25 lines without trailing blanks, then an
// empty line.
size_t picture_text(const Screen *screen, char *out);
// Writes into out the way out on a terminal of `rows` rows and gives the
// length: the cursor shown again at column 1 of the line below the
// picture. With 25 rows or more that is row 25, which every picture leaves
// blank, and no line end is written, which would scroll the header away.
// With fewer, the terminal has no such row: a line feed from its bottom
// row scrolls the view by one line, so the prompt stands below the last
// row shown. Safe in a signal handler.
size_t picture_leave(int rows, char *out);
