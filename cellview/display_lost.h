#pragma once
// Tells a display lost under the window (its server gone, the connection
// cut, the window destroyed by another client) from a close by the user,
// in the viewer's words rather than Xlib's. Only graphics_window.cpp calls it.

#include <SDL.h>

// Makes Xlib's error handlers the viewer's, before SDL starts. A
// connection to an X server that breaks ends the program at once with one
// line on standard error and status 1: Xlib cannot go on after it. SIGPIPE
// is ignored until unwatch_display, so a write to it breaks it likewise.
void watch_x_errors();
// Starts watching the display of `window`, just made.
void watch_display(SDL_Window *window);
// Stops watching the compositor's connection, before SDL closes it.
void unwatch_compositor();
// Gives Xlib its handlers back, once SDL has let go of the display.
void unwatch_display();
// Looks at an event SDL has passed on for news of a lost display.
void display_event(const SDL_Event &e);
// What was lost, one line's text naming the display, or nullptr while the
// display and the window are there.
const char *display_lost();
