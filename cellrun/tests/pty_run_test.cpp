// cellrun as a user runs it: the built program in a pseudo-terminal, 80 by
// 25 unless a test says otherwise, its screen read back and held against
// the memory face's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "pty_run.h"

namespace {

// A screen full of what earlier programs wrote, each row its own, and the
// cursor where a shell's prompt left it.
PtyScreen used_screen(int rows, int cols)
{
    PtyScreen screen(' ', rows, cols);
    for (int r = 0; r < rows; r++) {
        std::string text;
        while ((int)text.size() < cols)
            text += "old" + std::to_string(r + 1) + "-";
        screen.cell[(size_t)r] = text.substr(0, (size_t)cols);
    }
    screen.row = rows;
    screen.col = 3;
    return screen;
}

} // namespace

// The run ends on its last picture, from the top left of the screen, with
// the prompt's line below it. A screen of fewer rows than the picture has
// scrolled up by that line, the header into the scrollback; a narrower one
// shows the start of every row, none wrapped. What the screen held before
// is in the scrollback, and no cell of it stays beside or below the picture.
TEST(PtyRun, TheEndShowsTheLastPictureFromTheTopLeftAndThePromptBelowIt)
{
    struct Case {
        const char *what;
        int rows, cols;
    };
    const Case cases[] = {
        {"the screen the picture is made for", 25, 80},
        {"one row short, as many terminals open", 24, 80},
        {"smaller both ways", 20, 60},
        {"narrower only", 30, 79},
        {"larger both ways", 40, 120},
    };
    const std::vector<std::string> args = {"cellrun", "0.5", "0.3", "5"};
    std::vector<std::string> picture = in_memory(args);
    ASSERT_EQ(picture[0].substr(0, 15), "Result at T=  4");
    ASSERT_EQ(picture[24], std::string(80, ' '));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run(c.rows, c.cols);
        run.screen = used_screen(c.rows, c.cols);
        const std::vector<std::string> earlier = run.screen.cell;
        run.start(args);
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(run.screen.unknown, "");

        std::vector<std::string> scrolled = earlier;
        std::vector<std::string> shows = run.screen.fit(picture);
        int prompt_row = 25;
        if (c.rows < 25) {
            scrolled.push_back(shows.front());
            shows.erase(shows.begin());
            shows.emplace_back((size_t)c.cols, ' ');
            prompt_row = c.rows;
        }
        EXPECT_EQ(run.screen.scrolled, scrolled);
        EXPECT_EQ(run.screen.cell, shows);
        EXPECT_EQ(run.screen.row, prompt_row);
        EXPECT_EQ(run.screen.col, 1);
        EXPECT_TRUE(run.screen.cursor_visible);
        run.expect_modes_as_before();
    }
}

TEST(PtyRun, AKeyEndsTheRunBeforeTheNextStepAndStaysForTheShell)
{
    struct Case {
        const char *what;
        const char *key;
        bool before_start; // else once step 3 is shown, of a run that would take minutes
    };
    const Case cases[] = {{"typed before the start", "x", true}, {"typed mid-run", "q", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        if (c.before_start)
            run.type_first(c.key);
        run.start({"cellrun", "0.5", "0.3", "32000"});
        if (!c.before_start) {
            ASSERT_TRUE(run.pump_until([&] { return run.shown_step(3); }));
            run.type(c.key);
        }
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_TRUE(shows_whole_step(run.screen, "0.5", "0.3"));
        if (c.before_start) {
            EXPECT_TRUE(run.screen.line(1).starts_with("Result at T=  0"));
        }
        EXPECT_TRUE(run.screen.cursor_visible);
        run.expect_modes_as_before();
        // The shell reads it next.
        fcntl(run.slave, F_SETFL, O_NONBLOCK);
        char key = 0;
        EXPECT_EQ(read(run.slave, &key, 1), 1);
        EXPECT_EQ(key, c.key[0]);
    }
}

// Pictures faster than a display shows them would be lost: on a terminal
// each stands at least a sixtieth of a second. A lower bound, so load can
// never make it fail.
TEST(PtyRun, OnATerminalEachPictureStandsOneDisplayRefresh)
{
    PtyRun run;
    auto start = std::chrono::steady_clock::now();
    run.start({"cellrun", "0.5", "0.3", "11"}); // 11 pictures, 10 gaps between them
    ASSERT_TRUE(run.finish());
    EXPECT_GE(seconds_since(start), 10.0 / 60);
    EXPECT_TRUE(run.shown_step(10));
}

// cellrun | less: the pager owns the terminal's mode, and puts back what it
// found when it quits; cellrun must not have changed it meanwhile. Nor is
// piped output paced: 600 paced pictures would take 10 s at least.
TEST(PtyRun, WithOutputInAPipeTheModesStayAndNothingIsPaced)
{
    PtyRun run;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    auto start = std::chrono::steady_clock::now();
    run.start({"cellrun", "0.5", "0.3", "600"}, out[1]);
    close(out[1]);

    // The first picture has come, and the program still runs: 600 pictures
    // do not fit in a pipe that is not read.
    std::string text;
    char buf[65536];
    ssize_t n;
    while (text.find("\n\n") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    ASSERT_NE(text.find("Result at T=  0"), std::string::npos);
    run.expect_modes_as_before();
    struct pollfd ended = {run.report, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 0), 0) << "the shell reported the end already";

    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    close(out[0]);
    ASSERT_TRUE(run.finish());
    EXPECT_LT(seconds_since(start), 5.0);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(text.find("Result at T=599"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.bytes, "") << "nothing for the terminal";
    run.expect_modes_as_before();
}

TEST(PtyRun, EndedBySignalsTheModesAndTheCursorAreRestoredAndTheSignalIsSeen)
{
    struct Case {
        const char *what;
        int sig;
        bool typed;
    };
    const Case cases[] = {
        {"Ctrl-C", SIGINT, true},
        {"Ctrl-\\", SIGQUIT, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        // The others whose default ends a program, from timeout -s, a job system or a stray kill.
        {"SIGALRM", SIGALRM, false},
        {"SIGUSR1", SIGUSR1, false},
        {"SIGXCPU", SIGXCPU, false},
        {"a real-time signal", SIGRTMIN + 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        run.start({"cellrun", "0.5", "0.3", "32000"});
        ASSERT_TRUE(run.pump_until([&] { return run.shown_step(3); }));
        EXPECT_FALSE(run.screen.cursor_visible) << "while drawing";
        if (c.typed)
            run.type(c.sig == SIGINT ? "\x03" : "\x1c");
        else
            kill(run.program, c.sig);
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), c.sig);
        EXPECT_TRUE(run.screen.cursor_visible);
        EXPECT_EQ(run.screen.row, 25);
        EXPECT_EQ(run.screen.col, 1);
        run.expect_modes_as_before();
    }
}

namespace {

// Ignored by whoever started it (nohup, a script's background job), a
// signal stays ignored: it neither ends nor stops the program.
TEST(PtyRun, ASignalIgnoredAtTheStartStaysIgnored)
{
    PtyRun run;
    run.ignored = {SIGHUP, SIGUSR1, SIGTSTP, SIGTTOU, SIGTTIN};
    run.start({"cellrun", "0.5", "0.3", "32000"});
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
    for (int sig : run.ignored)
        kill(run.program, sig);
    run.type("\x1a");
    ASSERT_TRUE(run.pump_until([&] { return run.stopped || run.shown_step(5); }));
    EXPECT_FALSE(run.stopped);
    EXPECT_LT(run.status, 0) << "ended";
    run.type("\x03");
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGINT);
    run.expect_modes_as_before();
}

// The stopped program of a 0.5 0.3 run continued by fg: over what the shell
// wrote meanwhile, it draws a whole picture with the cursor hidden and the
// keyboard in its mode again; Ctrl-C then ends it, the terminal restored.
void fg_then_ctrl_c(PtyRun &run)
{
    run.screen = PtyScreen('~');
    run.fg();
    ASSERT_TRUE(run.pump_until([&] { return shows_whole_step(run.screen, "0.5", "0.3"); }));
    EXPECT_FALSE(run.screen.cursor_visible);
    struct termios now;
    ASSERT_EQ(tcgetattr(run.slave, &now), 0);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
    run.type("\x03");
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGINT);
    EXPECT_TRUE(run.screen.cursor_visible);
    run.expect_modes_as_before();
    EXPECT_EQ(run.left_behind(), std::vector<pid_t>{});
}

// Ctrl-Z, or a stop signal sent with kill, as a user or a program sends it.
struct Stop {
    const char *what;
    int sig;
    bool typed;
};
const Stop STOPS[] = {
    {"Ctrl-Z", SIGTSTP, true},
    {"SIGTSTP", SIGTSTP, false},
    {"SIGTTOU", SIGTTOU, false},
    {"SIGTTIN", SIGTTIN, false},
};

void send(PtyRun &run, const Stop &stop)
{
    if (stop.typed)
        run.type("\x1a");
    else
        kill(run.program, stop.sig);
}

} // namespace

// Under a shell that leaves the terminal's modes to the program, as dash
// does, every stop restores them and shows the cursor below the picture;
// the shell is told which signal stopped it.
TEST(PtyRun, EveryStopRestoresTheTerminalAndResumingClearsItAndDrawsWhole)
{
    for (const Stop &stop : STOPS) {
        SCOPED_TRACE(stop.what);
        PtyRun run;
        run.start({"cellrun", "0.5", "0.3", "32000"});
        ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
        send(run, stop);
        ASSERT_TRUE(run.pump_until([&] { return run.stopped && run.screen.cursor_visible; }));
        EXPECT_EQ(run.stop_signal, stop.sig);
        EXPECT_EQ(run.screen.row, 25);
        EXPECT_EQ(run.screen.col, 1);
        run.expect_modes_as_before();
        EXPECT_EQ(run.left_behind(), std::vector<pid_t>{});

        fg_then_ctrl_c(run);
    }
}

namespace {

bool on_path(const char *name)
{
    return system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

} // namespace

// The same stops under the system's own shells, each then continued: bash,
// which puts the modes back itself but not the cursor; dash, which puts
// back neither; and dash -c started from bash, a shell without job
// control, which never sees a stop that only its program took: kill -CONT
// continues that.
TEST(PtyRun, UnderTheSystemShellsEveryStopLeavesTheTerminalAsItWas)
{
    const std::vector<std::string> bash = {"bash", "--norc", "--noprofile", "--noediting", "-i"};
    const struct {
        const char *what;
        std::vector<std::string> shell;
        const char *before, *after; // around the program's command line
        bool job_control;
    } shells[] = {
        {"bash", bash, "", "", true},
        {"dash", {"dash", "-i"}, "", "", true},
        {"no job control: dash -c under bash", bash, "dash -c '", "; :'", false},
    };
    if (!on_path("bash") || !on_path("dash"))
        GTEST_SKIP() << "needs bash and dash";
    for (const auto &sh : shells) {
        SCOPED_TRACE(sh.what);
        PtyRun run;
        ASSERT_NO_FATAL_FAILURE(
            run.start_in_shell(sh.shell, sh.before, {"cellrun", "0.5", "0.3", "32000"}, sh.after));
        ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
        for (const Stop &stop : STOPS) {
            SCOPED_TRACE(stop.what);
            send(run, stop);
            ASSERT_TRUE(
                run.pump_until([&] { return run.is_stopped() && run.screen.cursor_visible; }));
            run.expect_modes_as_before();
            EXPECT_EQ(run.left_behind(), std::vector<pid_t>{});

            run.screen = PtyScreen('~');
            // Ctrl-Z stops the whole job, dash -c too: the shell sees that.
            if (sh.job_control || stop.typed)
                run.type("fg\n");
            else
                kill(run.program, SIGCONT);
            ASSERT_TRUE(run.pump_until(
                [&] { return !run.is_stopped() && shows_whole_step(run.screen, "0.5", "0.3"); }));
            EXPECT_FALSE(run.screen.cursor_visible);
            struct termios now;
            ASSERT_EQ(tcgetattr(run.slave, &now), 0);
            EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
        }
        run.type("\x03");
        ASSERT_TRUE(run.pump_until([&] { return run.gone() && run.screen.cursor_visible; }));
        run.expect_modes_as_before();
        EXPECT_EQ(run.left_behind(), std::vector<pid_t>{});
    }
}

// A terminal that does not read (stopped with Ctrl-S, a stalled connection,
// a pane that is not drawn) holds the program in a write. A signal still
// ends or stops it at once, the modes restored through the terminal, and
// the cursor is shown once the terminal reads again.
TEST(PtyRun, ATerminalThatDoesNotReadStillObeysSignals)
{
    struct Case {
        const char *what;
        int sig;
        const char *typed; // else sent with kill
    };
    const Case cases[] = {
        {"Ctrl-C", SIGINT, "\x03"},           {"Ctrl-\\", SIGQUIT, "\x1c"},
        {"SIGTERM", SIGTERM, nullptr},        {"SIGHUP", SIGHUP, nullptr},
        {"Ctrl-Z, then fg", SIGTSTP, "\x1a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        run.start({"cellrun", "0.5", "0.3", "32000"});
        ASSERT_TRUE(run.pump_until([&] { return run.shown_step(1); }));
        ASSERT_TRUE(run.pump_until([&] { return run.blocked_in_write(); }, false))
            << "the program never waited on the terminal";
        if (c.typed)
            run.type(c.typed);
        else
            kill(run.program, c.sig);
        bool stops = c.sig == SIGTSTP;
        ASSERT_TRUE(run.pump_until([&] { return stops ? run.stopped : run.status >= 0; }, false))
            << "the signal did nothing while the terminal did not read";
        run.expect_modes_as_before();
        // The terminal reads again.
        ASSERT_TRUE(run.pump_until([&] { return run.screen.cursor_visible; }));
        if (stops) {
            fg_then_ctrl_c(run);
            continue;
        }
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), c.sig);
        EXPECT_TRUE(run.screen.cursor_visible);
        run.expect_modes_as_before();
    }
}

// Stopped again and again while the terminal does not read: one process
// at most waits to write the cursor's return, never a child of the
// program's, so that nothing is left unreaped while it stops; once the
// terminal reads, the cursor is shown and that process has gone too.
TEST(PtyRun, StopsWhileTheTerminalDoesNotReadLeaveOneWriterAndNoZombie)
{
    PtyRun run;
    run.start({"cellrun", "0.5", "0.3", "32000"});
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(1); }));
    ASSERT_TRUE(run.pump_until([&] { return run.blocked_in_write(); }, false))
        << "the program never waited on the terminal";
    const int stops[] = {SIGTSTP, SIGTTOU, SIGTTIN, SIGTSTP, SIGTSTP};
    for (size_t i = 0; i < std::size(stops); i++) {
        SCOPED_TRACE(std::to_string(i + 1) + ": " + strsignal(stops[i]));
        kill(run.program, stops[i]);
        ASSERT_TRUE(run.pump_until([&] { return run.stopped; }, false));
        EXPECT_EQ(run.stop_signal, stops[i]);
        run.expect_modes_as_before();
        std::vector<pid_t> left = run.left_behind();
        EXPECT_LE(left.size(), 1u);
        for (pid_t pid : left)
            EXPECT_NE(proc_stat(pid).parent, run.program) << "a child of the program's";
        if (i + 1 < std::size(stops)) {
            run.fg();
            ASSERT_TRUE(run.pump_until([&] { return !run.is_stopped(); }, false));
        }
    }
    // The terminal reads again.
    ASSERT_TRUE(
        run.pump_until([&] { return run.screen.cursor_visible && run.left_behind().empty(); }));
    fg_then_ctrl_c(run);
}

// Whatever signals the starter left blocked (a supervisor, a thread's
// mask, env --block-signal), those the program catches work as ever: a
// resize repaints, fg after SIGSTOP too, a stop restores the terminal, and
// so does the end.
TEST(PtyRun, SignalsBlockedAtTheStartWorkAsEver)
{
    PtyRun run;
    run.blocked = {SIGWINCH, SIGCONT, SIGTSTP, SIGTTOU, SIGTTIN, SIGINT, SIGTERM, SIGHUP};
    run.start({"cellrun", "0.5", "0.3", "32000"});
    ASSERT_TRUE(run.pump_until([&] { return shows_whole_step(run.screen, "0.5", "0.3"); }));
    run.resize(30, 100, '~');
    ASSERT_TRUE(run.pump_until([&] { return shows_whole_step(run.screen, "0.5", "0.3"); }))
        << "SIGWINCH";
    run.resize(25, 80, ' ');

    kill(run.program, SIGSTOP);
    ASSERT_TRUE(run.pump_until([&] { return run.stopped; }));
    run.screen = PtyScreen('~');
    run.fg();
    ASSERT_TRUE(run.pump_until([&] { return shows_whole_step(run.screen, "0.5", "0.3"); }))
        << "SIGCONT";

    kill(run.program, SIGTTOU);
    ASSERT_TRUE(run.pump_until([&] { return run.stopped && run.screen.cursor_visible; }));
    run.expect_modes_as_before();
    fg_then_ctrl_c(run);
}

// Ctrl-Z, then bg: the program draws on in the background and leaves the
// terminal's modes to the shell (setting them from there would stop it
// again); fg gives it the terminal, its modes and a whole picture back.
TEST(PtyRun, ContinuedInTheBackgroundItLeavesTheModesAndFgTakesThemBack)
{
    PtyRun run;
    run.start({"cellrun", "0.5", "0.3", "32000"});
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
    run.type("\x1a");
    ASSERT_TRUE(run.pump_until([&] { return run.stopped && run.screen.cursor_visible; }));
    run.bg();
    run.screen = PtyScreen('~');
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
    int step = -1;
    sscanf(run.screen.line(1).c_str(), "Result at T=%d", &step);
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(step + 3); }));
    EXPECT_FALSE(run.stopped);
    run.expect_modes_as_before();

    // Stopped again (from the background: kill -TSTP), then fg.
    kill(run.program, SIGTSTP);
    ASSERT_TRUE(run.pump_until([&] { return run.stopped; }));
    run.expect_modes_as_before();
    fg_then_ctrl_c(run);
}

// On a terminal set to stop a background job that writes (stty tostop),
// bg stops the program again at its first picture, by SIGTTOU and with
// nothing sent; fg then gives it the terminal and a whole picture back.
TEST(PtyRun, InTheBackgroundOnATerminalSetToStopWritesItStopsAtItsFirstPicture)
{
    PtyRun run;
    run.start({"cellrun", "0.5", "0.3", "32000"});
    ASSERT_TRUE(run.pump_until([&] { return run.shown_step(2); }));
    run.type("\x1a");
    ASSERT_TRUE(run.pump_until([&] { return run.stopped && run.screen.cursor_visible; }));
    struct termios tostop = run.before;
    tostop.c_lflag |= TOSTOP;
    ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &tostop), 0);
    size_t sent = run.bytes.size();
    run.bg();
    ASSERT_TRUE(run.pump_until([&] { return run.stopped; }));
    EXPECT_EQ(run.stop_signal, SIGTTOU);
    EXPECT_EQ(run.bytes.size(), sent);
    EXPECT_EQ(run.left_behind(), std::vector<pid_t>{});
    ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &run.before), 0);
    fg_then_ctrl_c(run);
}

// Growing back from a window smaller than the picture repaints it whole.
TEST(PtyRun, AResizedWindowIsClearedAndDrawnWhole)
{
    struct Case {
        const char *what;
        int rows, cols, new_rows, new_cols;
    };
    const Case cases[] = {
        {"larger", 25, 80, 30, 100},
        {"back from smaller than the picture", 20, 60, 25, 80},
        {"smaller than the picture", 25, 80, 12, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run(c.rows, c.cols);
        run.start({"cellrun", "0.5", "0.3", "32000"});
        ASSERT_TRUE(run.pump_until([&] { return shows_whole_step(run.screen, "0.5", "0.3"); }));
        run.resize(c.new_rows, c.new_cols, '~');
        ASSERT_TRUE(run.pump_until([&] { return shows_whole_step(run.screen, "0.5", "0.3"); }));
        EXPECT_EQ(run.screen.unknown, "");

        run.type("\x03");
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(WIFSIGNALED(run.status));
    }
}

namespace {

// What the program writes into a pipe for these arguments.
std::string piped_text(const std::string &args)
{
    std::string text;
    FILE *p = popen((std::string(TEST_PROGRAM) + " " + args + " </dev/null").c_str(), "r");
    if (!p)
        return text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    pclose(p);
    return text;
}

// The terminal's own line ends ("\r\n" for each "\n") taken back out.
std::string without_returns(std::string bytes)
{
    std::erase(bytes, '\r');
    return bytes;
}

} // namespace

// An Emacs shell buffer: TERM=dumb on a terminal of 0 by 0 that drops every
// escape sequence. The pictures come as into a pipe, whole and one after
// another, yet each stands one display refresh, and the modes are those of
// any terminal while the run lasts.
TEST(PtyRun, OnADumbTerminalThePicturesArePlainTextAndPaced)
{
    PtyRun run;
    run.term = "dumb";
    struct winsize none = {0, 0, 0, 0};
    ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &none), 0);
    auto start = std::chrono::steady_clock::now();
    run.start({"cellrun", "0.5", "0.3", "11"});
    ASSERT_TRUE(run.finish());
    EXPECT_GE(seconds_since(start), 10.0 / 60);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.bytes.find('\x1b'), std::string::npos);
    EXPECT_EQ(without_returns(run.bytes), piped_text("0.5 0.3 11"));
    run.expect_modes_as_before();
}

// A key or a Ctrl-C ends a run on a dumb terminal as on any other: the key
// without Enter and left for the shell, the modes put back, and not one
// escape sequence on the way out.
TEST(PtyRun, OnADumbTerminalAKeyOrCtrlCEndsTheRun)
{
    struct Case {
        const char *what;
        const char *keys;
    };
    const Case cases[] = {{"a key", "q"}, {"Ctrl-C", "\x03"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun run;
        run.term = "dumb";
        run.start({"cellrun", "0.5", "0.3", "32000"});
        ASSERT_TRUE(run.pump_until([&] { return run.bytes.find("T=  3") != std::string::npos; }));
        struct termios now;
        ASSERT_EQ(tcgetattr(run.slave, &now), 0);
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
        run.type(c.keys);
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.bytes.find('\x1b'), std::string::npos);
        run.expect_modes_as_before();
        if (c.keys[0] == '\x03') {
            ASSERT_TRUE(WIFSIGNALED(run.status));
            EXPECT_EQ(WTERMSIG(run.status), SIGINT);
        } else {
            ASSERT_TRUE(WIFEXITED(run.status));
            EXPECT_EQ(WEXITSTATUS(run.status), 0);
            // The last thing sent is a whole picture and its empty line.
            EXPECT_TRUE(run.bytes.ends_with("\r\n\r\n"));
            fcntl(run.slave, F_SETFL, O_NONBLOCK);
            char key = 0;
            EXPECT_EQ(read(run.slave, &key, 1), 1);
            EXPECT_EQ(key, 'q');
        }
    }
}

// Every terminal but a dumb one gets the picture drawn in place, a missing
// or empty TERM too.
TEST(PtyRun, EveryOtherTermDrawsInPlace)
{
    const std::optional<std::string> terms[] = {"xterm", "linux",      "vt100",   "screen",
                                                "",      std::nullopt, "dumb-not"};
    for (const std::optional<std::string> &term : terms) {
        SCOPED_TRACE(term ? "TERM=" + *term : "no TERM");
        PtyRun run;
        run.term = term;
        run.start({"cellrun", "0.5", "0.3", "4"});
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_NE(run.bytes.find("\x1b["), std::string::npos);
        EXPECT_EQ(run.screen.unknown, "");
        EXPECT_TRUE(shows_whole_step(run.screen, "0.5", "0.3"));
        EXPECT_TRUE(run.screen.line(1).starts_with("Result at T=  3"));
        run.expect_modes_as_before();
    }
}
