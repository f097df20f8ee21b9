// The title screen on the memory face, pixel by pixel.
#include "title.h"

#include "graphics_testing.h"
#include "screen_image.h"

#include <gtest/gtest.h>

namespace {

// Draws the title screen through first_screen() on the memory face and holds the picture read back
// against expectations made without the drawing calls: first a whole painted picture, then
// coordinates and colours written out as numbers. Each screen test calls drawn_title() before it
// looks at pixels or globals, because that call selects the memory face and does the drawing. The
// window title test at the end needs no screen and checks window_title() by its result alone.
Image drawn_title()
{
    graphics_use_memory();
    EXPECT_TRUE(first_screen());
    return snapshot();
}

// The title screen as it must look, painted from its coordinates.
Image expected_title()
{
    // Starts as all 0, so a pixel not painted below is expected to be background, and stray
    // drawing fails the comparison too.
    Image img;
    paint_outline(img, 0, 0, 639, 479, 3);
    paint_box(img, 0, 70, 639, 70, 3);
    paint_text(img, 140, 20, "                  Biotessa", 13);
    for (int k = 0; k < 3; k++)
        paint_text(img, 140, 30 + 10 * k, CREDIT[k], 13);
    // The labels start 11 characters, or 88 pixels, apart, the same step as the swatches below;
    // ">0" starts at 67 + 9 * 8 = 139, 7 pixels left of its swatch at 146.
    paint_text(img, 67, 90, "Values:  >0         >=10       >=20       >=50       >=100", 13);
    paint_box(img, 146, 106, 166, 111, 3);
    const int stripes[5] = {4, 5, 6, 1, 7};
    for (int k = 0; k < 5; k++)
        paint_box(img, 146, 112 + k, 166, 112 + k, stripes[k]);
    paint_box(img, 234, 106, 254, 116, 14);
    paint_box(img, 322, 106, 342, 116, 2);
    paint_box(img, 410, 106, 430, 116, 12);
    paint_box(img, 498, 106, 518, 116, 10);
    paint_text(img, 340, 180, "Time  =", 13);
    paint_text(img, 130, 415, "Press any key to STOP", 15);
    return img;
}

TEST(TitleScreen, EveryPixelIsWhereItBelongs)
{
    EXPECT_TRUE(same_screen(expected_title(), drawn_title()));
}

// The same, said the other way round: the fixed elements at the places the
// layout names, whatever the painting above gets wrong with them.
TEST(TitleScreen, BorderRuleAndSwatchesStandAtTheirCoordinates)
{
    Image img = drawn_title();
    for (int x = 0; x <= 639; x++) {
        EXPECT_EQ(img.at(x, 0), 3) << x;
        EXPECT_EQ(img.at(x, 479), 3) << x;
        EXPECT_EQ(img.at(x, 70), 3) << x;
    }
    for (int y = 0; y <= 479; y++) {
        EXPECT_EQ(img.at(0, y), 3) << y;
        EXPECT_EQ(img.at(639, y), 3) << y;
    }
    struct Swatch {
        int left;
        // Entry k is the colour of row 106 + k, so the first swatch turns from 3 to its stripes at
        // row 112.
        int colours[11]; // rows 106 to 116
    };
    const Swatch swatches[] = {
        {146, {3, 3, 3, 3, 3, 3, 4, 5, 6, 1, 7}},
        {234, {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14}},
        {322, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {410, {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
        {498, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
    };
    for (const Swatch &s : swatches) {
        // One row beyond the swatch at each end, so the pixels diagonal to its corners are checked
        // as well.
        for (int y = 105; y <= 117; y++) {
            EXPECT_EQ(img.at(s.left - 1, y), 0) << s.left << "," << y;
            EXPECT_EQ(img.at(s.left + 21, y), 0) << s.left << "," << y;
        }
        for (int x = s.left; x <= s.left + 20; x++) {
            EXPECT_EQ(img.at(x, 105), 0) << x;
            EXPECT_EQ(img.at(x, 117), 0) << x;
            for (int y = 106; y <= 116; y++)
                EXPECT_EQ(img.at(x, y), s.colours[y - 106]) << x << "," << y;
        }
    }
}

// The leftmost lit column in rows 20 to 27, from x = 140 on.
int first_lit_column(const Image &img)
{
    for (int x = 140; x < 640; x++)
        for (int y = 20; y <= 27; y++)
            if (img.at(x, y) != 0)
                return x;
    return -1;
}

// Whatever columns the font's glyphs leave blank, the picture of the word
// begins where the word drawn at x = 284 does.
TEST(TitleScreen, TheTitleWordBeginsAtX284)
{
    Image img = drawn_title();
    Image word;
    paint_text(word, 284, 20, "Biotessa", 13);
    EXPECT_EQ(first_lit_column(img), first_lit_column(word));
    for (int x = 284; x < 284 + 64; x++)
        for (int y = 20; y <= 27; y++)
            EXPECT_EQ(img.at(x, y), word.at(x, y)) << x << "," << y;
}

TEST(TitleScreen, LeavesTheBackgroundDarkGreyAndTheDrawingColourWhite)
{
    drawn_title();
    EXPECT_EQ(backgroundcolor, 8);
    EXPECT_EQ(graphics_bkcolor(), 8);
    EXPECT_EQ(ErrorCode, 0);
    // A line of one pixel, on a spot the title leaves at 0, shows the current drawing colour when
    // read back.
    line(300, 300, 300, 300);
    EXPECT_EQ(getpixel(300, 300), 15);
}

} // namespace

namespace {

// The window's title names the recording as given, one line whatever bytes
// the name holds.
TEST(WindowTitle, NamesTheRecordingWithControlsAndStrayBytesMadeVisible)
{
    const struct {
        const char *name, *title;
    } cases[] = {
        {"out.bin", "out.bin - Biotessa"},
        {"../runs/a b.bin", "../runs/a b.bin - Biotessa"},
        {"gr\xC3\xBC\xC3\x9F.bin", "gr\xC3\xBC\xC3\x9F.bin - Biotessa"}, // UTF-8 kept
        {"\xD0\xBF\xE2\x82\xAC\xF0\x9F\x90\x9B", "\xD0\xBF\xE2\x82\xAC\xF0\x9F\x90\x9B - Biotessa"},
        {"a\nb\tc\x1B\x7F", "a^Jb^Ic^[^? - Biotessa"},
        {"l\xE9gal.bin", "l\\xE9gal.bin - Biotessa"},                     // Latin-1
        {"\xC2\x85x", "\\xC2\\x85x - Biotessa"},                          // U+0085
        {"\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F - Biotessa"},          // the C1 ends
        {"\xC2\xA0x", "\xC2\xA0x - Biotessa"},                            // U+00A0, past them
        {"\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80 - Biotessa"}, // overlong, surrogate
        {"cut\xE2\x82", "cut\\xE2\\x82 - Biotessa"},                      // cut short
        {"", " - Biotessa"},
    };
    for (auto &c : cases)
        EXPECT_EQ(window_title(c.name), c.title) << c.name;
}

} // namespace
