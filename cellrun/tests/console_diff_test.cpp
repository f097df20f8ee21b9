// The bytes of the terminal diff on their own: what the terminal is known to
// show and the picture drawn give exactly these bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_diff.h"
#include "console_testing.h"

namespace {

struct Draw {
    int col, row;
    const char *text;
};

enum Before {
    UNKNOWN, // the terminal may show anything
    SHOWN,   // it shows the picture before
    REPAINT, // it shows the picture before, but the next picture clears it first
    CLEARED, // it shows the picture before, which clrscr then blanked
    EMPTIED, // its earlier text went up into its scrollback: it is blank
};

void draw(const std::vector<Draw> &draws)
{
    for (const Draw &d : draws) {
        gotoxy(d.col, d.row);
        cputs(d.text);
    }
}

// The bytes that bring a terminal of `rows` by `cols` from `before` to that
// picture with `after` drawn over it.
std::string diff(const std::vector<Draw> &before, Before state, const std::vector<Draw> &after,
                 int rows = 25, int cols = 80)
{
    static char out[SCROLL_AWAY_MAX + PICTURE_MAX];
    Screen screen;
    Shown shown;
    shown_forget(&shown);
    shown_fit(&shown, rows, cols);
    console_open_memory(' ');
    draw(before);
    if (state != UNKNOWN) {
        console_picture(&screen);
        picture_diff(&screen, &shown, out);
        console_flush();
    }
    if (state == CLEARED)
        clrscr();
    draw(after);
    console_picture(&screen);
    size_t len = 0;
    if (state == REPAINT)
        len = shown_clear(&shown, out);
    if (state == EMPTIED)
        len = shown_scroll_away(&shown, rows, out);
    len += picture_diff(&screen, &shown, out + len);
    return std::string(out, len);
}

const std::vector<Draw> SAMPLE = {{1, 1, "Result at T=  0"}, {1, 2, "  +==+  +"}};

TEST(PictureDiff, ExactBytes)
{
    struct Case {
        const char *what;
        std::vector<Draw> before;
        Before state;
        std::vector<Draw> after;
        std::string want;
    };
    const Case cases[] = {
        {"the first picture: what was drawn, each run of cells after one address",
         {},
         UNKNOWN,
         {{1, 1, "ab"}, {3, 2, "+"}, {1, 4, "Q"}},
         "\x1b[Hab\x1b[2;3H+\x1b[4HQ"},
        {"drawn blanks go to a terminal that may show anything there",
         {},
         UNKNOWN,
         {{5, 3, "a  b"}},
         "\x1b[3;5Ha  b"},
        {"the same picture again", SAMPLE, SHOWN, SAMPLE, ""},
        {"one changed cell", SAMPLE, SHOWN, {{6, 2, "o"}}, "\x1b[2;6Ho"},
        {"a short gap of known cells is written again rather than skipped",
         SAMPLE,
         SHOWN,
         {{6, 2, "o"}, {9, 2, "X"}},
         "\x1b[2;6Ho  X"},
        {"a long gap is skipped forward",
         SAMPLE,
         SHOWN,
         {{1, 1, "r"}, {15, 1, "1"}},
         "\x1b[Hr\x1b[13C1"},
        {"a gap over a cell never drawn is skipped, however short",
         {{1, 7, "a"}, {3, 7, "c"}},
         SHOWN,
         {{1, 7, "x"}, {3, 7, "z"}},
         "\x1b[7Hx\x1b[Cz"},
        {"changes on two rows",
         SAMPLE,
         SHOWN,
         {{15, 1, "1"}, {3, 2, "o"}},
         "\x1b[1;15H1\x1b[2;3Ho"},
        {"after clrscr: the clear, then only what is not blank",
         SAMPLE,
         CLEARED,
         {{2, 1, "b"}, {3, 3, "a "}},
         "\x1b[H\x1b[2J b\x1b[3;3Ha"},
        {"a repaint: the clear, then the whole picture",
         SAMPLE,
         REPAINT,
         {},
         "\x1b[H\x1b[2JResult at T=  0\x1b[2;3H+==+  +"},
        {"a repaint with a change",
         SAMPLE,
         REPAINT,
         {{6, 2, "o"}},
         "\x1b[H\x1b[2JResult at T=  0\x1b[2;3H+==o  +"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(diff(c.before, c.state, c.after), c.want) << c.what;
}

TEST(PictureDiff, TheFirstPictureAfterTheEarlierTextScrolledAway)
{
    struct Case {
        const char *what;
        int rows;
        std::vector<Draw> after;
        std::string want;
    };
    const Case cases[] = {
        {"a line feed for each row from the bottom row, then no blank is sent",
         25,
         {{1, 1, "a b"}, {1, 3, "   "}},
         "\x1b[25H" + std::string(25, '\n') + "\x1b[Ha b"},
        {"a terminal taller than the picture",
         40,
         {{2, 2, "x"}},
         "\x1b[40H" + std::string(40, '\n') + "\x1b[2;2Hx"},
        {"a terminal of one row", 1, {{1, 1, "Q"}}, "\x1b[1H\n\x1b[HQ"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(diff({}, EMPTIED, c.after, c.rows), c.want) << c.what;
}

// Nothing past the terminal's last row or column is sent, and a row that
// reaches its last column is never followed by more text, which would wrap.
TEST(PictureDiff, OnATerminalSmallerThanThePictureOnlyWhatFits)
{
    struct Case {
        const char *what;
        int rows, cols;
        std::vector<Draw> before;
        Before state;
        std::vector<Draw> after;
        std::string want;
    };
    const Case cases[] = {
        {"one row short: row 25 is not sent",
         24,
         80,
         {},
         UNKNOWN,
         {{1, 24, "a"}, {1, 25, "b"}},
         "\x1b[24Ha"},
        {"rows cut at the last column, the next row addressed",
         20,
         10,
         {},
         UNKNOWN,
         {{1, 1, "abcdefghijkl"}, {1, 2, "z"}},
         "\x1b[Habcdefghij\x1b[2Hz"},
        {"a change past the last column is not sent", 20, 10, SAMPLE, SHOWN, {{12, 1, "1"}}, ""},
        {"a change in the last column, then one on the next row",
         20,
         10,
         {{1, 1, "abcdefghij"}, {1, 2, "k"}},
         SHOWN,
         {{10, 1, "J"}, {1, 2, "K"}},
         "\x1b[1;10HJ\x1b[2HK"},
        {"a repaint sends only what fits",
         2,
         5,
         SAMPLE,
         REPAINT,
         {},
         "\x1b[H\x1b[2JResul\x1b[2;3H+=="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(diff(c.before, c.state, c.after, c.rows, c.cols), c.want) << c.what;
}

TEST(PictureLeave, TheCursorShownBelowThePicture)
{
    struct Case {
        int rows;
        std::string want;
    };
    const Case cases[] = {
        {25, "\x1b[25H\x1b[?25h"}, {200, "\x1b[25H\x1b[?25h"}, {24, "\x1b[24H\n\x1b[?25h"},
        {9, "\x1b[9H\n\x1b[?25h"}, {1, "\x1b[1H\n\x1b[?25h"},
    };
    for (const Case &c : cases) {
        char out[PICTURE_LEAVE_MAX];
        EXPECT_EQ(std::string(out, picture_leave(c.rows, out)), c.want) << c.rows << " rows";
    }
}

} // namespace
