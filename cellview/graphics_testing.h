#pragma once
// What only tests, benchmarks and the fuzz target call: the memory face,
// its scripted keys, and a look at what it holds.
#include "graphics.h"

void graphics_use_memory(); // before initgraph: draw into memory, keys from a script
                            // (starts an empty script)

int getpixel(int x, int y);   // the palette index stored at (x, y); -1 off the screen
int graphics_bkcolor();       // what index 0 shows now
const char *graphics_title(); // the window's title, as settitle left it
// The box around all that was drawn between the last two looks (kbhit,
// getch, graphics_alive): what the window is sent at a look.
ScreenArea graphics_sent();
int graphics_sent_pixels(); // how many pixels it sent, its boxes apart counted each once
// A key that becomes waiting once kbhit has answered "no key" `polls` more
// times. When the script is used up, kbhit answers yes and getch gives 0,
// so a scripted run always ends.
void graphics_script_key(int key, int polls);
