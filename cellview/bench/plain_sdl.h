#pragma once
// A plain SDL2 program doing the viewer's job a frame, the yardstick of the
// window benchmark: 10,000 bytes read, expanded to 2 by 2 blocks of a
// palette buffer, the 200 by 200 picture sent to a streaming texture, the
// window's events polled, the whole presented.

// Opens its own 640 by 480 window; false with SDL's text on standard error.
// Paced, frames are presented on a fixed schedule of 1/60 s steps.
bool plain_open(bool vsync, bool paced);
// One frame from `fd`, read from its start again at its end.
void plain_frame(int fd);
// Waits for a key, then repaints at once.
void plain_repaint_on_key();
void plain_close();
