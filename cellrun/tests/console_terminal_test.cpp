// The real face on pipes, files and a pseudo-terminal: the plain text, the
// changes sent, the input mode, the key test and lost output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_testing.h"
#include "pty_screen.h"

namespace {

std::string read_all(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    return out;
}

// A pseudo-terminal whose slave the face writes to; what reaches the
// master is read back up to a marker written after it.
struct Pty {
    int master = -1, slave = -1;
    explicit Pty(int rows = 25, int cols = 80)
    {
        struct winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
            ADD_FAILURE() << "openpty: " << strerror(errno);
    }
    ~Pty()
    {
        close(master);
        close(slave);
    }
    // What the face sent since the last call.
    std::string sent()
    {
        static const std::string MARK = "<<mark>>";
        if (write(slave, MARK.data(), MARK.size()) != (ssize_t)MARK.size())
            ADD_FAILURE() << "cannot write the marker";
        std::string out;
        char buf[4096];
        while (out.size() < MARK.size() ||
               out.compare(out.size() - MARK.size(), MARK.size(), MARK) != 0) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) {
                ADD_FAILURE() << "the terminal went quiet";
                break;
            }
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, (size_t)n);
        }
        return out.substr(0, out.size() - MARK.size());
    }
};

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        EXPECT_EQ(pipe(fd), 0);
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (fd[0] >= 0)
            close(fd[0]);
        fd[0] = -1;
    }
    void close_write()
    {
        if (fd[1] >= 0)
            close(fd[1]);
        fd[1] = -1;
    }
};

// The picture drawn so far, as console_line gives it.
std::vector<std::string> drawn_picture()
{
    std::vector<std::string> lines;
    for (int row = 1; row <= CONSOLE_ROWS; row++)
        lines.push_back(console_line(row));
    return lines;
}

void draw_sample()
{
    gotoxy(1, 1);
    cputs("Result at T=  0");
    gotoxy(1, 2);
    cputs("  +==+  +");
    gotoxy(1, 4);
    cputs("  v  H");
}

} // namespace

TEST(ConsoleTerminal, PlainTextIsEachPictureTrimmedThenAnEmptyLine)
{
    Pipe in, out;
    console_open_terminal_fds(in.fd[0], out.fd[1]);
    draw_sample();
    console_flush();
    gotoxy(9, 2);
    cputs("o "); // a trailing blank is trimmed too
    console_flush();
    console_close();
    out.close_write();

    std::string picture = "Result at T=  0\n  +==+  +\n\n  v  H\n" + std::string(21, '\n') + "\n";
    std::string second = "Result at T=  0\n  +==+  o\n\n  v  H\n" + std::string(21, '\n') + "\n";
    EXPECT_EQ(read_all(out.fd[0]), picture + second);
}

TEST(ConsoleTerminal, AByteAvailableIsAWaitingKeyAndTheEndNever)
{
    Pipe in, out;
    console_open_terminal_fds(in.fd[0], out.fd[1]);
    EXPECT_EQ(kbhit(), 0);
    ASSERT_EQ(write(in.fd[1], "xy", 2), 2);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(kbhit(), 1); // looking takes nothing
    EXPECT_EQ(getch(), 'x');
    EXPECT_EQ(getch(), 'y');
    EXPECT_EQ(kbhit(), 0);
    in.close_write(); // the end of input is readable, but no key
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(getch(), -1);
    console_close();
    out.close_write();
    EXPECT_EQ(read_all(out.fd[0]), "") << "taking a key records no picture";
}

TEST(ConsoleTerminal, FilesAndDevicesAsInput)
{
    char path[] = "/tmp/console_input_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    int null_fd = open("/dev/null", O_RDONLY);
    Pipe out;

    console_open_terminal_fds(null_fd, out.fd[1]);
    EXPECT_EQ(kbhit(), 0) << "/dev/null";
    console_open_terminal_fds(fd, out.fd[1]);
    EXPECT_EQ(kbhit(), 0) << "an empty file";
    ASSERT_EQ(pwrite(fd, "k", 1, 0), 1);
    EXPECT_EQ(kbhit(), 1) << "a file with a byte left to read";
    EXPECT_EQ(getch(), 'k');
    EXPECT_EQ(kbhit(), 0) << "a file read to its end";
    // A device tells nothing of what it has ready, unless it is read.
    int zero_fd = open("/dev/zero", O_RDONLY);
    console_open_terminal_fds(zero_fd, out.fd[1]);
    EXPECT_EQ(kbhit(), 1) << "/dev/zero";
    EXPECT_EQ(kbhit(), 1) << "looking takes nothing";
    EXPECT_EQ(getch(), 0);
    console_open_terminal_fds(null_fd, out.fd[1]);
    EXPECT_EQ(kbhit(), 0) << "/dev/null, looked at twice";
    EXPECT_EQ(kbhit(), 0) << "/dev/null, looked at twice";
    EXPECT_EQ(getch(), -1);
    close(zero_fd);
    console_open_terminal_fds(-1, out.fd[1]);
    EXPECT_EQ(kbhit(), 0) << "no standard input at all";
    console_close();
    close(fd);
    close(null_fd);
}

// Whatever the terminal showed before goes up into its scrollback, where
// the user can still find it, and none of it stays beside the picture.
TEST(ConsoleTerminal, TheFirstPictureStartsOnAnEmptyScreenAndShowsOnlyWhatWasDrawn)
{
    Pty pty;
    Pipe in;
    console_open_terminal_fds(in.fd[0], pty.slave);
    draw_sample();
    console_flush();
    PtyScreen term('~');
    term.row = 7;
    term.feed(pty.sent());
    EXPECT_EQ(term.unknown, "");
    EXPECT_EQ(term.scrolled, std::vector<std::string>(25, std::string(80, '~')));
    EXPECT_EQ(term.line(1), "Result at T=  0" + std::string(65, ' '));
    EXPECT_EQ(term.line(2), "  +==+  +" + std::string(71, ' '));
    EXPECT_EQ(term.line(3), std::string(80, ' '));
    EXPECT_EQ(term.line(4), "  v  H" + std::string(74, ' '));
    EXPECT_EQ(term.cell, term.fit(drawn_picture()));
    console_close();
}

// A terminal that tells its rows but not its columns, or the other way
// round, is taken for the screen's own size, both ways, as one that tells
// neither: half a size would place the picture by a guess.
TEST(ConsoleTerminal, ASizeHalfToldIsTakenForTheScreensOwn)
{
    auto first_picture = [](int rows, int cols) {
        Pty pty(rows, cols);
        Pipe in;
        console_open_terminal_fds(in.fd[0], pty.slave);
        draw_sample();
        console_flush();
        std::string sent = pty.sent();
        console_close();
        return sent;
    };
    const std::string whole = first_picture(25, 80);
    const struct {
        int rows, cols;
    } cases[] = {{0, 0}, {30, 0}, {0, 100}};
    for (auto &c : cases)
        EXPECT_EQ(first_picture(c.rows, c.cols), whole) << c.rows << " rows, " << c.cols << " cols";
}

TEST(ConsoleTerminal, OnlyChangesAreSent)
{
    Pty pty;
    Pipe in;
    console_open_terminal_fds(in.fd[0], pty.slave);
    PtyScreen term;
    draw_sample();
    console_flush();
    term.feed(pty.sent());

    draw_sample();
    console_flush();
    EXPECT_EQ(pty.sent(), "") << "the same picture again";

    draw_sample();
    gotoxy(6, 2);
    cputs("o");
    console_flush();
    term.feed(pty.sent());

    gotoxy(6, 2); // two changes close together: one move
    cputs("+");
    gotoxy(8, 2);
    cputs("X");
    console_flush();
    term.feed(pty.sent());

    EXPECT_EQ(term.unknown, "");
    EXPECT_EQ(term.line(1), std::string(console_line(1)));
    EXPECT_EQ(term.line(2), "  +==+ X+" + std::string(71, ' '));
    console_close();
}

TEST(ConsoleTerminal, ClrscrClearsTheTerminalOnce)
{
    Pty pty;
    Pipe in;
    console_open_terminal_fds(in.fd[0], pty.slave);
    draw_sample();
    console_flush();
    PtyScreen term('~');
    term.feed(pty.sent());
    clrscr();
    gotoxy(3, 3);
    cputs("a");
    console_flush();
    term.feed(pty.sent());
    EXPECT_EQ(term.unknown, "");
    EXPECT_EQ(term.cell, term.fit(drawn_picture()));
    console_flush();
    EXPECT_EQ(pty.sent(), "");
    console_close();
}

TEST(ConsoleTerminal, AfterAContinueOrAResizeTheTerminalIsClearedAndThePictureGoesWhole)
{
    const int signals[] = {SIGCONT, SIGWINCH};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        Pty pty;
        Pipe in;
        console_open_terminal_fds(in.fd[0], pty.slave);
        draw_sample();
        console_flush();
        pty.sent();
        raise(sig); // the screen may show anything now
        console_flush();
        PtyScreen term('~');
        term.feed(pty.sent());
        EXPECT_EQ(term.unknown, "");
        EXPECT_EQ(term.cell, term.fit(drawn_picture()));
        console_flush();
        EXPECT_EQ(pty.sent(), "") << "once";
        console_close();
    }
}

// At the close the cursor is shown on the line below the picture: row 25,
// which the picture leaves blank, without a line end that would scroll the
// header away; on fewer rows the last row, after one line scrolled up.
TEST(ConsoleTerminal, TheCursorIsHiddenWhileDrawingAndAtTheCloseShownBelowThePicture)
{
    struct Case {
        int rows;
        std::vector<std::string> scrolled_at_close;
    };
    const Case cases[] = {
        {25, {}},
        {40, {}},
        {24, {"Result at T=  0" + std::string(65, ' ')}},
        {1, {"Result at T=  0" + std::string(65, ' ')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        Pty pty(c.rows, 80);
        Pipe in;
        console_open_terminal_fds(in.fd[0], pty.slave);
        draw_sample();
        console_flush();
        PtyScreen term(' ', c.rows, 80);
        term.feed(pty.sent());
        EXPECT_FALSE(term.cursor_visible);
        std::vector<std::string> shows = term.cell;
        if (c.rows < 25) {
            shows.erase(shows.begin());
            shows.emplace_back(80, ' ');
        }
        term.scrolled.clear();
        console_close();
        term.feed(pty.sent());
        EXPECT_EQ(term.unknown, "");
        EXPECT_TRUE(term.cursor_visible);
        EXPECT_EQ(term.row, c.rows < 25 ? c.rows : 25);
        EXPECT_EQ(term.col, 1);
        EXPECT_EQ(term.scrolled, c.scrolled_at_close);
        EXPECT_EQ(term.cell, shows);
    }
}

TEST(ConsoleTerminal, ClosedBeforeAnyPictureItSendsNothing)
{
    Pty pty;
    Pipe in;
    console_open_terminal_fds(in.fd[0], pty.slave);
    console_close();
    EXPECT_EQ(pty.sent(), "");
}

// Drawn faster than a display shows them, pictures would be lost: on a
// terminal the key test lets the last one stand a sixtieth of a second,
// whatever the input is. A lower bound, so load can never make it fail.
TEST(ConsoleTerminal, OnATerminalTheKeyTestLetsThePictureStandOneRefresh)
{
    struct Case {
        const char *what;
        int fd;
    };
    Pipe open_pipe, ended_pipe;
    ended_pipe.close_write();
    int null_fd = open("/dev/null", O_RDONLY);
    const Case cases[] = {
        {"a pipe", open_pipe.fd[0]},
        {"a pipe at its end", ended_pipe.fd[0]},
        {"/dev/null", null_fd},
        {"no standard input at all", -1},
    };
    for (const Case &c : cases) {
        Pty pty;
        console_open_terminal_fds(c.fd, pty.slave);
        draw_sample();
        auto start = std::chrono::steady_clock::now(); // before the picture's own clock
        console_flush();
        EXPECT_EQ(kbhit(), 0) << c.what;
        std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited.count(), 1.0 / 60) << c.what;
        console_close();
    }
    close(null_fd);

    // A key ends the wait; it is not taken.
    Pty pty;
    console_open_terminal_fds(open_pipe.fd[0], pty.slave);
    draw_sample();
    console_flush();
    ASSERT_EQ(write(open_pipe.fd[1], "k", 1), 1);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 'k');
    console_close();
}

// The input mode is changed only for pictures on the terminal: with the
// output in a pipe, a pager on the terminal owns the mode.
TEST(ConsoleTerminal, InputModeWhileOpenAndAWaitingKeySurvives)
{
    const bool output_is_terminal[] = {true, false};
    for (bool to_terminal : output_is_terminal) {
        SCOPED_TRACE(to_terminal ? "output on the terminal" : "output in a pipe");
        Pty pty;
        struct termios before;
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        ASSERT_EQ(write(pty.master, "k", 1), 1); // typed before the run, half a line
        // Its echo tells that the line discipline has it; the write alone does not.
        char echo = 0;
        struct pollfd p = {pty.master, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        ASSERT_EQ(read(pty.master, &echo, 1), 1);
        ASSERT_EQ(echo, 'k');
        Pipe out;

        console_open_terminal_fds(pty.slave, to_terminal ? pty.slave : out.fd[1]);
        struct termios during;
        ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
        if (to_terminal) {
            EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
            EXPECT_EQ(kbhit(), 1);
        } else {
            EXPECT_EQ(during.c_lflag, before.c_lflag);
            EXPECT_EQ(during.c_cc[VMIN], before.c_cc[VMIN]);
            EXPECT_EQ(kbhit(), 0) << "half a line is not handed over yet";
        }
        console_close();

        struct termios after;
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
        // The shell gets it with the rest of its line.
        ASSERT_EQ(write(pty.master, "\n", 1), 1);
        p = {pty.slave, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        char line[4] = {};
        EXPECT_GE(read(pty.slave, line, sizeof line), 1);
        EXPECT_EQ(line[0], 'k') << "the key is gone";
    }
}

TEST(ConsoleTerminal, LostOutputEndsTheRunAndSaysWhyUnlessTheReaderLeft)
{
    struct Case {
        const char *what;
        bool message;
    };
    const Case cases[] = {{"a pipe nobody reads", false}, {"/dev/full", true}};
    for (const Case &c : cases) {
        Pipe in, out;
        int fd;
        if (c.message) {
            fd = open("/dev/full", O_WRONLY);
        } else {
            out.close_read();
            fd = out.fd[1];
        }
        ASSERT_GE(fd, 0) << c.what;
        testing::internal::CaptureStderr();
        console_open_terminal_fds(in.fd[0], fd);
        EXPECT_EQ(kbhit(), 0) << c.what;
        draw_sample();
        console_flush();
        EXPECT_EQ(kbhit(), 1) << c.what;
        console_close();
        std::string err = testing::internal::GetCapturedStderr();
        if (c.message)
            EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
        else
            EXPECT_EQ(err, "") << c.what;
        if (c.message)
            close(fd);
    }
}
