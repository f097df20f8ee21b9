// The memory face: the framebuffer pixel by pixel, the font, scripted keys.
#include "graphics_testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Brings up a fresh memory screen, so that a test can call it again between cases and inherit
// nothing from the one before. ASSERT_EQ leaves only this function when it fails: the calling test
// is marked failed but still runs on. Reading graphresult here also clears the code, so a later
// read tells of the test's own calls.
void start()
{
    graphics_use_memory();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    setgraphmode(VGAHI);
    ASSERT_EQ(graphresult(), 0);
}

// Every pixel that is not index 0.
Pixels lit()
{
    // A pixel drawn in index 0 looks the same as one never drawn, so tests that compare this set
    // draw in other colours.
    Pixels p;
    for (int y = 0; y <= getmaxy(); y++)
        for (int x = 0; x <= getmaxx(); x++)
            if (getpixel(x, y) != 0)
                p.insert({x, y});
    return p;
}

TEST(GraphicsMemory, StartsAsAClearedScreenOf640By480)
{
    start();
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    // A pixel and a background are left behind on purpose: the second initgraph, with no start()
    // before it, must wipe both by itself.
    putpixel(10, 10, 5);
    setbkcolor(8);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, VGAHI);
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(graphics_bkcolor(), 0);
    EXPECT_EQ(graphresult(), 0);
}

TEST(GraphicsMemory, AnOtherModeFailsAndReadingTheCodeClearsIt)
{
    start();
    setgraphmode(1);
    // Kept in a variable because the read clears it; a second graphresult call would already give
    // 0.
    int code = graphresult();
    EXPECT_NE(code, 0);
    EXPECT_STRNE(grapherrormsg(code), "");
    EXPECT_EQ(graphresult(), 0);
}

TEST(GraphicsMemory, ColoursKeepTheirLowFourBits)
{
    // The index is color & 15, for negative numbers too: 50 is 0x32 and gives 2, 200 is 0xc8 and
    // gives 8, -1 has all bits set and gives 15, and INT_MIN has only its top bit set and gives 0.
    const std::pair<int, int> cases[] = {{0, 0},   {3, 3},    {15, 15}, {16, 0},     {50, 2},
                                         {200, 8}, {255, 15}, {-1, 15}, {INT_MIN, 0}};
    start();
    for (auto [color, index] : cases) {
        // The pixel, the line and the bar each get a place of their own, so none can pass on what
        // another call has drawn.
        putpixel(1, 1, color);
        EXPECT_EQ(getpixel(1, 1), index) << "putpixel " << color;
        setcolor(color);
        line(2, 2, 2, 2);
        EXPECT_EQ(getpixel(2, 2), index) << "setcolor " << color;
        setfillstyle(SOLID_FILL, color);
        bar(3, 3, 3, 3);
        EXPECT_EQ(getpixel(3, 3), index) << "setfillstyle " << color;
        setbkcolor(color);
        EXPECT_EQ(graphics_bkcolor(), index) << "setbkcolor " << color;
    }
}

TEST(GraphicsMemory, OffTheScreenNothingIsWrittenOrRead)
{
    start();
    // The first four lie one step past each edge; the last two are extremes that would overflow an
    // offset computed before the range check.
    const std::pair<int, int> outside[] = {
        {-1, 0}, {0, -1}, {640, 0}, {0, 480}, {INT_MAX, INT_MAX}, {INT_MIN, 5}};
    for (auto [x, y] : outside) {
        putpixel(x, y, 7);
        EXPECT_EQ(getpixel(x, y), -1);
    }
    // Catches a write that landed elsewhere: in a buffer kept row by row, (640, 0) would be the
    // same place as (0, 1).
    EXPECT_TRUE(lit().empty());
    // The last pixel of all must still work, so a bound that is one too tight fails here.
    putpixel(639, 479, 7);
    EXPECT_EQ(getpixel(639, 479), 7);
}

TEST(GraphicsMemory, BarIncludesBothCornersGivenInEitherOrder)
{
    Pixels box;
    for (int y = 20; y <= 22; y++)
        for (int x = 10; x <= 13; x++)
            box.insert({x, y});
    const int corners[][4] = {
        {10, 20, 13, 22}, {13, 22, 10, 20}, {13, 20, 10, 22}, {10, 22, 13, 20}};
    for (auto &c : corners) {
        // Each corner order gets a cleared screen; otherwise the pixels of an earlier bar would
        // hide gaps in a later one.
        start();
        setfillstyle(SOLID_FILL, 4);
        bar(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(lit(), box) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
}

TEST(GraphicsMemory, BarIsClippedToTheScreen)
{
    start();
    setfillstyle(SOLID_FILL, 2);
    bar(-5, 470, 3, 600);
    // The width, INT_MAX - INT_MIN, does not fit an int, so the corners have to be clipped before
    // any size is taken from them.
    bar(INT_MIN, INT_MIN, INT_MAX, -1); // wholly above the screen
    Pixels want;
    for (int y = 470; y <= 479; y++)
        for (int x = 0; x <= 3; x++)
            want.insert({x, y});
    EXPECT_EQ(lit(), want);
}

TEST(GraphicsMemory, RectangleIsAnOutlineWithItsCorners)
{
    const int corners[][4] = {{5, 6, 8, 9}, {8, 9, 5, 6}};
    for (auto &c : corners) {
        start();
        setcolor(3);
        rectangle(c[0], c[1], c[2], c[3]);
        Pixels want;
        for (int x = 5; x <= 8; x++)
            want.insert({x, 6}), want.insert({x, 9});
        for (int y = 6; y <= 9; y++)
            want.insert({5, y}), want.insert({8, y});
        EXPECT_EQ(lit(), want);
        EXPECT_EQ(getpixel(6, 7), 0);
    }
    start();
    setcolor(3);
    rectangle(0, 0, getmaxx(), getmaxy()); // the screen border
    // The top and bottom rows count whole, the two sides without the corners they share with them:
    // 1280 + 956 = 2236 pixels.
    EXPECT_EQ(lit().size(), 2u * 640 + 2u * 478);
    EXPECT_EQ(getpixel(639, 240), 3);
    EXPECT_EQ(getpixel(320, 479), 3);
}

TEST(GraphicsMemory, LinesAreOnePixelStepsInEveryDirection)
{
    // Two lines of each slope class, drawn both ways: the same pixels.
    struct Case {
        int x1, y1, x2, y2;
        // One pixel for each step along the longer axis, the other coordinate rounded to the
        // nearest. From (0,0) to (5,2), y runs 0, 0.4, 0.8, 1.2, 1.6, 2 and gives 0, 0, 1, 1, 2,
        // 2. No case here meets an exact half, so the reversed line needs no rule for ties to
        // match.
        Pixels want;
    } cases[] = {
        {0, 70, 4, 70, {{0, 70}, {1, 70}, {2, 70}, {3, 70}, {4, 70}}},
        {7, 3, 7, 0, {{7, 0}, {7, 1}, {7, 2}, {7, 3}}},
        {2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {10, 0, 8, 6, {{10, 0}, {10, 1}, {9, 2}, {9, 3}, {9, 4}, {8, 5}, {8, 6}}},
        {3, 4, 3, 4, {{3, 4}}},
    };
    for (auto &c : cases) {
        for (bool reverse : {false, true}) {
            start();
            setcolor(9);
            if (reverse)
                line(c.x2, c.y2, c.x1, c.y1);
            else
                line(c.x1, c.y1, c.x2, c.y2);
            EXPECT_EQ(lit(), c.want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2
                                     << (reverse ? " reversed" : "");
        }
    }
}

TEST(GraphicsMemory, LinesAreClippedEvenFromFarAway)
{
    start();
    setcolor(1);
    // The distance on each axis is 2^32 - 1, more than an int holds. The bottom edge ends the
    // visible part at (479, 479), before the right edge is reached.
    line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); // the diagonal x = y
    Pixels want;
    for (int i = 0; i < 480; i++)
        want.insert({i, i});
    EXPECT_EQ(lit(), want);

    start();
    setcolor(1);
    line(-100000, 5, 100000, 5);
    line(700, 0, 700, 479); // right of the screen
    // Row 5 across the whole width, and nothing from the line at x = 700.
    EXPECT_EQ(lit().size(), 640u);
    EXPECT_EQ(getpixel(0, 5), 1);
    EXPECT_EQ(getpixel(639, 5), 1);
}

// The 256 glyphs of the console font the build compiled in, as the build's
// decompressed copy of it holds them: eight bit rows each, leftmost pixel in
// the high bit, after the 4-byte header of a PSF version 1 font.
std::vector<unsigned char> font_file_glyphs()
{
    std::ifstream in(FONT_PSF, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> psf((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    const std::size_t header = 4, size = 256 * 8;
    // A file that is missing or shorter than 4 + 2048 bytes gives an empty vector, which the
    // caller must check before indexing.
    if (psf.size() < header + size)
        return {};
    return {psf.begin() + header, psf.begin() + header + size};
}

TEST(GraphicsMemory, TextDrawsTheFontFromTheTopLeftCorner)
{
    const std::vector<unsigned char> glyphs = font_file_glyphs();
    ASSERT_FALSE(glyphs.empty()) << "cannot read " << FONT_PSF;
    // The compiled-in table is checked against the file first; the loop after it then checks the
    // drawing against the same file.
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(0, memcmp(graphics_font[c], &glyphs[c * 8], 8)) << "glyph " << c;
    for (char c : {'A', 's', '0', 'S', '\xdb'}) {
        // Where char is signed, '\xdb' is negative; the cast makes it 219, so its rows start at
        // byte 1752.
        const unsigned char *rows = &glyphs[static_cast<unsigned char>(c) * 8];
        start();
        setcolor(13);
        const char text[] = {' ', c, '\0'};
        outtextxy(100, 50, text); // the character stands at x = 108
        Pixels want;
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if (rows[row] & (0x80 >> col))
                    want.insert({108 + col, 50 + row});
        // A blank glyph would match a screen on which nothing was drawn, so each sample must have
        // pixels.
        EXPECT_FALSE(want.empty()) << c;
        EXPECT_EQ(lit(), want) << c;
    }
}

// Whether the glyph of c has its pixel at (col, row) set.
bool glyph_pixel(char c, int col, int row)
{
    return graphics_font[static_cast<unsigned char>(c)][row] & (0x80 >> col);
}

TEST(GraphicsMemory, TextLeavesTheUnsetPixelsAndIsClipped)
{
    start();
    setfillstyle(SOLID_FILL, 5);
    // On a ground of index 5, text that also painted its unset pixels would show.
    bar(0, 0, 639, 479);
    setcolor(13);
    outtextxy(632, 475, "AA"); // first character partly on screen, second off it
    for (int y = 470; y <= 479; y++)
        for (int x = 620; x <= 639; x++) {
            // Only the first five glyph rows fit, at y = 475 to 479; the second A would start at x
            // = 640.
            bool set = x >= 632 && y >= 475 && glyph_pixel('A', x - 632, y - 475);
            EXPECT_EQ(getpixel(x, y), set ? 13 : 5) << x << "," << y;
        }
    outtextxy(-4, -3, "A");
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            // Drawn from (-4, -3), the glyph shows its columns 4 to 7 and rows 3 to 7, moved to
            // the corner.
            bool set = x < 4 && y < 5 && glyph_pixel('A', x + 4, y + 3);
            EXPECT_EQ(getpixel(x, y), set ? 13 : 5) << x << "," << y;
        }
}

// Rows of 2 by 2 cells in the low four bits of each byte, clipped at every
// edge like any other drawing.
TEST(GraphicsMemory, PutcellsDrawsTwoByTwoBlocksClipped)
{
    const unsigned char cells[] = {0x01, 0x1f, 0xc8, 0x00, 0x37};
    const struct {
        int x, y;
    } places[] = {{100, 180}, {-3, 10}, {636, 20}, {50, -1}, {50, 479}, {-1000, -1000}};
    for (auto at : places) {
        start();
        setbkcolor(0);
        bar(0, 0, 639, 479); // fill colour 15 everywhere first
        putcells(at.x, at.y, cells, 5);
        for (int y = 0; y <= getmaxy(); y++)
            for (int x = 0; x <= getmaxx(); x++) {
                // For x outside the row of cells k may be no valid index; it is used only where
                // `in` holds. At x = -3, screen column 0 gives k = 1, the right half of the second
                // cell.
                int k = (x - at.x) / 2;
                bool in = x >= at.x && x < at.x + 10 && y >= at.y && y <= at.y + 1;
                // ASSERT stops at the first wrong pixel instead of reporting up to 307200 of them.
                ASSERT_EQ(getpixel(x, y), in ? cells[k] & 15 : 15)
                    << "(" << x << ", " << y << ") from " << at.x << ", " << at.y;
            }
    }
}

// What a look sends the window: the box around what was drawn since the
// previous look, or nothing; the whole screen when the background changes.
TEST(GraphicsMemory, EachLookSendsTheBoxOfWhatWasDrawn)
{
    // Static, so that the lambda below can use it without a capture; one with a capture would not
    // convert to the plain function pointer `draw`.
    static const unsigned char cells[3] = {1, 2, 3};
    const struct {
        const char *name;
        void (*draw)();
        // Inclusive corners. An empty box has right less than left, written as 640, 480, -1, -1.
        ScreenArea sent;
    } cases[] = {
        {"nothing", [] {}, {640, 480, -1, -1}},
        {"a pixel", [] { putpixel(5, 7, 1); }, {5, 7, 5, 7}},
        {"a bar off the top left", [] { bar(-5, -5, 3, 2); }, {0, 0, 3, 2}},
        {"a sloped line", [] { line(9, 4, 0, 0); }, {0, 0, 9, 4}},
        {"a rectangle", [] { rectangle(98, 178, 303, 383); }, {98, 178, 303, 383}},
        {"a row of cells", [] { putcells(100, 180, cells, 3); }, {100, 180, 105, 181}},
        {"two things", [] { putpixel(600, 3, 1), putpixel(2, 400, 1); }, {2, 3, 600, 400}},
        {"only off the screen",
         [] { bar(700, 0, 800, 10), putpixel(-1, 0, 1); },
         {640, 480, -1, -1}},
        {"a new background", [] { setbkcolor(8); }, {0, 0, 639, 479}},
    };
    for (auto &c : cases) {
        start();
        kbhit(); // sends the cleared screen
        c.draw();
        kbhit();
        ScreenArea a = graphics_sent();
        EXPECT_EQ(std::vector<int>({a.left, a.top, a.right, a.bottom}),
                  std::vector<int>({c.sent.left, c.sent.top, c.sent.right, c.sent.bottom}))
            << c.name;
        // getch is a look as well, and returns at once because the script is empty. With nothing
        // drawn since, its box must be empty.
        getch();
        a = graphics_sent();
        EXPECT_LT(a.right, a.left) << c.name << ": sent again";
    }
}

TEST(GraphicsMemory, ScriptedKeysWaitTheirPolls)
{
    start();
    // A key's polls start to count only when it is next in line: the looks that find 'a' take
    // nothing from the two of 's', which still costs two zeros before its 1.
    graphics_script_key('a', 0);
    graphics_script_key('s', 2);
    graphics_script_key('q', 3);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(kbhit(), 1); // looking does not take it
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 's');
    EXPECT_EQ(kbhit(), 0);
    // The kbhit before used one of the three polls of 'q'; getch passes the other two itself.
    EXPECT_EQ(getch(), 'q'); // waiting lets the remaining polls pass
    EXPECT_EQ(kbhit(), 1);   // used up: a key always waits, and it is 0
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 0);
}

TEST(GraphicsMemory, ChoosingMemoryAgainStartsAnEmptyScript)
{
    graphics_use_memory();
    // Were this key to survive, the kbhit below would give 0, with five polls still to wait, and
    // getch would give 'x'.
    graphics_script_key('x', 5);
    graphics_use_memory();
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 0);
}

TEST(GraphicsMemory, PixelsOutliveClosegraph)
{
    start();
    putpixel(4, 4, 12);
    // The playback tests rely on this: they close the graphics first and compare the screen
    // afterwards.
    closegraph();
    EXPECT_EQ(getpixel(4, 4), 12);
}

} // namespace
