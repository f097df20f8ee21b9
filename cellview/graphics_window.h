#pragma once
// The SDL2 window face of the graphics layer; only graphics.cpp calls it.

inline constexpr int SCREEN_W = 640;
inline constexpr int SCREEN_H = 480;

// Opens the window. On failure writes SDL's text into `error` and leaves
// nothing open.
bool window_open(char *error, int size);
void window_close();
// Shows the palette indices; index 0 shows `bkcolor`.
void window_present(const unsigned char pixels[SCREEN_H][SCREEN_W], int bkcolor);
int window_kbhit(); // a key press (or a close) is waiting; not taken
int window_getch(); // takes one key press, waiting; repaints while it waits
