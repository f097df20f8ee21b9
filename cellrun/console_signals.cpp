// The signals that must not leave the terminal changed. A handler does
// only what is safe in one: system calls, and the words of `tty`.
#include "console_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "console_diff.h"

Tty tty;

namespace {

// The dispositions found at the start, for release_signals to put back.
struct Taken {
    struct sigaction old[NSIG] = {}; // by signal number
    bool taken[NSIG] = {};
    sigset_t old_mask = {};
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

// A terminal set to stop a background job that writes (stty tostop) does
// so before a byte is written: nothing the program wrote from the
// background is there to take back, and a write here would only stop the
// program again, inside the handler.
bool takes_output()
{
    pid_t pg = tcgetpgrp(tty.out_fd);
    struct termios mode;
    return pg < 0 || pg == getpgrp() || tcgetattr(tty.out_fd, &mode) != 0 ||
           !(mode.c_lflag & TOSTOP);
}

// Whether the process that waits to write the cursor's return still does:
// its end of the pipe closes as it ends.
bool writer_waits()
{
    if (tty.writer < 0)
        return false;
    struct pollfd p = {tty.writer, POLLIN, 0};
    if (poll(&p, 1, 0) == 0)
        return true;
    close(tty.writer);
    tty.writer = -1;
    return false;
}

// The writer: in a session of its own, so that no signal sent to the job
// or by the terminal reaches it, and the terminal's job control never
// holds its write; a hang-up of the terminal itself fails the write.
[[noreturn]] void write_alone(const char *bytes, size_t len)
{
    setsid();
    // What was sent to the program's group before the writer left it (the
    // hang-up as the shell that leads the session ends, say) is not the
    // writer's: ignoring drops it, held as it is.
    const int job_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (int sig : job_signals)
        sigaction(sig, &ign, nullptr);
    release_signals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (write(tty.out_fd, bytes, len) < 0) {
        // Nobody is left to tell.
    }
    _exit(0);
}

// A terminal that takes no output now (stopped with Ctrl-S, a connection or
// a pane that does not read) would hold the program in its write: another
// process waits to write the bytes instead, so that the program ends or
// stops at once and the cursor is still shown once the terminal reads
// again. No child of the program's, which could not reap it while stopped:
// a child that starts it and ends at once. One at a time: the bytes of one
// that still waits come after all the program wrote before, and show the
// cursor as well.
void write_when_read(const char *bytes, size_t len)
{
    int ends[2];
    if (writer_waits() || pipe2(ends, O_CLOEXEC) != 0)
        return;
    // Every signal held until the writer has its own dispositions.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    pid_t starter = _Fork();
    if (starter == 0) {
        if (_Fork() == 0)
            write_alone(bytes, len); // holds ends[1] open until it ends
        _exit(0);
    }
    close(ends[1]);
    if (starter > 0) {
        waitpid(starter, nullptr, 0);
        tty.writer = ends[0];
    } else {
        close(ends[0]);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// One write of bytes made on the stack, or a writer that waits to make it.
void leave_picture()
{
    tty.cursor_hidden = 0;
    if (!tty.picture_sent || !takes_output())
        return;
    char leave[PICTURE_LEAVE_MAX];
    size_t len = picture_leave(tty.rows, leave);
    struct pollfd p = {tty.out_fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        if (write(tty.out_fd, leave, len) < 0) {
            // Nothing more can be done on the way out.
        }
    } else {
        write_when_read(leave, len);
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

// Ctrl-Z, SIGTSTP, and SIGTTIN or SIGTTOU (a background job that reads the
// terminal, or writes to one set to stop it, or a kill): the terminal as
// the program found it until the program goes on. The stop is the signal's
// own, so that the shell tells which it was; in a process group no shell
// can continue (orphaned) the kernel drops it, and the run goes on at once.
void on_stop(int sig)
{
    int saved_errno = errno;
    restore_mode();
    leave_picture();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine;
    sigaction(sig, &dfl, &mine);
    raise(sig); // stops here until SIGCONT
    sigaction(sig, &mine, nullptr);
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

// The handler for sig from now on, where the signal can be caught; in
// `unblock` unless that is null.
void take(int sig, void (*handler)(int), int flags, sigset_t *unblock)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    taken.taken[sig] = sigaction(sig, &sa, &taken.old[sig]) == 0;
    if (taken.taken[sig] && unblock)
        sigaddset(unblock, sig);
}

// A signal that whoever started the program ignores stays ignored.
void take_unless_ignored(int sig, void (*handler)(int), int flags, sigset_t *unblock)
{
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
        take(sig, handler, flags, unblock);
}

} // namespace

void catch_signals(bool on_terminal)
{
    taken = Taken{};
    take(SIGPIPE, SIG_IGN, 0, nullptr);
    sigset_t caught;
    sigemptyset(&caught);
    if (on_terminal) {
        for (int sig = 1; sig < NSIG; sig++)
            if (ends_by_default(sig))
                take_unless_ignored(sig, on_fatal, SA_RESETHAND | SA_NODEFER, &caught);
        const int stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
        for (int sig : stops)
            take_unless_ignored(sig, on_stop, SA_NODEFER | SA_RESTART, &caught);
        // Their default does nothing that a handler would undo.
        take(SIGCONT, on_continue, SA_RESTART, &caught);
        take(SIGWINCH, on_resize, SA_RESTART, &caught);
    }
    // Whoever started the program may have left any of them blocked (a
    // supervisor, a thread's mask): the handlers would never run.
    sigprocmask(SIG_UNBLOCK, &caught, &taken.old_mask);
}

void release_signals()
{
    for (int sig = 1; sig < NSIG; sig++)
        if (taken.taken[sig])
            sigaction(sig, &taken.old[sig], nullptr);
    sigprocmask(SIG_SETMASK, &taken.old_mask, nullptr);
    if (tty.writer >= 0)
        close(tty.writer);
    tty.writer = -1;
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
