#include "end_on_signal.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

namespace {

struct sigaction sdl_int, sdl_term;
volatile sig_atomic_t caught = 0;
bool taken = false;

void give_up(int)
{
    int sig = caught;
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_signal(int sig)
{
    const struct sigaction &sdl = sig == SIGINT ? sdl_int : sdl_term;
    if (sdl.sa_handler == SIG_DFL || sdl.sa_handler == SIG_IGN) {
        // Nothing to ask to end cleanly: the signal does what it would.
        sigaction(sig, &sdl, nullptr);
        // Blocked while its own handler runs, the raised signal acts once this returns.
        raise(sig);
        return;
    }
    // A second Ctrl-C does not push the deadline back.
    if (!caught) {
        caught = sig;
        signal(SIGALRM, give_up);
        alarm(1);
    }
    sdl.sa_handler(sig);
}

void take(int sig, struct sigaction *was)
{
    struct sigaction mine = {};
    mine.sa_handler = on_signal;
    sigemptyset(&mine.sa_mask);
    sigaction(sig, &mine, was);
}

} // namespace

void end_on_signal()
{
    caught = 0;
    take(SIGINT, &sdl_int);
    take(SIGTERM, &sdl_term);
    // Whoever started the viewer may have left them blocked (a supervisor,
    // a thread's mask): neither they nor the second's alarm would come.
    sigset_t mine;
    sigemptyset(&mine);
    sigaddset(&mine, SIGINT);
    sigaddset(&mine, SIGTERM);
    sigaddset(&mine, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &mine, nullptr);
    taken = true;
}

void leave_signals()
{
    if (!taken)
        return;
    sigaction(SIGINT, &sdl_int, nullptr);
    sigaction(SIGTERM, &sdl_term, nullptr);
    // Once a signal has come its second runs on: SDL's close, which
    // follows, may wait on the display too.
    if (!caught)
        alarm(0);
    taken = false;
}
