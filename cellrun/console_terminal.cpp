// The real terminal: its input mode, the signals that must not leave it
// changed, and one write a picture.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console_diff.h"
#include "console_screen.h"

namespace {

int in_fd = 0, out_fd = 1;
bool in_tty, out_tty;
struct termios saved_mode, run_mode;

Shown shown;
char picture[PICTURE_MAX];
// Where the cursor goes when the run is left: kept ready for the signal
// handlers, which may not format anything.
char leave_seq[32];
volatile sig_atomic_t leave_len;
volatile sig_atomic_t repaint_whole;
int write_error; // errno of the first failed write; 0 while all is well

const int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction old_fatal[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];
struct sigaction old_tstp, old_cont, old_pipe;

// Changing the mode from a background job would stop the program; the
// shell's own mode is in force then anyway.
bool in_foreground()
{
    pid_t pg = tcgetpgrp(in_fd);
    return pg < 0 || pg == getpgrp();
}

void restore_mode()
{
    if (in_tty && in_foreground())
        tcsetattr(in_fd, TCSANOW, &saved_mode); // TCSANOW: a waiting key survives
}

void set_run_mode()
{
    if (in_tty && in_foreground())
        tcsetattr(in_fd, TCSANOW, &run_mode);
}

void leave_picture()
{
    if (out_tty && leave_len > 0 && write(out_fd, leave_seq, (size_t)leave_len) < 0) {
        // Nothing more can be done on the way out.
    }
}

void on_fatal(int sig)
{
    int saved_errno = errno;
    restore_mode();
    leave_picture();
    // The handler was reset on entry: die of the signal, so the shell sees it.
    raise(sig);
    errno = saved_errno;
}

void on_stop(int)
{
    int saved_errno = errno;
    restore_mode();
    leave_picture();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine;
    sigaction(SIGTSTP, &dfl, &mine);
    raise(SIGTSTP); // stops here until SIGCONT
    sigaction(SIGTSTP, &mine, nullptr);
    set_run_mode();
    repaint_whole = 1;
    errno = saved_errno;
}

void on_continue(int)
{
    int saved_errno = errno;
    set_run_mode();
    repaint_whole = 1; // whatever ran meanwhile may have drawn over it
    errno = saved_errno;
}

void catch_signals()
{
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; i++)
        sigaction(FATAL_SIGNALS[i], &sa, &old_fatal[i]);
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(SIGTSTP, &sa, &old_tstp);
    sa.sa_handler = on_continue;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, &old_cont);
}

void release_signals()
{
    for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; i++)
        sigaction(FATAL_SIGNALS[i], &old_fatal[i], nullptr);
    sigaction(SIGTSTP, &old_tstp, nullptr);
    sigaction(SIGCONT, &old_cont, nullptr);
}

} // namespace

void terminal_open(int in, int out)
{
    in_fd = in;
    out_fd = out;
    out_tty = isatty(out_fd);
    in_tty = isatty(in_fd) && tcgetattr(in_fd, &saved_mode) == 0;
    shown_forget(&shown);
    leave_len = 0;
    repaint_whole = 0;
    write_error = 0;

    // A reader that went away shows as EPIPE from write, not as death.
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old_pipe);

    if (in_tty || out_tty)
        catch_signals();
    if (in_tty) {
        run_mode = saved_mode;
        run_mode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        run_mode.c_cc[VMIN] = 1;
        run_mode.c_cc[VTIME] = 0;
        set_run_mode();
    }
}

namespace {

// One picture, one write(2) as far as the kernel allows: the rest of a
// partial write follows at once.
void write_all(const char *buf, size_t len)
{
    while (len > 0 && write_error == 0) {
        ssize_t n = write(out_fd, buf, len);
        if (n > 0) {
            buf += n;
            len -= (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p = {out_fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            write_error = n < 0 ? errno : EIO;
        }
    }
}

} // namespace

void terminal_flush()
{
    size_t len;
    if (out_tty) {
        if (repaint_whole) {
            repaint_whole = 0;
            shown_forget(&shown);
        }
        len = picture_diff(&screen, &shown, picture);
        size_t n = picture_leave(&screen, leave_seq);
        leave_len = (sig_atomic_t)n;
    } else {
        len = picture_text(&screen, picture);
    }
    screen.cleared = false;
    write_all(picture, len);
}

void terminal_close()
{
    if (out_tty)
        write_all(leave_seq, (size_t)leave_len);
    leave_len = 0;
    restore_mode();
    if (in_tty || out_tty)
        release_signals();
    sigaction(SIGPIPE, &old_pipe, nullptr);
    // A reader that left on purpose (a pager, head) needs no word.
    if (write_error != 0 && write_error != EPIPE)
        fprintf(stderr, "cellrun: cannot write the picture: %s\n", strerror(write_error));
    in_tty = out_tty = false;
}

// A byte available is a waiting key; the end of a file or pipe never is.
// FIONREAD tells bytes available on terminals, pipes, sockets and files
// alike, and takes nothing.
int terminal_kbhit()
{
    // Once the output is lost, the run has nothing left to show.
    if (write_error != 0)
        return 1;
    int n = 0;
    return ioctl(in_fd, FIONREAD, &n) == 0 && n > 0;
}

int terminal_getch()
{
    // The user answers what is shown; plain text would only record the
    // same picture twice.
    if (out_tty)
        terminal_flush();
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
