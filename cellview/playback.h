#pragma once
// The viewer's run: the file name, the recording, the frame loop with its
// frame counter, pause and resume.

#include <cstdio>

// Where playback stands. The recording stays open until the program ends.
extern std::FILE *f;
extern int iter;            // frames read whole, shown as the frame number
extern unsigned char value; // the byte last read; a read past the end keeps it
extern int code;            // the key that answered the pause prompt

// The whole program: the recording named by the first argument (whole, as
// the shell handed it over) or "out.bin", the text screen cleared, the title
// screen, then playback. Gives the exit status.
int cellview_main(int argc, char **argv);

// From the title screen on: starts graphics, opens the recording `str` and
// plays it from frame 0. Gives the exit status: 1 when graphics cannot start
// or the recording cannot be opened, 0 after the finishing key.
int view(const char *str);

// Plays `f` from the frame number in `iter` until a key other than s answers
// the pause prompt, then closes graphics.
void play();

// The steps of a frame and of the pause, each drawn where it belongs.
void draw_border(); // the cyan outline around the picture
void show_number(); // `iter` in the number area, erased first
bool read_frame();  // false when a stop marker cut the frame short
void pause_prompt();
void running_prompt();
