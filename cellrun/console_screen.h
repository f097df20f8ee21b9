#pragma once
// A picture as the console layer draws it: the grid, what of it was drawn,
// and the cursor.
#include "console_size.h"

struct Screen {
    char cell[CONSOLE_ROWS][CONSOLE_COLS + 1]; // a zero ends each row, for console_line
    bool drawn[CONSOLE_ROWS]
              [CONSOLE_COLS]; // written since the face opened; nothing else is ever sent
    bool cleared;             // clrscr since the last flush
    int col, row;             // 1-based; col is CONSOLE_COLS + 1 past the last column
};
