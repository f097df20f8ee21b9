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
};

// Room enough for the worst picture: every cell on its own cursor move,
// after a cursor hide and a clear.
inline constexpr size_t PICTURE_MAX = 32 + CONSOLE_ROWS * CONSOLE_COLS * 9;

// The cursor would flicker over the picture while it is drawn.
inline constexpr char CURSOR_HIDE[] = "\x1b[?25l";
// The way out: the cursor shown again at column 1 of row 25, which every
// picture leaves blank, so the prompt starts there without a line end that
// would scroll the header off a terminal of 25 rows.
inline constexpr char PICTURE_LEAVE[] = "\x1b[25H\x1b[?25h";

void shown_forget(Shown *shown); // the next picture goes whole
// Writes into out the bytes that clear the terminal, notes it in `shown`
// and gives the length.
size_t shown_clear(Shown *shown, char *out);
// Writes into out the bytes for the picture in `screen` (a clear first when
// it was cleared), updates `shown` to match and gives the length.
size_t picture_diff(const Screen *screen, Shown *shown, char *out);
// The picture as plain text: its 25 lines without trailing blanks, then an
// empty line.
size_t picture_text(const Screen *screen, char *out);
