#pragma once
// The text screen that cellview leaves behind it: only the clear before the
// graphics start.

// Clears the terminal when standard output is one. On a pipe or a file it
// writes nothing, so whatever the viewer prints comes first there.
void clrscr();
