#pragma once
// Where the window opens and at what size: the largest whole multiple of
// the screen that fits the display it opens on, its frame included. The
// reckoning is pure; the last calls ask SDL and set the window.

#include "graphics_screen.h"

#include <SDL.h>

// Room left for a title bar and a panel where the frame cannot be known
// before the window is shown (Wayland tells nothing of it, nor does twm).
inline constexpr int UNKNOWN_FRAME_ROWS = 64;

struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

struct Size {
    int w = 0, h = 0;
};

// The frame that X11's _NET_FRAME_EXTENTS tells: its left, right, top and
// bottom, in that order.
Frame frame_of_extents(const long extents[4]);

// Which of the `count` displays of `bounds` holds `pointer`; the first
// where none does.
int display_at(SDL_Point pointer, const SDL_Rect *bounds, int count);

// The largest whole multiple of the screen, in the output's pixels, that
// fits the work area `area` with `frame` around it (nullptr where the frame
// is not known: UNKNOWN_FRAME_ROWS are left); 1 when none larger fits.
// `ratio` is the output's pixels to a unit of the window's size (2 on a
// Wayland output of scale 2, 1 on X11), the unit `area` is counted in.
int best_scale(const SDL_Rect &area, const Frame *frame, double ratio);

// The window's size, in its units, for the picture at `scale`: rounded up
// where a unit is more than a pixel, so that the picture stays whole at its
// multiple, centred; never smaller than the screen.
Size window_size(int scale, double ratio);

// Whether a window sized for display `sized_for` is sized again once SDL
// says it is on display `now` (-1: SDL cannot tell).
bool size_again(int now, int sized_for);

// On SDL: the display under the pointer where that is known (X11), where
// the user is looking; else the first.
int opening_display();

// On SDL: sizes `window` at its best multiple for `display`, centred on
// it; gives whether its size changed.
bool fit_window(SDL_Window *window, int display);

// On SDL: the display a window event says the window is on now, or -1.
int display_of_event(SDL_Window *window, const SDL_WindowEvent &e);
