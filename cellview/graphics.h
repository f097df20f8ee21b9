#pragma once
// The graphics screen of cellview: 640 by 480 pixels, each a palette index
// 0 to 15 of the standard 16-colour palette, with the drawing calls the viewer
// uses. Coordinates from (0, 0) at the top left; corners are included.
//
// Two faces: a real window (SDL2), and a framebuffer in memory for tests,
// chosen before initgraph (the calls for that are in graphics_testing.h).
//
// Every colour argument may be any int: the palette index is color & 15, as
// a 16-colour adapter drops the upper bits. Whatever lies off the screen is
// clipped.

#include "graphics_screen.h"

inline constexpr int SOLID_FILL = 1;
inline constexpr int SOLID_LINE = 0;
inline constexpr int NORM_WIDTH = 1;
inline constexpr int VGAHI = 2; // the 640 by 480, 16-colour mode
inline constexpr int VGA = 9;   // the driver initgraph reports

void initgraph(int *driver, int *mode, const char *path);
// The window's title (UTF-8), for the window to come or the one up.
void settitle(const char *text);
void setgraphmode(int mode);
int graphresult();                   // code of the last failure, 0 for none; reading clears it
const char *grapherrormsg(int code); // the video system's own text for a failure
void closegraph();

int getmaxx();
int getmaxy();
void setbkcolor(int color); // what palette index 0 shows
void setcolor(int color);
void setfillstyle(int style, int color);
void setlinestyle(int style, unsigned pattern, int thickness);
void bar(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void outtextxy(int x, int y, const char *text); // 8 by 8 font, from the top-left corner
void putpixel(int x, int y, int color);
// A row of `count` cells from (x, y), each a 2 by 2 block in the colour of
// its byte: the viewer's picture drawn a row at a time.
void putcells(int x, int y, const unsigned char *cells, int count);

// Keys come from the window. Both show what has been drawn before they look:
// getch at once, as the answer to a key; kbhit at the frame's point on a
// schedule of 60 a second, or, when a key is waiting, with its answer.
int kbhit(); // 1 when a key press is waiting; it is not taken
int getch(); // takes one key press, waiting for it
// For a wait on something other than a key, called again and again while
// it lasts: shows what has been drawn, keeps the window painted, and gives
// false once the window has been closed (or Ctrl-C pressed). On the memory
// face it gives false when the key script is used up, as kbhit answers yes.
bool graphics_alive();

// The 8 by 8 font, one byte a row, leftmost pixel in the high bit; made at
// build time from a console font.
extern const unsigned char graphics_font[256][8];
