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
};

void draw(const std::vector<Draw> &draws)
{
    for (const Draw &d : draws) {
        gotoxy(d.col, d.row);
        cputs(d.text);
    }
}

// The bytes that bring the terminal from `before` to that picture with
// `after` drawn over it.
std::string diff(const std::vector<Draw> &before, Before state, const std::vector<Draw> &after)
{
    static char out[PICTURE_MAX];
    Screen screen;
    Shown shown;
    shown_forget(&shown);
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

} // namespace
