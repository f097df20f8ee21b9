#include "title.h"

#include "graphics.h"
#include "layout.h"
#include "shown.h"

#include <cstdio>
#include <iterator>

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

// The legend as it reads, left to right. Small values come in several
// colours, so their swatch alone is striped: a cyan block over a stripe
// a row in each of the others.
const int STRIPED = -1;
struct LegendEntry {
    const char *label;
    int colour; // of the swatch, or STRIPED
};
const LegendEntry LEGEND[] = {
    {">0", STRIPED}, {">=10", 14}, {">=20", 2}, {">=50", 12}, {">=100", 10},
};
const int BLOCK_COLOUR = 3;
const int STRIPES[] = {4, 5, 6, 1, 7};

// Both calls are checked at once: a mode the adapter lacks fails like a
// missing adapter.
bool start_graphics()
{
    GraphDriver = 0;
    initgraph(&GraphDriver, &GraphMode, "");
    setgraphmode(VGAHI);
    ErrorCode = graphresult();
    if (ErrorCode != 0) {
        std::printf(" Graphics System Error: %s\n", shown_text(grapherrormsg(ErrorCode)).c_str());
        return false;
    }
    backgroundcolor = 8;
    setbkcolor(backgroundcolor);
    return true;
}

void draw_title()
{
    setcolor(TEXT_COLOUR);
    outtextxy(TITLE_AT.x, TITLE_AT.y, TITLE_TEXT);
    for (int k = 0; k < 3; k++)
        outtextxy(CREDIT_AT.x, CREDIT_AT.y + CREDIT_STEP * k, CREDIT[k]);
}

// The stripes fill the swatch's last rows, one row each.
void draw_striped_swatch(int left, int right)
{
    int y = SWATCH_BOTTOM + 1 - static_cast<int>(std::size(STRIPES));
    setfillstyle(SOLID_FILL, BLOCK_COLOUR);
    bar(left, SWATCH_TOP, right, y - 1);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    for (int colour : STRIPES) {
        setcolor(colour);
        line(left, y, right, y);
        y++;
    }
}

void draw_swatch(int left, int colour)
{
    int right = left + SWATCH_WIDTH - 1;
    if (colour == STRIPED) {
        draw_striped_swatch(left, right);
        return;
    }
    setfillstyle(SOLID_FILL, colour);
    bar(left, SWATCH_TOP, right, SWATCH_BOTTOM);
}

// All labels first, in the text colour: the stripes change the drawing colour.
void draw_legend()
{
    outtextxy(LEGEND_AT.x, LEGEND_AT.y, LEGEND_TEXT);
    int x = LABEL_X;
    for (const LegendEntry &e : LEGEND) {
        outtextxy(x, LEGEND_AT.y, e.label);
        x += LABEL_STEP;
    }
    x = LABEL_X + SWATCH_OFFSET;
    for (const LegendEntry &e : LEGEND) {
        draw_swatch(x, e.colour);
        x += LABEL_STEP;
    }
}

void draw_frame()
{
    int maxx = getmaxx();
    int maxy = getmaxy();
    setcolor(BORDER_COLOUR);
    rectangle(0, 0, maxx, maxy);
    line(0, RULE_Y, maxx, RULE_Y);
}

} // namespace

std::string window_title(const char *str)
{
    return shown_text(str) + " - Biotessa";
}

bool first_screen()
{
    if (!start_graphics())
        return false;
    draw_title();
    draw_legend();
    draw_frame();
    setcolor(TEXT_COLOUR);
    outtextxy(TIME_LABEL_AT.x, TIME_LABEL_AT.y, TIME_LABEL);
    setcolor(PROMPT_COLOUR);
    outtextxy(PROMPT_AT.x, PROMPT_AT.y, RUNNING_TEXT);
    return true;
}
