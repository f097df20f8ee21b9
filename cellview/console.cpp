#include "console.h"

#include <unistd.h>

#include <cstdio>

void clrscr()
{
    if (!isatty(STDOUT_FILENO))
        return;
    // Cursor home, then erase the whole display.
    std::fputs("\033[H\033[2J", stdout);
    std::fflush(stdout);
}
