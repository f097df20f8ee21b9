#pragma once
// Text from outside (a file name, an environment variable, a display's
// name) as the viewer shows it, in its window's title or on a terminal.

#include <string>

// The bytes on one line and harmless: control characters are shown as ^X,
// and bytes that are no UTF-8 (or a control character of its upper range)
// as \xNN, so that no escape sequence reaches a terminal. Plain text stays
// as it is.
std::string shown_text(const char *text);
