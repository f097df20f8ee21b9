// The window face of a build without a window (BIOTESSA_WINDOW off, as in
// the cross builds, which have no SDL for their processor): it never
// opens, so the viewer stops at its graphics start with this text.
#include "graphics_window.h"

#include <cstdio>

bool window_open(const char *, char *error, int size)
{
    std::snprintf(error, static_cast<size_t>(size), "this build of cellview has no window");
    return false;
}

void window_close() {}

void window_set_title(const char *) {}

bool window_present_frame(const unsigned char[SCREEN_H][SCREEN_W], int, const ScreenArea *, int,
                          char *, int)
{
    return true;
}

bool window_present_answer(const unsigned char[SCREEN_H][SCREEN_W], int, const ScreenArea *, int,
                           char *, int)
{
    return true;
}

int window_kbhit()
{
    return 0;
}

int window_getch()
{
    return 0;
}

bool window_alive()
{
    return false;
}

const char *window_lost()
{
    return nullptr;
}
