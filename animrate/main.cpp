// ANIMRATE: sets the playback speed in the header of FLI/FLC files.
#include "scan.h"
#include "upcase.h"

#include <clocale>

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    upcase_init();
    Run run;
    return animrate(run, std::vector<std::string>(argv + 1, argv + argc));
}
