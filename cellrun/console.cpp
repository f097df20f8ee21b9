// The screen grid and the cursor, shared by both faces, and the memory face.
#include "console.h"

#include <cstdlib>
#include <cstring>

#include "console_terminal.h"
#include "console_testing.h"

namespace {

Screen screen;

enum Face { FACE_MEMORY, FACE_TERMINAL };
Face face = FACE_MEMORY;

// Keys pushed by tests on the memory face, oldest first.
enum { MAX_KEYS = 256 };
int keys[MAX_KEYS];
int key_head, key_count;

void (*watcher)();

void reset_screen(char fill)
{
    for (int r = 0; r < CONSOLE_ROWS; r++) {
        memset(screen.cell[r], fill, CONSOLE_COLS);
        screen.cell[r][CONSOLE_COLS] = '\0';
    }
    memset(screen.drawn, 0, sizeof screen.drawn);
    screen.cleared = false;
    screen.col = 1;
    screen.row = 1;
    key_head = key_count = 0;
}

} // namespace

void console_open_memory(char fill)
{
    if (face == FACE_TERMINAL)
        terminal_close();
    face = FACE_MEMORY;
    reset_screen(fill);
    watcher = nullptr;
}

void console_open_terminal()
{
    console_open_terminal_fds(0, 1, getenv("TERM"));
}

void console_open_terminal_fds(int in_fd, int out_fd, const char *term)
{
    if (face == FACE_TERMINAL)
        terminal_close();
    reset_screen(' ');
    face = FACE_TERMINAL;
    terminal_open(in_fd, out_fd, term);
}

void console_close()
{
    if (face == FACE_TERMINAL)
        terminal_close();
    face = FACE_MEMORY;
}

void gotoxy(int col, int row)
{
    if (col < 1 || col > CONSOLE_COLS || row < 1 || row > CONSOLE_ROWS)
        return;
    screen.col = col;
    screen.row = row;
}

namespace {

void put_char(char c)
{
    if (c == '\n') { // a line end: the start of the next row, never a scroll
        screen.col = 1;
        if (screen.row < CONSOLE_ROWS)
            screen.row++;
        return;
    }
    if (c == '\r') {
        screen.col = 1;
        return;
    }
    if (screen.col > CONSOLE_COLS)
        return; // past the last column: dropped until the next gotoxy
    // One byte must stay one cell on the terminal: no control codes, no
    // half of a multi-byte character.
    if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7e)
        c = '?';
    screen.cell[screen.row - 1][screen.col - 1] = c;
    screen.drawn[screen.row - 1][screen.col - 1] = true;
    screen.col++;
}

} // namespace

namespace {

// How many of the first `room` characters of p, up to its end, are
// printable in a row. Text is nearly always printable to its end: that is
// looked at first, over the whole length, without stopping at each byte.
int printable_run(const char *p, int room)
{
    int len = (int)strnlen(p, (size_t)room);
    int outside = 0;
    for (int i = 0; i < len; i++)
        outside |= (unsigned char)(p[i] - 0x20) > 0x7e - 0x20;
    if (!outside)
        return len;
    int n = 0;
    while (p[n] >= 0x20 && p[n] <= 0x7e)
        n++;
    return n;
}

} // namespace

void cputs(const char *text)
{
    const char *p = text;
    while (*p) {
        // A run of printable characters that fits the row goes in at once.
        int n = printable_run(p, CONSOLE_COLS + 1 - screen.col);
        memcpy(&screen.cell[screen.row - 1][screen.col - 1], p, (size_t)n);
        memset(&screen.drawn[screen.row - 1][screen.col - 1], 1, (size_t)n);
        screen.col += n;
        p += n;
        if (*p)
            put_char(*p++);
    }
}

void clrscr()
{
    for (int r = 0; r < CONSOLE_ROWS; r++)
        memset(screen.cell[r], ' ', CONSOLE_COLS);
    // The whole screen is known now: blank.
    memset(screen.drawn, 1, sizeof screen.drawn);
    screen.cleared = true;
    screen.col = 1;
    screen.row = 1;
}

void console_flush()
{
    if (face == FACE_TERMINAL)
        terminal_flush(&screen);
    screen.cleared = false;
    if (watcher)
        watcher();
}

int kbhit()
{
    if (face == FACE_TERMINAL)
        return terminal_kbhit();
    return key_count > 0;
}

int getch()
{
    if (face == FACE_TERMINAL) {
        int key = terminal_getch(&screen); // which shows the picture first
        screen.cleared = false;
        return key;
    }
    if (key_count == 0)
        return -1; // nothing could ever arrive in memory
    int key = keys[key_head];
    key_head = (key_head + 1) % MAX_KEYS;
    key_count--;
    return key;
}

void console_push_key(int key)
{
    if (face != FACE_MEMORY || key_count == MAX_KEYS)
        return;
    keys[(key_head + key_count) % MAX_KEYS] = key;
    key_count++;
}

const char *console_line(int row)
{
    if (row < 1 || row > CONSOLE_ROWS)
        return "";
    return screen.cell[row - 1];
}

void console_watch(void (*watch)())
{
    watcher = watch;
}

void console_picture(Screen *out)
{
    *out = screen;
}
