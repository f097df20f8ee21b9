#pragma once
// The signals that must not leave the terminal changed: one that ends the
// program restores the terminal first, a stop restores it until the
// program goes on, and after a continue or a resize the next picture is
// drawn whole. Only console_terminal.cpp includes this.
#include <signal.h>
#include <termios.h>

// All that the handlers read or change. Set before the signals are caught;
// after that, what either side changes is a word the other sees whole.
struct Tty {
    int in_fd = 0, out_fd = 1;
    // The input mode is ours to change only when the pictures go to the
    // terminal: with the output in a pipe, a pager on the same terminal sets
    // the mode itself and puts back what it found when it quits.
    bool own_mode = false;
    struct termios saved_mode = {}, run_mode = {};
    volatile sig_atomic_t rows = 0; // of the terminal, as the last picture found it
    // The terminal holds a picture: leaving has to move the cursor.
    volatile sig_atomic_t picture_sent = 0;
    // Since the last picture; shown again on every way out.
    volatile sig_atomic_t cursor_hidden = 0;
    // The terminal may show anything: clear, then all of it.
    volatile sig_atomic_t repaint_whole = 0;
    // While a process waits to write the cursor's return to a terminal
    // that takes no output: the end of a pipe that the process holds open.
    // -1 when none waits.
    volatile sig_atomic_t writer = -1;
};

extern Tty tty;

// SIGPIPE ignored, so that a reader that went away shows as EPIPE from a
// write. With the pictures on a terminal, every signal that would leave it
// changed is caught and unblocked too, but for those whoever started the
// program ignores (nohup, a script's background job): they stay ignored.
void catch_signals(bool on_terminal);
// The dispositions and the signal mask found by catch_signals, back.
void release_signals();

// The input mode found at the start, and the run's, where the mode is ours
// and the program is in the foreground.
void restore_mode();
void set_run_mode();
