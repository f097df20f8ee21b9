#pragma once
// What the faces of the console share: the picture being drawn and the
// cursor. Only console*.cpp include this.
#include "console.h"

struct Screen {
    char cell[CONSOLE_ROWS][CONSOLE_COLS + 1]; // a zero ends each row, for console_line
    bool drawn[CONSOLE_ROWS]
              [CONSOLE_COLS]; // written since the face opened; nothing else is ever sent
    bool cleared;             // clrscr since the last flush
    int col, row;             // 1-based; col is CONSOLE_COLS + 1 past the last column
};
extern Screen screen;

// The real terminal, in console_terminal.cpp.
void terminal_open(int in_fd, int out_fd);
void terminal_close();
void terminal_flush();
int terminal_kbhit();
int terminal_getch();
