// The memory face: where output lands, what it leaves alone, and the keys.
#include <gtest/gtest.h>

#include <string>

#include "console_testing.h"

namespace {

std::string line(int row)
{
    return console_line(row);
}

} // namespace

TEST(ConsoleMemory, OpensFilledWithTheCursorAtTheTopLeft)
{
    // A fill that is not a blank shows which cells later output leaves untouched.
    console_open_memory('#');
    for (int row = 1; row <= CONSOLE_ROWS; row++)
        EXPECT_EQ(line(row), std::string(80, '#')) << "row " << row;
    cputs("ab");
    EXPECT_EQ(line(1).substr(0, 3), "ab#");
    // Rows count from 1 to 25, so the rows just outside give an empty string.
    EXPECT_EQ(line(0), "");
    EXPECT_EQ(line(26), "");
}

TEST(ConsoleMemory, OffScreenPositionsLeaveTheCursorWhereItIs)
{
    struct Case {
        int col, row;
    };
    // Each pair has at least one coordinate outside columns 1 to 80 or rows 1 to 25.
    const Case cases[] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}, {1000, 3}};
    for (Case c : cases) {
        console_open_memory('.');
        gotoxy(7, 4);
        gotoxy(c.col, c.row);
        cputs("X");
        // Column 7 is index 6. A bad pair is refused whole: {0, 5} must not even move the cursor
        // to row 5.
        EXPECT_EQ(line(4)[6], 'X') << "gotoxy(" << c.col << ", " << c.row << ")";
    }
}

TEST(ConsoleMemory, CornersAreOnTheScreen)
{
    console_open_memory('.');
    gotoxy(1, 1);
    cputs("a");
    gotoxy(80, 1);
    cputs("b");
    gotoxy(1, 25);
    cputs("c");
    gotoxy(80, 25);
    // Filling the last cell must not scroll, or row 1 would lose the letters checked next.
    cputs("d");
    EXPECT_EQ(line(1), "a" + std::string(78, '.') + "b");
    EXPECT_EQ(line(25), "c" + std::string(78, '.') + "d");
}

TEST(ConsoleMemory, OutputMovesAlongWithoutALineEnd)
{
    console_open_memory('.');
    gotoxy(3, 2);
    cputs("ab");
    cputs("cd");
    // An empty string must not move the cursor, or a gap would open before the e.
    cputs("");
    cputs("e");
    EXPECT_EQ(line(2), ".." + std::string("abcde") + std::string(73, '.'));
    EXPECT_EQ(line(3), std::string(80, '.'));
}

TEST(ConsoleMemory, ALineOf77LeavesColumns78To80Alone)
{
    console_open_memory('#');
    gotoxy(1, 2);
    cputs(std::string(77, 'x').c_str());
    EXPECT_EQ(line(2), std::string(77, 'x') + "###");
    cputs("yz"); // the cursor stands at column 78
    EXPECT_EQ(line(2), std::string(77, 'x') + "yz#");
}

TEST(ConsoleMemory, PastColumn80IsDroppedUntilTheNextGotoxy)
{
    console_open_memory('.');
    gotoxy(78, 3);
    // Only a, b and c fit, in columns 78 to 80. The g of the next call is dropped too, so the full
    // row must be remembered between calls.
    cputs("abcdef");
    cputs("g");
    EXPECT_EQ(line(3), std::string(77, '.') + "abc");
    EXPECT_EQ(line(4), std::string(80, '.'));
    gotoxy(1, 3);
    cputs("h");
    EXPECT_EQ(line(3)[0], 'h');
}

TEST(ConsoleMemory, LineEndsAndOddBytes)
{
    console_open_memory('.');
    gotoxy(5, 24);
    // The a lands at column 5 of row 24. On row 25, b, c and d each overwrite column 1, then the
    // tab, 0x7f and 0xc3 each show as a question mark.
    cputs("a\nb\nc\rd\t\x7f\xc3");
    EXPECT_EQ(line(24).substr(0, 6), "....a.");
    // Row 25 is the last: the second line end stays on it, nothing scrolls.
    EXPECT_EQ(line(25).substr(0, 6), "d???..");
    EXPECT_EQ(line(1), std::string(80, '.'));
}

TEST(ConsoleMemory, ClrscrBlanksEverythingAndGoesHome)
{
    console_open_memory('#');
    gotoxy(40, 12);
    clrscr();
    cputs("x");
    EXPECT_EQ(line(1), "x" + std::string(79, ' '));
    EXPECT_EQ(line(12), std::string(80, ' '));
}

TEST(ConsoleMemory, KeysWaitUntilTakenInOrder)
{
    console_open_memory();
    EXPECT_EQ(kbhit(), 0);
    // With no key waiting, getch gives -1 at once instead of blocking.
    EXPECT_EQ(getch(), -1);
    console_push_key('s');
    console_push_key(27);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(kbhit(), 1); // looking does not take it
    EXPECT_EQ(getch(), 's');
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(kbhit(), 0);
    console_push_key('q');
    console_open_memory(); // a new screen starts with no keys
    EXPECT_EQ(kbhit(), 0);
}

TEST(ConsoleMemory, FlushAndCloseChangeNothing)
{
    console_open_memory('.');
    cputs("abc");
    console_flush();
    // The picture must stay readable after the close.
    console_close();
    EXPECT_EQ(line(1).substr(0, 4), "abc.");
}
