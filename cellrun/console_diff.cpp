#include "console_diff.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

void shown_forget(Shown *shown)
{
    memset(shown->known, 0, sizeof shown->known);
    shown->row = 0;
    shown->col = 0;
    shown_fit(shown, CONSOLE_ROWS, CONSOLE_COLS);
}

void shown_fit(Shown *shown, int rows, int cols)
{
    shown->rows = rows < CONSOLE_ROWS ? rows : CONSOLE_ROWS;
    shown->cols = cols < CONSOLE_COLS ? cols : CONSOLE_COLS;
}

enum { SEQ_MAX = 32 };

namespace {

// CSI row;col H, shortened where the terminal allows it.
size_t cursor_to(int row, int col, char out[SEQ_MAX])
{
    if (row == 1 && col == 1)
        return (size_t)snprintf(out, SEQ_MAX, "\x1b[H");
    if (col == 1)
        return (size_t)snprintf(out, SEQ_MAX, "\x1b[%dH", row);
    return (size_t)snprintf(out, SEQ_MAX, "\x1b[%d;%dH", row, col);
}

bool needs_sending(const Screen *screen, const Shown *shown, int r, int c)
{
    return screen->drawn[r][c] && (!shown->known[r][c] || shown->cell[r][c] != screen->cell[r][c]);
}

// Gets the terminal's cursor to (row, col), 1-based, the shortest way: on
// the same row by rewriting the few cells it already shows up to there, or
// by a move forward; elsewhere by addressing the cell.
size_t move_to(const Screen *screen, Shown *shown, int row, int col, char *out)
{
    if (shown->row == row && shown->col == col)
        return 0;
    char move[SEQ_MAX];
    size_t cost = cursor_to(row, col, move);
    if (shown->row == row && shown->col < col) {
        int gap = col - shown->col;
        bool all_known = true;
        for (int c = shown->col; c < col; c++)
            all_known = all_known && shown->known[row - 1][c - 1];
        char forward[SEQ_MAX];
        size_t forward_cost = gap == 1 ? (size_t)snprintf(forward, SEQ_MAX, "\x1b[C")
                                       : (size_t)snprintf(forward, SEQ_MAX, "\x1b[%dC", gap);
        if (all_known && (size_t)gap <= cost && (size_t)gap <= forward_cost) {
            memcpy(out, &screen->cell[row - 1][shown->col - 1], (size_t)gap);
            shown->col = col;
            return (size_t)gap;
        }
        if (forward_cost < cost) {
            memcpy(move, forward, forward_cost);
            cost = forward_cost;
        }
    }
    memcpy(out, move, cost);
    shown->row = row;
    shown->col = col;
    return cost;
}

void shown_blank(Shown *shown)
{
    for (int r = 0; r < CONSOLE_ROWS; r++)
        memset(shown->cell[r], ' ', CONSOLE_COLS);
    memset(shown->known, 1, sizeof shown->known);
}

// Decimal digits without the C library's formatting, which a signal
// handler must not call.
size_t put_number(int n, char *out)
{
    char digits[12];
    size_t len = 0;
    do {
        digits[len++] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (size_t i = 0; i < len; i++)
        out[i] = digits[len - 1 - i];
    return len;
}

// CSI row H, the cursor to column 1 of `row`.
size_t to_row(int row, char *out)
{
    size_t len = 0;
    out[len++] = '\x1b';
    out[len++] = '[';
    len += put_number(row, out + len);
    out[len++] = 'H';
    return len;
}

} // namespace

size_t shown_clear(Shown *shown, char *out)
{
    static const char CLEAR[] = "\x1b[H\x1b[2J";
    memcpy(out, CLEAR, sizeof CLEAR - 1);
    shown_blank(shown);
    shown->row = 1;
    shown->col = 1;
    return sizeof CLEAR - 1;
}

size_t shown_scroll_away(Shown *shown, int rows, char *out)
{
    size_t len = to_row(rows, out);
    memset(out + len, '\n', (size_t)rows);
    len += (size_t)rows;
    shown_blank(shown);
    shown->row = 0; // at the bottom row, which may lie below the picture
    shown->col = 0;
    return len;
}

size_t picture_diff(const Screen *screen, Shown *shown, char *out)
{
    size_t len = 0;
    if (screen->cleared)
        len += shown_clear(shown, out);
    for (int r = 0; r < shown->rows; r++) {
        for (int c = 0; c < shown->cols; c++) {
            if (!needs_sending(screen, shown, r, c))
                continue;
            len += move_to(screen, shown, r + 1, c + 1, out + len);
            out[len++] = screen->cell[r][c];
            shown->cell[r][c] = screen->cell[r][c];
            shown->known[r][c] = true;
            shown->col++;
            // After the last column terminals differ on where the cursor
            // is, and on the terminal's own last column the next character
            // would wrap.
            if (shown->col > shown->cols)
                shown->row = 0;
        }
    }
    return len;
}

namespace {

bool eight_blanks(const char *p)
{
    uint64_t eight;
    memcpy(&eight, p, sizeof eight);
    return eight == 0x2020202020202020u;
}

// The length of a row without its trailing blanks, eight at a time where
// all eight are blank.
int trimmed_length(const char *row)
{
    int n = CONSOLE_COLS;
    while (n >= 8 && eight_blanks(row + n - 8))
        n -= 8;
    while (n > 0 && row[n - 1] == ' ')
        n--;
    return n;
}

} // namespace

size_t picture_text(const Screen *screen, char *out)
{
    size_t len = 0;
    for (int r = 0; r < CONSOLE_ROWS; r++) {
        int n = trimmed_length(screen->cell[r]);
        memcpy(out + len, screen->cell[r], (size_t)n);
        len += (size_t)n;
        out[len++] = '\n';
    }
    out[len++] = '\n';
    return len;
}

size_t picture_leave(int rows, char *out)
{
    static const char SHOW[] = "\x1b[?25h";
    size_t len = to_row(rows < CONSOLE_ROWS ? rows : CONSOLE_ROWS, out);
    if (rows < CONSOLE_ROWS)
        out[len++] = '\n';
    memcpy(out + len, SHOW, sizeof SHOW - 1);
    return len + sizeof SHOW - 1;
}
