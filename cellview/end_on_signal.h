#pragma once
// Ctrl-C and SIGTERM end the viewer even where SDL is stuck waiting on a
// display. Only graphics_window.cpp calls it.

// Once SDL has started: SIGINT and SIGTERM still reach SDL's own handler,
// which asks the viewer to end cleanly; if it has not ended a second later,
// the signal ends it as though nothing had caught it. The two and SIGALRM
// are unblocked in the calling thread from then on, whatever mask the
// viewer was started with.
void end_on_signal();
// Gives SDL its handlers back, before SDL is closed; after a signal, the
// second still ends the program should the close not be over by then.
void leave_signals();
