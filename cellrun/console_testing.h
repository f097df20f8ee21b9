#pragma once
// What only tests and benchmarks call: the memory face, the real face on
// descriptors of their choice, and a look at each picture.
#include "console.h"
#include "console_screen.h"

void console_open_memory(char fill = ' '); // grid filled with `fill`, no keys waiting, no watch
// term is the TERM the face goes by (nullptr: none is set); the tests draw
// for a terminal that moves its cursor unless they say otherwise.
void console_open_terminal_fds(int in_fd, int out_fd, const char *term = "xterm");

const char *console_line(int row); // the 80 characters of screen row 1 to 25; "" off the screen
void console_push_key(int key);    // memory face: a key that is waiting from now on
// Called after every console_flush, on either face; nullptr stops it.
void console_watch(void (*watch)());
void console_picture(Screen *out); // a copy of the picture drawn so far
