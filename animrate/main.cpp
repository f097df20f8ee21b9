// ANIMRATE: sets the playback speed in the header of FLI/FLC files.
#include "file_store.h"
#include "scan.h"
#include "upcase.h"

#include <clocale>
#include <csignal>
#include <unistd.h>

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    upcase_init();
    // A reader that goes away (ANIMRATE ... | head) ends the output, not the updates.
    std::signal(SIGPIPE, SIG_IGN);
    prepare_stores();
    Run run;
    run.report.terminal = isatty(STDOUT_FILENO) == 1;
    return animrate(run, std::vector<std::string>(argv + 1, argv + argc));
}
