#pragma once
// The size of the graphics screen and the box type that the drawing layer
// and its window face both speak in.

inline constexpr int SCREEN_W = 640;
inline constexpr int SCREEN_H = 480;

// A box of the screen, corners included; empty when right < left.
struct ScreenArea {
    int left, top, right, bottom;
};
