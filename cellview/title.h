#pragma once
// The start of graphics and the parts of the screen that stay while a
// recording plays: title, credit block, legend, border, the time label and
// the running prompt.

extern int GraphDriver;     // handed to initgraph; 0 asks it to detect the adapter
extern int GraphMode;       // written back by initgraph
extern int ErrorCode;       // graphresult after the start
extern int backgroundcolor; // 8 once graphics is up; the erase bars use it

// The credit block under the title, one line each at y 30, 40 and 50.
extern const char *const CREDIT[3];

// Starts the 640 by 480, 16-colour screen and draws the fixed screen; the
// drawing colour is 15 afterwards. When graphics cannot start it writes
// " Graphics System Error: " and the video system's text on standard
// output, draws nothing, and gives false: the program then ends with status 1.
bool first_screen();
