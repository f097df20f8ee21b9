#include "playback.h"

#include "console.h"
#include "graphics.h"
#include "layout.h"
#include "shown.h"
#include "stream.h"
#include "title.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const unsigned char STOP = 0x32; // the stop marker
const int ROWS = 100;
const int COLS = 100;
// The number area holds six digits; the count starts again at 0 rather
// than spill over its right edge.
const int COUNT_LIMIT = 1000000;
// How long a read waits for the recording before the window is looked after.
const int WAIT_MS = 10;

// Where playback stands. The recording is read in blocks, but used a byte
// at a time: a stop marker ends the frame at that byte, and the next frame
// begins with the byte after it.
struct Playback {
    int fd = -1;
    int iter = 0;            // frames read whole, shown as the frame number
    unsigned char value = 0; // the byte last read; past the end it stays
    bool ended = false;      // the recording has no more bytes
    int pos = 0, len = 0;    // the bytes of `block` not yet used
    unsigned char block[1 << 16];
};

Playback p;

enum Frame { WHOLE, STOPPED, CLOSED };

// Fills the block when it is used up. While the recording is slow to come
// the window is kept alive; false when it was closed meanwhile.
bool refill()
{
    if (p.pos < p.len || p.ended)
        return true;
    int n = read_stream(p.fd, p.block, sizeof p.block, 0);
    while (n == STREAM_LATE) {
        if (!graphics_alive())
            return false;
        n = read_stream(p.fd, p.block, sizeof p.block, WAIT_MS);
    }
    p.pos = 0;
    p.len = n;
    p.ended = n == 0;
    return true;
}

// Row i from column j on, as far as the block reaches or a stop marker.
// Past the end every cell takes `value`, the byte last read.
Frame read_cells(int i, int *j)
{
    unsigned char rest[COLS];
    const unsigned char *cells = rest;
    int n = COLS - *j;
    if (p.ended) {
        if (p.value == STOP)
            return STOPPED;
        std::memset(rest, p.value, sizeof rest);
    } else {
        cells = p.block + p.pos;
        n = std::min(n, p.len - p.pos);
        const void *stop = std::memchr(cells, STOP, static_cast<size_t>(n));
        if (stop)
            n = static_cast<int>(static_cast<const unsigned char *>(stop) - cells);
        // The block holds a byte at `pos` and the row a cell at j, so
        // without a stop at least one cell is taken.
        p.pos += stop ? n + 1 : n;
        p.value = stop ? STOP : cells[n - 1];
    }
    putcells(PICTURE_AT.x + 2 * *j, PICTURE_AT.y + 2 * i, cells, n);
    *j += n;
    return p.value == STOP ? STOPPED : WHOLE;
}

Frame read_frame()
{
    for (int i = 0; i < ROWS; i++)
        for (int j = 0; j < COLS;) {
            if (!refill())
                return CLOSED;
            if (read_cells(i, &j) == STOPPED)
                return STOPPED;
        }
    return WHOLE;
}

void erase(const ScreenArea &a)
{
    setfillstyle(SOLID_FILL, backgroundcolor);
    bar(a.left, a.top, a.right, a.bottom);
}

} // namespace

void draw_border()
{
    setcolor(BORDER_COLOUR);
    rectangle(PICTURE_BORDER.left, PICTURE_BORDER.top, PICTURE_BORDER.right, PICTURE_BORDER.bottom);
}

void show_number(int frame)
{
    char ize[15];
    std::snprintf(ize, sizeof ize, "%d", frame);
    erase(NUMBER_BAR);
    setcolor(TEXT_COLOUR);
    outtextxy(NUMBER_AT.x, NUMBER_AT.y, ize);
}

void pause_prompt()
{
    erase(PAUSED_BAR);
    setcolor(PROMPT_COLOUR);
    outtextxy(PROMPT_AT.x, PROMPT_AT.y, PAUSED_TEXT);
}

void running_prompt()
{
    erase(RUNNING_BAR);
    setcolor(PROMPT_COLOUR);
    outtextxy(PROMPT_AT.x, PROMPT_AT.y, RUNNING_TEXT);
}

// An empty recording gives no byte at all: its cells show as empty.
int play(int recording, int first)
{
    p.fd = recording;
    p.iter = first;
    p.value = 0;
    p.ended = false;
    p.pos = p.len = 0;
    for (;;) {
        draw_border();
        show_number(p.iter);
        Frame frame = read_frame();
        if (frame == CLOSED)
            break;
        if (frame == WHOLE) {
            p.iter = p.iter < COUNT_LIMIT - 1 ? p.iter + 1 : 0;
            if (!kbhit())
                continue;
            getch(); // it only interrupts, whatever key it is
        }
        pause_prompt();
        if (getch() != 's')
            break;
        running_prompt();
    }
    return p.iter;
}

int view(const char *str)
{
    settitle(window_title(str).c_str());
    if (!first_screen())
        return 1;
    int error = 0;
    int recording = open_stream(str, &error);
    if (recording < 0) {
        closegraph();
        std::fprintf(stderr, "cellview: cannot open \"%s\": %s\n", shown_text(str).c_str(),
                     std::strerror(error));
        return 1;
    }
    play(recording, 0);
    // A failure of the graphics during playback: the display lost, say.
    int failed = graphresult();
    closegraph();
    close(recording);
    if (failed != 0) {
        std::fprintf(stderr, "cellview: %s\n", shown_text(grapherrormsg(failed)).c_str());
        return 1;
    }
    return 0;
}

int cellview_main(int argc, char **argv)
{
    const char *str = argc > 1 ? argv[1] : "out.bin";
    clrscr();
    return view(str);
}
