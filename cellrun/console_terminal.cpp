// The real terminal: its input mode, its size, one write a picture, and a
// picture at most every display refresh; plain text where the cursor
// cannot be moved. The signals that must not leave it changed are in
// console_signals.cpp.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console_diff.h"
#include "console_signals.h"
#include "console_terminal.h"

namespace {

// The face's state but for what the signal handlers touch, which is `tty`.
struct Terminal {
    bool out_tty = false;
    // The pictures go as plain text, one after another: into a pipe or a
    // file, and on a terminal that cannot move its cursor (TERM=dumb),
    // which would show the escape sequences or drop them and run the
    // picture together.
    bool plain_text = false;
    bool paced = false; // a picture went to the terminal: the next waits for the display
    Shown shown = {};   // all unknown; the first picture measures the terminal
    struct timespec last_picture = {}; // when the last picture was written, monotonic
    int write_error = 0;               // errno of the first failed write; 0 while all is well
    // A byte read only to see whether a key waits, where nothing else tells
    // (/dev/zero, say): the next key. -1 when none is held.
    int key_ahead = -1;
    bool input_ended = false; // such an input read to its end: it brings no key any more
};

Terminal t;
char picture[SCROLL_AWAY_MAX + PICTURE_MAX]; // the bytes of the picture being sent

// A display shows about 60 pictures a second; drawn faster, most are never
// seen. Rounded up: at least a sixtieth.
constexpr long PICTURE_INTERVAL_NS = (1000000000L + 59) / 60;

} // namespace

void terminal_open(int in, int out, const char *term)
{
    t = Terminal{};
    tty = Tty{};
    tty.in_fd = in;
    tty.out_fd = out;
    t.out_tty = isatty(out);
    t.plain_text = !t.out_tty || (term != nullptr && strcmp(term, "dumb") == 0);
    tty.own_mode = t.out_tty && isatty(in) && tcgetattr(in, &tty.saved_mode) == 0;
    // The run's mode is whole before any handler can put it back.
    if (tty.own_mode) {
        tty.run_mode = tty.saved_mode;
        tty.run_mode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        tty.run_mode.c_cc[VMIN] = 1;
        tty.run_mode.c_cc[VTIME] = 0;
    }
    catch_signals(t.out_tty);
    if (tty.own_mode)
        set_run_mode();
}

namespace {

// One picture, one write(2) as far as the kernel allows: the rest of a
// partial write follows at once.
void write_all(const char *buf, size_t len)
{
    while (len > 0 && t.write_error == 0) {
        ssize_t n = write(tty.out_fd, buf, len);
        if (n > 0) {
            buf += n;
            len -= (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p = {tty.out_fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            t.write_error = n < 0 ? errno : EIO;
        }
    }
}

// A size the terminal cannot tell is taken for the screen's own.
void read_size()
{
    struct winsize ws;
    bool known = ioctl(tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    tty.rows = known ? ws.ws_row : CONSOLE_ROWS;
    shown_fit(&t.shown, tty.rows, known ? ws.ws_col : CONSOLE_COLS);
}

size_t terminal_picture(const Screen *screen)
{
    size_t len = 0;
    if (!tty.cursor_hidden) {
        memcpy(picture, CURSOR_HIDE, sizeof CURSOR_HIDE - 1);
        len += sizeof CURSOR_HIDE - 1;
        tty.cursor_hidden = 1;
    }
    if (!tty.picture_sent || tty.repaint_whole) {
        tty.repaint_whole = 0; // first: a resize from now on calls for the next one
        read_size();
        // The first picture moves the earlier text up where the user can
        // scroll back to it. After a resize the terminal holds the picture
        // re-wrapped, after a stop what ran meanwhile: cleared, then whole.
        if (!tty.picture_sent)
            len += shown_scroll_away(&t.shown, tty.rows, picture + len);
        else if (!screen->cleared)
            len += shown_clear(&t.shown, picture + len);
    }
    return len + picture_diff(screen, &t.shown, picture + len);
}

} // namespace

void terminal_flush(const Screen *screen)
{
    if (t.plain_text) {
        write_all(picture, picture_text(screen, picture));
    } else {
        size_t len = terminal_picture(screen);
        tty.picture_sent = 1; // before the write: a signal in it must show the cursor again
        write_all(picture, len);
    }
    if (t.out_tty) {
        clock_gettime(CLOCK_MONOTONIC, &t.last_picture);
        t.paced = true;
    }
}

void terminal_close()
{
    if (t.out_tty && tty.picture_sent) {
        char leave[PICTURE_LEAVE_MAX];
        write_all(leave, picture_leave(tty.rows, leave));
    }
    tty.picture_sent = 0;
    restore_mode();
    release_signals();
    // A reader that left on purpose (a pager, head) needs no word.
    if (t.write_error != 0 && t.write_error != EPIPE)
        fprintf(stderr, "cellrun: cannot write the picture: %s\n", strerror(t.write_error));
}

namespace {

// A byte available is a waiting key; the end of a file or pipe never is.
// FIONREAD tells bytes available on terminals, pipes, sockets and files
// alike, and takes nothing. A device tells nothing (/dev/zero, /dev/null):
// a byte it has ready is read and held for getch.
bool key_waiting()
{
    if (t.key_ahead >= 0)
        return true;
    int n = 0;
    if (ioctl(tty.in_fd, FIONREAD, &n) == 0)
        return n > 0;
    struct pollfd p = {tty.in_fd, POLLIN, 0};
    if (t.input_ended || poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))
        return false;
    unsigned char c;
    ssize_t got = read(tty.in_fd, &c, 1);
    if (got == 1)
        t.key_ahead = c;
    t.input_ended = got == 0;
    return got == 1;
}

long ns_until(const struct timespec &t)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (t.tv_sec - now.tv_sec) * 1000000000L + (t.tv_nsec - now.tv_nsec);
}

// Until the last picture has stood for its interval, or a key comes.
void wait_for_refresh()
{
    struct timespec due = t.last_picture;
    due.tv_nsec += PICTURE_INTERVAL_NS;
    if (due.tv_nsec >= 1000000000L) {
        due.tv_sec++;
        due.tv_nsec -= 1000000000L;
    }
    long left;
    while ((left = ns_until(due)) > 0 && !key_waiting()) {
        struct timespec rest = {left / 1000000000L, left % 1000000000L};
        struct pollfd p = {tty.in_fd, POLLIN, 0};
        // The end of a pipe or a file reads as ready yet brings no key:
        // then only the time is left to wait for.
        if (ppoll(&p, 1, &rest, nullptr) > 0 && !key_waiting())
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
            }
    }
}

} // namespace

int terminal_kbhit()
{
    // Once the output is lost, the run has nothing left to show.
    if (t.write_error != 0)
        return 1;
    if (t.paced)
        wait_for_refresh();
    return key_waiting();
}

int terminal_getch(const Screen *screen)
{
    // The user answers what is shown; plain text would only record the
    // same picture twice.
    if (!t.plain_text)
        terminal_flush(screen);
    if (t.key_ahead >= 0) {
        int key = t.key_ahead;
        t.key_ahead = -1;
        return key;
    }
    if (t.input_ended)
        return -1;
    unsigned char c;
    for (;;) {
        ssize_t n = read(tty.in_fd, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}
