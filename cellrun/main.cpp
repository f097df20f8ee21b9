/*
 * Runs the whole program between opening and closing the terminal.
 */
#include "console.h"
#include "run.h"

int main(int argc, char **argv)
{
    console_open_terminal();
    int rc = cellrun_main(argc, argv);
    console_close();
    return rc;
}
