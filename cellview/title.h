#pragma once
// The start of graphics and the parts of the screen that stay while a
// recording plays: title, credit block, legend, border, the time label and
// the running prompt.

#include <string>

extern int GraphDriver;     // handed to initgraph; 0 asks it to detect the adapter
extern int GraphMode;       // written back by initgraph
extern int ErrorCode;       // graphresult after the start
extern int backgroundcolor; // 8 once graphics is up; the erase bars use it

// The credit block under the title, one line each at y 30, 40 and 50.
extern const char *const CREDIT[3];

// The window's title for the recording `str`: its name as given, then the
// program's. The name is a file name, bytes rather than text: control
// characters are shown as ^X, and bytes that are no UTF-8 (or a control
// character of its upper range) as \xNN, so that every title is one line a
// task bar can show.
std::string window_title(const char *str);

// Starts the 640 by 480, 16-colour screen and draws the fixed screen; the
// drawing colour is 15 afterwards. When graphics cannot start it writes
// " Graphics System Error: " and the video system's text on standard
// output, draws nothing, and gives false: the program then ends with status 1.
bool first_screen();
