// The graphics layer: the 640 by 480 framebuffer of palette indices, the
// drawing calls on it, and the choice between the window and the memory face.
// Drawing always goes to the framebuffer; the window face only shows it.
#include "graphics.h"

#include "graphics_testing.h"
#include "graphics_window.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

const int START_FAILED = -1;
const int BAD_MODE = -2;
const int NOT_STARTED = -3;
const int SHOW_FAILED = -4;
const int DISPLAY_LOST = -5;

struct ScriptKey {
    int key;
    int polls;
};

const ScreenArea NOTHING = {SCREEN_W, SCREEN_H, -1, -1};
const ScreenArea WHOLE = {0, 0, SCREEN_W - 1, SCREEN_H - 1};

// The boxes of what was drawn since the last look that lie apart, each sent
// on its own: the picture and the frame number stand far apart, and the box
// around both holds twice the pixels of the picture.
const int BOXES = 4;

struct Graphics {
    bool memory = false;     // the memory face was chosen
    bool open = false;       // a window is up
    ScreenArea boxes[BOXES]; // drawn since the window was last shown, in boxes apart
    int box_count = 0;
    ScreenArea sent = NOTHING; // what the last look sent
    long long sent_pixels = 0;
    int error = 0;
    char error_text[256] = "";
    unsigned char screen[SCREEN_H][SCREEN_W] = {};
    int bkcolor = 0;
    int color = 15;
    int fillcolor = 15;
    std::deque<ScriptKey> script;
    std::string title = "Biotessa";
};

Graphics g;

// The first failure is the one to report, until graphresult has been read.
void fail(int code, const char *text)
{
    if (g.error != 0)
        return;
    g.error = code;
    std::snprintf(g.error_text, sizeof g.error_text, "%s", text);
}

ScreenArea merged(const ScreenArea &a, const ScreenArea &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

long long pixels_in(const ScreenArea &a)
{
    return static_cast<long long>(a.right - a.left + 1) * (a.bottom - a.top + 1);
}

// Boxes that overlap or touch, such as the rows of the picture, go as one.
bool touch(const ScreenArea &a, const ScreenArea &b)
{
    return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 &&
           b.top <= a.bottom + 1;
}

// Adds a box that is on the screen to what the window must be sent. With
// no room for one more, it joins the box that grows least.
void mark(int left, int top, int right, int bottom)
{
    ScreenArea box = {left, top, right, bottom};
    int best = 0;
    long long least = LLONG_MAX;
    for (int k = 0; k < g.box_count; k++) {
        if (touch(g.boxes[k], box)) {
            g.boxes[k] = merged(g.boxes[k], box);
            return;
        }
        long long growth = pixels_in(merged(g.boxes[k], box)) - pixels_in(g.boxes[k]);
        if (growth < least) {
            least = growth;
            best = k;
        }
    }
    if (g.box_count < BOXES)
        g.boxes[g.box_count++] = box;
    else
        g.boxes[best] = merged(g.boxes[best], box);
}

void mark_whole()
{
    g.boxes[0] = WHOLE;
    g.box_count = 1;
}

void mark_nothing()
{
    g.box_count = 0;
}

// A pixel that keeps its colour need not be sent: the viewer draws its
// border anew every frame.
void plot(long long x, long long y, int color)
{
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H)
        return;
    unsigned char c = static_cast<unsigned char>(color & 15);
    if (g.screen[y][x] == c)
        return;
    g.screen[y][x] = c;
    mark(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y));
}

// Fills the clipped box; corners may come in either order.
void fill_box(int x1, int y1, int x2, int y2, int color)
{
    int left = std::max(std::min(x1, x2), 0);
    int right = std::min(std::max(x1, x2), SCREEN_W - 1);
    int top = std::max(std::min(y1, y2), 0);
    int bottom = std::min(std::max(y1, y2), SCREEN_H - 1);
    if (left > right || top > bottom)
        return;
    unsigned char c = static_cast<unsigned char>(color & 15);
    bool same = true;
    for (int y = top; same && y <= bottom; y++)
        same = std::all_of(&g.screen[y][left], &g.screen[y][right] + 1,
                           [c](unsigned char p) { return p == c; });
    if (same)
        return;
    for (int y = top; y <= bottom; y++)
        std::fill(&g.screen[y][left], &g.screen[y][right] + 1, c);
    mark(left, top, right, bottom);
}

// The pixel of a line at step t along its major axis, the minor coordinate
// rounded half up. Computing it directly (rather than carrying Bresenham's
// error) lets the walk start at the screen edge, so a line with far-off end
// points costs no more than one across the screen. The lengths of a line
// between int coordinates are below 2^32, so t * minor_len fits in 64
// unsigned bits and the rounding needs no wider integer (32-bit processors
// have none).
long long minor_at(long long t, long long major_len, long long minor_len)
{
    uint64_t product = static_cast<uint64_t>(t) * static_cast<uint64_t>(minor_len);
    uint64_t length = static_cast<uint64_t>(major_len);
    uint64_t whole = product / length, rest = product % length;
    return static_cast<long long>(whole + (2 * rest >= length ? 1 : 0));
}

// Draws from the end with the smaller major coordinate, so a line and its
// reverse cover the same pixels.
void draw_line(long long x1, long long y1, long long x2, long long y2, int color)
{
    bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    if (!x_major) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    long long len = x2 - x1;
    long long rise = std::llabs(y2 - y1);
    long long step = y2 >= y1 ? 1 : -1;
    long long limit = x_major ? SCREEN_W - 1 : SCREEN_H - 1;
    long long first = std::max(0LL, -x1);
    long long last = std::min(len, limit - x1);
    for (long long t = first; t <= last; t++) {
        long long minor = len == 0 ? y1 : y1 + step * minor_at(t, len, rise);
        if (x_major)
            plot(x1 + t, minor, color);
        else
            plot(minor, x1 + t, color);
    }
}

// Cells expanded a run at a time: a loop of fixed length is one the
// compiler turns into vector code.
const int RUN = 16;

// The cells as 2 by 2 blocks into two rows of pixels.
void expand(const unsigned char *cells, int count, unsigned char *upper, unsigned char *lower)
{
    for (int k = 0; k < count; k++) {
        unsigned char c = cells[k] & 15;
        upper[2 * k] = upper[2 * k + 1] = c;
        lower[2 * k] = lower[2 * k + 1] = c;
    }
}

} // namespace

void graphics_use_memory()
{
    g.memory = true;
    g.script.clear();
}

void initgraph(int *driver, int *mode, const char *)
{
    if (g.open)
        closegraph();
    for (auto &row : g.screen)
        std::fill(std::begin(row), std::end(row), 0);
    g.bkcolor = 0;
    g.color = 15;
    g.fillcolor = 15;
    if (!g.memory) {
        char text[sizeof g.error_text];
        if (!window_open(g.title.c_str(), text, sizeof text)) {
            fail(START_FAILED, text);
            return;
        }
        g.open = true;
    }
    mark_whole();
    if (driver)
        *driver = VGA;
    if (mode)
        *mode = VGAHI;
}

void settitle(const char *text)
{
    g.title = text ? text : "";
    if (g.open)
        window_set_title(g.title.c_str());
}

const char *graphics_title()
{
    return g.title.c_str();
}

void setgraphmode(int mode)
{
    if (!g.memory && !g.open) {
        fail(NOT_STARTED, "graphics not started");
        return;
    }
    if (mode != VGAHI)
        fail(BAD_MODE, "only mode 2 (640 by 480, 16 colours) is available");
}

int graphresult()
{
    int code = g.error;
    g.error = 0;
    return code;
}

const char *grapherrormsg(int code)
{
    if (code == 0)
        return "No error";
    return g.error_text[0] ? g.error_text : "Unknown graphics error";
}

void closegraph()
{
    if (!g.open)
        return;
    window_close();
    g.open = false;
}

int getmaxx()
{
    return SCREEN_W - 1;
}
int getmaxy()
{
    return SCREEN_H - 1;
}

// Every pixel of index 0 changes colour: the whole screen is sent again.
void setbkcolor(int color)
{
    g.bkcolor = color & 15;
    mark_whole();
}

void setcolor(int color)
{
    g.color = color & 15;
}

// Every style fills solid: the viewer asks for no other.
void setfillstyle(int, int color)
{
    g.fillcolor = color & 15;
}

// Lines are always solid and one pixel wide: the viewer asks for no other.
void setlinestyle(int, unsigned, int) {}

void bar(int left, int top, int right, int bottom)
{
    fill_box(left, top, right, bottom, g.fillcolor);
}

// A line along a row or a column is a bar one pixel thick: no steps to work out.
void line(int x1, int y1, int x2, int y2)
{
    if (x1 == x2 || y1 == y2)
        fill_box(x1, y1, x2, y2, g.color);
    else
        draw_line(x1, y1, x2, y2, g.color);
}

void rectangle(int left, int top, int right, int bottom)
{
    fill_box(left, top, right, top, g.color);
    fill_box(left, bottom, right, bottom, g.color);
    fill_box(left, top, left, bottom, g.color);
    fill_box(right, top, right, bottom, g.color);
}

// Only the set pixels of each glyph are drawn: the screen shows through.
void outtextxy(int x, int y, const char *text)
{
    if (!text)
        return;
    for (long long k = 0; text[k] && x + 8 * k < SCREEN_W; k++) {
        const unsigned char *glyph = graphics_font[static_cast<unsigned char>(text[k])];
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if (glyph[row] & (0x80 >> col))
                    plot(x + 8 * k + col, static_cast<long long>(y) + row, g.color);
    }
}

void putpixel(int x, int y, int color)
{
    plot(x, y, color);
}

// A row wholly on the screen, as the viewer's always is, is written
// straight; one that reaches off it goes pixel by pixel through the clip.
void putcells(int x, int y, const unsigned char *cells, int count)
{
    if (count <= 0)
        return;
    long long right = x + 2LL * count - 1;
    if (x < 0 || y < 0 || right >= SCREEN_W || y + 1LL >= SCREEN_H) {
        for (int k = 0; k < count; k++)
            for (int p = 0; p < 4; p++)
                plot(x + 2LL * k + p % 2, y + p / 2LL, cells[k]);
        return;
    }
    // A copy of its own tells the compiler the cells do not overlap the
    // screen, so the runs can be expanded many cells at a time.
    unsigned char row[SCREEN_W / 2];
    std::memcpy(row, cells, static_cast<size_t>(count));
    unsigned char *upper = &g.screen[y][x];
    unsigned char *lower = &g.screen[y + 1][x];
    int k = 0;
    for (; k + RUN <= count; k += RUN)
        expand(row + k, RUN, upper + 2 * k, lower + 2 * k);
    expand(row + k, count - k, upper + 2 * k, lower + 2 * k);
    mark(x, y, static_cast<int>(right), y + 1);
}

int getpixel(int x, int y)
{
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H)
        return -1;
    return g.screen[y][x];
}

int graphics_bkcolor()
{
    return g.bkcolor;
}

ScreenArea graphics_sent()
{
    return g.sent;
}

int graphics_sent_pixels()
{
    return static_cast<int>(g.sent_pixels);
}

void graphics_script_key(int key, int polls)
{
    g.script.push_back({key, std::max(polls, 0)});
}

namespace {

// Shows what was drawn since the last look, so every finished frame is
// seen; `at_once` before a wait for a key, without waiting for the frame
// schedule. What SDL could not take stays marked, to be sent at the next look.
void show(bool at_once)
{
    g.sent = NOTHING;
    g.sent_pixels = 0;
    if (g.box_count == 0 || (!g.memory && !g.open))
        return;
    char text[sizeof g.error_text];
    auto present = at_once ? window_present_answer : window_present_frame;
    if (g.open && !present(g.screen, g.bkcolor, g.boxes, g.box_count, text, sizeof text)) {
        fail(SHOW_FAILED, text);
        return;
    }
    for (int k = 0; k < g.box_count; k++) {
        g.sent = merged(g.sent, g.boxes[k]);
        g.sent_pixels += pixels_in(g.boxes[k]);
    }
    mark_nothing();
}

// A display lost under the window ends playback like a close, but it is a
// failure, for the viewer to tell.
void note_lost()
{
    if (const char *why = window_lost())
        fail(DISPLAY_LOST, why);
}

} // namespace

int kbhit()
{
    show(false);
    if (g.memory) {
        if (g.script.empty())
            return 1;
        if (g.script.front().polls == 0)
            return 1;
        g.script.front().polls--;
        return 0;
    }
    if (!g.open)
        return 1;
    int waiting = window_kbhit();
    note_lost();
    return waiting;
}

// Waiting for a scripted key lets its polls pass at once.
int getch()
{
    show(true);
    if (g.memory) {
        if (g.script.empty())
            return 0;
        int key = g.script.front().key;
        g.script.pop_front();
        return key;
    }
    if (!g.open)
        return 0;
    int key = window_getch();
    note_lost();
    return key;
}

bool graphics_alive()
{
    show(false);
    if (g.memory)
        return !g.script.empty();
    if (!g.open)
        return false;
    bool alive = window_alive();
    note_lost();
    return alive;
}
