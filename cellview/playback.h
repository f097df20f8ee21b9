#pragma once
// The viewer's run: the file name, the recording, the frame loop with its
// frame counter, pause and resume.

// The whole program: the recording named by the first argument (whole, as
// the shell handed it over) or "out.bin", the text screen cleared, the title
// screen, then playback. Gives the exit status.
int cellview_main(int argc, char **argv);

// From the title screen on: starts graphics and draws the title screen,
// opens the recording `str`, plays it from frame 0, and closes graphics.
// Gives the exit status: 1 when graphics cannot start or the recording
// cannot be opened, 0 after the finishing key or a close of the window.
int view(const char *str);

// Plays the recording open on `recording` from its next byte, over the title
// screen, under the frame numbers from `first`, until a key other than s
// answers the pause prompt or the window is closed. Gives the number reached:
// `first` plus the frames read whole. Graphics stay as they are.
int play(int recording, int first);

// The steps of a frame and of the pause, each drawn where it belongs.
void draw_border();          // the cyan outline around the picture
void show_number(int frame); // the frame number in the number area, erased first
void pause_prompt();
void running_prompt();
