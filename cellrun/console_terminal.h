#pragma once
// The real terminal face, behind console.cpp; only console*.cpp include this.
#include "console_screen.h"

void terminal_open(int in_fd, int out_fd, const char *term); // term: TERM, nullptr when missing
void terminal_close();
void terminal_flush(const Screen *screen);
int terminal_kbhit();
int terminal_getch(const Screen *screen);
