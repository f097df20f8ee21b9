#include "title.h"

#include "graphics.h"

#include <cstdio>

int GraphDriver = 0;
int GraphMode = 0;
int ErrorCode = 0;
int backgroundcolor = 0;

const char *const CREDIT[3] = {
    "      A viewer of recorded lattice runs",
    "      100 by 100 cells, one byte a cell",
    "         by the Biotessa developers",
};

namespace {

// Both calls are checked at once: a mode the adapter lacks fails like a
// missing adapter.
bool start_graphics()
{
    GraphDriver = 0;
    initgraph(&GraphDriver, &GraphMode, "");
    setgraphmode(VGAHI);
    ErrorCode = graphresult();
    if (ErrorCode != 0) {
        std::printf(" Graphics System Error: %s\n", grapherrormsg(ErrorCode));
        return false;
    }
    backgroundcolor = 8;
    setbkcolor(backgroundcolor);
    return true;
}

void draw_title()
{
    setcolor(13);
    outtextxy(140, 20, "                  Biotessa");
    for (int k = 0; k < 3; k++)
        outtextxy(140, 30 + 10 * k, CREDIT[k]);
}

// Each swatch stands 7 pixels right of its label; the ">0" swatch is a
// cyan block with a stripe in each other colour of small values under it.
void draw_legend()
{
    outtextxy(67, 90, "Values:  >0         >=10       >=20       >=50       >=100");
    setfillstyle(SOLID_FILL, 3);
    bar(146, 106, 166, 111);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    const int stripes[5] = {4, 5, 6, 1, 7};
    for (int k = 0; k < 5; k++) {
        setcolor(stripes[k]);
        line(146, 112 + k, 166, 112 + k);
    }
    const int swatches[4] = {14, 2, 12, 10};
    for (int k = 0; k < 4; k++) {
        setfillstyle(SOLID_FILL, swatches[k]);
        bar(234 + 88 * k, 106, 254 + 88 * k, 116);
    }
}

void draw_frame()
{
    int maxx = getmaxx();
    int maxy = getmaxy();
    setcolor(3);
    rectangle(0, 0, maxx, maxy);
    line(0, 70, maxx, 70);
}

} // namespace

bool first_screen()
{
    if (!start_graphics())
        return false;
    draw_title();
    draw_legend();
    draw_frame();
    setcolor(13);
    outtextxy(340, 180, "Time  =");
    setcolor(15);
    outtextxy(130, 415, "Press any key to STOP");
    return true;
}
