#pragma once
// The size of the text screen that cellrun draws on, for the console and
// for the faces below it alike.

inline constexpr int CONSOLE_COLS = 80;
inline constexpr int CONSOLE_ROWS = 25;
