// The real terminal. A first cut: plain text on every kind of output.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console_screen.h"

static int in_fd = 0, out_fd = 1;

void terminal_open(int in, int out)
{
    in_fd = in;
    out_fd = out;
}

void terminal_close() {}

static void write_all(const char *buf, size_t len)
{
    while (len > 0) {
        ssize_t n = write(out_fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        buf += n;
        len -= (size_t)n;
    }
}

void terminal_flush()
{
    char buf[CONSOLE_ROWS * (CONSOLE_COLS + 1) + 1];
    size_t len = 0;
    for (int r = 0; r < CONSOLE_ROWS; r++) {
        int n = CONSOLE_COLS;
        while (n > 0 && screen.cell[r][n - 1] == ' ')
            n--;
        memcpy(buf + len, screen.cell[r], (size_t)n);
        len += (size_t)n;
        buf[len++] = '\n';
    }
    buf[len++] = '\n';
    write_all(buf, len);
}

int terminal_kbhit()
{
    int n = 0;
    return ioctl(in_fd, FIONREAD, &n) == 0 && n > 0;
}

int terminal_getch()
{
    unsigned char c;
    for (;;) {
        ssize_t n = read(in_fd, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}
