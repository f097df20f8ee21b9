#pragma once
// Key presses in the window as the viewer counts them: one press, one key,
// whatever it types. Pure: SDL's key and text in, the key's code out.

#include <SDL_keyboard.h>

// Not a key: a modifier pressed alone, the keyboard's repeat, an empty text.
inline constexpr int NO_KEY = -1;

// The key a press counts as: the character its text types where that is
// ASCII (Shift, Caps Lock and the layout counted), 0 for one outside it; a
// code of its own for a press that types nothing (Return 13, Escape 27,
// Backspace 8, Tab 9, Delete 127, a Ctrl chord the letter's control code),
// 0 for any other. `text` is the text SDL sent with the press, or nullptr.
// With Ctrl, Alt or Super held the chord is no plain character, even where
// the text has one.
int key_of_press(const SDL_Keysym &key, bool repeat, const char *text);

// The key a text sent with no press before it counts as (a key SDL knows no
// code for, or an input method's): its character where that is ASCII, else 0.
int key_of_text(const char *text);
