#pragma once
// The text screen that cellrun draws on: 80 columns by 25 rows, addressed by
// 1-based (column, row) with (1, 1) at the top left.
//
// Drawing goes into a grid; console_flush() hands the picture drawn so far
// to the face that is open:
// - the real terminal (standard input and output; escape sequences only when
//   standard output is a terminal, plain text otherwise);
// - memory, where tests read the grid back and script the keys.
//
// Output at the cursor moves it along the row and never wraps: what falls
// past column 80 is dropped until the next gotoxy. A "\n" in the text moves
// to column 1 of the next row (on row 25 it stays on row 25: nothing
// scrolls), a "\r" to column 1; any other byte outside printable ASCII is
// shown as "?", so that one byte is always one cell.

inline constexpr int CONSOLE_COLS = 80;
inline constexpr int CONSOLE_ROWS = 25;

void console_open_terminal();              // real face; restores the terminal on every way out
void console_open_memory(char fill = ' '); // memory face: grid filled with `fill`, no keys waiting
void console_close(); // end of the run: restore the terminal, a line end after the picture

void gotoxy(int col, int row); // a position off the screen leaves the cursor where it is
void cputs(const char *text);  // writes at the cursor and moves it along; no line end
void clrscr();                 // every cell blank, the cursor at (1, 1)
int kbhit();                   // 1 when a key is waiting; the key is not taken
int getch();                   // takes one key, waiting for it; -1 when none can come
void console_flush();          // the picture drawn so far reaches the face

// The real face on other descriptors than standard input and output, for
// tests and benchmarks.
void console_open_terminal_fds(int in_fd, int out_fd);

// Memory face only (console_line reads the grid of either face).
const char *console_line(int row); // the 80 characters of screen row 1 to 25; "" off the screen
void console_push_key(int key);    // a key that is waiting from now on
