#include "console_diff.h"

#include <cstdio>
#include <cstring>

void shown_forget(Shown *shown)
{
    memset(shown->known, 0, sizeof shown->known);
    shown->row = 0;
    shown->col = 0;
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

} // namespace

size_t shown_clear(Shown *shown, char *out)
{
    static const char CLEAR[] = "\x1b[H\x1b[2J";
    memcpy(out, CLEAR, sizeof CLEAR - 1);
    for (int r = 0; r < CONSOLE_ROWS; r++)
        memset(shown->cell[r], ' ', CONSOLE_COLS);
    memset(shown->known, 1, sizeof shown->known);
    shown->row = 1;
    shown->col = 1;
    return sizeof CLEAR - 1;
}

size_t picture_diff(const Screen *screen, Shown *shown, char *out)
{
    size_t len = 0;
    if (screen->cleared)
        len += shown_clear(shown, out);
    for (int r = 0; r < CONSOLE_ROWS; r++) {
        for (int c = 0; c < CONSOLE_COLS; c++) {
            if (!needs_sending(screen, shown, r, c))
                continue;
            len += move_to(screen, shown, r + 1, c + 1, out + len);
            out[len++] = screen->cell[r][c];
            shown->cell[r][c] = screen->cell[r][c];
            shown->known[r][c] = true;
            shown->col++;
            // After the last column terminals differ on where the cursor is.
            if (shown->col > CONSOLE_COLS)
                shown->row = 0;
        }
    }
    return len;
}

size_t picture_text(const Screen *screen, char *out)
{
    size_t len = 0;
    for (int r = 0; r < CONSOLE_ROWS; r++) {
        int n = CONSOLE_COLS;
        while (n > 0 && screen->cell[r][n - 1] == ' ')
            n--;
        memcpy(out + len, screen->cell[r], (size_t)n);
        len += (size_t)n;
        out[len++] = '\n';
    }
    out[len++] = '\n';
    return len;
}
