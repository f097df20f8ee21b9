#pragma once
// The text screen that cellrun draws on: 80 columns by 25 rows, addressed by
// 1-based (column, row) with (1, 1) at the top left.
//
// Drawing goes into a grid; console_flush() hands the picture drawn so far
// to the face that is open:
// - the real terminal (standard input and output). Where standard output
//   is a terminal that can move its cursor (TERM set to anything but
//   "dumb", or not set), escape sequences send only what changed: the first
//   picture starts on an empty screen, the earlier text up in the
//   scrollback, and a terminal smaller than the screen shows the part that
//   fits. Elsewhere each picture goes whole as plain text after the one
//   before: into a pipe or a file at once, on a dumb terminal paced and
//   ended by a key as on any other;
// - memory, where tests read the grid back and script the keys (the calls
//   for that are in console_testing.h).
//
// Output at the cursor moves it along the row and never wraps: what falls
// past column 80 is dropped until the next gotoxy. A "\n" in the text moves
// to column 1 of the next row (on row 25 it stays on row 25: nothing
// scrolls), a "\r" to column 1; any other byte outside printable ASCII is
// shown as "?", so that one byte is always one cell.

#include "console_size.h"

void console_open_terminal(); // real face; restores the terminal on every way out
// End of the run: the terminal restored and its cursor shown at column 1 of
// the line below the picture: row 25, which the picture leaves blank, with
// no line end written; on fewer rows the bottom row, after a line end that
// scrolls the view up by one. Plain text ends on its empty line and needs
// nothing more.
void console_close();

void gotoxy(int col, int row); // a position off the screen leaves the cursor where it is
void cputs(const char *text);  // writes at the cursor and moves it along; no line end
void clrscr();                 // every cell blank, the cursor at (1, 1)
// 1 when a key is waiting; the key is not taken. On a terminal it first lets
// the picture before stand for one display refresh, watching for the key
// meanwhile.
int kbhit();
int getch();          // takes one key, waiting for it; -1 when none can come
void console_flush(); // the picture drawn so far reaches the face
