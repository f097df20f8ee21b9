#pragma once
// Where each thing stands on the viewer's screen, in what colour, and the
// texts it shows: the title screen draws the fixed parts, playback draws
// over the picture, the frame number and the prompt line. Pixels from
// (0, 0) at the top left, corners included; a text point is the top-left
// corner of its first 8 by 8 character.
#include "graphics_screen.h"

struct ScreenPoint {
    int x, y;
};

inline constexpr int TEXT_COLOUR = 13;   // title, credit block, legend, time label, frame number
inline constexpr int BORDER_COLOUR = 3;  // screen border, rule, picture border
inline constexpr int PROMPT_COLOUR = 15; // both prompts

// The title block, with the rule under it across the whole screen.
inline constexpr ScreenPoint TITLE_AT = {140, 20};
inline constexpr char TITLE_TEXT[] = "                  Biotessa";
inline constexpr ScreenPoint CREDIT_AT = {140, 30}; // its first line
inline constexpr int CREDIT_STEP = 10;              // from one line to the next
inline constexpr int RULE_Y = 70;

// The legend: its heading, then a label every eleven characters, each with
// a swatch 7 pixels right of the label's first character, 21 pixels wide,
// eight blank rows below the text.
inline constexpr ScreenPoint LEGEND_AT = {67, 90};
inline constexpr char LEGEND_TEXT[] = "Values:";
inline constexpr int LABEL_X = 139; // the first label, two blanks after the heading
inline constexpr int LABEL_STEP = 88;
inline constexpr int SWATCH_OFFSET = 7;
inline constexpr int SWATCH_WIDTH = 21;
inline constexpr int SWATCH_TOP = 106;
inline constexpr int SWATCH_BOTTOM = 116;

// The picture, 2 by 2 pixels a cell, inside its border; the frame number
// right of its label, over an erase bar of the background colour.
inline constexpr ScreenPoint PICTURE_AT = {100, 180};
inline constexpr ScreenArea PICTURE_BORDER = {98, 178, 303, 383};
inline constexpr ScreenPoint TIME_LABEL_AT = {340, 180};
inline constexpr char TIME_LABEL[] = "Time  =";
inline constexpr ScreenPoint NUMBER_AT = {428, 180};
inline constexpr ScreenArea NUMBER_BAR = {420, 180, 480, 190};

// The prompt line. Each prompt's erase bar reaches over the prompt that it
// takes the place of.
inline constexpr ScreenPoint PROMPT_AT = {130, 415};
inline constexpr char RUNNING_TEXT[] = "Press any key to STOP";
inline constexpr ScreenArea RUNNING_BAR = {127, 414, 500, 424};
inline constexpr char PAUSED_TEXT[] = "Press 's' to continue, any other key to finish";
inline constexpr ScreenArea PAUSED_BAR = {127, 414, 300, 424};
