// The signals that must not leave the terminal changed. A handler does
// only what is safe in one: system calls, and the words of `tty`.
#include "console_signals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console_diff.h"

Tty tty;

namespace {

// The dispositions found at the start, for release_signals to put back.
struct Taken {
    struct sigaction old[NSIG] = {}; // by signal number
    bool taken[NSIG] = {};
};

Taken taken;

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
    pid_t pg = tcgetpgrp(tty.in_fd);
    return pg < 0 || pg == getpgrp();
}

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
    if (write(tty.out_fd, bytes, len) < 0) {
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
    tty.cursor_hidden = 0;
    if (!tty.picture_sent)
        return;
    char leave[PICTURE_LEAVE_MAX];
    size_t len = picture_leave(tty.rows, leave);
    struct pollfd p = {tty.out_fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        if (write(tty.out_fd, leave, len) < 0) {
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
    tty.repaint_whole = 1;
    errno = saved_errno;
}

void on_continue(int)
{
    int saved_errno = errno;
    set_run_mode();
    tty.repaint_whole = 1; // the shell and whatever ran meanwhile wrote over it
    errno = saved_errno;
}

void on_resize(int)
{
    tty.repaint_whole = 1; // the terminal re-wrapped what it showed
}

// The handler for sig from now on, where the signal can be caught.
void take(int sig, void (*handler)(int), int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    taken.taken[sig] = sigaction(sig, &sa, &taken.old[sig]) == 0;
}

// A signal that whoever started the program ignores stays ignored.
void take_unless_ignored(int sig, void (*handler)(int), int flags)
{
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
        take(sig, handler, flags);
}

} // namespace

void catch_signals(bool on_terminal)
{
    taken = Taken{};
    take(SIGPIPE, SIG_IGN, 0);
    if (!on_terminal)
        return;
    for (int sig = 1; sig < NSIG; sig++)
        if (ends_by_default(sig))
            take_unless_ignored(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
    take(SIGTSTP, on_stop, SA_NODEFER | SA_RESTART);
    take(SIGCONT, on_continue, SA_RESTART);
    take(SIGWINCH, on_resize, SA_RESTART);
}

void release_signals()
{
    for (int sig = 1; sig < NSIG; sig++)
        if (taken.taken[sig])
            sigaction(sig, &taken.old[sig], nullptr);
}

void restore_mode()
{
    if (tty.own_mode && in_foreground())
        tcsetattr(tty.in_fd, TCSANOW, &tty.saved_mode); // TCSANOW: a waiting key survives
}

void set_run_mode()
{
    if (tty.own_mode && in_foreground())
        tcsetattr(tty.in_fd, TCSANOW, &tty.run_mode);
}
