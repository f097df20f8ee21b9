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

// Room enough for the worst picture: every cell on its own cursor move.
inline constexpr size_t PICTURE_MAX = 16 + CONSOLE_ROWS * CONSOLE_COLS * 9;

void shown_forget(Shown *shown); // the next picture goes whole
// Writes into out the bytes for the picture in `screen`, updates `shown`
// to match and gives the length.
size_t picture_diff(const Screen *screen, Shown *shown, char *out);
// The cursor at the start of a line of its own below every drawn row; out
// holds at least 32 bytes.
size_t picture_leave(const Screen *screen, char *out);
// The picture as plain text: its 25 lines without trailing blanks, then an
// empty line.
size_t picture_text(const Screen *screen, char *out);
