#pragma once
// The SDL2 window face of the graphics layer; only graphics.cpp calls it.

#include "graphics_screen.h"

// Opens the window, titled `title` (UTF-8). On failure writes what failed
// into `error` (the display and the reason, or SDL's text) and leaves
// nothing open.
bool window_open(const char *title, char *error, int size);
void window_close();
void window_set_title(const char *title); // UTF-8
// Both send the `count` boxes `areas` of the palette indices to the window
// and show the whole; index 0 shows `bkcolor`. On failure they write SDL's
// text into `error`.
// A frame waits for its point on the schedule of 60 a second; with a key
// waiting it is not shown alone: the key's answer, which follows, shows it.
bool window_present_frame(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor,
                          const ScreenArea *areas, int count, char *error, int size);
// An answer to a key (what is shown before a wait for one) goes at once.
bool window_present_answer(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor,
                           const ScreenArea *areas, int count, char *error, int size);
int window_kbhit();  // a key press (or a close) is waiting; not taken
int window_getch();  // takes one key press, waiting; repaints while it waits
bool window_alive(); // handles what the window has sent; false once it is closed
// What was lost when the display went away, in one line, or nullptr.
const char *window_lost();
