#pragma once
// The choice of SDL's video driver for the window, and its start.

// Starts SDL's video: on the driver the user names in SDL_VIDEODRIVER, or
// else on the first that works of those whose display the environment
// names, the native Wayland first where its window gets a frame. On
// failure writes the reason of each driver tried (or SDL's text for the
// user's own) into `error` and leaves SDL stopped.
bool start_video(char *error, int size);

// Whether a Wayland global of this interface is a compositor's offer to draw
// its clients' frames (sway's, KDE's).
bool draws_frames(const char *interface);
