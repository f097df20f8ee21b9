// The real terminal: its input mode, the signals that must not leave it
// changed, its size, one write a picture, and a picture at most every
// display refresh; plain text where the cursor cannot be moved.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console_diff.h"
#include "console_terminal.h"

namespace {

int in_fd = 0, out_fd = 1;
bool out_tty;
// The pictures go as plain text, one after another: into a pipe or a file,
// and on a terminal that cannot move its cursor (TERM=dumb), which would
// show the escape sequences or drop them and run the picture together.
bool plain_text;
bool paced; // a picture went to the terminal: the next waits for the display
// The input mode is ours to change only when the pictures go to the
// terminal: with the output in a pipe, a pager on the same terminal sets
// the mode itself and puts back what it found when it quits.
bool own_mode;
struct termios saved_mode, run_mode;

Shown shown;
char picture[SCROLL_AWAY_MAX + PICTURE_MAX];
volatile sig_atomic_t screen_rows;   // of the terminal, as the last picture found it
volatile sig_atomic_t picture_sent;  // the terminal holds a picture: leaving has to move the cursor
volatile sig_atomic_t cursor_hidden; // since the last picture; shown again on every way out
volatile sig_atomic_t repaint_whole; // the terminal may show anything: clear, then all of it
struct timespec last_picture;        // when the last picture was written, monotonic
int write_error;                     // errno of the first failed write; 0 while all is well
// A byte read only to see whether a key waits, where nothing else tells
// (/dev/zero, say): the next key. -1 when none is held.
int key_ahead;
bool input_ended; // such an input read to its end: it brings no key any more

// A display shows about 60 pictures a second; drawn faster, most are never
// seen. Rounded up: at least a sixtieth.
constexpr long PICTURE_INTERVAL_NS = (1000000000L + 59) / 60;

struct sigaction old_fatal[NSIG]; // by signal number, for those caught
bool fatal_caught[NSIG];
struct sigaction old_tstp, old_cont, old_winch, old_pipe;

// Whether the signal's default action ends the program, and it can be
// caught: then the terminal is restored first. SIGPIPE is ignored anyway
// while the terminal is open.
bool ends_by_default(int sig)
{
    switch (sig) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGSYS:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

// Changing the mode from a background job would stop the program; the
// shell's own mode is in force then anyway.
bool in_foreground()
{
    pid_t pg = tcgetpgrp(in_fd);
    return pg < 0 || pg == getpgrp();
}

void restore_mode()
{
    if (own_mode && in_foreground())
        tcsetattr(in_fd, TCSANOW, &saved_mode); // TCSANOW: a waiting key survives
}

void set_run_mode()
{
    if (own_mode && in_foreground())
        tcsetattr(in_fd, TCSANOW, &run_mode);
}

void release_signals();

// In a child of the program's own: waits to write the bytes until the
// terminal takes them. A hang-up that only tells the job its session ended
// leaves it waiting; one of the terminal itself fails the write.
[[noreturn]] void write_when_read(const char *bytes, size_t len)
{
    release_signals();
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGHUP, &ign, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (write(out_fd, bytes, len) < 0) {
        // Nobody is left to tell.
    }
    _exit(0);
}

// Safe in a signal handler: one write of bytes made on the stack. A
// terminal that takes no output now (stopped with Ctrl-S, a connection or a
// pane that does not read) would hold the program in that write: a child
// then waits to write the bytes instead, so that the program ends or stops
// at once and the cursor is still shown once the terminal reads again.
void leave_picture()
{
    cursor_hidden = 0;
    if (!picture_sent)
        return;
    char leave[PICTURE_LEAVE_MAX];
    size_t len = picture_leave(screen_rows, leave);
    struct pollfd p = {out_fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        if (write(out_fd, leave, len) < 0) {
            // Nothing more can be done on the way out.
        }
    } else {
        // Every signal held until the child has its own dispositions: the
        // end of a program that leads its session hangs up its group at once.
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, &before);
        if (_Fork() == 0)
            write_when_read(leave, len);
        sigprocmask(SIG_SETMASK, &before, nullptr);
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
    repaint_whole = 1; // the shell and whatever ran meanwhile wrote over it
    errno = saved_errno;
}

void on_resize(int)
{
    repaint_whole = 1; // the terminal re-wrapped what it showed
}

void catch_signals()
{
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    // A signal that whoever started the program ignores (nohup, a script's
    // background job) stays ignored.
    for (int sig = 1; sig < NSIG; sig++) {
        fatal_caught[sig] = false;
        if (!ends_by_default(sig) || sigaction(sig, nullptr, &old_fatal[sig]) != 0 ||
            old_fatal[sig].sa_handler == SIG_IGN)
            continue;
        fatal_caught[sig] = sigaction(sig, &sa, nullptr) == 0;
    }
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(SIGTSTP, &sa, &old_tstp);
    sa.sa_handler = on_continue;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, &old_cont);
    sa.sa_handler = on_resize;
    sigaction(SIGWINCH, &sa, &old_winch);
}

void release_signals()
{
    for (int sig = 1; sig < NSIG; sig++)
        if (fatal_caught[sig])
            sigaction(sig, &old_fatal[sig], nullptr);
    sigaction(SIGTSTP, &old_tstp, nullptr);
    sigaction(SIGCONT, &old_cont, nullptr);
    sigaction(SIGWINCH, &old_winch, nullptr);
}

} // namespace

void terminal_open(int in, int out, const char *term)
{
    in_fd = in;
    out_fd = out;
    out_tty = isatty(out_fd);
    plain_text = !out_tty || (term != nullptr && strcmp(term, "dumb") == 0);
    paced = false;
    own_mode = out_tty && isatty(in_fd) && tcgetattr(in_fd, &saved_mode) == 0;
    shown_forget(&shown);
    picture_sent = 0;
    cursor_hidden = 0;
    repaint_whole = 0;
    last_picture = {};
    write_error = 0;
    key_ahead = -1;
    input_ended = false;

    // A reader that went away shows as EPIPE from write, not as death.
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old_pipe);

    if (out_tty)
        catch_signals();
    if (own_mode) {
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

// A size the terminal cannot tell is taken for the screen's own.
void read_size()
{
    struct winsize ws;
    bool known = ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    screen_rows = known ? ws.ws_row : CONSOLE_ROWS;
    shown_fit(&shown, screen_rows, known ? ws.ws_col : CONSOLE_COLS);
}

size_t terminal_picture(const Screen *screen)
{
    size_t len = 0;
    if (!cursor_hidden) {
        memcpy(picture, CURSOR_HIDE, sizeof CURSOR_HIDE - 1);
        len += sizeof CURSOR_HIDE - 1;
        cursor_hidden = 1;
    }
    if (!picture_sent || repaint_whole) {
        repaint_whole = 0; // first: a resize from now on calls for the next one
        read_size();
        // The first picture moves the earlier text up where the user can
        // scroll back to it. After a resize the terminal holds the picture
        // re-wrapped, after a stop what ran meanwhile: cleared, then whole.
        if (!picture_sent)
            len += shown_scroll_away(&shown, screen_rows, picture + len);
        else if (!screen->cleared)
            len += shown_clear(&shown, picture + len);
    }
    return len + picture_diff(screen, &shown, picture + len);
}

} // namespace

void terminal_flush(const Screen *screen)
{
    if (plain_text) {
        write_all(picture, picture_text(screen, picture));
    } else {
        size_t len = terminal_picture(screen);
        picture_sent = 1; // before the write: a signal in it must show the cursor again
        write_all(picture, len);
    }
    if (out_tty) {
        clock_gettime(CLOCK_MONOTONIC, &last_picture);
        paced = true;
    }
}

void terminal_close()
{
    if (out_tty && picture_sent) {
        char leave[PICTURE_LEAVE_MAX];
        write_all(leave, picture_leave(screen_rows, leave));
    }
    picture_sent = 0;
    restore_mode();
    if (out_tty)
        release_signals();
    sigaction(SIGPIPE, &old_pipe, nullptr);
    // A reader that left on purpose (a pager, head) needs no word.
    if (write_error != 0 && write_error != EPIPE)
        fprintf(stderr, "cellrun: cannot write the picture: %s\n", strerror(write_error));
    out_tty = own_mode = plain_text = paced = false;
}

namespace {

// A byte available is a waiting key; the end of a file or pipe never is.
// FIONREAD tells bytes available on terminals, pipes, sockets and files
// alike, and takes nothing. A device tells nothing (/dev/zero, /dev/null):
// a byte it has ready is read and held for getch.
bool key_waiting()
{
    if (key_ahead >= 0)
        return true;
    int n = 0;
    if (ioctl(in_fd, FIONREAD, &n) == 0)
        return n > 0;
    struct pollfd p = {in_fd, POLLIN, 0};
    if (input_ended || poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))
        return false;
    unsigned char c;
    ssize_t got = read(in_fd, &c, 1);
    if (got == 1)
        key_ahead = c;
    input_ended = got == 0;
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
    struct timespec due = last_picture;
    due.tv_nsec += PICTURE_INTERVAL_NS;
    if (due.tv_nsec >= 1000000000L) {
        due.tv_sec++;
        due.tv_nsec -= 1000000000L;
    }
    long left;
    while ((left = ns_until(due)) > 0 && !key_waiting()) {
        struct timespec rest = {left / 1000000000L, left % 1000000000L};
        struct pollfd p = {in_fd, POLLIN, 0};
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
    if (write_error != 0)
        return 1;
    if (paced)
        wait_for_refresh();
    return key_waiting();
}

int terminal_getch(const Screen *screen)
{
    // The user answers what is shown; plain text would only record the
    // same picture twice.
    if (!plain_text)
        terminal_flush(screen);
    if (key_ahead >= 0) {
        int key = key_ahead;
        key_ahead = -1;
        return key;
    }
    if (input_ended)
        return -1;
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
