// cellview: plays back a recorded lattice run in a window.
#include "playback.h"

int main(int argc, char **argv)
{
    return cellview_main(argc, argv);
}
